// The LVS check from Python: lvs (the report as text) and lvs_ok (the verdict).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/limits.hpp"
#include "common/utf8.hpp"
#include "config/plover_config.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "functions.hpp"
#include "gil.hpp"
#include "lvs/baseline.hpp"
#include "lvs/lvs_render.hpp"
#include "lvs/report_request.hpp"
#include "lvs/waivers.hpp"
#include "lvs/run_lvs.hpp"
#include "lvs/schematic_keep.hpp"
#include "netlist/tw_netlist.hpp"
#include "schematic/netlist_reading.hpp"
#include "threads.hpp"

namespace plover::python {

namespace {

// A dict from str to a sequence of str, as groups in the dict's order.
// False without an exception when the value is not such a dict.
bool groups_from_dict(PyObject* value, lvs::EquivalentPortGroups& out) {
  if (!PyDict_Check(value)) return false;
  PyObject* key = nullptr;
  PyObject* ports = nullptr;
  Py_ssize_t position = 0;
  lvs::EquivalentPortGroups groups;
  while (PyDict_Next(value, &position, &key, &ports)) {
    lvs::EquivalentPortGroup group;
    if (!PyUnicode_Check(key) || !text_arg(key, "equivalent_ports", group.component) ||
        !text_list_arg(ports, "equivalent_ports", group.ports)) {
      PyErr_Clear();
      return false;
    }
    groups.push_back(std::move(group));
  }
  out = std::move(groups);
  return true;
}

// Characters that show as nothing or as a plain space: the spaces other
// than U+0020, the line and paragraph separators, and the format characters
// (zero-width joiners, direction marks, the byte-order mark, tags).
bool is_invisible(char32_t code) {
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
      {0x070F, 0x070F},   {0x08E2, 0x08E2},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},
      {0x2028, 0x202F},   {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const auto& [low, high] : kRanges)
    if (code >= low && code <= high) return true;
  return false;
}

// The text in double quotes with backslash escapes, as a debug view shows a
// string, so that invisible differences ("auto " or "Auto", a no-break space
// or a zero-width one) can be seen. The text is valid UTF-8 (a Python str).
std::string debug_quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\0': out += "\\0"; ++i; continue;
      default: break;
    }
    const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + length > text.size()) {  // not reached with valid UTF-8
      out.append(text, i, std::string::npos);
      break;
    }
    char32_t code = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    // Control characters (C0, DEL, C1) and the invisible ones.
    if (code < 0x20 || (code >= 0x7F && code <= 0x9F) || is_invisible(code)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code));
      out += buffer;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

// The equivalent_ports argument: None (absent), a dict of groups, or a str,
// which must be "auto". A value of another kind is a TypeError; a str other
// than "auto" waits as `bad_text` until the schematic has been parsed.
bool equivalent_ports_arg(PyObject* value, std::optional<lvs::EquivalentPorts>& out,
                          std::optional<std::string>& bad_text) {
  out.reset();
  if (!value || value == Py_None) return true;
  lvs::EquivalentPortGroups groups;
  if (groups_from_dict(value, groups)) {
    out = lvs::EquivalentPorts{std::move(groups)};
    return true;
  }
  if (PyUnicode_Check(value)) {
    std::string text;
    if (!text_arg(value, "equivalent_ports", text)) return false;
    if (text == "auto") out = lvs::EquivalentPorts{lvs::AutoEquivalentPorts{}};
    else bad_text = std::move(text);
    return true;
  }
  PyErr_Format(PyExc_TypeError,
               "argument 'equivalent_ports' must be a dict of str to a sequence of str, or a str, not %.200s",
               Py_TYPE(value)->tp_name);
  return false;
}

// The settings check reads the instances' settings, which a comparison
// alone leaves out.
Result<netlist::RecursiveSchematic> parse_schematic(std::string_view json, bool with_settings) {
  return netlist::read_recursive_netlist(json, netlist::TextFormat::Json,
                                         lvs::schematic_keep_for_comparison(with_settings));
}

PyObject* raise_schematic_error(const PloverError& error) {
  return raise_value_error("Failed to parse schematic JSON: " + error.message());
}

