#pragma once
// The LVS result as one self-contained HTML page for people without a
// layout viewer: a header with the verdict and the run's settings, an SVG
// map of the top cell with every error as a marker coloured by category,
// and a filterable, searchable table of the errors whose rows zoom the map
// to their markers. Nothing is fetched: style, script and data are inline.

#include <string>
#include <utility>
#include <vector>

#include "lvs/error_ids.hpp"
#include "lvs/error_items.hpp"
#include "lvs/layout_outline.hpp"
#include "lvs/lvs_report.hpp"

namespace plover::lvs {

struct HtmlReportInputs {
  const LayoutOutline* outline = nullptr;
  const ErrorItems* items = nullptr;                      // the texts and markers
  const std::vector<ErrorIdentity>* identities = nullptr;  // per error, in report order
  const ErrorAnnotations* annotations = nullptr;          // none without a baseline or waivers
  const std::vector<std::string>* explanations = nullptr; // per error; empty texts are left out
  std::string title;
  std::string verdict;
  std::vector<std::pair<std::string, std::string>> counts;  // kind, count
  std::vector<std::pair<std::string, std::string>> fields;  // label, value: paths, settings, version, time
};

std::string html_report(const HtmlReportInputs& inputs);

// The explanation the table shows for one error (its place in report
// order), or "" when it has none.
std::string error_explanation_text(const LvsResult& result, std::size_t error);

// The page's fixed parts (html_page.cpp).
extern const char* const kHtmlStyle;
extern const char* const kHtmlScript;

}  // namespace plover::lvs
