#include "rdb/lyrdb_writer.hpp"

#include <charconv>
#include <limits>
#include <type_traits>
#include <utility>

#include "common/utf8.hpp"

namespace plover::rdb {

namespace {

// The five replacements done in one pass: no entity produced by one of them
// contains a character that a later one replaces, so this equals replacing
// &, <, >, " and ' one after the other over the whole text.
void append_replaced(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
}

// Whether every byte may stand in XML as it is: printable ASCII, tab and
// line feed.
bool is_plain_xml_text(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || (byte < 0x20 && byte != '\t' && byte != '\n')) return false;
  }
  return true;
}

// A document with a byte that is not UTF-8, or with a character that XML
// does not allow (the C0 controls but tab, line feed and carriage return;
// U+FFFE and U+FFFF), is refused whole by its readers. Names reach a report
// from layouts and schematics as they are, so such characters are written
// as U+FFFD instead; a carriage return as a reference, which readers keep
// (a literal one they would read as a line feed).
void append_escaped(std::string& out, std::string_view text) {
  if (is_plain_xml_text(text)) return append_replaced(out, text);
  const std::string valid = replace_invalid_utf8(text);
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::size_t start = 0;  // of the text not yet written
  for (std::size_t i = 0; i < valid.size(); ++i) {
    const auto byte = static_cast<unsigned char>(valid[i]);
    std::size_t length = 0;
    std::string_view instead;
    if (byte == '\r') {
      length = 1;
      instead = "&#13;";
    } else if (byte < 0x20 && byte != '\t' && byte != '\n') {
      length = 1;
      instead = kReplacement;
    } else if (byte == 0xEF) {
      const Utf8Decoded decoded = decode_utf8_at(valid, i);
      if (decoded.code_point != 0xFFFE && decoded.code_point != 0xFFFF) continue;
      length = 3;
      instead = kReplacement;
    } else {
      continue;
    }
    append_replaced(out, std::string_view(valid).substr(start, i - start));
    out += instead;
    i += length - 1;
    start = i + 1;
  }
  append_replaced(out, std::string_view(valid).substr(start));
}

// indent spaces, <tag>, the escaped content, </tag>, line feed.
void element_line(std::string& out, std::size_t indent, std::string_view tag, std::string_view content) {
  // The tag goes in as it is and only the content is escaped, so the tag has to be a plain element
  // name.
  out.append(indent, ' ');
  out += '<';
  out += tag;
  out += '>';
  append_escaped(out, content);
  out += "</";
  out += tag;
  out += ">\n";
}

// Nothing is escaped here, so this takes finished markup; text from the database goes through
// element_line or append_escaped instead.
void fixed_line(std::string& out, std::size_t indent, std::string_view line) {
  out.append(indent, ' ');
  out += line;
  out += '\n';
}

// The reader takes an unquoted text value as one word of ASCII letters,
// digits, "_", "." and "$": anything else would cut the text short or make
// the whole document unreadable, so such texts are quoted.
bool is_bare_word(std::string_view text) {
  // An empty text is not a word, so it is written as a pair of quotes.
  if (text.empty()) return false;
  // Read as unsigned, the bytes of a non-ASCII UTF-8 character are 128 and up and fall outside the
  // ranges below, so such a text gets quoted.
  for (unsigned char c : text) {
    const bool word_char = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '$';
    if (!word_char) return false;
  }
  return true;
}

void append_coordinate(std::string& out, double value) {
  // Fixed notation of the smallest subnormal needs about 330 characters.
  char buffer[400];
  // Leaving out the precision argument is what makes to_chars choose the shortest digits; passing
  // one would round instead.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating zero, so the text is taken as the range up to end.
  if (ec == std::errc{}) out.append(buffer, end);
}

void append_pair(std::string& out, double x, double y) {
  append_coordinate(out, x);
  out += ',';
  append_coordinate(out, y);
}

void append_two_points(std::string& out, double x1, double y1, double x2, double y2) {
  out += '(';
  append_pair(out, x1, y1);
  out += ';';
  append_pair(out, x2, y2);
  out += ')';
}

void append_value_text(std::string& out, const Value& value) {
  std::visit(
      [&out](const auto& v) {
        using Kind = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<Kind, TextValue>) {
          out += "text: ";
          if (is_bare_word(v.text)) {
            out += v.text;
            return;
          }
          // Inside quotes the reader treats a backslash as an escape, so both
          // the quote and the backslash itself are escaped.
          out += '\'';
          // For example it's becomes 'it\'s' here, and element_line then turns each of the three
          // quotes into its entity.
          for (char c : v.text) {
            if (c == '\'' || c == '\\') out += '\\';
            out += c;
          }
          out += '\'';
        } else if constexpr (std::is_same_v<Kind, BoxValue>) {
          out += "box: ";
          append_two_points(out, v.x1, v.y1, v.x2, v.y2);
        } else if constexpr (std::is_same_v<Kind, PolygonValue>) {
          out += "polygon: (";
          // Semicolons go between points, so a polygon without points comes out as an empty pair
          // of parentheses.
          bool first = true;
          for (const Point& p : v.points) {
            if (!first) out += ';';
            first = false;
            append_pair(out, p.x, p.y);
          }
          out += ')';
        } else if constexpr (std::is_same_v<Kind, EdgeValue>) {
          out += "edge: ";
          append_two_points(out, v.x1, v.y1, v.x2, v.y2);
        } else {
          // A type added to Value without a branch of its own ends up here and stops the build
          // instead of being written as a point.
          static_assert(std::is_same_v<Kind, PointValue>);
          // Viewers show a polygon where they would not show a bare point.
          constexpr double half_side = 0.001;
          // The corners run lower left, upper left, upper right, lower right: the point (0, 0)
          // gives (-0.001,-0.001;-0.001,0.001;0.001,0.001;0.001,-0.001).
          out += "polygon: (";
          append_pair(out, v.x + (-half_side), v.y + (-half_side));
          out += ';';
          append_pair(out, v.x + (-half_side), v.y + half_side);
          out += ';';
          append_pair(out, v.x + half_side, v.y + half_side);
          out += ';';
          append_pair(out, v.x + half_side, v.y + (-half_side));
          out += ')';
        }
      },
      value);
}

