#pragma once
// How plain (unquoted) YAML scalars resolve. Reading follows the YAML 1.2
// core schema; writing quotes every string that some reader would take for
// another type, so that it reads back as the same string.

#include <string_view>

namespace plover::formats {

enum class PlainScalarKind {
  Null,     // "", ~, null, Null, NULL
  Boolean,  // true/True/TRUE, false/False/FALSE
  Integer,  // [-+]?[0-9]+, 0o[0-7]+, 0x[0-9a-fA-F]+
  Float,    // decimal with optional fraction and exponent, [-+]?.inf, .nan
  String,   // everything else
};

// Resolution of a plain scalar by the YAML 1.2 core schema.
PlainScalarKind resolve_plain_scalar(std::string_view text);

// True when a string must be quoted to read back as a string: it resolves to
// another type under the core schema, or under the older YAML 1.1 rules that
// many readers still apply (yes/no/on/off, 1_000, 0b1, 1:30, the merge key
// <<, timestamps such as 2001-12-14, ...).
bool string_needs_quotes(std::string_view text);

}  // namespace plover::formats
