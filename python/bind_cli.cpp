#include <string>
#include <vector>

#include "cli/app.hpp"
#include "common/cancellation.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "functions.hpp"

namespace plover::python {

namespace {

// Output the caller has printed but Python still buffers would be lost when
// the tool ends the process, so it is flushed first.
void flush_python_streams() {
  for (const char* name : {"stdout", "stderr"}) {
    PyObject* stream = PySys_GetObject(name);  // borrowed
    if (!stream || stream == Py_None) continue;
    PyObject* result = PyObject_CallMethod(stream, "flush", nullptr);
    if (result) Py_DECREF(result);
    else PyErr_Clear();
  }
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
    cli::run_from(argv);
    Py_RETURN_NONE;
  });
}

}  // namespace plover::python
