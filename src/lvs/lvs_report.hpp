#pragma once
// The user-facing form of an LVS result: every error record turned into
// plain text fields, and that report written as YAML or JSON. This is the
// one place the report's keys, their order and their omissions are decided.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/result.hpp"
#include "formats/output_format.hpp"
#include "lvs/lvs_result.hpp"

namespace plover::lvs {

// Optional fields are left out of the text when absent.
struct InstanceErrorReport {
  std::string error_type;
  std::string name;
  std::optional<std::string> component;
  std::optional<std::string> schematic_component;
  std::optional<std::string> layout_component;
  std::vector<SettingDifference> settings = {};  // settings_mismatch only
  bool operator==(const InstanceErrorReport&) const = default;
};

struct NetErrorReport {
  std::string error_type;
  std::vector<std::string> ports;  // always written, even when empty
  std::optional<NetExplanation> explanation = std::nullopt;  // when the run explained it
  bool operator==(const NetErrorReport&) const = default;
};

struct PortErrorReport {
  std::string error_type;
  std::string name;
  std::optional<std::string> instance_port;
  std::optional<std::string> schematic_port;
  std::optional<std::string> layout_port;
  bool operator==(const PortErrorReport&) const = default;
};

struct OpenErrorReport {
  std::vector<std::string> instance_ports;  // always written
  std::optional<OpenExplanation> explanation = std::nullopt;  // when the run explained it
  bool operator==(const OpenErrorReport&) const = default;
};

// The chains' end ports are not reported.
struct ShortErrorReport {
  std::string chain1;
  std::string chain2;
  std::vector<shorts::Ring> overlap_polygons;  // always written
  std::vector<std::string> through_chains;     // left out when empty
  bool operator==(const ShortErrorReport&) const = default;
};

// Keys in this order; each list is left out when empty, so a clean run is
// just "ok" and "error_count".
struct LvsReport {
  bool ok = true;
  std::size_t error_count = 0;  // always the number of reported records
  std::vector<InstanceErrorReport> instance_errors;
  std::vector<NetErrorReport> net_errors;
  std::vector<PortErrorReport> port_errors;
  std::vector<OpenErrorReport> open_errors;
  std::vector<ShortErrorReport> short_errors;
  std::vector<JointWarning> warnings = {};  // the joint checks', after the errors
  // Not errors: open ports the schematic leaves open too (under the
  // framework's rules), left out when empty.
  std::vector<OpenErrorReport> intended_opens;
  bool operator==(const LvsReport&) const = default;
};

// What a baseline or waivers add to each error: its stable id, "new",
// "known" or "waived", and the waiver's reason. Written after the error's
// own fields, and only when a caller asks (the plain report never has them).
struct ErrorAnnotation {
  std::string id;
  std::string status;
  std::optional<std::string> reason;
  bool operator==(const ErrorAnnotation&) const = default;
};
// One per error, in report order: instance, net, port, open, short errors.
using ErrorAnnotations = std::vector<ErrorAnnotation>;

InstanceErrorReport to_report(const InstanceError& error);
NetErrorReport to_report(const NetError& error);
PortErrorReport to_report(const PortError& error);
OpenErrorReport to_report(const OpenError& error);
ShortErrorReport to_report(const ShortError& error);
// Every list converted element by element, in order.
LvsReport to_report(const LvsResult& result);

// The report as block YAML or as pretty JSON (two-space indentation, no
// trailing newline); a writer failure (text that is not valid UTF-8) is a
// SerializationError.
Result<std::string> report_text(const LvsReport& report, formats::OutputFormat format);
// The same text as report_text(to_report(result), format), written straight
// from the result; with `annotations` (one per error), each error's among
// its fields.
Result<std::string> report_text(const LvsResult& result, formats::OutputFormat format,
                                const ErrorAnnotations* annotations = nullptr);
// Each error's record alone as a block YAML document, in report order,
// with its annotation when `annotations` is given.
Result<std::vector<std::string>> error_record_texts(const LvsReport& report, const ErrorAnnotations* annotations);

}  // namespace plover::lvs
