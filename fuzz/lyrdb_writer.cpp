// The lyrdb writer on hostile names: a report database whose description,
// cells, categories, items, values, tags and comments are made from the
// input, written whole and in pieces. The document must be the same both
// ways, every text between tags must be escaped (no '<', '>' or a '&' that
// starts no entity), and the text-level filters must find each item by the
// category path it was given. Names may hold any byte: what XML cannot
// carry must not reach the document.
//
// The input is lines; each line's first byte says what it adds, the rest is
// its text: 'c' a category (dots make subcategories), 'i' an item of the
// last category (cell name after a tab), 't' a text value of the last item,
// 'b' a box and 'p' a polygon of the last item from the line's bytes as
// coordinates, 'm' a comment, 'g' a tag, 'l' a cell, anything else the
// description or the top cell.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/utf8.hpp"
#include "fuzz_input.hpp"
#include "rdb/lyrdb_writer.hpp"
#include "rdb/rdb_filter.hpp"

using namespace plover;

namespace {

// Doubles from the line's bytes, eight at a time (NaN, infinity and
// denormals included).
std::vector<double> coordinates(std::string_view text) {
  std::vector<double> values;
  for (std::size_t at = 0; at + sizeof(double) <= text.size(); at += sizeof(double)) {
    double value = 0;
    std::memcpy(&value, text.data() + at, sizeof value);
    values.push_back(value);
  }
  return values;
}

rdb::Category& category_at(std::vector<rdb::Category>& level, std::string_view path) {
  const std::size_t dot = path.find('.');
  const std::string_view name = path.substr(0, dot);
  rdb::Category* found = nullptr;
  for (rdb::Category& category : level)
    if (category.name == name) found = &category;
  if (!found) found = &level.emplace_back(std::string(name));
  if (dot == std::string_view::npos) return *found;
  return category_at(found->subcategories, path.substr(dot + 1));
}

rdb::ReportDatabase database_of(std::string_view input) {
  rdb::ReportDatabase database("");
  std::string category = "LVS";
  bool described = false;
  for (std::size_t start = 0; start < input.size();) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const std::string_view text = line.substr(1);
    switch (line[0]) {
      case 'c':
        category = std::string(text);
        if (database.categories.size() < 64) (void)category_at(database.categories, text);
        break;
      case 'i': {
        const std::size_t tab = text.find('\t');
        database.add_item(rdb::Item(category, std::string(text.substr(0, tab))));
        if (tab != std::string_view::npos) database.items.back().with_text(std::string(text.substr(tab + 1)));
        break;
      }
      case 't':
        if (!database.items.empty()) database.items.back().with_text(std::string(text));
        break;
      case 'b':
        if (!database.items.empty()) {
          const std::vector<double> v = coordinates(text);
          if (v.size() >= 4) database.items.back().with_box(v[0], v[1], v[2], v[3]);
          if (v.size() >= 2) database.items.back().with_point(v[0], v[1]);
          if (v.size() >= 8) database.items.back().with_edge(v[4], v[5], v[6], v[7]);
        }
        break;
      case 'p':
        if (!database.items.empty()) {
          const std::vector<double> v = coordinates(text);
          std::vector<rdb::Point> points;
          for (std::size_t k = 0; k + 1 < v.size(); k += 2) points.push_back({v[k], v[k + 1]});
          database.items.back().with_polygon(std::move(points));
        }
        break;
      case 'm':
        if (!database.items.empty()) database.items.back().with_comment(std::string(text));
        break;
      case 'g':
        database.tags.push_back({std::string(text), text.size() % 2 ? std::optional<std::string>(text) : std::nullopt});
        if (!database.items.empty()) database.items.back().tags = std::string(text);
        break;
      case 'l':
        database.add_cell(std::string(text));
        break;
      default:
        if (!described) database.description = std::string(line);
        else database.top_cell = std::string(line);
        described = true;
    }
  }
  return database;
}

// Each text between tags is escaped: it holds no '<' or '>', each '&'
// starts one of the five entities or the carriage return's reference, and
// the document is UTF-8 without the characters XML does not allow.
void check_escaped(std::string_view xml) {
  static constexpr std::string_view kEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#13;"};
  if (!is_valid_utf8(xml)) std::abort();
  for (const char c : xml)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') std::abort();
  if (xml.find("\xEF\xBF\xBE") != std::string_view::npos || xml.find("\xEF\xBF\xBF") != std::string_view::npos)
    std::abort();
  for (std::size_t open = xml.find('<'); open != std::string_view::npos;) {
    const std::size_t close = xml.find('>', open);
    if (close == std::string_view::npos) std::abort();
    const std::size_t next = xml.find('<', close);
    const std::string_view between = xml.substr(close + 1, next == std::string_view::npos ? next : next - close - 1);
    if (between.find('>') != std::string_view::npos) std::abort();
    for (std::size_t amp = between.find('&'); amp != std::string_view::npos; amp = between.find('&', amp + 1)) {
      bool entity = false;
      for (std::string_view name : kEntities) entity = entity || between.substr(amp, name.size()) == name;
      if (!entity) std::abort();
    }
    open = next;
  }
}

std::size_t count(std::string_view text, std::string_view what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++found;
  return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const rdb::ReportDatabase database = database_of(fuzz::as_text(data, size));
  const std::string xml = rdb::to_lyrdb(database);
  std::string pieces;
  rdb::write_lyrdb(database, 1 + size % 97, [&](std::string&& piece) { append_piece(pieces, std::move(piece)); });
  if (pieces != xml) std::abort();
  check_escaped(xml);
  if (count(xml, "<item>") != database.items.size()) std::abort();
  if (rdb::exclude_from_rdb(xml, {}) != xml) std::abort();
  // Each item is found by its category path as written (escaped, what XML
  // cannot carry replaced; entities are not decoded), and only the items of
  // that path and below.
  if (!database.items.empty()) {
    const std::string path = rdb::escape_xml(database.items.front().category);
    std::size_t matching = 0;
    for (const rdb::Item& item : database.items)
      matching += rdb::category_path_matches(path, rdb::escape_xml(item.category));
    const std::string kept = rdb::include_from_rdb(xml, {path});
    if (count(kept, "<item>") != matching) std::abort();
  }
  for (const rdb::Item& item : database.items)
    for (const rdb::Value& value : item.values) (void)rdb::value_text(value);
  return 0;
}
