/*
 * Declares the C entry points that python/module.cpp puts in its method table. They share one
 * signature because the table registers them all as taking positional and keyword arguments, and
 * each name is also the Python name and the name of its docstring.
 */
#pragma once
// The module's functions; each lives in the bind_*.cpp file of its area.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace plover::python {

// As for any such C function, kwargs is null when the call has no keywords, and a nullptr result
// means that an exception is set.
PyObject* extract_netlist(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* extract_ports(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* lvs(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* lvs_report(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* lvs_ok(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* convert(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* simplify(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* load_schematics(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* include_from_rdb(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* exclude_from_rdb(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* filter_rdb(PyObject* self, PyObject* args, PyObject* kwargs);
PyObject* cli(PyObject* self, PyObject* args, PyObject* kwargs);

}  // namespace plover::python
