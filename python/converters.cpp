/*
 * Checks Python arguments and copies them into C++ values that no longer depend on the Python
 * objects, and turns UTF-8 text back into a str. A false return leaves a Python exception set, so
 * a binding can return nullptr at once. The optional converters treat a null pointer, meaning an
 * omitted argument, the same as None. Layer arguments are unpacked in steps: sequence_items opens
 * each level of nesting and layer_pair reads the two numbers. Items fetched from a sequence are
 * borrowed, so the sequence is released only after their last use, on failure paths too.
 */
#include "converters.hpp"

#include <cstdint>
#include <utility>

namespace plover::python {

namespace {

// Returns false in every case, so that a converter can report and leave in one statement. The type
// name is cut at 200 characters.
bool type_error(const char* name, const char* expected, PyObject* value) {
  PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, not %.200s", name, expected, Py_TYPE(value)->tp_name);
  return false;
}

}  // namespace

bool path_arg(PyObject* value, const char* name, std::string& out) {
  PyObject* path = PyOS_FSPath(value);
  if (!path) {
    // Whatever PyOS_FSPath raised, including an exception from the object's own __fspath__, is
    // replaced by a TypeError that names the argument.
    PyErr_Clear();
    return type_error(name, "str, bytes or os.PathLike", value);
  }
  PyObject* bytes = nullptr;
  if (PyUnicode_Check(path)) {
    bytes = PyUnicode_EncodeFSDefault(path);
  } else {
    bytes = path;
    // PyOS_FSPath yields either str or bytes. For bytes this extra reference makes both branches
    // own path and bytes separately, so the two releases below balance either way.
    Py_INCREF(bytes);
  }
  Py_DECREF(path);
  if (!bytes) return false;
  // The explicit size keeps any embedded zero bytes.
  out.assign(PyBytes_AS_STRING(bytes), static_cast<std::size_t>(PyBytes_GET_SIZE(bytes)));
  Py_DECREF(bytes);
  return true;
}

bool text_arg(PyObject* value, const char* name, std::string& out) {
  if (!PyUnicode_Check(value)) return type_error(name, "str", value);
  Py_ssize_t size = 0;
  // The buffer belongs to the str object, hence the copy below. A str with lone surrogates cannot
  // be encoded, and Python's own exception is then left in place.
  const char* data = PyUnicode_AsUTF8AndSize(value, &size);
  if (!data) return false;
  out.assign(data, static_cast<std::size_t>(size));
  return true;
}

bool int64_arg(PyObject* value, const char* name, std::int64_t& out) {
  // Python's bool is a subclass of int, so True passes this check and is stored as 1.
  if (!PyLong_Check(value)) return type_error(name, "int", value);
  const long long converted = PyLong_AsLongLong(value);
  // -1 is both a valid value and the error marker, and only a pending exception tells them apart.
  if (converted == -1 && PyErr_Occurred()) return false;
  out = static_cast<std::int64_t>(converted);
  return true;
}

bool optional_int64_arg(PyObject* value, const char* name, std::optional<std::int64_t>& out) {
  if (!value || value == Py_None) {
    out.reset();
    return true;
  }
  // Checked here as well as in int64_arg so that the message mentions None as an allowed value.
  if (!PyLong_Check(value)) return type_error(name, "int or None", value);
  std::int64_t converted = 0;
  if (!int64_arg(value, name, converted)) return false;
  out = converted;
  return true;
}

bool bool_arg(PyObject* value, const char* name, bool& out) {
  if (!PyBool_Check(value)) return type_error(name, "bool", value);
  out = value == Py_True;
  return true;
}

bool text_list_arg(PyObject* value, const char* name, std::vector<std::string>& out) {
  // A str is itself a sequence of str: without this test "abc" would be accepted as the three
  // items "a", "b" and "c".
  if (PyUnicode_Check(value) || !PySequence_Check(value)) return type_error(name, "a sequence of str", value);
  // Gives a new reference to the value itself when it is a list or tuple, otherwise to a new list
  // of its items. The message is left empty because any error is replaced below.
  PyObject* items = PySequence_Fast(value, "");
  if (!items) {
    PyErr_Clear();
    return type_error(name, "a sequence of str", value);
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items, i);
    if (!PyUnicode_Check(item)) {
      PyErr_Format(PyExc_TypeError, "argument '%s' must be a sequence of str, found an item of type %.200s", name,
                   Py_TYPE(item)->tp_name);
      Py_DECREF(items);
      return false;
    }
    Py_ssize_t size = 0;
    const char* data = PyUnicode_AsUTF8AndSize(item, &size);
    if (!data) {
      Py_DECREF(items);
      return false;
    }
    out.emplace_back(data, static_cast<std::size_t>(size));
  }
  Py_DECREF(items);
  return true;
}

