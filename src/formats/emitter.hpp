#pragma once
// The one event interface of every text writer. A result describes itself
// once, as a function template over the emitter:
//
//   template <formats::Emitter Out> void emit_thing(const Thing& thing, Out& out) {
//     out.begin_map();
//     out.key("name");
//     out.string(thing.name);
//     out.key("ports");
//     out.begin_sequence();
//     for (const Port& port : thing.ports) out.integer(port.index);
//     out.end_sequence();
//     out.end_map();
//   }
//
// and formats::write_text(format, [&](auto& out) { emit_thing(thing, out); })
// gives its text in either format. The events:
//
//   begin_map() / end_map()            a mapping (JSON object); inside it,
//                                      key(text) then one value, repeated
//   begin_sequence() / end_sequence()  a sequence (JSON array) of values
//   string(text)                       a string; YAML quotes it exactly when
//                                      a plain scalar would read back as
//                                      another type
//   joined_string(a, separator, b)     the string a + separator + b, written
//                                      without joining it first where the
//                                      format allows ("instance,port")
//   integer(i), unsigned_integer(u)    a whole number
//   real(d)                            a double as its shortest round-trip
//                                      text, always with a fraction or an
//                                      exponent; JSON writes a non-finite
//                                      value as null, YAML as .inf/-.inf/.nan
//   boolean(b), null()                 true/false and null
//
// Keys and strings must be UTF-8; a writer that meets anything else fails
// the whole text with a SerializationError from its finish(). Empty
// collections come out as {} and []. Events must nest properly; a document
// is one value, normally a mapping.

#include <concepts>
#include <cstdint>
#include <string_view>

namespace plover::formats {

template <class Out>
concept Emitter = requires(Out& out, std::string_view text, char separator, std::int64_t whole,
                           std::uint64_t natural, double real, bool flag) {
  out.begin_map();
  out.end_map();
  out.begin_sequence();
  out.end_sequence();
  out.key(text);
  out.string(text);
  out.joined_string(text, separator, text);
  out.integer(whole);
  out.unsigned_integer(natural);
  out.real(real);
  out.boolean(flag);
  out.null();
};

}  // namespace plover::formats
