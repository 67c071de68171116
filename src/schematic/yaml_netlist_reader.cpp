#include "schematic/yaml_netlist_reader.hpp"

#include <tbb/task_arena.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/utf8.hpp"
#include "schematic/block_pieces.hpp"
#include "schematic/block_yaml_events.hpp"
#include "schematic/direct_netlist_grammar.hpp"
#include "schematic/document.hpp"
#include "schematic/netlist_reading.hpp"
#include "schematic/yaml_scalar_node.hpp"

namespace plover::netlist {

namespace {

// Deeper nesting is left to the general reader, which has its own limit;
// a netlist's own structure is five levels deep.
constexpr int kMaxDirectDepth = 64;

// A cursor over the block reader's events for DirectNetlistGrammar,
// standing on the first event of the value to read next. Every method
// returns false when the events are not what it handles; nothing is
// reported, because the general reader will read the same text again and
// say what is wrong.
class YamlCursor {
 public:
  // Large blocks are read in pieces as `reading` cuts them; none without it.
  YamlCursor(std::string_view text, std::optional<PieceReading> reading) : events_(text), reading_(reading) {}
  // A piece of `block`, standing on its start event.
  YamlCursor(std::string_view piece, const BlockYamlEvents::OpenedBlock& block, int depth,
             std::optional<PieceReading> reading)
      : events_(piece, block), depth_(depth), reading_(reading) {
    advance();
  }

  // One document whose root value `read` reads whole, then the stream's end.
  template <class Read>
  bool whole(Read&& read) {
    if (!advance() || type() != YamlEventType::StreamStart) return false;
    if (!advance() || type() != YamlEventType::DocumentStart) return false;
    if (!advance() || !read()) return false;
    if (type() != YamlEventType::DocumentEnd) return false;
    return advance() && type() == YamlEventType::StreamEnd;
  }

  // The value primitives of DirectNetlistGrammar. A mapping or sequence
  // where the netlist expects one may also be an empty plain scalar ("key:"
  // with no value), which reads as an empty one, as the general reader has it.

  // A mapping, calling on_entry(key) on each entry with the cursor on its
  // value; on_entry may take the key's string.
  template <class OnEntry>
  bool object(OnEntry&& on_entry) {
    if (is_empty_plain()) return advance();
    if (type() != YamlEventType::MappingStart || event_.decorated) return false;
    return entries(on_entry);
  }

  template <class OnItem>
  bool array(OnItem&& on_item) {
    if (is_empty_plain()) return advance();
    if (type() != YamlEventType::SequenceStart || event_.decorated) return false;
    return items(on_item);
  }

  bool string(std::string& out) {
    if (!scalar() || scalar_.kind != DocumentNode::Kind::String) return false;
    out = std::move(scalar_.text);
    return advance();
  }

  // Any value, typed as the general reader types it. A mapping comes out
  // sorted by key, a repeated key keeping its later value.
  bool generic(GenericValue& out) {
    switch (type()) {
      case YamlEventType::MappingStart: {
        if (event_.decorated) return false;
        auto& mapping = out.value.emplace<GenericValue::Mapping>();
        return entries([&](std::string& key) { return generic(mapping[std::move(key)]); });
      }
      case YamlEventType::SequenceStart: {
        if (event_.decorated) return false;
        auto& list = out.value.emplace<GenericValue::List>();
        return items([&] { return generic(list.emplace_back()); });
      }
      default: break;
    }
    if (!scalar()) return false;
    using Kind = DocumentNode::Kind;
    switch (scalar_.kind) {
      case Kind::Null: out.value = std::monostate{}; break;
      case Kind::Boolean: out.value = scalar_.boolean; break;
      case Kind::Unsigned: out.value = scalar_.unsigned_value; break;
      case Kind::Signed: out.value = scalar_.signed_value; break;
      case Kind::Float: out.value = scalar_.float_value; break;
      case Kind::String: out.value = std::move(scalar_.text); break;
      default: return false;
    }
    return advance();
  }

  // As generic(), but when the value is a mapping, the value of its entry
  // `hollow` (when a mapping too) is checked and kept empty.
  bool generic_hollowing(GenericValue& out, std::string_view hollow) {
    if (type() != YamlEventType::MappingStart || event_.decorated) return generic(out);
    auto& mapping = out.value.emplace<GenericValue::Mapping>();
    return entries([&](std::string& key) {
      const bool hollowed = type() == YamlEventType::MappingStart && !event_.decorated && key == hollow;
      GenericValue& value = mapping[std::move(key)];
      if (!hollowed) return generic(value);
      value.value.emplace<GenericValue::Mapping>();
      return skip_value();
    });
  }

  bool skip_value() {
    GenericValue ignored;
    return generic(ignored);
  }

