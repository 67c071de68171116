#include "schematic/schematic_loader.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/utf8.hpp"
#include "netlist/unicode_space.hpp"
#include "schematic/cell_name_peek.hpp"
#include "schematic/json_netlist_reader.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

namespace {

// The final component of a path, as a path's file name: trailing slashes are
// ignored, and "", "/" and names ending in ".." have none.
std::optional<std::string_view> file_name(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == ".." || name == ".") return std::nullopt;
  return name;
}

// The file name without its last extension; a leading dot is no extension.
std::optional<std::string> file_stem(std::string_view path) {
  auto name = file_name(path);
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  const auto dot = name->rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(*name);
  return std::string(name->substr(0, dot));
}

bool starts_with_flat_key(std::string_view line) {
  // JSON and flow-style YAML put the keys inside braces and may quote them.
  for (std::string_view key : kNetlistFields) {
    if (line.substr(0, key.size()) == key && line.substr(key.size(), 1) == ":") return true;
    for (char quote : {'"', '\''}) {
      if (line.size() > key.size() + 2 && line[0] == quote && line.substr(1, key.size()) == key &&
          line[key.size() + 1] == quote) {
        std::string_view rest = line.substr(key.size() + 2);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (!rest.empty() && rest.front() == ':') return true;
      }
    }
  }
  return false;
}

// The cell of a flat netlist file: its given name, else the file's stem.
std::string flat_cell_name(const SchematicEntry& entry) {
  if (entry.name) return *entry.name;
  if (auto stem = pic_yml_stem(entry.path)) return std::move(*stem);
  if (auto plain = file_stem(entry.path)) return std::move(*plain);
  return "top";
}

// A text that opens with a brace is most likely JSON: its own reader is
// several times faster than the YAML reader, which reads JSON too.
bool looks_like_json(std::string_view text) {
  text = strip_utf8_bom(text);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

// What the JSON reader makes of a text that looks like JSON, else the YAML
// reading as ever. Only the JSON reader's direct pass is tried: a text it
// declines is read as YAML without a second parse (and without the general
// read's notice, which would withdraw cells told ahead). For JSON the two
// readers agree, except that the YAML reader refuses a few valid JSON texts
// (a key longer than 1024 characters, a colon on a line after its key).
template <class Direct, class Read>
auto read_as_json_or_yaml(std::string_view text, const Direct& read_json_direct, const Read& read_yaml)
    -> decltype(read_yaml()) {
  if (looks_like_json(text)) {
    if (auto direct = read_json_direct(text)) return std::move(*direct);
  }
  return read_yaml();
}

}  // namespace

SchematicEntry parse_named_path(std::string_view argument) {
  const auto colon = argument.find(':');
  if (colon != std::string_view::npos && colon != 0 && colon + 1 < argument.size() && argument[colon + 1] != '\\' &&
      argument[colon + 1] != '/')
    return SchematicEntry{std::string(argument.substr(0, colon)), std::string(argument.substr(colon + 1))};
  return SchematicEntry{std::nullopt, std::string(argument)};
}

std::optional<std::string> pic_yml_stem(std::string_view path) {
  auto name = file_name(path);
  if (!name || !is_valid_utf8(*name)) return std::nullopt;
  for (std::string_view suffix : {std::string_view(".pic.yml"), std::string_view(".pic.yaml")}) {
    if (name->size() >= suffix.size() && name->substr(name->size() - suffix.size()) == suffix)
      return std::string(name->substr(0, name->size() - suffix.size()));
  }
  return std::nullopt;
}

namespace {

// Whether the first significant line starts with a netlist key: most flat
// texts tell at once.
bool first_key_is_netlist_field(std::string_view text) {
  // A byte order mark is no part of the first key; the readers skip it too.
  text = strip_utf8_bom(text);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    // A JSON (or flow-style) document opens with a brace; its first key
    // decides, on this line or the next significant one.
    if (line.front() == '{') {
      line = trim_unicode_space(line.substr(1));
      if (line.empty()) {
        while (start <= text.size()) {
          end = text.find('\n', start);
          if (end == std::string_view::npos) end = text.size();
          line = trim_unicode_space(text.substr(start, end - start));
          start = end + 1;
          if (!line.empty()) break;
        }
      }
    }
    return starts_with_flat_key(line);
  }
  return false;
}

// The keys of the text's top-level mapping, where a quick peek can tell.
std::optional<std::vector<std::string>> top_level_keys(std::string_view text) {
  std::optional<std::vector<std::string>> keys = looks_like_json(text) ? peek_json_keys(text) : std::nullopt;
  if (!keys) keys = peek_yaml_keys(text);
  return keys;
}

bool is_netlist_field(std::string_view key) {
  for (std::string_view field : kNetlistFields)
    if (key == field) return true;
  return false;
}

bool holds_netlist_field(const std::vector<std::string>& keys) {
  for (const std::string& key : keys)
    if (is_netlist_field(key)) return true;
  return false;
}

// Whether the line starting at `start` starts with a netlist key and a
// colon (spaces between allowed).
bool starts_with_netlist_key(std::string_view text, std::size_t start) {
  const std::string_view rest = text.substr(start);
  if (!std::strchr("icrnp", rest.front())) return false;
  for (std::string_view field : kNetlistFields) {
    if (rest.substr(0, field.size()) != field) continue;
    const std::size_t colon = rest.find_first_not_of(' ', field.size());
    if (colon != std::string_view::npos && rest[colon] == ':') return true;
  }
  return false;
}

