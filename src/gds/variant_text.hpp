#pragma once
// The variant text the layout library writes for metadata values in
// "$$$CONTEXT_INFO$$$" (for example a cell's settings:
// {'cross_section'=>'strip','length'=>##2,'npoints'=>#2,'width'=>nil}),
// read into a GenericValue:
//
//   nil                      null
//   true, false              boolean
//   #N, #lN, #uN, #luN, ...  integer (any of the integer type letters l, u,
//                            s, c); non-negative as unsigned, negative as
//                            signed; one that overflows 64 bits is an error
//   ##X                      float (##2 is 2.0, ##nan, ##inf read too)
//   'text', "text"           string; backslash escapes \n \r \t \f \v \a \b
//                            \e, \NNN (octal, up to three digits), and \c for
//                            any other character c; bytes that are not
//                            UTF-8 become U+FFFD
//   (a,b,...)                list
//   {k=>v,...}               mapping; keys must be strings, a later key
//                            replaces an earlier one, entries sorted by key
//   [class:text]             an object the library writes in its own form
//                            (a transformation, a box): its text, brackets
//                            included, as a string
//
// Spaces, tabs and line ends may stand between the parts. Nesting is limited
// to kMaxVariantDepth levels, so a hostile text can neither overflow the
// stack nor ask for more memory than a few times its own size.

#include <cstddef>
#include <string_view>

#include "common/generic_value.hpp"
#include "common/result.hpp"

namespace plover::gds {

// One whole variant text (surrounding white space allowed). Anything else,
// text after the value included, is a MetadataParseError naming the byte
// offset.
Result<GenericValue> parse_variant_text(std::string_view text);

// The value at the start of `text` (leading white space skipped); `end` is
// set to the offset just after it. Text after the value is not looked at.
Result<GenericValue> parse_variant_prefix(std::string_view text, std::size_t& end);

}  // namespace plover::gds
