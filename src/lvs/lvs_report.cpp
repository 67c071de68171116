/*
 * Turns the typed errors of an LVS comparison into plain report records, and writes reports or
 * results as YAML or JSON through a streaming writer. emit_report fixes the keys and their order
 * for both: a report's records are written directly, while a result's errors are converted one at
 * a time just before writing, open errors excepted. Where an annotation is due, the writer is
 * wrapped in an AnnotatingWriter, so the emit_error overloads know nothing of annotations. One
 * cursor runs through the five error lists and pairs annotations with errors purely by position,
 * so the lists must be visited in report order.
 */
#include "lvs/lvs_report.hpp"

#include <array>
#include <concepts>
#include <cstdint>
#include <type_traits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <utility>
#include <vector>

#include "common/overloaded.hpp"
#include "formats/emitter.hpp"
#include "formats/write_text.hpp"
#include "lvs/explanation_report.hpp"

namespace plover::lvs {

namespace {

template <formats::Emitter Writer>
void optional_field(Writer& writer, std::string_view key, const std::optional<std::string>& value) {
  // An absent value drops the key as well, so a reader meets a missing field and not a null.
  if (!value) return;
  writer.key(key);
  writer.string(*value);
}

template <formats::Emitter Writer>
void text_list(Writer& writer, std::string_view key, const std::vector<std::string>& values) {
  // The key comes out even for an empty list, which then reads as an empty sequence. A caller that
  // wants it omitted tests for that first, as the short errors do with through_chains.
  writer.key(key);
  writer.begin_sequence();
  for (const std::string& value : values) writer.string(value);
  writer.end_sequence();
}

// An instance or port error: its type, its name, then whichever of its three
// texts it has, under their keys.
using OptionalFields = std::array<std::pair<std::string_view, const std::optional<std::string>*>, 3>;

// The pairs point into `error` instead of copying its texts, so the array must not outlive it. The
// order here is the order of the keys in the report.
OptionalFields optional_fields(const InstanceErrorReport& error) {
  return {{{"component", &error.component},
           {"schematic_component", &error.schematic_component},
           {"layout_component", &error.layout_component}}};
}
OptionalFields optional_fields(const PortErrorReport& error) {
  return {{{"instance_port", &error.instance_port},
           {"schematic_port", &error.schematic_port},
           {"layout_port", &error.layout_port}}};
}

// The generic overload further down takes the same parameters without a constraint. For these two
// report types the constrained one wins; other types pass it by.
template <formats::Emitter Writer, class Error>
  requires std::same_as<Error, InstanceErrorReport> || std::same_as<Error, PortErrorReport>
void emit_error(Writer& writer, const Error& error) {
  writer.begin_map();
  writer.key("error_type");
  writer.string(error.error_type);
  writer.key("name");
  writer.string(error.name);
  for (const auto& [key, value] : optional_fields(error)) optional_field(writer, key, *value);
  // PortErrorReport has no settings member, so the choice has to fall at compile time; an ordinary
  // if would not compile for it.
  if constexpr (std::same_as<Error, InstanceErrorReport>) emit_setting_differences(writer, error.settings);
  writer.end_map();
}

template <formats::Emitter Writer>
void emit_error(Writer& writer, const NetErrorReport& error) {
  writer.begin_map();
  writer.key("error_type");
  writer.string(error.error_type);
  text_list(writer, "ports", error.ports);
  emit_explanation(writer, error.explanation);
  writer.end_map();
}

template <formats::Emitter Writer>
void emit_error(Writer& writer, const OpenErrorReport& error) {
  writer.begin_map();
  text_list(writer, "instance_ports", error.instance_ports);
  emit_explanation(writer, error.explanation);
  writer.end_map();
}

// Straight from the result: a chip's open errors are most of a failing
// report, and each port's text is written without being built first.
template <formats::Emitter Writer>
void emit_error(Writer& writer, const OpenError& error) {
  writer.begin_map();
  writer.key("instance_ports");
  writer.begin_sequence();
  // This text has to equal what netlist::to_text gives for the same port, because the other route
  // to a report goes through that: instance m1 with port o2 must read m1,o2 either way.
  for (const InstancePort& port : error.instance_ports) writer.joined_string(port.instance, ',', port.port);
  writer.end_sequence();
  emit_explanation(writer, error.explanation);
  writer.end_map();
}

template <formats::Emitter Writer>
void emit_error(Writer& writer, const ShortErrorReport& error) {
  writer.begin_map();
  writer.key("chain1");
  writer.string(error.chain1);
  writer.key("chain2");
  writer.string(error.chain2);
  writer.key("overlap_polygons");
  writer.begin_sequence();
  // Three levels of sequences: the polygons, each polygon's points, each point's x and y. One
  // triangle nests as [[[0, 0], [4, 0], [4, 2]]].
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

// A result's error, converted to its report on the way (the open errors
// are written as they are).
template <formats::Emitter Writer, class Error>
void emit_error(Writer& writer, const Error& error) {
  // The inner call lands on one of the report overloads above, which are more specialized or
  // constrained and so preferred. A new error type needs both a to_report and an emit_error for
  // what that returns, declared before this template; without the latter the call would come back
  // here with a report that to_report does not accept.
  emit_error(writer, to_report(error));
}

// Passes every event on, and writes an error's annotation just before the
// end of the error's own mapping.
template <formats::Emitter Writer>
class AnnotatingWriter {
 public:
  // Both arguments are held by reference and must outlive the wrapper. The depth starts at zero,
  // so each error needs a wrapper of its own.
  AnnotatingWriter(Writer& inner, const ErrorAnnotation& annotation) : inner_(inner), annotation_(annotation) {}
  void begin_map() {
    ++depth_;
    inner_.begin_map();
  }
  void end_map() {
    // The test reads the depth before lowering it, so it holds only for the outermost mapping.
    // With one mapping nested in the error, the depth climbs to 2; the inner end sees 2 and passes
    // through, the outer end sees 1 and adds the fields. Sequences need no counting, since the
    // fields go into a mapping.
    if (depth_-- == 1) {
      inner_.key("id");
      inner_.string(annotation_.id);
      inner_.key("status");
      inner_.string(annotation_.status);
      if (annotation_.reason) {
        inner_.key("reason");
        inner_.string(*annotation_.reason);
      }
    }
    inner_.end_map();
  }
  void begin_sequence() { inner_.begin_sequence(); }
  void end_sequence() { inner_.end_sequence(); }
  void key(std::string_view text) { inner_.key(text); }
  void string(std::string_view text) { inner_.string(text); }
  void joined_string(std::string_view a, char separator, std::string_view b) { inner_.joined_string(a, separator, b); }
  void integer(std::int64_t value) { inner_.integer(value); }
  void unsigned_integer(std::uint64_t value) { inner_.unsigned_integer(value); }
  void real(double value) { inner_.real(value); }
  void boolean(bool value) { inner_.boolean(value); }
  void null() { inner_.null(); }

 private:
  Writer& inner_;
  const ErrorAnnotation& annotation_;
  int depth_ = 0;
};

// The annotations of the errors not yet written, in report order.
struct AnnotationCursor {
  const ErrorAnnotations* annotations = nullptr;
  // Carried over from one list to the next: after two instance errors, the first net error takes
  // annotation 2, counting from 0.
  std::size_t next = 0;
};

// One list of errors under its key, left out when empty.
template <formats::Emitter Writer, class List>
void error_list(Writer& writer, std::string_view key, const List& errors, AnnotationCursor* cursor = nullptr) {
  if (errors.empty()) return;
  writer.key(key);
  writer.begin_sequence();
  for (const auto& error : errors) {
    // A null cursor means the list takes no annotations. Should there be fewer annotations than
    // errors, the remaining errors are written plain and nothing is read past the end.
    if (cursor && cursor->next < cursor->annotations->size()) {
      AnnotatingWriter<Writer> annotating(writer, (*cursor->annotations)[cursor->next++]);
      emit_error(annotating, error);
    } else {
      emit_error(writer, error);
    }
  }
  writer.end_sequence();
}

// The two overloads let emit_report treat both forms alike: a report carries its count, a result
// is counted from its five lists. Warnings and intended opens are in neither.
std::size_t error_count(const LvsReport& report) { return report.error_count; }
std::size_t error_count(const LvsResult& result) {
  return result.instance_errors.size() + result.net_errors.size() + result.port_errors.size() +
         result.open_errors.size() + result.short_errors.size();
}

// The report's events, the same for every output format, from a report or
// straight from a result (which gives the same text).
template <formats::Emitter Writer, class Report>
void emit_report(Writer& writer, const Report& report, const ErrorAnnotations* annotations = nullptr) {
  AnnotationCursor cursor{annotations, 0};
  // error_list follows the cursor's annotations pointer without testing it, so with no annotations
  // it must get a null cursor, not a cursor holding null.
  AnnotationCursor* annotated = annotations ? &cursor : nullptr;
  writer.begin_map();
  writer.key("ok");
  writer.boolean(report.ok);
  writer.key("error_count");
  writer.unsigned_integer(error_count(report));
  // Annotations carry no error type to check against, so swapping two of these calls would
  // silently attach them to the wrong errors.
  error_list(writer, "instance_errors", report.instance_errors, annotated);
  error_list(writer, "net_errors", report.net_errors, annotated);
  error_list(writer, "port_errors", report.port_errors, annotated);
  error_list(writer, "open_errors", report.open_errors, annotated);
  error_list(writer, "short_errors", report.short_errors, annotated);
  // No cursor here: intended opens are not errors and have no annotations.
  error_list(writer, "intended_opens", report.intended_opens);
  emit_joint_warnings(writer, report.warnings);
  writer.end_map();
}

// Each error of one list as a document of its own.
template <class List>
Status append_record_texts(std::vector<std::string>& texts, const List& errors, AnnotationCursor& cursor) {
  for (const auto& error : errors) {
    const ErrorAnnotation* annotation =
        cursor.annotations && cursor.next < cursor.annotations->size() ? &(*cursor.annotations)[cursor.next] : nullptr;
    // Advanced whether or not an annotation was found, to stay in step with the errors.
    ++cursor.next;
    Result<std::string> text = formats::write_text(formats::OutputFormat::Yaml, [&](auto& writer) {
      if (!annotation) return emit_error(writer, error);
      AnnotatingWriter<std::remove_reference_t<decltype(writer)>> annotating(writer, *annotation);
      emit_error(annotating, error);
    });
    // Texts already appended stay in `texts`; the caller drops them all when it returns the error.
    if (!text) return std::move(text).error();
    texts.push_back(std::move(*text));
  }
  return success();
}

}  // namespace

// Each alternative fills only the fields that apply, and the empty braces are absent optionals. A
// component mismatch has no "component" but both sided ones; the other kinds have just
// "component". An alternative added to the variant fails to compile until it is handled here.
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
                        [](const SettingsMismatch& e) {
                          return InstanceErrorReport{"settings_mismatch", e.name, e.component, {}, {},
                                                     e.differences};
                        },
                    },
                    error);
}