// The line starts of a large text are looked at in ranges of this size side by side.
constexpr std::size_t kLineStartRangeBytes = std::size_t{1} << 20;

// The first line start at or after `at`, else the text's size.
std::size_t line_start_at_or_after(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size()) return std::min(at, text.size());
  const void* newline = std::memchr(text.data() + at - 1, '\n', text.size() - at + 1);
  return newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1 : text.size();
}

// Whether some line starts with a netlist key and a colon (spaces between
// allowed), as every netlist key that peek_yaml_keys finds does: a map of
// cells, whose netlist keys are all indented, is told from one pass over the
// line starts instead of a peek that reads every line.
bool netlist_key_at_a_line_start(std::string_view text) {
  text = strip_utf8_bom(text);
  std::atomic<bool> found = false;
  const std::size_t ranges = (text.size() + kLineStartRangeBytes - 1) / kLineStartRangeBytes;
  tbb::parallel_for(std::size_t{0}, ranges, [&](std::size_t range) {
    const std::size_t end = line_start_at_or_after(text, (range + 1) * kLineStartRangeBytes);
    for (std::size_t start = line_start_at_or_after(text, range * kLineStartRangeBytes); start < end;) {
      if (found.load(std::memory_order_relaxed)) return;
      if (starts_with_netlist_key(text, start)) {
        found = true;
        return;
      }
      const void* newline = std::memchr(text.data() + start, '\n', end - start);
      if (!newline) break;
      start = static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1;
    }
  });
  return found.load();
}

// Past the first line: whether the top-level mapping holds a netlist key
// (the framework's files begin "name: <circuit>", writers may open with
// "---"), as far as a peek can tell.
bool netlist_key_past_the_first(std::string_view text) {
  if (!looks_like_json(text) && !netlist_key_at_a_line_start(text)) return false;
  const std::optional<std::vector<std::string>> keys = top_level_keys(text);
  return keys && holds_netlist_field(*keys);
}

bool holds_netlist_cell(const RecursiveNetlist& cells) {
  for (const auto& [name, cell] : cells)
    if (is_netlist_field(name)) return true;
  return false;
}

}  // namespace

bool is_flat_netlist(std::string_view text) {
  return first_key_is_netlist_field(text) || netlist_key_past_the_first(text);
}

std::vector<Result<std::string>> read_schematic_texts(const std::vector<SchematicEntry>& entries) {
  std::vector<Result<std::string>> texts;
  texts.reserve(entries.size());
  for (const auto& entry : entries) texts.push_back(read_text_file(entry.path));
  return texts;
}

Result<RecursiveSchematic> load_schematics(const std::vector<SchematicEntry>& entries) {
  return load_schematics(entries, read_schematic_texts(entries));
}

Result<RecursiveSchematic> load_schematics(const std::vector<SchematicEntry>& entries,
                                           std::vector<Result<std::string>> texts, NetlistKeep keep) {
  RecursiveSchematic schematic;
  for (std::size_t i = 0; i < entries.size() && i < texts.size(); ++i) {
    Result<std::string> text = std::move(texts[i]);
    if (!text) return std::move(text).error();
    const auto read_flat = [&]() -> Status {
      auto netlist = read_as_json_or_yaml(
          *text, [&](std::string_view json) { return read_netlist_json_direct(json, keep); },
          [&] { return read_netlist(*text, TextFormat::Yaml, keep); });
      if (!netlist) return std::move(netlist).error();
      schematic.insert_or_assign(flat_cell_name(entries[i]), std::move(netlist).value());
      return success();
    };
    const auto take_cells = [&](RecursiveNetlist cells) {
      // The first file's cells are taken whole: copied over one by one, the
      // two maps would be held at once (twice the memory of a schematic of
      // many small cells).
      if (schematic.empty()) {
        schematic = std::move(cells);
        return;
      }
      for (auto cell = cells.begin(); cell != cells.end(); ++cell)
        schematic.insert_or_assign(cell->first, std::move(cell.value()));
    };
    if (first_key_is_netlist_field(*text)) {
      if (Status read = read_flat(); !read) return std::move(read).error();
      continue;
    }
    // A map of cells in JSON, the usual large one, tells by its own cell
    // names whether it is one (no second pass over the text to peek).
    if (looks_like_json(*text)) {
      if (std::optional<RecursiveNetlist> direct = read_recursive_netlist_json_direct(*text, keep)) {
        if (!holds_netlist_cell(*direct)) {
          take_cells(std::move(*direct));
          continue;
        }
        if (Status read = read_flat(); !read) return std::move(read).error();
        continue;
      }
    }
    if (netlist_key_past_the_first(*text)) {
      if (Status read = read_flat(); !read) return std::move(read).error();
      continue;
    }
    auto cells = read_recursive_netlist(*text, TextFormat::Yaml, keep);
    if (!cells) return std::move(cells).error();
    take_cells(std::move(cells).value());
  }
  return schematic;
}

}  // namespace plover::netlist
