/*
 * Assembles a tree on an explicit stack: a collection grows in its own frame and, once closed,
 * moves into the frame below or becomes the root.
 */
#include "schematic/document_builder.hpp"

namespace plover::netlist {

bool DocumentBuilder::open(DocumentNode node) {
  // The limit counts open collections, so a scalar still fits inside the deepest one.
  if (open_.size() >= kMaxDocumentDepth) return false;
  open_.push_back(Frame{std::move(node), std::nullopt});
  return true;
}

bool DocumentBuilder::close() {
  if (open_.empty()) return false;
  DocumentNode node = std::move(open_.back().node);
  open_.pop_back();
  return attach(std::move(node));
}

bool DocumentBuilder::add(DocumentNode node) { return attach(std::move(node)); }

std::string DocumentBuilder::depth_error() const {
  return "document nested more than " + std::to_string(kMaxDocumentDepth) + " levels deep";
}

bool DocumentBuilder::attach(DocumentNode node) {
  if (open_.empty()) {
    if (root_) return false;
    root_ = std::move(node);
    last_finished_ = &*root_;
    return true;
  }
  Frame& parent = open_.back();
  if (parent.node.kind == DocumentNode::Kind::Sequence) {
    parent.node.items.push_back(std::move(node));
    last_finished_ = &parent.node.items.back();
  } else if (!parent.pending_key) {
    // Nodes alternate in a mapping: for a: 1, the first call parks a here and the second pairs it
    // with 1, then clears the slot for the next key.
    parent.pending_key = std::move(node);
    last_finished_ = &*parent.pending_key;
  } else {
    parent.node.entries.push_back(MappingEntry{std::move(*parent.pending_key), std::move(node)});
    parent.pending_key.reset();
    last_finished_ = &parent.node.entries.back().value;
  }
  return true;
}

}  // namespace plover::netlist
