// The extension module _plover: its function table and initialisation.

#include "docstrings.hpp"
#include "extract/extractor.hpp"
#include "functions.hpp"

namespace plover::python {

namespace {

// PLOVER_FUNCTION(lvs) becomes {"lvs", the function, the flags, docs::lvs}. The detour through
// void (*)() keeps compilers from warning about the cast from three parameters to two; the flags
// make Python pass all three.
#define PLOVER_FUNCTION(name) \
  { #name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(name)), METH_VARARGS | METH_KEYWORDS, docs::name }

PyMethodDef methods[] = {
    PLOVER_FUNCTION(extract_netlist),
    PLOVER_FUNCTION(extract_ports),
    PLOVER_FUNCTION(lvs),
    PLOVER_FUNCTION(lvs_ok),
    PLOVER_FUNCTION(lvs_report),
    PLOVER_FUNCTION(convert),
    PLOVER_FUNCTION(simplify),
    PLOVER_FUNCTION(load_schematics),
    PLOVER_FUNCTION(include_from_rdb),
    PLOVER_FUNCTION(exclude_from_rdb),
    PLOVER_FUNCTION(filter_rdb),
    PLOVER_FUNCTION(cli),
    {nullptr, nullptr, 0, nullptr},
};

#undef PLOVER_FUNCTION

// Runs at import; a nonzero result, with its exception set, makes the import fail.
int exec_module(PyObject* module) {
  return PyModule_AddIntConstant(module, "DEFAULT_TOLERANCE_NM", static_cast<long>(extract::kDefaultToleranceNm));
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "plover._plover", docs::module, 0, methods, slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace plover::python

// Returns the definition, not a module: Python creates the module from it and then runs the exec
// slot. The name must end in _plover to match the import.
PyMODINIT_FUNC PyInit__plover() { return PyModuleDef_Init(&plover::python::module_def); }
