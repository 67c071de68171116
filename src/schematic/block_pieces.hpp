#pragma once
// Where a large block collection of a YAML text in the plain block style
// ends, and where it may be cut into pieces that read side by side: at the
// line starts of its entries (keys or dashes in its column). Only the lines'
// indentation is looked at; a piece that is not what the cut assumed fails
// to read, and its reader then reads the block whole.

#include <cstddef>
#include <string_view>
#include <vector>

#include "schematic/block_yaml_events.hpp"

namespace plover::netlist {

// How finely large blocks are cut; tests cut small texts into many pieces.
struct PieceReading {
  std::size_t min_piece_bytes = std::size_t{1} << 19;
  std::size_t pieces_per_thread = 4;
  // On one thread the pieces' joining would only add to the time.
  bool on_one_thread = false;
  // A reading in pieces that fails is done again in order (tests turn
  // this off to see that the pieces read).
  bool again_in_order = true;
};

struct BlockCut {
  std::vector<std::size_t> starts;  // of each piece, the first the block's own line start
  std::size_t end = 0;              // the line start after the block, or the text's end
};

// The cut of `block` into at least two pieces of about min_piece_bytes or
// more (no more than pieces_per_thread for each thread of the current task
// arena), or an empty cut when the block is smaller than two such pieces
// or the arena has one thread (unless `reading` says otherwise).
BlockCut cut_block(std::string_view text, const BlockYamlEvents::OpenedBlock& block, const PieceReading& reading);

}  // namespace plover::netlist
