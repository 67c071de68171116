#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "common/flat_map.hpp"

namespace plover {
namespace {

constexpr int kHighShift = 8 * sizeof(std::size_t) - 8;

// Hashes that make the index's shortcuts wrong if it trusts them too far:
// every key in one slot with one tag, one tag for all, one home slot for
// all with distinct tags, and a spread hash.
struct SameForAll {
  std::size_t operator()(int) const { return 5; }
};
struct SameTag {
  std::size_t operator()(int key) const { return (std::size_t{0xAB} << kHighShift) | static_cast<std::size_t>(key); }
};
struct SameSlot {
  std::size_t operator()(int key) const { return static_cast<std::size_t>(key) << kHighShift | 3; }
};
struct Spread {
  std::size_t operator()(int key) const { return std::hash<std::size_t>{}(static_cast<std::size_t>(key) * 0x9E3779B97F4A7C15ULL); }
};

// Random inserts, lookups and rekeys against a plain model: a list of keys
// in insertion order and their values.
template <class Hash>
void check_against_model(unsigned seed) {
  std::mt19937 random(seed);
  FlatMap<int, int, Hash> map;
  std::vector<int> order;
  std::unordered_map<int, int> values;
  const auto insert = [&](int key, int value) {
    if (!values.contains(key)) order.push_back(key);
    values[key] = value;
    map.insert_or_assign(key, value);
  };
  for (int step = 0; step < 3000; ++step) {
    const int key = static_cast<int>(random() % 700);
    switch (random() % 8) {
      case 0: {
        // Rekey: every key divisible by 7 moves to key + 1000 (taken keys drop the moved entry).
        std::vector<int> kept, moved;
        for (int k : order) (k % 7 == 0 && k < 1000 ? moved : kept).push_back(k);
        std::unordered_map<int, int> next;
        for (int k : kept) next[k] = values[k];
        std::vector<int> next_order = kept;
        for (int k : moved) {
          if (next.contains(k + 1000)) continue;
          next[k + 1000] = values[k];
          next_order.push_back(k + 1000);
        }
        map.rekey([](int k) -> std::optional<int> {
          if (k % 7 == 0 && k < 1000) return k + 1000;
          return std::nullopt;
        });
        order = std::move(next_order);
        values = std::move(next);
        break;
      }
      case 1:
        // operator[] makes a zero entry for a new key.
        if (!values.contains(key)) order.push_back(key);
        map[key] += 1;
        values[key] += 1;
        break;
      default: insert(key, step); break;
    }
    const auto found = map.find(key);
    ASSERT_EQ(found != map.end(), values.contains(key));
    if (found != map.end()) {
      ASSERT_EQ(found->second, values[key]);
    }
  }
  ASSERT_EQ(map.size(), order.size());
  std::size_t place = 0;
  for (const auto& [key, value] : map) {
    ASSERT_EQ(key, order[place++]);
    ASSERT_EQ(value, values[key]);
  }
  for (int key = 0; key < 2000; ++key) ASSERT_EQ(map.contains(key), values.contains(key)) << key;
}

TEST(FlatMap, AgreesWithAPlainModelWhateverTheHashSpares) {
  check_against_model<SameForAll>(1);
  check_against_model<SameTag>(2);
  check_against_model<SameSlot>(3);
  check_against_model<Spread>(4);
}

}  // namespace
}  // namespace plover
