// Layout functions of the module: extract_ports.

#include <string>

#include "common/utf8.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "extract/port_table_text.hpp"
#include "formats/output_format.hpp"
#include "functions.hpp"
#include "gds/layout.hpp"
#include "gil.hpp"
#include "threads.hpp"

namespace plover::python {

// Arguments become C++ strings while the interpreter lock is held, since the work that follows
// runs without it and may not touch the Python objects they came from.
PyObject* extract_ports(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"gds_path", "format", nullptr};
  PyObject* path_obj = nullptr;
  PyObject* format_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O|O:extract_ports", const_cast<char**>(keywords), &path_obj,
                                   &format_obj))
    return nullptr;
  std::string path;
  std::string format = "yaml";
  if (!path_arg(path_obj, "gds_path", path)) return nullptr;
  // An omitted format leaves the pointer null and "yaml" stands; an explicit None is not null and
  // goes to text_arg like any other value.
  if (format_obj && !text_arg(format_obj, "format", format)) return nullptr;
  return guarded([&]() -> PyObject* {
    const std::optional<ThreadCount> threads = environment_threads();
    if (!threads) return nullptr;
    if (!is_valid_utf8(path)) return raise_value_error("path contains invalid UTF-8");
    // The format is judged only after the layout has loaded. Loading touches
    // no Python object: other threads run meanwhile.
    const std::optional<formats::OutputFormat> output_format = formats::parse_output_format(format);
    // The layout is local to this lambda, so it is freed before the text is copied into a Python
    // str.
    Result<std::string> text = without_gil_in(*threads, [&]() -> Result<std::string> {
      Result<gds::GdsData> layout = gds::GdsData::load(path);
      if (!layout) return std::move(layout).error();
      // This empty text only marks a successful load; the format check below raises before it
      // could be returned.
      if (!output_format) return std::string();
      return extract::port_table_text(layout->component_ports(), *output_format);
    });
    // Tested before the format, so an unreadable layout given with an unknown format reports the
    // load error.
    if (!text) return raise_error(text.error());
    if (!output_format) return raise_value_error(formats::kOutputFormatError);
    return to_python_text(*text);
  });
}

}  // namespace plover::python
