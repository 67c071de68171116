/*
 * Streams explanations, warnings and setting values straight into a writer, with no document built
 * in between. The functions that write a key of their own ("explanation", "settings", "warnings")
 * need the writer to be inside an open mapping, and write neither key nor value when there is
 * nothing to tell. The others, port_field aside, write exactly one value, to follow a key or stand
 * in a sequence. The writer holds all the output state, so the order of calls is the order of the
 * output and each begin needs its matching end.
 */
#pragma once
// The explanations and joint warnings as report events: an "explanation"
// mapping on an error (keyed by each of its ports' text), and the entries of
// the report's "warnings" list.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "formats/emitter.hpp"
#include "lvs/explain.hpp"
#include "lvs/explanation.hpp"
#include "lvs/lvs_result.hpp"

namespace plover::lvs {

namespace explanation_detail {

// Writes a key and its value, so it belongs directly inside an open mapping. Instance "mzi_a" with
// port "o1" becomes the one string "mzi_a,o1", the same comma form that emit_explanation builds
// for its keys.
template <formats::Emitter Writer>
void port_field(Writer& writer, std::string_view key, const InstancePort& port) {
  writer.key(key);
  writer.joined_string(port.instance, ',', port.port);
}

// Writes one mapping as the value of a key the caller has already written. The open port itself is
// not repeated inside, because that key names it.
template <formats::Emitter Writer>
void near_miss(Writer& writer, const NearMiss& miss) {
  writer.begin_map();
  writer.key("nearest");
  // The key is there in both cases, so a reader of the report can tell them apart by testing
  // "nearest" for null.
  if (miss.nearest) writer.joined_string(miss.nearest->instance, ',', miss.nearest->port);
  else writer.null();
  // The offsets, the angle and the reasons compare the port with a candidate, so they are written
  // only when there is one.
  if (miss.nearest) {
    writer.key("dx_nm");
    writer.integer(miss.dx_nm);
    writer.key("dy_nm");
    writer.integer(miss.dy_nm);
    writer.key("facing_difference_deg");
    writer.real(miss.facing_difference_deg);
    writer.key("reasons");
    writer.begin_sequence();
    // With no reasons the sequence is still written, empty.
    for (const std::string& reason : near_miss_reasons(miss)) writer.string(reason);
    writer.end_sequence();
  } else {
    // Without a candidate the radius takes the place of the comparison. Its key is in micrometres,
    // while the offsets above are in nanometres.
    writer.key("radius_um");
    writer.real(miss.radius_um);
  }
  writer.end_map();
}

// Writes one mapping as the value of the caller's key, which names the port in stop.from; only the
// other end is told here.
template <formats::Emitter Writer>
void trace_stop(Writer& writer, const TraceStop& stop) {
  writer.begin_map();
  port_field(writer, "stopped_at", stop.stopped_at);
  writer.key("found");
  writer.string(trace_stop_kind_name(stop.found));
  // Unlike "nearest" in near_miss, an absent component leaves its key out instead of giving null.
  if (stop.component) {
    writer.key("component");
    writer.string(*stop.component);
  }
  // The pieces keep the order they have in the stop; an empty list leaves the key out.
  if (!stop.through.empty()) {
    writer.key("through");
    writer.begin_sequence();
    for (const std::string& piece : stop.through) writer.string(piece);
    writer.end_sequence();
  }
  // The sentence is made from the same stop as the fields above, so a change to what a stop holds
  // may concern both.
  writer.key("text");
  writer.string(trace_stop_text(stop));
  writer.end_map();
}

}  // namespace explanation_detail

// The type of the optional picks between this overload and the one for nets. An empty optional
// writes nothing, while an explanation without ports still gives an empty mapping.
template <formats::Emitter Writer>
void emit_explanation(Writer& writer, const std::optional<OpenExplanation>& explanation) {
  if (!explanation) return;
  writer.key("explanation");
  writer.begin_map();
  // A chip's report keys hundreds of thousands of these by port: one buffer
  // holds each key of the error in turn.
  std::string key;
  // Repeated ports are not merged: the keys of the mapping are unique only if each port occurs
  // once in the list.
  for (const NearMiss& miss : explanation->ports) {
    // The assign has to come first, as it replaces the previous key. With append alone, "a,o1"
    // followed by port o2 of b would become "a,o1b,o2".
    key.assign(miss.port.instance).append(1, ',').append(miss.port.port);
    writer.key(key);
    explanation_detail::near_miss(writer, miss);
  }
  writer.end_map();
}

// Same shape as the overload for open ports, but keyed by the port each trace started from.
template <formats::Emitter Writer>
void emit_explanation(Writer& writer, const std::optional<NetExplanation>& explanation) {
  if (!explanation) return;
  writer.key("explanation");
  writer.begin_map();
  for (const TraceStop& stop : explanation->ends) {
    writer.key(netlist::to_text(stop.from));
    explanation_detail::trace_stop(writer, stop);
  }
  writer.end_map();
}

// Writes one mapping without a key, as an element of the list that emit_joint_warnings opens.
template <formats::Emitter Writer>
void emit_joint_warning(Writer& writer, const JointWarning& warning) {
  writer.begin_map();
  writer.key("kind");
  writer.string(joint_warning_kind_name(warning.kind));
  writer.key("ports");
  writer.begin_sequence();
  writer.joined_string(warning.port.instance, ',', warning.port.port);
  writer.joined_string(warning.other.instance, ',', warning.other.port);
  writer.end_sequence();
  // An offset is told by its two distances; every other kind by the pair of values that differ, so
  // a new kind falls into the second form unless it gets a branch here.
  if (warning.kind == JointWarningKind::Offset) {
    writer.key("dx_nm");
    writer.integer(warning.dx_nm);
    writer.key("dy_nm");
    writer.integer(warning.dy_nm);
  } else {
    writer.key("values");
    writer.begin_sequence();
    // The loop goes over pointers, so neither optional is copied. The order follows "ports" above,
    // and a missing value is written as null to keep its place: no first value and a second of
    // "strip" give [null, "strip"].
    for (const std::optional<std::string>* value : {&warning.value, &warning.other_value}) {
      if (*value) writer.string(**value);
      else writer.null();
    }
    writer.end_sequence();
  }
  writer.key("text");
  writer.string(joint_warning_text(warning));
  writer.end_map();
}

// Writes one value of any nesting, calling itself for the items of lists and mappings, so the
// depth of the recursion is the depth of the value.
template <formats::Emitter Writer>
void emit_generic(Writer& writer, const GenericValue& value) {
  std::visit(
      [&](const auto& held) {
        using Held = std::decay_t<decltype(held)>;
        // The branches must be constexpr: each writer call has to compile only for its own type.
        // The types are compared exactly, so a bool is not written as a number, and an unsigned
        // value above the signed 64-bit range keeps its size.
        if constexpr (std::is_same_v<Held, std::monostate>) writer.null();
        else if constexpr (std::is_same_v<Held, bool>) writer.boolean(held);
        else if constexpr (std::is_same_v<Held, std::uint64_t>) writer.unsigned_integer(held);
        else if constexpr (std::is_same_v<Held, std::int64_t>) writer.integer(held);
        else if constexpr (std::is_same_v<Held, double>) writer.real(held);
        else if constexpr (std::is_same_v<Held, std::string>) writer.string(held);
        else if constexpr (std::is_same_v<Held, GenericValue::List>) {
          writer.begin_sequence();
          for (const GenericValue& item : held) emit_generic(writer, item);
          writer.end_sequence();
        } else {
          // Takes whatever alternative is left, which must iterate as key and value pairs. A new
          // scalar in the variant needs its own branch above.
          writer.begin_map();
          for (const auto& [key, item] : held) {
            writer.key(key);
            emit_generic(writer, item);
          }
          writer.end_map();
        }
      },
      value.value);
}

// A settings_mismatch's "settings": per differing key, both values.
template <formats::Emitter Writer>
void emit_setting_differences(Writer& writer, const std::vector<SettingDifference>& differences) {
  // Returns before the key is written, since a key without a value would break the mapping.
  if (differences.empty()) return;
  writer.key("settings");
  writer.begin_sequence();
  // A sequence of small mappings keeps the order of the differences. Both sides are always
  // written; one that holds nothing comes out as null through emit_generic.
  for (const SettingDifference& difference : differences) {
    writer.begin_map();
    writer.key("key");
    writer.string(difference.key);
    writer.key("schematic");
    emit_generic(writer, difference.schematic);
    writer.key("layout");
    emit_generic(writer, difference.layout);
    writer.end_map();
  }
  writer.end_sequence();
}

// The report's "warnings" list, left out when empty.
template <formats::Emitter Writer>
void emit_joint_warnings(Writer& writer, const std::vector<JointWarning>& warnings) {
  if (warnings.empty()) return;
  writer.key("warnings");
  writer.begin_sequence();
  // The warnings are written in the order given, without sorting or merging.
  for (const JointWarning& warning : warnings) emit_joint_warning(writer, warning);
  writer.end_sequence();
}

}  // namespace plover::lvs