// What lvs and lvs_ok share, errors in the order a caller meets them: the
// schematic, a bad equivalent_ports value, the project configuration, the
// path, the run. None with the Python exception set when one of them fails.
// The schematic is parsed while the layout is loaded, read in place from the
// caller's str; the configuration is read first, its warnings given in their
// place. Reading and the run touch no Python object but that text, so other
// Python threads run meanwhile.
std::optional<lvs::LvsOutput> run_checked(std::string_view schematic_json, const std::string& path,
                                          const config::LvsSettings& settings,
                                          const std::optional<std::string>& bad_equivalent, bool port_geometry,
                                          ThreadCount threads, std::int64_t* tolerance_used = nullptr,
                                          const lvs::LvsChecks& checks = {}) {
  std::vector<std::string> skipped;
  const bool valid_path = is_valid_utf8(path);
  std::optional<PloverError> schematic_error;
  std::optional<Result<lvs::LvsOutput>> output;
  without_gil_in(threads, [&] {
    const config::PloverConfig project = config::PloverConfig::load(&skipped);
    lvs::LvsConfig config = project.to_lvs_config(settings);
    config.port_geometry = port_geometry;
    if (tolerance_used) *tolerance_used = config.tolerance_nm;  // the file's, when the call gives none
    config.checks = checks;
    const auto parse = [&]() -> Result<netlist::RecursiveSchematic> {
      auto schematic = parse_schematic(schematic_json, checks.check_settings);
      if (!schematic) schematic_error = schematic.error();
      return schematic;
    };
    if (!bad_equivalent && valid_path) {
      output.emplace(lvs::run_lvs_reading(
          parse, path, config,
          // Stacked instances are told apart by settings the first reading leaves out.
          [&] { return netlist::read_recursive_netlist(schematic_json, netlist::TextFormat::Json); }));
    } else {
      (void)parse();  // only for its errors, which come first
    }
  });

  if (schematic_error) {
    raise_schematic_error(*schematic_error);
    return std::nullopt;
  }
  if (bad_equivalent) {
    raise_value_error("equivalent_ports must be a dict or the string \"auto\", got " + debug_quoted(*bad_equivalent));
    return std::nullopt;
  }
  for (const std::string& reason : skipped)
    if (PyErr_WarnEx(PyExc_UserWarning, reason.c_str(), 1) < 0) return std::nullopt;
  if (!valid_path) {
    raise_value_error("path contains invalid UTF-8");
    return std::nullopt;
  }
  if (!*output) {
    raise_error(output->error());
    return std::nullopt;
  }
  for (const std::string& warning : output->value().warnings)
    if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) return std::nullopt;
  return std::move(*output).value();
}

// One report-giving LVS call's arguments as C++ values, whichever function
// received them: `lvs` by its fixed keywords, `lvs_report` by its options
// mapping. New options extend this struct and the table below, not `lvs`.
struct LvsCall {
  std::string path;
  std::string schematic_json;
  std::string format = "yaml";
  config::LvsSettings settings;
  std::optional<std::string> bad_equivalent;
  // Paths of an earlier report whose errors are known, and of waivers.
  std::optional<std::string> baseline;
  std::optional<std::string> waivers;
  lvs::LvsChecks checks;  // lvs_report only
  std::optional<ThreadCount> threads;  // lvs_report only; else PLOVER_THREADS
};

// None (not given) or a path, as for layout_path.
bool optional_path_arg(PyObject* value, const char* name, std::optional<std::string>& out) {
  out.reset();
  if (value == Py_None) return true;
  std::string path;
  if (!path_arg(value, name, path)) return false;
  out = std::move(path);
  return true;
}

bool check_flag_arg(PyObject* value, const char* name, bool& out) {
  std::optional<bool> flag;
  if (!optional_bool_arg(value, name, flag)) return false;
  out = flag.value_or(false);
  return true;
}

bool explain_radius_arg(PyObject* value, LvsCall& call) {
  if (!optional_real_arg(value, "explain_radius_um", call.checks.explain_radius_um)) return false;
  const auto& radius = call.checks.explain_radius_um;
  if (radius && !(*radius > 0.0 && *radius <= kMaxExplainRadiusUm)) {
    const std::string message = "explain_radius_um must be above 0 and at most " +
                                std::to_string(static_cast<int>(kMaxExplainRadiusUm)) + " micrometres";
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return false;
  }
  if (radius) call.checks.explain = true;  // a radius asks for the explanations it bounds
  return true;
}

