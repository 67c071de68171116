/*
 * Turns a finished run and its reviewed errors into report text, with render_report choosing the
 * path by format. The HTML and JUnit paths gather their parts in local variables and hand pointers
 * to them to a renderer that returns finished text, so nothing local has to outlive the call. A
 * failed step ends the path and its error goes back to the caller. A triage reaches the HTML,
 * JUnit, YAML and JSON forms through annotations_of, where null means that none was made.
 */
#include "lvs/report_request.hpp"

#include <cstdio>
#include <unordered_set>

#include "lvs/error_items.hpp"
#include "lvs/html_report.hpp"
#include "lvs/junit_report.hpp"
#include "lvs/layout_outline.hpp"

namespace plover::lvs {

namespace {

// The pointer refers into `review`, so it is good only while that object lives and keeps its
// triage.
const ErrorAnnotations* annotations_of(const ReviewedErrors& review) {
  return review.triage ? &review.triage->annotations : nullptr;
}

Result<std::string> junit_report(const LvsOutput& output, const ReportRequest& request,
                                 const ReviewedErrors& review) {
  const std::vector<std::string> texts = error_texts(output.result);
  // The body names the error's id whether or not the run has a triage: a
  // CI reader has no other way to tell one case from another over time.
  ErrorAnnotations with_ids;
  const ErrorAnnotations* annotations = annotations_of(review);
  if (!annotations) {
    with_ids.reserve(review.ids.size());
    for (const std::string& id : review.ids) with_ids.push_back({id, "new", std::nullopt});
  }
  auto records = error_record_texts(review.report, annotations ? annotations : &with_ids);
  if (!records) return std::move(records).error();
  return junit_text(JunitInputs{&review.identities, &texts, &*records, annotations, request.run.seconds});
}

std::vector<std::pair<std::string, std::string>> run_fields(const RunDescription& run) {
  std::vector<std::pair<std::string, std::string>> fields;
  fields.emplace_back("layout", run.layout_path);
  // The key "schematic" repeats for each one given, which is why the fields are a list of pairs
  // and not a map.
  for (const std::string& schematic : run.schematics) fields.emplace_back("schematic", schematic);
  fields.emplace_back("tolerance", std::to_string(run.tolerance_nm) + " nm");
  std::string options;
  // The space goes in only once something is there: "a" and "b" give "a b", with no leading blank.
  for (const std::string& option : run.options) options += (options.empty() ? "" : " ") + option;
  fields.emplace_back("options", options.empty() ? "(none)" : options);
  fields.emplace_back("plover", PLOVER_VERSION);
  char seconds[32];
  // A run of 1.5 seconds reads "1.500 s"; snprintf cuts an overlong number short instead of
  // writing past the buffer.
  std::snprintf(seconds, sizeof seconds, "%.3f s", run.seconds);
  fields.emplace_back("run time", seconds);
  return fields;
}

Result<std::string> html_page(const LvsOutput& output, const ReportRequest& request, const ReviewedErrors& review) {
  // A component used by many instances is entered once; the set goes to the outline reader along
  // with the layout path.
  std::unordered_set<std::string> components;
  for (const auto& [name, component] : output.schematic.instances) components.emplace(component);
  auto outline = read_layout_outline(request.run.layout_path, components);
  if (!outline) return std::move(outline).error();
  const extract::PortLocator port_positions(output.extraction.netlist.instances, output.extraction.port_geometry);
  const ErrorItems items = error_items(output.result, &port_positions,
                                       output.schematic_placements.empty() ? nullptr : &output.schematic_placements);
  std::vector<std::string> explanations;
  explanations.reserve(review.ids.size());
  // Error numbers follow review.ids, so explanation e belongs to id e and identity e.
  for (std::size_t e = 0; e < review.ids.size(); ++e)
    explanations.push_back(error_explanation_text(output.result, e));

  const LvsResult& result = output.result;
  HtmlReportInputs inputs;
  // These pointers refer to locals and to `review`, which must stay in place until html_report
  // returns.
  inputs.outline = &*outline;
  inputs.items = &items;
  inputs.identities = &review.identities;
  inputs.annotations = annotations_of(review);
  inputs.explanations = &explanations;
  inputs.title = "plover LVS: " + report_top_cell(request.run.layout_path);
  inputs.verdict = verdict_line(result, review.triage ? &*review.triage : nullptr);
  inputs.counts = {{"instance", std::to_string(result.instance_errors.size())},
                   {"net", std::to_string(result.net_errors.size())},
                   {"port", std::to_string(result.port_errors.size())},
                   {"open", std::to_string(result.open_errors.size())},
                   {"short", std::to_string(result.short_errors.size())}};
  // The triage counts are added only when a triage exists, and "waived" only when it was made with
  // waivers, so a zero there means waivers were given but none applied.
  if (review.triage) {
    inputs.counts.emplace_back("new", std::to_string(review.triage->new_count));
    inputs.counts.emplace_back("known", std::to_string(review.triage->known_count));
    if (review.triage->with_waivers) inputs.counts.emplace_back("waived", std::to_string(review.triage->waived_count));
  }
  inputs.fields = run_fields(request.run);
  return html_report(inputs);
}

}  // namespace

Result<std::string> render_report(const LvsOutput& output, const ReportRequest& request,
                                  const ReviewedErrors& review) {
  const LvsResult& result = output.result;
  switch (request.format) {
    case ReportFormat::Html: return html_page(output, request, review);
    case ReportFormat::Junit: return junit_report(output, request, review);
    case ReportFormat::Yaml:
    case ReportFormat::Json: {
      const auto format = request.format == ReportFormat::Json ? formats::OutputFormat::Json : formats::OutputFormat::Yaml;
      return report_text(result, format, annotations_of(review));
    }
    case ReportFormat::Lyrdb: break;
  }
  // Reached through the break above; `review` is not passed on, so ids and triage do not appear in
  // this form.
  return render_lvs_output(output, ReportFormat::Lyrdb, request.run.layout_path);
}

}  // namespace plover::lvs
