#include "lvs/lvs_report.hpp"

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "formats/json_writer.hpp"
#include "formats/yaml_block_writer.hpp"

namespace plover::lvs {

namespace {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The same writer events as the YAML writers take, gathered into an ordered
// JSON document for the pretty JSON writer.
class JsonEvents {
 public:
  void begin_mapping() { open(nlohmann::ordered_json::object()); }
  void begin_sequence() { open(nlohmann::ordered_json::array()); }
  void end_mapping() { close(); }
  void end_sequence() { close(); }
  void string(std::string_view text) {
    nlohmann::ordered_json& top = *stack_.back();
    if (top.is_object() && !key_) {
      key_ = std::string(text);
      return;
    }
    add(nlohmann::ordered_json(std::string(text)));
  }
  void boolean(bool value) { add(nlohmann::ordered_json(value)); }
  void unsigned_integer(std::uint64_t value) { add(nlohmann::ordered_json(value)); }
  void real(double value) { add(nlohmann::ordered_json(value)); }

  Result<std::string> finish() { return formats::json_text(root_, formats::JsonStyle::Pretty); }

 private:
  void open(nlohmann::ordered_json container) {
    if (stack_.empty()) {
      root_ = std::move(container);
      stack_.push_back(&root_);
      return;
    }
    stack_.push_back(&add(std::move(container)));
  }
  void close() { stack_.pop_back(); }
  nlohmann::ordered_json& add(nlohmann::ordered_json value) {
    nlohmann::ordered_json& top = *stack_.back();
    if (top.is_object()) {
      nlohmann::ordered_json& slot = top[*key_];
      key_.reset();
      slot = std::move(value);
      return slot;
    }
    top.push_back(std::move(value));
    return top.back();
  }

  nlohmann::ordered_json root_;
  std::vector<nlohmann::ordered_json*> stack_;
  std::optional<std::string> key_;
};

template <class Writer>
void optional_field(Writer& writer, std::string_view key, const std::optional<std::string>& value) {
  if (!value) return;
  writer.string(key);
  writer.string(*value);
}

template <class Writer>
void text_list(Writer& writer, std::string_view key, const std::vector<std::string>& values) {
  writer.string(key);
  writer.begin_sequence();
  for (const std::string& value : values) writer.string(value);
  writer.end_sequence();
}

// The report's events, sent alike to the YAML writers and to JsonEvents.
template <class Writer>
void emit_report(Writer& writer, const LvsReport& report) {
  writer.begin_mapping();
  writer.string("ok");
  writer.boolean(report.ok);
  writer.string("error_count");
  writer.unsigned_integer(report.error_count);
  if (!report.instance_errors.empty()) {
    writer.string("instance_errors");
    writer.begin_sequence();
    for (const InstanceErrorReport& error : report.instance_errors) {
      writer.begin_mapping();
      writer.string("error_type");
      writer.string(error.error_type);
      writer.string("name");
      writer.string(error.name);
      optional_field(writer, "component", error.component);
      optional_field(writer, "schematic_component", error.schematic_component);
      optional_field(writer, "layout_component", error.layout_component);
      writer.end_mapping();
    }
    writer.end_sequence();
  }
  if (!report.net_errors.empty()) {
    writer.string("net_errors");
    writer.begin_sequence();
    for (const NetErrorReport& error : report.net_errors) {
      writer.begin_mapping();
      writer.string("error_type");
      writer.string(error.error_type);
      text_list(writer, "ports", error.ports);
      writer.end_mapping();
    }
    writer.end_sequence();
  }
  if (!report.port_errors.empty()) {
    writer.string("port_errors");
    writer.begin_sequence();
    for (const PortErrorReport& error : report.port_errors) {
      writer.begin_mapping();
      writer.string("error_type");
      writer.string(error.error_type);
      writer.string("name");
      writer.string(error.name);
      optional_field(writer, "instance_port", error.instance_port);
      optional_field(writer, "schematic_port", error.schematic_port);
      optional_field(writer, "layout_port", error.layout_port);
      writer.end_mapping();
    }
    writer.end_sequence();
  }
  if (!report.open_errors.empty()) {
    writer.string("open_errors");
    writer.begin_sequence();
    for (const OpenErrorReport& error : report.open_errors) {
      writer.begin_mapping();
      text_list(writer, "instance_ports", error.instance_ports);
      writer.end_mapping();
    }
    writer.end_sequence();
  }
  if (!report.short_errors.empty()) {
    writer.string("short_errors");
    writer.begin_sequence();
    for (const ShortErrorReport& error : report.short_errors) {
      writer.begin_mapping();
      writer.string("chain1");
      writer.string(error.chain1);
      writer.string("chain2");
      writer.string(error.chain2);
      writer.string("overlap_polygons");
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
      writer.end_mapping();
    }
    writer.end_sequence();
  }
  writer.end_mapping();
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
  const auto emit = [&report](auto& writer) { emit_report(writer, report); };
  if (format == formats::OutputFormat::Json) {
    JsonEvents events;
    emit(events);
    return events.finish();
  }
  return formats::write_yaml_document(emit);
}

}  // namespace plover::lvs
