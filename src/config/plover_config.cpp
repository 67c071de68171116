/*
 * Turns configuration text into a PloverConfig, and that into the settings of a run. The search
 * reads a file within limits, measures its nesting, parses it and converts one table key by key; a
 * stage that fails hands on an error text instead of a value. A ConfigParse with neither config
 * nor error means the file has nothing to say here, and the search goes on in silence. The first
 * usable file is taken whole: files are not merged with each other, only with a front end's
 * settings in to_lvs_config.
 */
#include "config/plover_config.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include <toml++/toml.h>

#include "common/limits.hpp"
#include "config/known_keys.hpp"
#include "config/toml_depth.hpp"

namespace plover::config {

namespace {

// The one text for every unusable equivalent-ports value: another string than "auto", a component
// without an array, or a port name that is no string.
constexpr const char* kEquivalentPortsMismatch =
    "data did not match any variant of untagged enum EquivalentPortsConfig";

// The file's text; nothing (and no error) when there is no such file, an
// error text when it exists but cannot be read: when it is not a regular
// file (a FIFO would block the walk for ever, a device might never end) or
// is larger than any configuration (a sparse file of gigabytes).
struct FileText {
  std::optional<std::string> text;
  std::optional<std::string> error;
};

// The type and size checks use the open descriptor, not the path, so they describe the very file
// that is read even if the path is replaced meanwhile. Each way out after a successful open has to
// close the descriptor itself.
FileText read_file(const std::filesystem::path& path) {
  const auto failure = [](int error) -> FileText {
    // ENOTDIR also means there is no such file: part of the path before the name is not a
    // directory.
    if (error == ENOENT || error == ENOTDIR) return {};
    return {std::nullopt, std::strerror(error)};
  };
  // Not blocking on open: a FIFO without a writer would wait there.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return failure(errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return failure(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    // Opening a directory read-only succeeds, so a directory named plover.toml is only noticed
    // here.
    return {std::nullopt, S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file"};
  }
  const std::string too_large =
      "larger than " + std::to_string(kMaxConfigFileBytes) + " bytes, the limit for a configuration file";
  // Refuses an oversized file before reading any of it; the loop below applies the same limit to
  // the bytes that really arrive.
  if (static_cast<std::uint64_t>(info.st_size) > kMaxConfigFileBytes) {
    ::close(fd);
    return {std::nullopt, too_large};
  }
  std::string text;
  char buffer[65536];
  while (true) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      // A signal interrupted the read before any data came, so it is simply tried again.
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return {std::nullopt, std::strerror(error)};
    }
    // The size can lie (a file still growing, a file of the proc tree).
    if (text.size() + static_cast<std::size_t>(count) > kMaxConfigFileBytes) {
      ::close(fd);
      return {std::nullopt, too_large};
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return {std::move(text), std::nullopt};
}

// Field readers: each gives the value, or sets `error` to why the key makes
// the file unusable.
std::string wrong_type(std::string_view key, std::string_view expected) {
  return "key '" + std::string(key) + "' must be " + std::string(expected);
}

// Empty for a node that is no TOML integer (8.0 is a float) and for a number outside 32 bits:
// 2147483648 is refused, where a bare cast would change its value.
std::optional<std::int32_t> int32_of(const toml::node& node) {
  const auto* value = node.as_integer();
  if (!value) return std::nullopt;
  const std::int64_t number = value->get();
  if (number < std::numeric_limits<std::int32_t>::min() || number > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(number);
}

std::optional<shorts::LayerKey> layer_of(const toml::node& node) {
  const auto* pair = node.as_array();
  // The size test has to come first: get() gives a null pointer past the end, and both results are
  // dereferenced below.
  if (!pair || pair->size() != 2) return std::nullopt;
  const auto layer = int32_of(*pair->get(0));
  const auto datatype = int32_of(*pair->get(1));
  if (!layer || !datatype) return std::nullopt;
  return shorts::LayerKey{*layer, *datatype};
}

// All or nothing: one bad element rejects the whole list. An empty array gives a present but empty
// list, which to_lvs_config treats as a value, unlike an absent key.
std::optional<std::vector<shorts::LayerKey>> layers_of(const toml::node& node) {
  const auto* list = node.as_array();
  if (!list) return std::nullopt;
  std::vector<shorts::LayerKey> layers;
  for (const toml::node& element : *list) {
    auto layer = layer_of(element);
    if (!layer) return std::nullopt;
    layers.push_back(*layer);
  }
  return layers;
}

// Each element is a pair of pairs, so [[[8, 0], [9, 0]]] gives one connection, between 8/0 and
// 9/0. As in layers_of, one bad element rejects the list.
std::optional<std::vector<shorts::ConnectedLayers>> connected_of(const toml::node& node) {
  const auto* list = node.as_array();
  if (!list) return std::nullopt;
  std::vector<shorts::ConnectedLayers> pairs;
  for (const toml::node& element : *list) {
    const auto* pair = element.as_array();
    if (!pair || pair->size() != 2) return std::nullopt;
    auto first = layer_of(*pair->get(0));
    auto second = layer_of(*pair->get(1));
    if (!first || !second) return std::nullopt;
    pairs.emplace_back(*first, *second);
  }
  return pairs;
}

// The node's type picks the variant: a string can only be the literal, a table gives the groups.
// An empty table is valid and gives no groups.
std::optional<EquivalentPortsConfig> equivalent_of(const toml::node& node) {
  if (const auto* text = node.as_string()) {
    if (text->get() == "auto") return AutoLiteral{};
    return std::nullopt;
  }
  const auto* table = node.as_table();
  if (!table) return std::nullopt;
  EquivalentPortsTable groups;
  for (const auto& [component, ports_node] : *table) {
    const auto* ports = ports_node.as_array();
    if (!ports) return std::nullopt;
    std::vector<std::string> names;
    for (const toml::node& port : *ports) {
      const auto* name = port.as_string();
      if (!name) return std::nullopt;
      names.push_back(name->get());
    }
    groups.emplace(std::string(component.str()), std::move(names));
  }
  return groups;
}

// The record from one table; an error text when a known key has the wrong type.
std::variant<PloverConfig, std::string> record_of(const toml::table& table) {
  // Keys are read in a fixed order, not the file's, and the first unusable one ends the reading,
  // so a table with two bad keys reports just one. A key that is absent leaves its field empty.
  PloverConfig config;
  if (const toml::node* node = table.get("tolerance")) {
    const auto* value = node->as_integer();
    if (!value) return wrong_type("tolerance", "an integer");
    config.tolerance = value->get();
  }
  if (const toml::node* node = table.get("top-cell")) {
    const auto* value = node->as_string();
    if (!value) return wrong_type("top-cell", "a string");
    config.top_cell = value->get();
  }
  if (const toml::node* node = table.get("short-layers")) {
    // An empty result here means a bad value, not a missing key, since the key was found; the
    // half-filled record is dropped with the return.
    config.short_layers = layers_of(*node);
    if (!config.short_layers) return wrong_type("short-layers", "an array of [layer, datatype] integer pairs");
  }
  if (const toml::node* node = table.get("connected-layers")) {
    config.connected_layers = connected_of(*node);
    if (!config.connected_layers)
      return wrong_type("connected-layers", "an array of [[layer, datatype], [layer, datatype]] pairs");
  }
  if (const toml::node* node = table.get("equivalent-ports")) {
    config.equivalent_ports = equivalent_of(*node);
    if (!config.equivalent_ports) return std::string(kEquivalentPortsMismatch);
  }
  if (const toml::node* node = table.get("use-pins")) {
    const auto* value = node->as_boolean();
    if (!value) return wrong_type("use-pins", "a boolean");
    config.use_pins = value->get();
  }
  if (const toml::node* node = table.get("rules")) {
    const auto* value = node->as_string();
    // A value that is no string leaves `rules` empty, so the next test covers it together with a
    // text that yields no rules.
    if (value) config.rules = lvs::parse_rules(value->get());
    if (!config.rules) return "key 'rules' must be \"" + std::string(lvs::kTilewrightRules) + "\"";
  }
  return config;
}

std::variant<toml::table, std::string> parse_toml(const std::string& text, const std::string& source_name) {
  // Has to run before the parser: a stack overflow there would end the process, and the catch
  // below could not turn it into an error text.
  if (std::optional<std::string> problem = toml_depth_problem(text, kMaxConfigDepth)) return *std::move(problem);
  try {
    return toml::parse(text, source_name);
  } catch (const toml::parse_error& error) {
    const auto& begin = error.source().begin;
    return std::string(error.description()) + " (line " + std::to_string(begin.line) + ", column " +
           std::to_string(begin.column) + ")";
  }
}

// Moves whichever alternative the record holds into its own field, so exactly one of config and
// error is set.
ConfigParse from_record(std::variant<PloverConfig, std::string> record) {
  if (auto* error = std::get_if<std::string>(&record)) return {std::nullopt, std::move(*error)};
  return {std::get<PloverConfig>(std::move(record)), std::nullopt};
}

}  // namespace

// A usable table's unknown keys, named after the file they are in.
ConfigParse with_key_warnings(ConfigParse parse, const toml::table& table, const std::string& source_name,
                              std::string_view table_name) {
  // An unusable table keeps just its error; its unknown keys are not reported.
  if (!parse.config) return parse;
  // Only the file name is kept: "/a/b/pyproject.toml" with "[tool.plover]" becomes "pyproject.toml
  // [tool.plover]".
  std::string source = std::filesystem::path(source_name).filename().string();
  if (!table_name.empty()) source.append(1, ' ').append(table_name);
  parse.warnings = unknown_key_warnings(table, source);
  return parse;
}

ConfigParse parse_plover_toml(const std::string& text, const std::string& source_name) {
  auto parsed = parse_toml(text, source_name);
  if (auto* error = std::get_if<std::string>(&parsed)) return {std::nullopt, std::move(*error)};
  // Refers into `parsed`, which therefore has to live until the warnings are made.
  const toml::table& table = std::get<toml::table>(parsed);
  return with_key_warnings(from_record(record_of(table)), table, source_name, "");
}

ConfigParse parse_pyproject_toml(const std::string& text, const std::string& source_name) {
  auto parsed = parse_toml(text, source_name);
  if (auto* error = std::get_if<std::string>(&parsed)) return {std::nullopt, std::move(*error)};
  const toml::table& document = std::get<toml::table>(parsed);
  const toml::node* tool = document.get("tool");
  // Neither config nor error: the file is valid but not meant for this program. A `tool` or
  // `tool.plover` that exists with another type is an error instead.
  if (!tool) return {};
  if (!tool->is_table()) return {std::nullopt, wrong_type("tool", "a table")};
  const toml::node* plover = tool->as_table()->get("plover");
  if (!plover) return {};
  if (!plover->is_table()) return {std::nullopt, wrong_type("tool.plover", "a table")};
  return with_key_warnings(from_record(record_of(*plover->as_table())), *plover->as_table(), source_name,
                           "[tool.plover]");
}

PloverConfig PloverConfig::load(std::vector<std::string>* skipped) {
  std::error_code ec;
  std::filesystem::path start = std::filesystem::current_path(ec);
  // Without a known working directory the relative names still resolve
  // against the process's directory; that path has no parent to go on to.
  if (ec) start.clear();
  return load_from(start, skipped);
}

// In each directory plover.toml comes before pyproject.toml, and both come before the parent's
// files. From /a/b the order is /a/b, /a, then /. A file that fails does not stop the walk, so a
// parent's file can apply in its place.
PloverConfig PloverConfig::load_from(const std::filesystem::path& directory, std::vector<std::string>* skipped) {
  const auto try_file = [&](const std::filesystem::path& path, auto parse) -> std::optional<PloverConfig> {
    FileText file = read_file(path);
    // At this point either the text or the error is set, or neither when the file does not exist.
    std::optional<std::string> error = std::move(file.error);
    if (file.text) {
      ConfigParse result = parse(*file.text, path.string());
      if (result.config) {
        // Warnings are taken over only from the file that is used.
        if (skipped) skipped->insert(skipped->end(), result.warnings.begin(), result.warnings.end());
        return result.config;
      }
      // Stays empty for a pyproject.toml without the table, so nothing is reported below.
      error = std::move(result.error);
    }
    if (error && skipped) skipped->push_back("ignoring " + path.string() + ": " + *error);
    return std::nullopt;
  };
  std::filesystem::path dir = directory;
  while (true) {
    if (auto config = try_file(dir / "plover.toml", parse_plover_toml)) return *config;
    if (auto config = try_file(dir / "pyproject.toml", parse_pyproject_toml)) return *config;
    if (dir.empty() || !dir.has_relative_path()) break;  // the root (or the bare relative start) was searched
    std::filesystem::path parent = dir.parent_path();
    // Guards against looping for ever on a path that is its own parent. A relative start such as
    // "a" moves to the empty path, which is searched once and then ends the loop.
    if (parent == dir) break;
    dir = std::move(parent);
  }
  return PloverConfig{};
}

// Each key is decided on its own, so one run can mix both sources. What counts is whether a value
// is present, not what it is: a front end's `false` or empty list still beats the file. Fields set
// by neither keep what LvsConfig starts with.
lvs::LvsConfig PloverConfig::to_lvs_config(const LvsSettings& settings) const {
  lvs::LvsConfig config;
  if (settings.short_layers) config.short_layers = *settings.short_layers;
  else if (short_layers) config.short_layers = *short_layers;
  if (settings.connected_layers) config.connected_layers = *settings.connected_layers;
  else if (connected_layers) config.connected_layers = *connected_layers;
  if (settings.equivalent_ports) {
    config.equivalent_ports = *settings.equivalent_ports;
  } else if (equivalent_ports) {
    if (std::holds_alternative<AutoLiteral>(*equivalent_ports)) {
      config.equivalent_ports = lvs::AutoEquivalentPorts{};
    } else {
      lvs::EquivalentPortGroups groups;
      // The map iterates by component name, so the groups come out sorted whatever order the file
      // had.
      for (const auto& [component, ports] : std::get<EquivalentPortsTable>(*equivalent_ports))
        groups.push_back({component, ports});
      config.equivalent_ports = std::move(groups);
    }
  }
  if (settings.top_cell) config.top_cell = settings.top_cell;
  else config.top_cell = top_cell;
  if (settings.use_pins) config.use_pins = *settings.use_pins;
  else if (use_pins) config.use_pins = *use_pins;
  // The flag decides, because the tolerance field holds a default even when nothing was given. A
  // front end that explicitly gives the default still overrides the file.
  if (settings.tolerance_given) config.tolerance_nm = settings.tolerance;
  else if (tolerance) config.tolerance_nm = *tolerance;
  if (settings.rules) config.rules = *settings.rules;
  else if (rules) config.rules = *rules;
  return config;
}

}  // namespace plover::config
