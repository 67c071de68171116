#include "lvs/lvs_render.hpp"

#include <filesystem>
#include <limits>
#include <optional>
#include <utility>

#include <tbb/parallel_invoke.h>

#include "common/utf8.hpp"
#include "lvs/lvs_rdb.hpp"
#include "lvs/lvs_report.hpp"
#include "lvs/report_request.hpp"
#include "rdb/lyrdb_writer.hpp"

namespace plover::lvs {

std::optional<ReportFormat> parse_report_format(std::string_view name) {
  if (name == "lyrdb") return ReportFormat::Lyrdb;
  if (name == "yaml") return ReportFormat::Yaml;
  if (name == "json") return ReportFormat::Json;
  if (name == "html") return ReportFormat::Html;
  if (name == "junit") return ReportFormat::Junit;
  return std::nullopt;
}

std::string report_top_cell(const std::string& layout_path) {
  const std::filesystem::path path(layout_path);
  const std::filesystem::path name = path.filename();
  // A path ending in "..", "." or a separator names no file, so it has no stem.
  if (name.empty() || name == "." || name == "..") return "top";
  const std::string stem = path.stem().string();
  if (stem.empty() || !is_valid_utf8(stem)) return "top";
  return stem;
}

std::string report_top_cell(const LvsOutput& output, const std::string& layout_path) {
  if (output.layout_top_cell && !output.layout_top_cell->empty()) return *output.layout_top_cell;
  return report_top_cell(layout_path);
}

namespace {

rdb::ReportDatabase report_database(const LvsOutput& output, const std::string& layout_path) {
  const extract::PortLocator port_positions(output.extraction.netlist.instances, output.extraction.port_geometry);
  return to_rdb_with_positions(output.result, report_top_cell(output, layout_path), &port_positions,
                               output.schematic_placements.empty() ? nullptr : &output.schematic_placements);
}

}  // namespace

Result<std::string> render_lvs_output(const LvsOutput& output, ReportFormat format, const std::string& layout_path) {
  switch (format) {
    case ReportFormat::Lyrdb: return rdb::to_lyrdb(report_database(output, layout_path));
    case ReportFormat::Yaml: return report_text(output.result, formats::OutputFormat::Yaml);
    case ReportFormat::Json: return report_text(output.result, formats::OutputFormat::Json);
    case ReportFormat::Html:
    case ReportFormat::Junit: {
      ReportRequest request;
      request.format = format;
      request.run.layout_path = layout_path;
      return render_report(output, request, review_errors(output.result, {}));
    }
  }
  return report_text(output.result, formats::OutputFormat::Yaml);
}

Result<std::string> render_lvs_output(LvsOutput&& output, ReportFormat format, const std::string& layout_path) {
  std::string whole;
  Status rendered =
      render_lvs_output(std::move(output), format, layout_path, std::numeric_limits<std::size_t>::max(),
                        [&](std::string&& piece) { append_piece(whole, std::move(piece)); });
  if (!rendered) return std::move(rendered).error();
  return whole;
}

Status render_lvs_output(LvsOutput&& output, ReportFormat format, const std::string& layout_path,
                         std::size_t piece_bytes, const PieceSink& flush) {
  // Both netlists are freed beside the text: the layout's tables keep their
  // names in a few large blocks, so what is left to free is mostly the
  // schematic's nets, a string per end. (Each netlist was built on a thread
  // of its own that has ended, so freeing them contends with nothing.) Each
  // table is moved once: a move into a table that holds entries frees them
  // on the spot.
  netlist::ExtractedNetlist spent_schematic = std::move(output.schematic);
  // The report database finds port positions through the layout's instance
  // table: it is built first, while the layout's nets go. The reports read
  // the result alone.
  std::optional<rdb::ReportDatabase> database;
  if (format == ReportFormat::Lyrdb) {
    extract::ExtractionResult spent_nets;
    spent_nets.netlist.ports = std::move(output.extraction.netlist.ports);
    spent_nets.ends = std::move(output.extraction.ends);
    spent_nets.gds = std::move(output.extraction.gds);
    tbb::parallel_invoke([&] { database.emplace(report_database(output, layout_path)); },
                     [&] { spent_nets = extract::ExtractionResult(); });
  }
  LvsOutput spent_layout;
  spent_layout.extraction = std::move(output.extraction);
  spent_layout.schematic_placements = std::move(output.schematic_placements);
  Status rendered = success();
  tbb::parallel_invoke(
      [&] {
        if (database) {
          rdb::write_lyrdb(*database, piece_bytes, flush);
          database.reset();
        } else if (Result<std::string> text = render_lvs_output(std::as_const(output), format, layout_path)) {
          flush(std::move(*text));
        } else {
          rendered = std::move(text).error();
        }
      },
      [&] {
        spent_layout = LvsOutput();
        spent_schematic = netlist::ExtractedNetlist();
      });
  return rendered;
}

}  // namespace plover::lvs
