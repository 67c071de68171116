/*
 * Builds the report page as one string, in a single pass from head to closing tag. The error data
 * travels as JSON: small append helpers write strings, numbers and shapes onto a shared output
 * buffer, and the result goes into a data script element that precedes the page's own script.
 * Header values reach the page as escaped markup instead. Errors are addressed by their place in
 * report order, so the lists passed in must run parallel. A separate function maps such a place
 * back to the explanation of a net or open error.
 */
#include "lvs/html_report.hpp"

#include <cmath>
#include <cstdio>
#include <variant>

#include "common/utf8.hpp"
#include "lvs/explain.hpp"
#include "rdb/lyrdb_writer.hpp"

namespace plover::lvs {

namespace {

// A JSON string that may stand inside a <script> element: every "<" is
// written \u003c, so no name can end the element or open a comment there.
void append_json_string(std::string& out, std::string_view raw) {
  // Text that is already valid is read in place without a copy. The repaired copy needs a name
  // because the view below points into it until the loop ends.
  const std::string valid = is_valid_utf8(raw) ? std::string() : replace_invalid_utf8(raw);
  const std::string_view text = valid.empty() ? raw : std::string_view(valid);
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '<': out += "\\u003c"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Micrometres to the nanometre: the map needs no more, and the file stays
// small at a hundred thousand instances.
void append_number(std::string& out, double value) {
  // JSON has no spelling for NaN or infinity, so either is written as 0.
  if (!std::isfinite(value)) value = 0.0;
  const long long nm = std::llround(value * 1000.0);
  char text[40];
  const long long whole = nm / 1000;
  long long fraction = std::llabs(nm % 1000);
  if (fraction == 0) {
    std::snprintf(text, sizeof text, "%lld", whole);
  } else {
    // Trailing zeros are dropped and the digit count shrinks with them, which keeps the zeros
    // after the point: 1.05 gives nm 1050, whole 1, fraction 50, then 5 padded to two digits,
    // "1.05". The loop ends because fraction is not zero here.
    int digits = 3;
    while (fraction % 10 == 0) {
      fraction /= 10;
      --digits;
    }
    // Division truncates toward zero, so -0.25 has whole 0 and would lose its sign; the "-" is
    // added for that case alone.
    std::snprintf(text, sizeof text, "%s%lld.%0*lld", nm < 0 && whole == 0 ? "-" : "", whole, digits, fraction);
  }
  out += text;
}

void append_numbers(std::string& out, std::initializer_list<double> values) {
  bool first = true;
  for (const double value : values) {
    if (!first) out += ',';
    first = false;
    append_number(out, value);
  }
}

// One marker's shapes: ["b",x1,y1,x2,y2] boxes, ["e",...] edges, ["p",x,y]
// points, ["g",x,y,...] polygons.
void append_shapes(std::string& out, const rdb::Item& item) {
  out += '[';
  bool first = true;
  for (const rdb::Value& value : item.values) {
    std::string shape;
    if (const auto* box = std::get_if<rdb::BoxValue>(&value)) {
      shape = "[\"b\",";
      append_numbers(shape, {box->x1, box->y1, box->x2, box->y2});
    } else if (const auto* edge = std::get_if<rdb::EdgeValue>(&value)) {
      shape = "[\"e\",";
      append_numbers(shape, {edge->x1, edge->y1, edge->x2, edge->y2});
    } else if (const auto* point = std::get_if<rdb::PointValue>(&value)) {
      shape = "[\"p\",";
      append_numbers(shape, {point->x, point->y});
    } else if (const auto* polygon = std::get_if<rdb::PolygonValue>(&value)) {
      // No comma after the tag, unlike the other shapes: each point brings its own, so a polygon
      // without points is still valid JSON.
      shape = "[\"g\"";
      for (const rdb::Point& at : polygon->points) {
        shape += ',';
        append_numbers(shape, {at.x, at.y});
      }
    } else {
      // Values of other kinds are skipped before the separator is written, so they leave no stray
      // comma.
      continue;
    }
    if (!first) out += ',';
    first = false;
    out += shape + ']';
  }
  out += ']';
}

// Instances and routes are flat number lists, not nested arrays: five numbers per instance (box,
// then cell number) and four per route. Changing either count shifts every later entry for whoever
// reads the list.
void append_outline(std::string& out, const LayoutOutline& outline) {
  out += "\"cells\":[";
  for (std::size_t i = 0; i < outline.cells.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, outline.cells[i]);
  }
  out += "],\"instances\":[";
  for (std::size_t i = 0; i < outline.instances.size(); ++i) {
    const OutlineBox& box = outline.instances[i];
    if (i) out += ',';
    append_numbers(out, {box.x1, box.y1, box.x2, box.y2});
    out += ',' + std::to_string(box.cell);
  }
  out += "],\"names\":[";
  for (std::size_t i = 0; i < outline.instance_names.size(); ++i) {
    if (i) out += ',';
    append_json_string(out, outline.instance_names[i]);
  }
  out += "],\"routes\":[";
  for (std::size_t i = 0; i < outline.routes.size(); ++i) {
    const OutlineRoute& route = outline.routes[i];
    if (i) out += ',';
    append_numbers(out, {route.x1, route.y1, route.x2, route.y2});
  }
  out += ']';
}

// The place e indexes every per-error list unchecked. Optional keys are left out rather than
// written empty: "i" and "s" need annotations, "r" also a reason, "x" a non-empty explanation.
void append_error(std::string& out, const HtmlReportInputs& in, std::size_t e) {
  const std::size_t item = in.items->item_of_error[e];
  const ErrorIdentity& identity = (*in.identities)[e];
  out += "{\"k\":";
  append_json_string(out, identity.kind);
  out += ",\"c\":";
  append_json_string(out, identity.category);
  out += ",\"t\":";
  append_json_string(out, error_text(*in.items, e));
  if (in.annotations) {
    const ErrorAnnotation& annotation = (*in.annotations)[e];
    out += ",\"i\":";
    append_json_string(out, annotation.id);
    out += ",\"s\":";
    append_json_string(out, annotation.status);
    if (annotation.reason) {
      out += ",\"r\":";
      append_json_string(out, *annotation.reason);
    }
  }
  if (in.explanations && !(*in.explanations)[e].empty()) {
    out += ",\"x\":";
    append_json_string(out, (*in.explanations)[e]);
  }
  out += ",\"g\":";
  // The marker for "no item" must be tested before it is used as an index; such an error still
  // gets an empty shape list.
  if (item == ErrorItems::kNoItem) out += "[]";
  else append_shapes(out, in.items->database.items[item]);
  out += '}';
}

// Outline, items and identities must be set, since they are dereferenced unchecked; annotations
// and explanations may be null. The number of identities decides how many errors are written.
std::string data_json(const HtmlReportInputs& in) {
  std::string out = "{";
  append_outline(out, *in.outline);
  out += ",\"errors\":[";
  for (std::size_t e = 0; e < in.identities->size(); ++e) {
    if (e) out += ",\n";
    append_error(out, in, e);
  }
  out += "]}";
  return out;
}

std::string header_html(const HtmlReportInputs& in) {
  // The styling class hangs on the capitals FAILED occurring in the verdict text, so rewording the
  // verdict can change it.
  const bool failed = in.verdict.find("FAILED") != std::string::npos;
  std::string out = "<header>\n<h1 id=\"verdict\" class=\"" + std::string(failed ? "failed" : "passed") + "\">" +
                    rdb::escape_xml(in.verdict) + "</h1>\n<table id=\"counts\"><tr>";
  for (const auto& [kind, count] : in.counts) out += "<th>" + rdb::escape_xml(kind) + "</th>";
  out += "</tr><tr>";
  for (const auto& [kind, count] : in.counts) out += "<td>" + rdb::escape_xml(count) + "</td>";
  out += "</tr></table>\n<dl id=\"run\">";
  for (const auto& [label, value] : in.fields)
    out += "<dt>" + rdb::escape_xml(label) + "</dt><dd>" + rdb::escape_xml(value) + "</dd>";
  return out + "</dl>\n</header>\n";
}

}  // namespace

std::string error_explanation_text(const LvsResult& result, std::size_t error) {
  // Report order: instance, net, port, open, short. Only net and open errors
  // carry explanations (a settings mismatch says its keys in its own text).
  if (error < result.instance_errors.size()) return {};
  // Each subtraction follows a failed size test, so it cannot wrap. With 2 instance and 3 net
  // errors, error 4 becomes 2 and picks net_errors[2].
  error -= result.instance_errors.size();
  if (error < result.net_errors.size()) return explanation_text(result.net_errors[error]);
  error -= result.net_errors.size();
  if (error < result.port_errors.size()) return {};
  error -= result.port_errors.size();
  if (error < result.open_errors.size()) return explanation_text(result.open_errors[error]);
  return {};
}

std::string html_report(const HtmlReportInputs& in) {
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  // The policy blocks all loading but must admit inline style and script, which the page depends
  // on. The empty data: icon keeps browsers from requesting a favicon.
  page += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; "
          "script-src 'unsafe-inline'; img-src data:\">\n<link rel=\"icon\" href=\"data:,\">\n<title>" +
          rdb::escape_xml(in.title) + "</title>\n<style>\n" + kHtmlStyle + "</style>\n</head>\n<body>\n";
  page += header_html(in);
  // The y scale of -1 turns layout coordinates, where y grows upward, into SVG's downward y. The
  // table body starts empty; the errors are present only in the JSON.
  page += R"HTML(<main>
<section id="mapbox"><div id="tools"><button id="fit" type="button">Fit</button> <span id="hint">wheel: zoom, drag: pan, click a row: go to its marker</span></div>
<svg id="map" xmlns="http://www.w3.org/2000/svg" preserveAspectRatio="xMidYMid meet"><g id="world" transform="scale(1,-1)"><path id="outlines"/><path id="routes"/><g id="details"/><g id="markers"/></g></svg></section>
<section id="listbox"><div id="filters"><select id="category"><option value="">all categories</option></select> <input id="search" type="search" placeholder="search errors"> <span id="shown"></span></div>
<div id="tablewrap"><table id="errors"><thead><tr><th>category</th><th>error</th><th class="opt-status">status</th><th class="opt-explanation">explanation</th></tr></thead><tbody></tbody></table></div></section>
</main>
)HTML";
  page += "<script id=\"plover-data\" type=\"application/json\">";
  page += data_json(in);
  page += "</script>\n<script>\n";
  // Style and script are inserted unescaped, so neither constant may contain its own closing tag.
  page += kHtmlScript;
  page += "</script>\n</body>\n</html>\n";
  return page;
}

}  // namespace plover::lvs