NetErrorReport to_report(const NetError& error) {
  NetErrorReport report;
  report.error_type =
      error.kind == NetErrorKind::MissingInLayout ? "missing_in_layout" : "missing_in_schematic";
  report.ports.reserve(error.ports.size());
  // A ref may stand for a group after merging, so there is one text per ref, not necessarily per
  // port.
  for (const InstancePortRef& ref : error.ports) report.ports.push_back(netlist::to_text(ref));
  report.explanation = error.explanation;
  return report;
}

// A port missing on one side reports the other side's target as instance_port; a mismatch leaves
// that out and gives both targets.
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
  report.explanation = error.explanation;
  return report;
}

ShortErrorReport to_report(const ShortError& error) {
  return ShortErrorReport{error.chain1, error.chain2, error.overlap_polygons, error.through_chains};
}

LvsReport to_report(const LvsResult& result) {
  LvsReport report;
  // Copied, not derived from the count: a strict run can clear ok over warnings alone, giving
  // false with an error_count of 0.
  report.ok = result.ok;
  // The element type selects the to_report overload, so intended opens are converted just like
  // open errors.
  const auto convert_all = [](const auto& source, auto& target) {
    target.reserve(source.size());
    for (const auto& error : source) target.push_back(to_report(error));
  };
  convert_all(result.instance_errors, report.instance_errors);
  convert_all(result.net_errors, report.net_errors);
  convert_all(result.port_errors, report.port_errors);
  convert_all(result.open_errors, report.open_errors);
  convert_all(result.short_errors, report.short_errors);
  convert_all(result.intended_opens, report.intended_opens);
  report.warnings = result.warnings;
  report.error_count = error_count(result);
  return report;
}

