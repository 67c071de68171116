#pragma once
// Assembles a DocumentNode tree from a stream of parser events without
// recursion, enforcing the depth limit. Shared by the YAML and JSON parsers.

#include <optional>
#include <string>
#include <vector>

#include "schematic/document.hpp"

namespace plover::netlist {

class DocumentBuilder {
 public:
  // Opens a sequence or mapping; false when that would nest too deep.
  bool open(DocumentNode node);
  // Closes the innermost open collection; false when nothing is open.
  bool close();
  // Adds a finished node (a scalar or a copied alias) at the current place.
  bool add(DocumentNode node);

  std::size_t depth() const { return open_.size(); }
  bool has_root() const { return root_.has_value(); }
  DocumentNode take_root() { return std::move(*root_); }
  // Set when open() refused to nest deeper.
  std::string depth_error() const;
  // The innermost finished node (for anchors); valid right after close() or add().
  const DocumentNode& last_finished() const { return *last_finished_; }

 private:
  struct Frame {
    DocumentNode node;
    std::optional<DocumentNode> pending_key;  // mappings: a key waiting for its value
  };
  bool attach(DocumentNode node);

  std::vector<Frame> open_;
  std::optional<DocumentNode> root_;
  const DocumentNode* last_finished_ = nullptr;
};

}  // namespace plover::netlist