  // Cursors over the pieces of the block mapping (else sequence) the
  // cursor stands on, when its line opened it and it is large enough to
  // cut; none otherwise.
  std::vector<YamlCursor> pieces(bool mapping) {
    std::vector<YamlCursor> pieces;
    if (!reading_ || type() != (mapping ? YamlEventType::MappingStart : YamlEventType::SequenceStart) ||
        event_.decorated)
      return pieces;
    const std::optional<BlockYamlEvents::OpenedBlock> block = events_.opened_block();
    if (!block || block->mapping != mapping) return pieces;
    const std::string_view text = events_.text();
    BlockCut cut = cut_block(text, *block, *reading_);
    pieces.reserve(cut.starts.size());
    for (std::size_t i = 0; i < cut.starts.size(); ++i) {
      const std::size_t end = i + 1 < cut.starts.size() ? cut.starts[i + 1] : cut.end;
      pieces.emplace_back(text.substr(cut.starts[i], end - cut.starts[i]), *block, depth_, reading_);
    }
    if (!pieces.empty()) cut_.emplace(*block, cut.end);
    return pieces;
  }

  // A piece's value read by `read`, then the piece's end.
  template <class Read>
  bool whole_piece(Read&& read) {
    return read() && type() == YamlEventType::DocumentEnd;
  }

  // On after the block that pieces() cut, as if its events had been read.
  bool past_pieces() {
    events_.skip_block(cut_->first, cut_->second);
    cut_.reset();
    return advance();
  }

 private:
  BlockYamlEvents events_;
  YamlEvent event_;
  int depth_ = 0;
  DocumentNode scalar_;  // the current scalar, typed
  std::optional<PieceReading> reading_;
  std::optional<std::pair<BlockYamlEvents::OpenedBlock, std::size_t>> cut_;  // the block cut last, its end

  YamlEventType type() const { return event_.type; }

  // An alias is no event any primitive takes: the general reader expands it.
  bool advance() { return events_.next(event_); }

  // The current event as a typed scalar, when it is one without anchor or
  // tag whose number fits.
  bool scalar() {
    if (type() != YamlEventType::Scalar || event_.decorated) return false;
    return read_yaml_scalar_text(event_.text, event_.plain, scalar_);
  }

  bool is_empty_plain() const {
    return type() == YamlEventType::Scalar && event_.text.empty() && event_.plain && !event_.decorated;
  }

  // A mapping's entries, from its start event past its end. A key is any
  // scalar, by its text, as the general reader takes keys.
  template <class OnEntry>
  bool entries(OnEntry&& on_entry) {
    if (++depth_ > kMaxDirectDepth || !advance()) return false;
    std::string key;
    while (type() != YamlEventType::MappingEnd) {
      if (!scalar()) return false;
      key = std::move(scalar_.text);
      if (!advance() || !on_entry(key)) return false;
    }
    --depth_;
    return advance();
  }

  template <class OnItem>
  bool items(OnItem&& on_item) {
    if (++depth_ > kMaxDirectDepth || !advance()) return false;
    while (type() != YamlEventType::SequenceEnd)
      if (!on_item()) return false;
    --depth_;
    return advance();
  }
};

template <class Model, class Read>
std::optional<Model> read_once(std::string_view text, NetlistKeep keep, std::optional<PieceReading> reading,
                               Read& read) {
  Model model;
  YamlCursor cursor(text, reading);
  if (cursor.whole([&] { return read(DirectNetlistGrammar(cursor, keep), model); })) return model;
  return std::nullopt;
}

// A large text is read in pieces first; where that fails (a piece holds
// what the cut did not expect, or the text is wrong), it is read again in
// order, so the result, or the general reader's message, is that of the
// reading in order.
template <class Model, class Read>
std::optional<Model> read_direct(std::string_view text, NetlistKeep keep, const PieceReading& reading, Read&& read) {
  // libyaml takes a leading byte order mark as no content; so does the
  // block reader, which would otherwise give up on its bytes.
  text = strip_utf8_bom(text);
  if (text.size() >= 2 * reading.min_piece_bytes &&
      (reading.on_one_thread || tbb::this_task_arena::max_concurrency() > 1))
    if (std::optional<Model> model = read_once<Model>(text, keep, reading, read); model || !reading.again_in_order)
      return model;
  return read_once<Model>(text, keep, std::nullopt, read);
}

}  // namespace

std::optional<Netlist> read_netlist_yaml_direct(std::string_view text, NetlistKeep keep, const PieceReading& reading) {
  return read_direct<Netlist>(text, keep, reading,
                              [](auto&& grammar, Netlist& netlist) { return grammar.netlist(netlist); });
}

std::optional<RecursiveNetlist> read_recursive_netlist_yaml_direct(std::string_view text, NetlistKeep keep,
                                                                   const PieceReading& reading) {
  return read_direct<RecursiveNetlist>(
      text, keep, reading, [](auto&& grammar, RecursiveNetlist& cells) { return grammar.recursive_netlist(cells); });
}

}  // namespace plover::netlist
