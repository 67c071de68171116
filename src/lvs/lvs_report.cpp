#include "lvs/lvs_report.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/overloaded.hpp"
#include "formats/emitter.hpp"
#include "formats/write_text.hpp"

namespace plover::lvs {

namespace {

template <formats::Emitter Writer>
void optional_field(Writer& writer, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  writer.key(key);
  writer.string(*value);
}

template <formats::Emitter Writer>
void text_list(Writer& writer, std::string_view key, const std::vector<std::string>& values) {
  writer.key(key);
  writer.begin_sequence();
  for (const std::string& value : values) writer.string(value);
  writer.end_sequence();
}

// The report's events, the same for every output format.
template <formats::Emitter Writer>
void emit_report(Writer& writer, const LvsReport& report) {
  writer.begin_map();
  writer.key("ok");
  writer.boolean(report.ok);
  writer.key("error_count");
  writer.unsigned_integer(report.error_count);
  if (!report.instance_errors.empty()) {
    writer.key("instance_errors");
    writer.begin_sequence();
    for (const InstanceErrorReport& error : report.instance_errors) {
      writer.begin_map();
      writer.key("error_type");
      writer.string(error.error_type);
      writer.key("name");
      writer.string(error.name);
      optional_field(writer, "component", error.component);
      optional_field(writer, "schematic_component", error.schematic_component);
      optional_field(writer, "layout_component", error.layout_component);
      writer.end_map();
    }
    writer.end_sequence();
  }
  if (!report.net_errors.empty()) {
    writer.key("net_errors");
    writer.begin_sequence();
    for (const NetErrorReport& error : report.net_errors) {
      writer.begin_map();
      writer.key("error_type");
      writer.string(error.error_type);
      text_list(writer, "ports", error.ports);
      writer.end_map();
    }
    writer.end_sequence();
  }
  if (!report.port_errors.empty()) {
    writer.key("port_errors");
    writer.begin_sequence();
    for (const PortErrorReport& error : report.port_errors) {
      writer.begin_map();
      writer.key("error_type");
      writer.string(error.error_type);
      writer.key("name");
      writer.string(error.name);
      optional_field(writer, "instance_port", error.instance_port);
      optional_field(writer, "schematic_port", error.schematic_port);
      optional_field(writer, "layout_port", error.layout_port);
      writer.end_map();
    }
    writer.end_sequence();
  }
  if (!report.open_errors.empty()) {
    writer.key("open_errors");
    writer.begin_sequence();
    for (const OpenErrorReport& error : report.open_errors) {
      writer.begin_map();
      text_list(writer, "instance_ports", error.instance_ports);
      writer.end_map();
    }
    writer.end_sequence();
  }
  if (!report.short_errors.empty()) {
    writer.key("short_errors");
    writer.begin_sequence();
    for (const ShortErrorReport& error : report.short_errors) {
      writer.begin_map();
      writer.key("chain1");
      writer.string(error.chain1);
      writer.key("chain2");
      writer.string(error.chain2);
      writer.key("overlap_polygons");
      writer.begin_sequence();
      for (const shorts::Ring& ring : error.overlap_polygons) {
        writer.begin_sequence();
        for (const shorts::GeoPoint& point : ring) {
          writer.begin_sequence();
          writer.real(point.x);
          writer.real(point.y);
          writer.end_sequence();
        }
        writer.end_sequence();
      }
      writer.end_sequence();
      if (!error.through_chains.empty()) text_list(writer, "through_chains", error.through_chains);
      writer.end_map();
    }
    writer.end_sequence();
  }
  writer.end_map();
}

}  // namespace

InstanceErrorReport to_report(const InstanceError& error) {
  return std::visit(Overloaded{
                        [](const InstanceMissingInLayout& e) {
                          return InstanceErrorReport{"missing_in_layout", e.name, e.component, {}, {}};
                        },
                        [](const InstanceMissingInSchematic& e) {
                          return InstanceErrorReport{"missing_in_schematic", e.name, e.component, {}, {}};
                        },
                        [](const ComponentMismatch& e) {
                          return InstanceErrorReport{"component_mismatch", e.name, {}, e.schematic_component,
                                                     e.layout_component};
                        },
                    },
                    error);
}

NetErrorReport to_report(const NetError& error) {
  NetErrorReport report;
  report.error_type =
      error.kind == NetErrorKind::MissingInLayout ? "missing_in_layout" : "missing_in_schematic";
  report.ports.reserve(error.ports.size());
  for (const InstancePortRef& ref : error.ports) report.ports.push_back(netlist::to_text(ref));
  return report;
}

PortErrorReport to_report(const PortError& error) {
  return std::visit(Overloaded{
                        [](const PortMissingInLayout& e) {
                          return PortErrorReport{"missing_in_layout", e.name, netlist::to_text(e.instance_port),
                                                 {}, {}};
                        },
                        [](const PortMissingInSchematic& e) {
                          return PortErrorReport{"missing_in_schematic", e.name,
                                                 netlist::to_text(e.instance_port), {}, {}};
                        },
                        [](const PortMismatch& e) {
                          return PortErrorReport{"mismatch", e.name, {}, netlist::to_text(e.schematic_port),
                                                 netlist::to_text(e.layout_port)};
                        },
                    },
                    error);
}

OpenErrorReport to_report(const OpenError& error) {
  OpenErrorReport report;
  report.instance_ports.reserve(error.instance_ports.size());
  for (const InstancePort& port : error.instance_ports) report.instance_ports.push_back(netlist::to_text(port));
  return report;
}

ShortErrorReport to_report(const ShortError& error) {
  return ShortErrorReport{error.chain1, error.chain2, error.overlap_polygons, error.through_chains};
}

LvsReport to_report(const LvsResult& result) {
  LvsReport report;
  report.ok = result.ok;
  const auto convert_all = [](const auto& source, auto& target) {
    target.reserve(source.size());
    for (const auto& error : source) target.push_back(to_report(error));
  };
  convert_all(result.instance_errors, report.instance_errors);
  convert_all(result.net_errors, report.net_errors);
  convert_all(result.port_errors, report.port_errors);
  convert_all(result.open_errors, report.open_errors);
  convert_all(result.short_errors, report.short_errors);
  report.error_count = report.instance_errors.size() + report.net_errors.size() + report.port_errors.size() +
                       report.open_errors.size() + report.short_errors.size();
  return report;
}

Result<std::string> report_text(const LvsReport& report, formats::OutputFormat format) {
  return formats::write_text(format, [&report](auto& writer) { emit_report(writer, report); });
}

}  // namespace plover::lvs
