#pragma once

#include <string>
#include <string_view>

namespace plover {

bool is_valid_utf8(std::string_view bytes);

// Decodes bytes as UTF-8, replacing each maximal invalid subsequence with
// U+FFFD (the usual "lossy" decoding), so the result is always valid UTF-8.
std::string replace_invalid_utf8(std::string_view bytes);

}  // namespace plover
