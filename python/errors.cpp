/*
 * Turns message text into a pending ValueError, replacing invalid UTF-8, and returns nullptr so
 * that a binding can return the call directly.
 */
#include "errors.hpp"

#include <string>

namespace plover::python {

PyObject* raise_value_error(std::string_view message) {
  PyObject* text = PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace");
  if (text) {
    PyErr_SetObject(PyExc_ValueError, text);
    Py_DECREF(text);
  }
  return nullptr;
}

PyObject* raise_error(const PloverError& error) { return raise_value_error(error.display()); }

}  // namespace plover::python