// None (the project file decides) or the name of a rules preset.
bool rules_arg(PyObject* value, LvsCall& call) {
  std::optional<std::string> name;
  if (!optional_text_arg(value, "rules", name)) return false;
  if (!name) return true;
  call.settings.rules = lvs::parse_rules(*name);
  if (!call.settings.rules) {
    const std::string message = "rules must be \"" + std::string(lvs::kTilewrightRules) + "\", got " + debug_quoted(*name);
    PyErr_SetString(PyExc_ValueError, message.c_str());
    return false;
  }
  return true;
}

// None (PLOVER_THREADS or every core) or a thread count.
bool threads_arg(PyObject* value, LvsCall& call) {
  std::optional<std::int64_t> count;
  if (PyBool_Check(value)) {
    PyErr_Format(PyExc_TypeError, "argument 'threads' must be int or None, not %.200s", Py_TYPE(value)->tp_name);
    return false;
  }
  if (!optional_int64_arg(value, "threads", count)) return false;
  call.threads.reset();
  if (!count) return true;
  call.threads = read_thread_count(std::to_string(*count));
  if (!call.threads) {
    raise_value_error("threads: " + thread_count_problem(std::to_string(*count)));
    return false;
  }
  return true;
}

bool tolerance_arg(PyObject* value, LvsCall& call) {
  std::optional<std::int64_t> tolerance_nm;
  if (!optional_int64_arg(value, "tolerance_nm", tolerance_nm)) return false;
  call.settings.tolerance_given = tolerance_nm.has_value();
  call.settings.tolerance = tolerance_nm.value_or(lvs::kDefaultLvsToleranceNm);
  return true;
}

// The options `lvs_report` accepts, by key. A key's value None means "not
// given" (the configuration file or the default decides), as for `lvs`.
struct LvsOption {
  const char* name;
  bool (*parse)(PyObject* value, LvsCall& call);
};

constexpr LvsOption kLvsOptions[] = {
    {"format",
     [](PyObject* value, LvsCall& call) { return value == Py_None || text_arg(value, "format", call.format); }},
    {"tolerance_nm", tolerance_arg},
    {"short_layers",
     [](PyObject* value, LvsCall& call) {
       return optional_layers_arg(value, "short_layers", call.settings.short_layers);
     }},
    {"connected_layers",
     [](PyObject* value, LvsCall& call) {
       return optional_connected_layers_arg(value, "connected_layers", call.settings.connected_layers);
     }},
    {"equivalent_ports",
     [](PyObject* value, LvsCall& call) {
       return equivalent_ports_arg(value, call.settings.equivalent_ports, call.bad_equivalent);
     }},
    {"use_pins",
     [](PyObject* value, LvsCall& call) { return optional_bool_arg(value, "use_pins", call.settings.use_pins); }},
    {"top_cell",
     [](PyObject* value, LvsCall& call) { return optional_text_arg(value, "top_cell", call.settings.top_cell); }},
    {"rules", rules_arg},
    {"baseline", [](PyObject* value, LvsCall& call) { return optional_path_arg(value, "baseline", call.baseline); }},
    {"waivers", [](PyObject* value, LvsCall& call) { return optional_path_arg(value, "waivers", call.waivers); }},
    {"explain",
     [](PyObject* value, LvsCall& call) {
       bool explain = false;
       if (!check_flag_arg(value, "explain", explain)) return false;
       call.checks.explain = call.checks.explain || explain;
       return true;
     }},
    {"explain_radius_um", explain_radius_arg},
    {"check_joints",
     [](PyObject* value, LvsCall& call) { return check_flag_arg(value, "check_joints", call.checks.check_joints); }},
    {"strict", [](PyObject* value, LvsCall& call) { return check_flag_arg(value, "strict", call.checks.strict); }},
    {"check_settings",
     [](PyObject* value, LvsCall& call) {
       return check_flag_arg(value, "check_settings", call.checks.check_settings);
     }},
    {"threads", threads_arg},
};

