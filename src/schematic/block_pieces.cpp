#include "schematic/block_pieces.hpp"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace plover::netlist {

namespace {

// The ending scan reads the text in ranges of this size side by side.
constexpr std::size_t kScanRangeBytes = std::size_t{1} << 18;

struct LineShape {
  bool content = false;  // neither blank nor a comment alone
  std::size_t indent = 0;
  bool dash = false;  // a block sequence's entry
};

// The line starting at `start`, and where the next one starts.
LineShape line_shape(std::string_view text, std::size_t start, std::size_t& next) {
  const void* newline = std::memchr(text.data() + start, '\n', text.size() - start);
  const std::size_t end =
      newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) : text.size();
  next = newline ? end + 1 : end;
  LineShape shape;
  while (start + shape.indent < end && text[start + shape.indent] == ' ') ++shape.indent;
  const std::size_t first = start + shape.indent;
  shape.content = first < end && text[first] != '#';
  shape.dash = shape.content && text[first] == '-' && (first + 1 == end || text[first + 1] == ' ');
  return shape;
}

// A line after which the block's lines are over: shallower, or a key in
// the column of an indentless sequence.
bool ends_block(const LineShape& line, const BlockYamlEvents::OpenedBlock& block) {
  return line.content && (line.indent < block.indent || (line.indent == block.indent && !block.mapping && !line.dash));
}

bool starts_entry(const LineShape& line, const BlockYamlEvents::OpenedBlock& block) {
  return line.content && line.indent == block.indent && line.dash != block.mapping;
}

// The first line start at or after `at`.
std::size_t line_start_from(std::string_view text, std::size_t at) {
  if (at == 0 || at >= text.size() || text[at - 1] == '\n') return std::min(at, text.size());
  const void* newline = std::memchr(text.data() + at, '\n', text.size() - at);
  return newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - text.data()) + 1 : text.size();
}

// The first line in [from, to) (from a line start) that ends the block, else `to`.
std::size_t scan_for_end(std::string_view text, std::size_t from, std::size_t to,
                         const BlockYamlEvents::OpenedBlock& block) {
  std::size_t next = from;
  for (std::size_t at = from; at < to; at = next)
    if (ends_block(line_shape(text, at, next), block)) return at;
  return to;
}

// The block's end, the ranges past `from` scanned side by side; a range
// after one known to hold an end is not scanned.
std::size_t block_end(std::string_view text, std::size_t from, const BlockYamlEvents::OpenedBlock& block) {
  std::atomic<std::size_t> first_end = text.size();
  const std::size_t ranges = (text.size() - from + kScanRangeBytes - 1) / kScanRangeBytes;
  tbb::parallel_for(std::size_t{0}, ranges, [&](std::size_t range) {
    const std::size_t begin = line_start_from(text, from + range * kScanRangeBytes);
    const std::size_t stop = std::min(text.size(), from + (range + 1) * kScanRangeBytes);
    if (begin >= first_end.load(std::memory_order_relaxed)) return;
    const std::size_t end = scan_for_end(text, begin, line_start_from(text, stop), block);
    if (end == line_start_from(text, stop)) return;
    std::size_t known = first_end.load(std::memory_order_relaxed);
    while (end < known && !first_end.compare_exchange_weak(known, end)) {
    }
  });
  return first_end.load();
}

// The first entry line in [from, end), else `end`.
std::size_t entry_from(std::string_view text, std::size_t from, std::size_t end,
                       const BlockYamlEvents::OpenedBlock& block) {
  std::size_t next = 0;
  for (std::size_t at = line_start_from(text, from); at < end; at = next)
    if (starts_entry(line_shape(text, at, next), block)) return at;
  return end;
}

}  // namespace

BlockCut cut_block(std::string_view text, const BlockYamlEvents::OpenedBlock& block, const PieceReading& reading) {
  const std::size_t threads = static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
  const std::size_t start = block.line_start;
  if ((threads < 2 && !reading.on_one_thread) || text.size() - start < 2 * reading.min_piece_bytes) return {};
  std::size_t after_first = 0;
  line_shape(text, start, after_first);
  // Most blocks are small: their end is found before a scan side by side.
  const std::size_t near = line_start_from(text, std::min(text.size(), start + 2 * reading.min_piece_bytes));
  std::size_t end = scan_for_end(text, after_first, near, block);
  if (end == near && near < text.size()) end = block_end(text, near, block);
  const std::size_t bytes = end - start;
  const std::size_t most = reading.pieces_per_thread * threads;
  const std::size_t pieces = std::min(bytes / std::max<std::size_t>(reading.min_piece_bytes, 1), most);
  if (pieces < 2) return {};
  std::vector<std::size_t> starts(pieces);
  tbb::parallel_for(std::size_t{1}, pieces, [&](std::size_t piece) {
    starts[piece] = entry_from(text, start + piece * (bytes / pieces), end, block);
  });
  starts[0] = start;
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  if (starts.back() == end) starts.pop_back();
  if (starts.size() < 2) return {};
  return {std::move(starts), end};
}

}  // namespace plover::netlist