bool optional_text_arg(PyObject* value, const char* name, std::optional<std::string>& out) {
  // Cleared before any check, so a failed conversion never leaves an earlier value behind.
  out.reset();
  if (!value || value == Py_None) return true;
  if (!PyUnicode_Check(value)) return type_error(name, "str or None", value);
  std::string text;
  if (!text_arg(value, name, text)) return false;
  out = std::move(text);
  return true;
}

bool optional_bool_arg(PyObject* value, const char* name, std::optional<bool>& out) {
  out.reset();
  if (!value || value == Py_None) return true;
  if (!PyBool_Check(value)) return type_error(name, "bool or None", value);
  out = value == Py_True;
  return true;
}

bool optional_real_arg(PyObject* value, const char* name, std::optional<double>& out) {
  out.reset();
  if (!value || value == Py_None) return true;
  // bool has to be excluded by name, since PyLong_Check accepts it.
  if (PyBool_Check(value) || !(PyFloat_Check(value) || PyLong_Check(value)))
    return type_error(name, "float or None", value);
  const double number = PyFloat_AsDouble(value);
  // An int too large for a double, such as 10**400, ends here with Python's OverflowError.
  if (number == -1.0 && PyErr_Occurred()) return false;
  out = number;
  return true;
}

namespace {

constexpr const char* kLayerPair = "a sequence of (layer, datatype) pairs of int";
constexpr const char* kConnectedPair = "a sequence of ((layer, datatype), (layer, datatype)) pairs";

// The items of a sequence that is not a str, as a new reference (nullptr
// without an exception set when the value is not such a sequence).
PyObject* sequence_items(PyObject* value) {
  // bytes is refused because its items are ints: a two-byte value holding 1 and 2 would otherwise
  // read as the layer pair (1, 2).
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value)) return nullptr;
  PyObject* items = PySequence_Fast(value, "");
  if (!items) PyErr_Clear();
  return items;
}

// One (layer, datatype) pair. False with an exception set when it is not one.
bool layer_pair(PyObject* value, const char* name, const char* expected, shorts::LayerKey& out) {
  PyObject* items = sequence_items(value);
  // A value that is no sequence and a sequence of the wrong length share one message, so items may
  // be null at the release below.
  if (!items || PySequence_Fast_GET_SIZE(items) != 2) {
    Py_XDECREF(items);
    PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, found an item of type %.200s", name, expected,
                 Py_TYPE(value)->tp_name);
    return false;
  }
  std::int32_t numbers[2] = {0, 0};
  for (Py_ssize_t i = 0; i < 2; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items, i);
    if (!PyLong_Check(item) || PyBool_Check(item)) {
      PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, found a layer number of type %.200s", name,
                   expected, Py_TYPE(item)->tp_name);
      Py_DECREF(items);
      return false;
    }
    int overflow = 0;
    // This variant flags overflow without raising, so both kinds of excess get the message naming
    // the argument: 2**70 sets the flag, while 2147483648 fits a long long and fails the 32-bit
    // comparison.
    const long long number = PyLong_AsLongLongAndOverflow(item, &overflow);
    if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) {
      PyErr_Format(PyExc_OverflowError, "argument '%s': layer number out of the signed 32-bit range", name);
      Py_DECREF(items);
      return false;
    }
    if (number == -1 && PyErr_Occurred()) {
      Py_DECREF(items);
      return false;
    }
    numbers[i] = static_cast<std::int32_t>(number);
  }
  Py_DECREF(items);
  // Written only once both numbers have passed, so out is untouched on failure.
  out = shorts::LayerKey{numbers[0], numbers[1]};
  return true;
}

}  // namespace

