#pragma once
// The three renderings a front end can ask of an LVS run: the report
// database as lyrdb XML, or the report as YAML or JSON.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "common/text_pieces.hpp"
#include "lvs/run_lvs.hpp"

namespace plover::lvs {

enum class ReportFormat {
  Lyrdb,  // report-database XML with markers, for a layout viewer
  Yaml,
  Json,
  Html,   // a self-contained page with an error map, for people (report_request.hpp)
  Junit,  // JUnit XML, for CI systems (report_request.hpp)
};

// "lyrdb", "yaml", "json", "html" or "junit", matched exactly.
std::optional<ReportFormat> parse_report_format(std::string_view name);

inline constexpr std::string_view kReportFormatError =
    "format must be 'yaml', 'json', 'lyrdb', 'html', or 'junit'";

// The cell the report-database items refer to: the layout file's name
// without its last extension, or "top" when that is not UTF-8 text.
std::string report_top_cell(const std::string& layout_path);
// The cell the items of a run's report database refer to: the layout's top
// cell, so that a viewer places the markers in the layout whatever its file
// is called; the file's name as above only when the layout has none.
std::string report_top_cell(const LvsOutput& output, const std::string& layout_path);

// The run's result in one format (HTML and JUnit as render_report gives
// them with no baseline or waivers). The lyrdb form draws markers at the
// extraction's port positions and, when there are any, at the schematic
// placements of instances the layout lacks. The writer's failure is a
// SerializationError.
Result<std::string> render_lvs_output(const LvsOutput& output, ReportFormat format, const std::string& layout_path);
// The same for a run the caller is done with but for its result: what the
// rendering does not read (the netlists, and for YAML or JSON everything
// else) is freed on a second thread meanwhile, which on a large run takes
// about as long as writing the report. `output` keeps its result.
Result<std::string> render_lvs_output(LvsOutput&& output, ReportFormat format, const std::string& layout_path);
// The same handed to `flush` in pieces, in order, as the text is made: the
// lyrdb form in pieces of about `piece_bytes`, the others whole.
Status render_lvs_output(LvsOutput&& output, ReportFormat format, const std::string& layout_path,
                         std::size_t piece_bytes, const PieceSink& flush);

}  // namespace plover::lvs
