#include <cstdio>
#include <string>
#include <vector>

#include "cli/app.hpp"
#include "common/cancellation.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "functions.hpp"

namespace plover::python {

namespace {

// The caller's own buffered output must come out before the tool's, which
// is written to the same descriptors without passing through Python.
void flush_python_streams() {
  for (const char* name : {"stdout", "stderr"}) {
    PyObject* stream = PySys_GetObject(name);  // borrowed
    if (!stream || stream == Py_None) continue;
    PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
    if (result) Py_DECREF(result);
    else PyErr_Clear();
  }
}

// SystemExit(status), as sys.exit raises it, where the tool would end: the
// console script ends with the tool's status, and a caller in a notebook or
// a test catches it with its buffers and exit handlers intact.
PyObject* raise_system_exit(int status) {
  PyObject* code = PyLong_FromLong(status);
  if (!code) return nullptr;
  PyErr_SetObject(PyExc_SystemExit, code);
  Py_DECREF(code);
  return nullptr;
}

// Python's own SIGINT handler only notes the signal; this asks whether it
// has (the interpreter lock is held for the whole of `cli`). The exception
// it would raise is dropped: the tool ends with the interrupted status.
bool interrupted(void*) {
  if (PyErr_CheckSignals() == 0) return false;
  PyErr_Clear();
  return true;
}

}  // namespace

PyObject* cli(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"args", nullptr};
  PyObject* args_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "O:cli", const_cast<char**>(keywords), &args_obj)) return nullptr;
  std::vector<std::string> argv;
  if (!os_text_list_arg(args_obj, "args", argv)) return nullptr;
  return guarded([&]() -> PyObject* {
    flush_python_streams();
    const ScopedCancelCheck cancel_check(interrupted, nullptr);
    const cli::CliRun run = cli::run_cli(argv);
    std::fflush(stdout);
    std::fflush(stderr);
    if (!run.end_process) Py_RETURN_NONE;  // a subcommand that succeeded
    return raise_system_exit(run.status);
  });
}

}  // namespace plover::python