bool optional_layers_arg(PyObject* value, const char* name, std::optional<std::vector<shorts::LayerKey>>& out) {
  out.reset();
  if (!value || value == Py_None) return true;
  PyObject* items = sequence_items(value);
  if (!items) return type_error(name, kLayerPair, value);
  std::vector<shorts::LayerKey> layers;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
  layers.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    shorts::LayerKey layer;
    if (!layer_pair(PySequence_Fast_GET_ITEM(items, i), name, kLayerPair, layer)) {
      Py_DECREF(items);
      return false;
    }
    layers.push_back(layer);
  }
  Py_DECREF(items);
  // An empty sequence gives a present but empty vector, which a caller can tell apart from None.
  out = std::move(layers);
  return true;
}

// Each item holds two layer pairs: ((1, 0), (2, 0)) becomes first = {1, 0} and second = {2, 0}.
// One bad item discards everything collected so far and leaves out empty.
bool optional_connected_layers_arg(PyObject* value, const char* name,
                                   std::optional<std::vector<shorts::ConnectedLayers>>& out) {
  out.reset();
  if (!value || value == Py_None) return true;
  PyObject* items = sequence_items(value);
  if (!items) return type_error(name, kConnectedPair, value);
  std::vector<shorts::ConnectedLayers> pairs;
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
  pairs.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* pair = sequence_items(PySequence_Fast_GET_ITEM(items, i));
    bool ok = pair && PySequence_Fast_GET_SIZE(pair) == 2;
    shorts::ConnectedLayers layers;
    if (!ok) {
      PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, found an item of type %.200s", name, kConnectedPair,
                   Py_TYPE(PySequence_Fast_GET_ITEM(items, i))->tp_name);
    } else {
      // The second pair is not read once the first has failed, so no conversion runs with an
      // exception already pending.
      ok = layer_pair(PySequence_Fast_GET_ITEM(pair, 0), name, kConnectedPair, layers.first) &&
           layer_pair(PySequence_Fast_GET_ITEM(pair, 1), name, kConnectedPair, layers.second);
    }
    Py_XDECREF(pair);
    if (!ok) {
      Py_DECREF(items);
      return false;
    }
    pairs.push_back(layers);
  }
  Py_DECREF(items);
  out = std::move(pairs);
  return true;
}

bool os_text_list_arg(PyObject* value, const char* name, std::vector<std::string>& out) {
  const char* expected = "a sequence of str, bytes or os.PathLike";
  // A single path given as str or bytes would otherwise be split into its characters or byte
  // values.
  if (PyUnicode_Check(value) || PyBytes_Check(value) || !PySequence_Check(value))
    return type_error(name, expected, value);
  PyObject* items = PySequence_Fast(value, "");
  if (!items) {
    PyErr_Clear();
    return type_error(name, expected, value);
  }
  const Py_ssize_t count = PySequence_Fast_GET_SIZE(items);
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  for (Py_ssize_t i = 0; i < count; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items, i);
    std::string converted;
    if (!path_arg(item, name, converted)) {
      // path_arg describes a single path, so its TypeError is reworded to describe the whole
      // sequence and the offending item's type. Other exceptions, such as an encoding error, pass
      // through unchanged.
      if (PyErr_ExceptionMatches(PyExc_TypeError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "argument '%s' must be %s, found an item of type %.200s", name, expected,
                     Py_TYPE(item)->tp_name);
      }
      Py_DECREF(items);
      return false;
    }
    out.push_back(std::move(converted));
  }
  Py_DECREF(items);
  return true;
}

PyObject* to_python_text(const std::string& text) {
  // Invalid UTF-8 becomes the replacement character U+FFFD instead of raising, so stray bytes in
  // the text do not make the call fail.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

}  // namespace plover::python
