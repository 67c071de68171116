#include "extract/repeated_names.hpp"

#include <algorithm>
#include <bit>
#include <functional>

namespace plover::extract {

namespace {

// A partition's table fits in the cache at about this many names.
constexpr std::size_t kPartitionSize = 2048;
constexpr int kMaxPartitionBits = 12;

struct HashedName {
  std::uint64_t hash;
  std::uint32_t index;
};

}  // namespace

std::vector<RepeatedName> find_repeated_names(std::span<const std::string_view> names) {
  std::vector<RepeatedName> repeats;
  const std::size_t count = names.size();
  if (count < 2) return repeats;

  std::vector<std::uint64_t> hashes(count);
  const std::hash<std::string_view> hash;
  for (std::size_t i = 0; i < count; ++i) hashes[i] = hash(names[i]);

  // Split by the top bits of the hash, keeping index order within a partition.
  const int bits = std::min(kMaxPartitionBits, static_cast<int>(std::bit_width(count / kPartitionSize)));
  const auto partition_of = [bits](std::uint64_t h) -> std::size_t { return bits == 0 ? 0 : h >> (64 - bits); };
  std::vector<std::uint32_t> starts((std::size_t{1} << bits) + 1, 0);
  for (const std::uint64_t h : hashes) ++starts[partition_of(h) + 1];
  for (std::size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
  std::vector<HashedName> items(count);
  {
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    for (std::size_t i = 0; i < count; ++i)
      items[fill[partition_of(hashes[i])]++] = {hashes[i], static_cast<std::uint32_t>(i)};
  }
  hashes = {};

  // One open-addressing table per partition, holding positions in `items`
  // plus one (0 is an empty slot). Names come in index order, so the one
  // already in the table is the first of its name.
  std::vector<std::uint32_t> table;
  for (std::size_t p = 0; p + 1 < starts.size(); ++p) {
    const std::uint32_t begin = starts[p];
    const std::uint32_t end = starts[p + 1];
    if (end - begin < 2) continue;
    const std::size_t slots = std::bit_ceil(2 * std::size_t{end - begin});
    const std::size_t mask = slots - 1;
    table.assign(slots, 0);
    for (std::uint32_t k = begin; k < end; ++k) {
      const HashedName& item = items[k];
      std::size_t slot = item.hash & mask;
      for (;; slot = (slot + 1) & mask) {
        const std::uint32_t held = table[slot];
        if (held == 0) {
          table[slot] = k + 1;
          break;
        }
        const HashedName& other = items[held - 1];
        if (other.hash == item.hash && names[other.index] == names[item.index]) {
          repeats.push_back({item.index, other.index});
          break;
        }
      }
    }
  }
  std::sort(repeats.begin(), repeats.end(),
            [](const RepeatedName& a, const RepeatedName& b) { return a.index < b.index; });
  return repeats;
}

}  // namespace plover::extract