// The options mapping of `lvs_report`: str keys from the table above; an
// unknown key or a key that is no str is a TypeError naming it.
bool lvs_options_arg(PyObject* options, LvsCall& call) {
  if (!options || options == Py_None) return true;
  if (!PyDict_Check(options)) {
    PyErr_Format(PyExc_TypeError, "argument 'options' must be a dict or None, not %.200s",
                 Py_TYPE(options)->tp_name);
    return false;
  }
  PyObject* key = nullptr;
  PyObject* value = nullptr;
  Py_ssize_t position = 0;
  while (PyDict_Next(options, &position, &key, &value)) {
    if (!PyUnicode_Check(key)) {
      PyErr_Format(PyExc_TypeError, "option names must be str, not %.200s", Py_TYPE(key)->tp_name);
      return false;
    }
    const char* name = PyUnicode_AsUTF8(key);
    if (!name) return false;
    const LvsOption* option = nullptr;
    for (const LvsOption& candidate : kLvsOptions)
      if (std::string_view(candidate.name) == name) option = &candidate;
    if (!option) {
      PyErr_Format(PyExc_TypeError, "lvs_report() got an unknown option %R", key);
      return false;
    }
    if (!option->parse(value, call)) return false;
  }
  return true;
}

// The baseline and the waivers a call names, read before its run.
std::optional<lvs::ReviewFiles> load_review_files(const LvsCall& call, ThreadCount threads) {
  Result<lvs::ReviewFiles> files = without_gil_in(threads, [&] { return lvs::load_review_files(call.baseline, call.waivers); });
  if (!files) {
    raise_error(files.error());
    return std::nullopt;
  }
  return std::move(files).value();
}

// A report with ids and triage, or in a format that describes the run
// (HTML, JUnit). The waivers' warnings become UserWarnings.
PyObject* reviewed_report(lvs::LvsOutput& output, const LvsCall& call, const lvs::ReviewFiles& files,
                          lvs::ReportFormat format, std::int64_t tolerance, double seconds, ThreadCount threads) {
  const lvs::ReviewOptions options = files.options(lvs::today_utc());
  std::optional<lvs::ReviewedErrors> review;
  auto text = without_gil_in(threads, [&] {
    review.emplace(lvs::review_errors(output.result, options));
    lvs::ReportRequest request;
    request.format = format;
    request.run = {call.path, {"(schematic JSON from Python)"}, tolerance, {}, seconds};
    if (call.baseline) request.run.options.push_back("baseline=" + *call.baseline);
    if (call.waivers) request.run.options.push_back("waivers=" + *call.waivers);
    return lvs::render_report(output, request, *review);
  });
  if (!text) return raise_error(text.error());
  if (review->triage)
    for (const std::string& warning : review->triage->warnings)
      if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) return nullptr;
  return to_python_text(*text);
}

PyObject* run_lvs_call(const LvsCall& call) {
  return guarded([&]() -> PyObject* {
    std::optional<ThreadCount> threads = call.threads;
    if (!threads) threads = environment_threads();
    if (!threads) return nullptr;
    const auto started = std::chrono::steady_clock::now();
    const std::optional<lvs::ReviewFiles> files = load_review_files(call, *threads);
    if (!files) return nullptr;
    // Only the report database and the HTML map draw markers at port
    // positions. The format is judged only after the check has run (its
    // errors come first), so a format that is none needs nothing of the run.
    const auto report_format = lvs::parse_report_format(call.format);
    std::int64_t tolerance = call.settings.tolerance;
    auto output = run_checked(call.schematic_json, call.path, call.settings, call.bad_equivalent,
                              report_format == lvs::ReportFormat::Lyrdb || report_format == lvs::ReportFormat::Html,
                              *threads, &tolerance, call.checks);
    if (!output) return nullptr;
    if (!report_format) return raise_value_error(lvs::kReportFormatError);
    if (call.baseline || call.waivers || *report_format == lvs::ReportFormat::Html ||
        *report_format == lvs::ReportFormat::Junit) {
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      return reviewed_report(*output, call, *files, *report_format, tolerance, seconds, *threads);
    }
    auto text = without_gil_in(*threads, [&] {
      return lvs::render_lvs_output(std::move(*output), *report_format, call.path);
    });
    if (!text) return raise_error(text.error());
    return to_python_text(*text);
  });
}

}  // namespace

