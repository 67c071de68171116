#pragma once
// A disjoint-set forest over the indices 0..n-1: path halving on find, union
// by rank. Used wherever ports, chains or polygons are grouped into
// connected sets; grouping by root index keeps results independent of
// hash order.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plover {

class UnionFind {
 public:
  explicit UnionFind(std::size_t size = 0) { resize(size); }

  // New indices start as singletons; existing sets are kept.
  void resize(std::size_t size) {
    std::size_t old = parent_.size();
    parent_.resize(size);
    rank_.resize(size, 0);
    for (std::size_t i = old; i < size; ++i) parent_[i] = i;
  }
  // Appends one singleton and returns its index.
  std::size_t add() {
    parent_.push_back(parent_.size());
    rank_.push_back(0);
    return parent_.size() - 1;
  }
  std::size_t size() const { return parent_.size(); }

  // Each step points the node at its grandparent, halving the path.
  std::size_t find(std::size_t x) {
    while (parent_[x] != x) {
      parent_[x] = parent_[parent_[x]];
      x = parent_[x];
    }
    return x;
  }

  // Equal ranks: b's root goes under a's and a's rank grows; otherwise the
  // lower-ranked root goes under the higher. Returns false when a and b were
  // already one set.
  bool unite(std::size_t a, std::size_t b) {
    std::size_t ra = find(a);
    std::size_t rb = find(b);
    if (ra == rb) return false;
    if (rank_[ra] == rank_[rb]) {
      parent_[rb] = ra;
      ++rank_[ra];
    } else if (rank_[rb] < rank_[ra]) {
      parent_[rb] = ra;
    } else {
      parent_[ra] = rb;
    }
    return true;
  }

  bool same(std::size_t a, std::size_t b) { return find(a) == find(b); }

 private:
  std::vector<std::size_t> parent_;
  std::vector<std::uint32_t> rank_;
};

}  // namespace plover
