// include_from_rdb, exclude_from_rdb and filter_rdb: lyrdb text filters.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "converters.hpp"
#include "errors.hpp"
#include "functions.hpp"
#include "rdb/rdb_filter.hpp"
#include "threads.hpp"

namespace plover::python {

namespace {

using QueryFilter = std::string (*)(std::string_view, const std::vector<std::string>&);

PyObject* query_filter(PyObject* args, PyObject* kwargs, const char* format, QueryFilter filter) {
  static const char* keywords[] = {"xml", "paths", nullptr};
  PyObject* xml_obj = nullptr;
  PyObject* paths_obj = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, format, const_cast<char**>(keywords), &xml_obj, &paths_obj)) {
    return nullptr;
  }
  std::string xml;
  std::vector<std::string> paths;
  if (!text_arg(xml_obj, "xml", xml) || !text_list_arg(paths_obj, "paths", paths)) return nullptr;
  const std::optional<ThreadCount> threads = environment_threads();
  if (!threads) return nullptr;
  return guarded_in(*threads, [&]() -> PyObject* { return to_python_text(filter(xml, paths)); });
}

// numpy's boolean scalar ("numpy.bool", formerly "numpy.bool_"), recognised
// by its type name so that the module does not depend on numpy.
bool is_numpy_bool(PyObject* value) {
  const char* name = Py_TYPE(value)->tp_name;
  return std::strcmp(name, "numpy.bool") == 0 || std::strcmp(name, "numpy.bool_") == 0;
}

// The predicate's answer for one category path; stop with the Python
// exception set when the call raised or did not answer a bool.
rdb::ItemDecision ask_predicate(PyObject* predicate, std::string_view path) {
  // Bytes that are not valid UTF-8 are replaced instead of raising, so the predicate still gets a
  // str.
  PyObject* path_obj = PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace");
  if (!path_obj) return rdb::ItemDecision::stop;
  PyObject* answer = PyObject_CallOneArg(predicate, path_obj);
  Py_DECREF(path_obj);
  if (!answer) return rdb::ItemDecision::stop;
  // Three states: 1 keeps the item, 0 drops it, and -1 means an exception is set. The -1 stays in
  // place for an answer of the wrong type and is also what PyObject_IsTrue returns on failure.
  int truth = -1;
  if (PyBool_Check(answer)) {
    truth = answer == Py_True ? 1 : 0;
  } else if (is_numpy_bool(answer)) {
    truth = PyObject_IsTrue(answer);
  } else {
    PyErr_Format(PyExc_TypeError, "predicate must return a bool, not %.200s", Py_TYPE(answer)->tp_name);
  }
  // Released only after the type name has been used in the error message.
  Py_DECREF(answer);
  if (truth < 0) return rdb::ItemDecision::stop;
  return truth ? rdb::ItemDecision::keep : rdb::ItemDecision::drop;
}

}  // namespace

PyObject* include_from_rdb(PyObject*, PyObject* args, PyObject* kwargs) {
  return query_filter(args, kwargs, "OO:include_from_rdb", rdb::include_from_rdb);
}

PyObject* exclude_from_rdb(PyObject*, PyObject* args, PyObject* kwargs) {
  return query_filter(args, kwargs, "OO:exclude_from_rdb", rdb::exclude_from_rdb);
}

PyObject* filter_rdb(PyObject*, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"xml", "predicate", nullptr};
  PyObject* xml_obj = nullptr;
  PyObject* predicate = nullptr;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OO:filter_rdb", const_cast<char**>(keywords), &xml_obj,
                                   &predicate)) {
    return nullptr;
  }
  std::string xml;
  if (!text_arg(xml_obj, "xml", xml)) return nullptr;
  const std::optional<ThreadCount> threads = environment_threads();
  if (!threads) return nullptr;
  // The predicate is called on this thread: the arena's work runs here.
  return guarded_in(*threads, [&]() -> PyObject* {
    const auto filtered =
        rdb::filter_rdb(xml, [predicate](std::string_view path) { return ask_predicate(predicate, path); });
    if (!filtered) return nullptr;  // the predicate's exception is set
    return to_python_text(*filtered);
  });
}

}  // namespace plover::python
