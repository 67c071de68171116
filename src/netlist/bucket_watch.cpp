/*
 * Watches on one thread form a stack linked through outer_: construction pushes, destruction pops,
 * so they must end in the reverse order of their start. Each note overwrites the last, in the
 * innermost watch alone.
 */
#include "netlist/bucket_watch.hpp"

namespace plover::netlist {

namespace {

thread_local BucketWatch* current_watch = nullptr;

}  // namespace

BucketWatch::BucketWatch() noexcept : outer_(current_watch) { current_watch = this; }

BucketWatch::~BucketWatch() { current_watch = outer_; }

void BucketWatch::note(const void* data, std::size_t bytes) noexcept {
  if (!current_watch) return;
  current_watch->data_ = static_cast<const std::byte*>(data);
  current_watch->bytes_ = bytes;
}

}  // namespace plover::netlist