void write_item(std::string& out, const Item& item) {
  fixed_line(out, 2, "<item>");
  if (item.tags) element_line(out, 3, "tags", *item.tags);
  element_line(out, 3, "category", item.category);
  element_line(out, 3, "cell", item.cell);
  // An unvisited item has no such line; false is expressed by leaving it out.
  if (item.visited) fixed_line(out, 3, "<visited>true</visited>");
  if (item.multiplicity) element_line(out, 3, "multiplicity", std::to_string(*item.multiplicity));
  if (item.comment) element_line(out, 3, "comment", *item.comment);
  fixed_line(out, 3, "<values>");
  // One buffer serves all values of the item; clearing it per value keeps the memory it has
  // already grown to.
  std::string text;
  for (const Value& value : item.values) {
    text.clear();
    append_value_text(text, value);
    element_line(out, 4, "value", text);
  }
  fixed_line(out, 3, "</values>");
  fixed_line(out, 2, "</item>");
}

}  // namespace

std::string escape_xml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text);
  return out;
}

std::string coordinate_text(double value) {
  std::string out;
  append_coordinate(out, value);
  return out;
}

std::string value_text(const Value& value) {
  std::string out;
  append_value_text(out, value);
  return out;
}

// Recurses once per level of the tree. At indent 2 the name goes to 3 and a child block to 4; a
// leaf gets no categories wrapper at all.
void write_category(std::string& out, const Category& category, std::size_t indent) {
  fixed_line(out, indent, "<category>");
  element_line(out, indent + 1, "name", category.name);
  if (category.description) element_line(out, indent + 1, "description", *category.description);
  if (!category.subcategories.empty()) {
    fixed_line(out, indent + 1, "<categories>");
    for (const Category& child : category.subcategories) write_category(out, child, indent + 2);
    fixed_line(out, indent + 1, "</categories>");
  }
  fixed_line(out, indent, "</category>");
}

std::string to_lyrdb(const ReportDatabase& database) {
  std::string whole;
  // With the largest possible limit the size test after an item does not fire, so the document
  // arrives as one piece from the final flush.
  write_lyrdb(database, std::numeric_limits<std::size_t>::max(),
              [&](std::string&& piece) { append_piece(whole, std::move(piece)); });
  return whole;
}

void write_lyrdb(const ReportDatabase& database, std::size_t piece_bytes, const PieceSink& flush) {
  std::string out;
  // Guesses the document's size and caps it by the piece size. With 1000 items the guess is
  // 256512, so a limit of 65536 reserves 69632; the extra 4096 leaves room for the item that
  // carries a piece past the limit.
  const auto piece_reserve = [&] {
    const std::size_t whole = 512 + 256 * database.items.size();
    return whole < piece_bytes ? whole : piece_bytes + 4096;
  };
  out.reserve(piece_reserve());
  fixed_line(out, 0, "<?xml version=\"1.0\" encoding=\"utf-8\"?>");
  fixed_line(out, 0, "<report-database>");
  element_line(out, 1, "description", database.description);
  element_line(out, 1, "original-file", database.original_file);
  element_line(out, 1, "generator", database.generator);
  element_line(out, 1, "top-cell", database.top_cell);

  fixed_line(out, 1, "<tags>");
  // Unlike the blocks made by element_line, a tag with its name and description stays on one line,
  // and so does a cell below.
  for (const Tag& tag : database.tags) {
    out.append(2, ' ');
    out += "<tag><name>";
    append_escaped(out, tag.name);
    out += "</name>";
    if (tag.description) {
      out += "<description>";
      append_escaped(out, *tag.description);
      out += "</description>";
    }
    out += "</tag>\n";
  }
  fixed_line(out, 1, "</tags>");

  fixed_line(out, 1, "<categories>");
  for (const Category& category : database.categories) write_category(out, category, 2);
  fixed_line(out, 1, "</categories>");

  fixed_line(out, 1, "<cells>");
  for (const Cell& cell : database.cells) {
    out.append(2, ' ');
    out += "<cell><name>";
    append_escaped(out, cell.name);
    out += "</name>";
    if (cell.variant) {
      out += "<variant>";
      append_escaped(out, *cell.variant);
      out += "</variant>";
    }
    out += "</cell>\n";
  }
  fixed_line(out, 1, "</cells>");

  fixed_line(out, 1, "<items>");
  for (const Item& item : database.items) {
    write_item(out, item);
    // Tested only after a whole item, so a piece never ends inside one, and everything before the
    // first item belongs to the first piece whatever its size.
    if (out.size() >= piece_bytes) {
      flush(std::move(out));
      // A moved-from string has unspecified content, so a fresh one is started, with its own
      // reserve.
      out = std::string();
      out.reserve(piece_reserve());
    }
  }
  fixed_line(out, 1, "</items>");
  fixed_line(out, 0, "</report-database>");
  // Runs even when the last item has just been flushed; the closing lines are in the buffer by
  // then, so this piece is never empty.
  flush(std::move(out));
}

}  // namespace plover::rdb