PyObject* lvs(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"layout_path",      "schematic_json",   "format",   "tolerance_nm", "short_layers",
                                   "connected_layers", "equivalent_ports", "use_pins", "top_cell",     nullptr};
  PyObject *path_obj = nullptr, *schematic_obj = nullptr, *format_obj = nullptr, *tolerance_obj = nullptr,
           *short_obj = nullptr, *connected_obj = nullptr, *equivalent_obj = nullptr, *pins_obj = nullptr,
           *top_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|OOOOOOO:lvs", const_cast<char**>(keywords), &path_obj,
                                   &schematic_obj, &format_obj, &tolerance_obj, &short_obj, &connected_obj,
                                   &equivalent_obj, &pins_obj, &top_obj))
    return nullptr;
  LvsCall call;
  if (!path_arg(path_obj, "layout_path", call.path)) return nullptr;
  if (!text_arg(schematic_obj, "schematic_json", call.schematic_json)) return nullptr;
  if (format_obj && !text_arg(format_obj, "format", call.format)) return nullptr;
  if (!tolerance_arg(tolerance_obj, call)) return nullptr;
  if (!optional_layers_arg(short_obj, "short_layers", call.settings.short_layers)) return nullptr;
  if (!optional_connected_layers_arg(connected_obj, "connected_layers", call.settings.connected_layers))
    return nullptr;
  if (!equivalent_ports_arg(equivalent_obj, call.settings.equivalent_ports, call.bad_equivalent)) return nullptr;
  if (!optional_bool_arg(pins_obj, "use_pins", call.settings.use_pins)) return nullptr;
  if (!optional_text_arg(top_obj, "top_cell", call.settings.top_cell)) return nullptr;
  return run_lvs_call(call);
}

PyObject* lvs_report(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"layout_path", "schematic_json", "options", nullptr};
  PyObject *path_obj = nullptr, *schematic_obj = nullptr, *options_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O:lvs_report", const_cast<char**>(keywords), &path_obj,
                                   &schematic_obj, &options_obj))
    return nullptr;
  LvsCall call;
  if (!path_arg(path_obj, "layout_path", call.path)) return nullptr;
  if (!text_arg(schematic_obj, "schematic_json", call.schematic_json)) return nullptr;
  if (!lvs_options_arg(options_obj, call)) return nullptr;
  return run_lvs_call(call);
}

PyObject* lvs_ok(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"layout_path", "schematic_json", "tolerance_nm", nullptr};
  PyObject *path_obj = nullptr, *schematic_obj = nullptr, *tolerance_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO|O:lvs_ok", const_cast<char**>(keywords), &path_obj,
                                   &schematic_obj, &tolerance_obj))
    return nullptr;
  std::string path;
  std::string schematic_json;
  std::optional<std::int64_t> tolerance_nm;
  if (!path_arg(path_obj, "layout_path", path)) return nullptr;
  if (!text_arg(schematic_obj, "schematic_json", schematic_json)) return nullptr;
  if (!optional_int64_arg(tolerance_obj, "tolerance_nm", tolerance_nm)) return nullptr;
  config::LvsSettings settings;
  settings.tolerance_given = tolerance_nm.has_value();
  settings.tolerance = tolerance_nm.value_or(lvs::kDefaultLvsToleranceNm);

  return guarded([&]() -> PyObject* {
    const std::optional<ThreadCount> threads = environment_threads();
    if (!threads) return nullptr;
    // The verdict draws nothing: no port positions.
    auto output = run_checked(schematic_json, path, settings, std::nullopt, false, *threads);
    if (!output) return nullptr;
    // The netlists are let go outside the lock as well.
    const bool ok = without_gil([&] {
      const bool passed = output->result.ok;
      output.reset();
      return passed;
    });
    return PyBool_FromLong(ok ? 1 : 0);
  });
}

}  // namespace plover::python
