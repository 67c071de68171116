#pragma once
// The one place where core errors become Python exceptions.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <exception>
#include <new>
#include <string_view>

#include "common/error.hpp"

namespace plover::python {

// Raise ValueError with the error's display text; returns nullptr.
PyObject* raise_error(const PloverError& error);
// Raise ValueError with a message; returns nullptr.
PyObject* raise_value_error(std::string_view message);

// Runs a binding body; a C++ exception that escapes the core (memory
// exhaustion, a library's internal error) becomes a Python exception instead
// of ending the interpreter.
template <class Body>
PyObject* guarded(Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    return nullptr;
  } catch (...) {
    PyErr_SetString(PyExc_RuntimeError, "unexpected internal error");
    return nullptr;
  }
}

}  // namespace plover::python