Result<std::string> report_text(const LvsReport& report, formats::OutputFormat format) {
  return formats::write_text(format, [&report](auto& writer) { emit_report(writer, report); });
}

Result<std::string> report_text(const LvsResult& result, formats::OutputFormat format,
                                const ErrorAnnotations* annotations) {
  return formats::write_text(format, [&](auto& writer) { emit_report(writer, result, annotations); });
}

// Text i belongs to annotation i. Warnings and intended opens get no record, which is why
// error_count is the right size to reserve.
Result<std::vector<std::string>> error_record_texts(const LvsReport& report, const ErrorAnnotations* annotations) {
  std::vector<std::string> texts;
  texts.reserve(report.error_count);
  AnnotationCursor cursor{annotations, 0};
  // A braced list is evaluated left to right, which the shared cursor relies on. All five calls
  // finish before the first status is looked at, and the earliest failure in report order is the
  // one returned.
  for (Status status : {append_record_texts(texts, report.instance_errors, cursor),
                        append_record_texts(texts, report.net_errors, cursor),
                        append_record_texts(texts, report.port_errors, cursor),
                        append_record_texts(texts, report.open_errors, cursor),
                        append_record_texts(texts, report.short_errors, cursor)})
    if (!status) return std::move(status).error();
  return texts;
}

}  // namespace plover::lvs
