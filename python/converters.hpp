#pragma once
// Conversions from Python arguments to C++ values. Each returns false with a
// TypeError that names the argument when the value is of the wrong kind.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shorts/layer_key.hpp"

namespace plover::python {

// str, bytes or os.PathLike, as the file-system bytes of the path.
bool path_arg(PyObject* value, const char* name, std::string& out);
// str, as UTF-8.
bool text_arg(PyObject* value, const char* name, std::string& out);
// int fitting signed 64 bits (out of range raises OverflowError).
bool int64_arg(PyObject* value, const char* name, std::int64_t& out);
// None (left empty) or an int fitting signed 64 bits.
bool optional_int64_arg(PyObject* value, const char* name, std::optional<std::int64_t>& out);
// bool only.
bool bool_arg(PyObject* value, const char* name, bool& out);
// A list or other sequence of str, but not a str itself.
bool text_list_arg(PyObject* value, const char* name, std::vector<std::string>& out);

// None (left empty) or a str.
bool optional_text_arg(PyObject* value, const char* name, std::optional<std::string>& out);
// None (left empty) or a bool.
bool optional_bool_arg(PyObject* value, const char* name, std::optional<bool>& out);
// None, or an int or float (not a bool) as a double.
bool optional_real_arg(PyObject* value, const char* name, std::optional<double>& out);
// None (left empty) or a sequence (not a str) of layer pairs: each a tuple or
// other sequence of two ints fitting signed 32 bits.
bool optional_layers_arg(PyObject* value, const char* name, std::optional<std::vector<shorts::LayerKey>>& out);
// None (left empty) or a sequence (not a str) of pairs of layer pairs.
bool optional_connected_layers_arg(PyObject* value, const char* name,
                                   std::optional<std::vector<shorts::ConnectedLayers>>& out);
// A sequence (not a str) of str, bytes or os.PathLike, each as file-system
// bytes: command-line arguments and paths that the system handed Python as
// undecodable bytes (surrogate escapes) come back as those same bytes.
bool os_text_list_arg(PyObject* value, const char* name, std::vector<std::string>& out);

// The Python text for a C++ string (UTF-8), or nullptr with an exception set.
PyObject* to_python_text(const std::string& text);

}  // namespace plover::python
