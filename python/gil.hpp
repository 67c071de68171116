#pragma once
// Letting other Python threads run while a binding works on its own data.

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace plover::python {

// Runs `work` with the interpreter lock released: a layout check takes
// seconds, and a caller's other threads (a progress display, other checks in
// a pool) should run meanwhile. `work` must touch no Python object. The lock
// is taken back before the result or an exception leaves.
template <class Work>
decltype(auto) without_gil(Work&& work) {
  struct Retake {
    PyThreadState* state;
    ~Retake() { PyEval_RestoreThread(state); }
  } retake{PyEval_SaveThread()};
  return work();
}

}  // namespace plover::python
