#pragma once
// A large text made in pieces: each handed on as soon as it is done (to a
// file being written meanwhile), or gathered back into the whole.

#include <functional>
#include <string>
#include <utility>

namespace plover {

// Takes each piece of a text, in order.
using PieceSink = std::function<void(std::string&&)>;

// Appends a piece to the text gathered so far; the first is taken over whole.
inline void append_piece(std::string& whole, std::string&& piece) {
  if (whole.empty()) {
    whole = std::move(piece);
  } else {
    whole += piece;
  }
}

}  // namespace plover
