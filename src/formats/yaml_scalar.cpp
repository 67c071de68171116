/*
 * Decides how an unquoted YAML scalar reads, and from that whether a string has to be quoted when
 * written. Resolution tries null, boolean, integer and float in turn and falls back to string. The
 * quoting test starts from that answer, then adds the YAML 1.1 words and two deliberately broad
 * shape checks. The functions keep no state and look at the whole text.
 */
#include "formats/yaml_scalar.hpp"

#include <array>

namespace plover::formats {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Empty text fails, so a lone "-" whose sign was stripped is no integer.
bool all_of(std::string_view text, bool (*pred)(char)) {
  if (text.empty()) return false;
  for (char c : text)
    if (!pred(c)) return false;
  return true;
}

bool is_one_of(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (text == w) return true;
  return false;
}

// A sign goes with decimal digits only: "-0x1F" loses its "-", then fails the digit test at "x".
bool is_core_int(std::string_view t) {
  if (t.size() > 2 && t[0] == '0' && t[1] == 'o') return all_of(t.substr(2), [](char c) { return c >= '0' && c <= '7'; });
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') return all_of(t.substr(2), is_hex);
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) t.remove_prefix(1);
  return all_of(t, is_digit);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_core_float(std::string_view t) {
  // Tested before the sign is stripped, since .nan takes none: "-.nan" stays a string while
  // "-.inf" is a float.
  if (is_one_of(t, {".nan", ".NaN", ".NAN"})) return true;
  std::string_view u = t;
  if (!u.empty() && (u[0] == '-' || u[0] == '+')) u.remove_prefix(1);
  if (is_one_of(u, {".inf", ".Inf", ".INF"})) return true;
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < u.size() && is_digit(u[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  bool has_dot = false;
  if (i < u.size() && u[i] == '.') {
    has_dot = true;
    ++i;
    while (i < u.size() && is_digit(u[i])) ++i, ++frac_digits;
  }
  // Digits are needed on one side of the point: "5." and ".5" pass, "." and "e5" do not.
  if (int_digits == 0 && !(has_dot && frac_digits > 0)) return false;
  if (i < u.size() && (u[i] == 'e' || u[i] == 'E')) {
    ++i;
    if (i < u.size() && (u[i] == '-' || u[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < u.size() && is_digit(u[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Leftover text rules out a float: "1.2.3" stops at index 3 of 5.
  return i == u.size();
}

// Numbers in the looser YAML 1.1 forms: underscores, binary, sexagesimal.
bool looks_like_yaml11_number(std::string_view t) {
  std::string_view u = t;
  if (!u.empty() && (u[0] == '-' || u[0] == '+')) u.remove_prefix(1);
  if (u.empty()) return false;
  // Without this, words spelled in hex letters, such as "face", would be quoted too.
  if (!(is_digit(u[0]) || (u[0] == '.' && u.size() > 1 && is_digit(u[1])))) return false;
  for (char c : u) {
    if (!(is_hex(c) || c == '_' || c == ':' || c == '.' || c == 'x' || c == 'o' || c == 'b' || c == '+' ||
          c == '-'))
      return false;
  }
  return true;
}

// Dates and times in the YAML 1.1 timestamp forms (2001-12-14,
// 2001-12-14t21:59:43.10-05:00, 2001-12-14 21:59:43.10 Z): four digits, a
// dash and a digit, then only what such a timestamp is made of. This takes
// in a few strings that are no timestamp; quoting them costs nothing.
bool looks_like_yaml11_timestamp(std::string_view t) {
  // The size test comes first because t[4] and t[5] are read unchecked.
  if (t.size() < 6 || !all_of(t.substr(0, 4), is_digit) || t[4] != '-' || !is_digit(t[5])) return false;
  for (char c : t) {
    if (!(is_digit(c) || c == '-' || c == ':' || c == '.' || c == 'T' || c == 't' || c == 'Z' || c == '+' ||
          c == ' ' || c == '\t'))
      return false;
  }
  return true;
}

}  // namespace

PlainScalarKind resolve_plain_scalar(std::string_view text) {
  if (is_one_of(text, {"", "~", "null", "Null", "NULL"})) return PlainScalarKind::Null;
  if (is_one_of(text, {"true", "True", "TRUE", "false", "False", "FALSE"})) return PlainScalarKind::Boolean;
  // Must precede the float test, which accepts plain digits such as "12" as well.
  if (is_core_int(text)) return PlainScalarKind::Integer;
  if (is_core_float(text)) return PlainScalarKind::Float;
  return PlainScalarKind::String;
}

bool string_needs_quotes(std::string_view text) {
  // Covers the empty string too, which resolves to null.
  if (resolve_plain_scalar(text) != PlainScalarKind::String) return true;
  if (is_one_of(text, {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON", "off", "Off",
                       "OFF", "=", "<<"}))
    return true;
  return looks_like_yaml11_number(text) || looks_like_yaml11_timestamp(text);
}

}  // namespace plover::formats
