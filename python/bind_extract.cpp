// Extraction functions of the module: extract_netlist.

#include <cstdint>
#include <string>
#include <vector>

#include "common/utf8.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "extract/extractor.hpp"
#include "functions.hpp"
#include "gil.hpp"
#include "threads.hpp"
#include "netlist/extracted_netlist.hpp"

namespace plover::python {

PyObject* extract_netlist(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"gds_path", "format", "tolerance_nm", nullptr};
  PyObject* path_obj = nullptr;
  PyObject* format_obj = nullptr;
  PyObject* tolerance_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|OO:extract_netlist", const_cast<char**>(keywords), &path_obj,
                                   &format_obj, &tolerance_obj))
    return nullptr;
  std::string path;
  std::string format = "yaml";
  std::int64_t tolerance_nm = extract::kDefaultToleranceNm;
  if (!path_arg(path_obj, "gds_path", path)) return nullptr;
  if (format_obj && !text_arg(format_obj, "format", format)) return nullptr;
  // None is not a tolerance here: the default is a number, not "absent".
  if (tolerance_obj && !int64_arg(tolerance_obj, "tolerance_nm", tolerance_nm)) return nullptr;
  return guarded([&]() -> PyObject* {
    const std::optional<ThreadCount> threads = environment_threads();
    if (!threads) return nullptr;
    const std::optional<formats::OutputFormat> output_format = formats::parse_output_format(format);
    if (!is_valid_utf8(path)) return raise_value_error("path contains invalid UTF-8");
    // Extraction touches no Python object: other threads run meanwhile.
    // The format is judged only after the extraction has run: its errors come
    // first. The layout and the tables are gone by the time Python copies the
    // text.
    std::vector<std::string> warnings;
    Result<std::string> text = without_gil_in(*threads, [&]() -> Result<std::string> {
      if (output_format) return extract::extract_netlist_text(path, tolerance_nm, *output_format, &warnings);
      Result<netlist::ExtractedNetlist> extracted =
          extract::extract_netlist_with_tolerance(path, tolerance_nm, &warnings);
      if (!extracted) return std::move(extracted).error();
      return std::string();
    });
    if (!text) return raise_error(text.error());
    for (const std::string& warning : warnings)
      if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) return nullptr;
    if (!output_format) return raise_value_error(formats::kOutputFormatError);
    return to_python_text(*text);
  });
}

}  // namespace plover::python
