#pragma once
// Renders a ReportDatabase as lyrdb XML, line by line without an XML library:
// one-space indentation steps, a line feed after every line, sections always
// present, optional elements left out when absent.

#include <cstddef>
#include <string>
#include <string_view>

#include "common/text_pieces.hpp"
#include "rdb/report_database.hpp"

namespace plover::rdb {

// The whole document. Never fails and does not change the database.
std::string to_lyrdb(const ReportDatabase& database);

// The same document handed to `flush` in pieces, in order: each piece once
// it has grown to about `piece_bytes` (a report of a chip's errors is tens
// of megabytes, which can be written while the rest is made).
void write_lyrdb(const ReportDatabase& database, std::size_t piece_bytes, const PieceSink& flush);

// The text with &, <, >, " and ' replaced by their entities. "&" goes first,
// so an entity already in the text is escaped again (&lt; gives &amp;lt;).
std::string escape_xml(std::string_view text);

// Appends one category block (and its subcategories, two spaces deeper) at
// the given indent.
void write_category(std::string& out, const Category& category, std::size_t indent);

// The value as the reader's value syntax, before XML escaping: "text: ...",
// "box: (x1,y1;x2,y2)", "polygon: (x,y;...)", "edge: (x1,y1;x2,y2)". A point
// becomes a polygon: the square of side 0.002 centred on it.
std::string value_text(const Value& value);

// The shortest decimal text that reads back to the same double, never with
// an exponent, without trailing zeros and without a point when integral
// (1 -> "1", 1e-7 -> "0.0000001").
std::string coordinate_text(double value);

}  // namespace plover::rdb
