// The direct YAML reader must never disagree with the general one: when it
// reads a text, the general reader reads the same netlist from it; when it
// gives up, the public readers still answer as the general one does.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <random>
#include <string>
#include <vector>

#include "formats/yaml_scalar.hpp"
#include "netlist/tw_netlist.hpp"
#include "schematic/document.hpp"
#include "schematic/yaml_netlist_reader.hpp"
#include "netlist_test_texts.hpp"

namespace plover::netlist {
namespace {

// Writes a document in block style with scalars in every style a schematic
// file may use (plain, quoted both ways, the other spellings of null,
// booleans and integers), comments, and now and then a flow collection; or,
// `simple`, only in what the block reader reads itself (comments on lines
// of their own, no escapes, no nested flow collections), as large
// schematics are written.
class BlockYamlWriter {
 public:
  explicit BlockYamlWriter(unsigned seed) : random_(seed) {}

  std::string flow(const DocumentNode& node) {
    using Kind = DocumentNode::Kind;
    if (node.kind == Kind::Mapping) {
      std::string out = "{";
      for (std::size_t i = 0; i < node.entries.size(); ++i)
        out += (i ? ", " : "") + key(node.entries[i].key) + ": " + flow(node.entries[i].value);
      return out + "}";
    }
    if (node.kind == Kind::Sequence) {
      std::string out = "[";
      for (std::size_t i = 0; i < node.items.size(); ++i) out += (i ? ", " : "") + flow(node.items[i]);
      return out + "]";
    }
    return scalar(node, false);
  }

  std::string write(const DocumentNode& root, bool simple = false) {
    simple_ = simple;
    std::string out = chance(0.3) ? "# a schematic\n" : "";
    if (!simple_ && chance(0.2)) out += "---\n";
    if (collection_size(root) == 0) return out + flow(root) + "\n";
    block(root, 0, out);
    return out;
  }

 private:
  std::mt19937 random_;
  bool simple_ = false;

  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  template <class T>
  const T& pick(std::initializer_list<T> options) {
    return *(options.begin() + std::uniform_int_distribution<std::size_t>(0, options.size() - 1)(random_));
  }

  static std::size_t collection_size(const DocumentNode& node) {
    if (node.kind == DocumentNode::Kind::Mapping) return node.entries.size();
    if (node.kind == DocumentNode::Kind::Sequence) return node.items.size();
    return 0;
  }
  static bool is_collection(const DocumentNode& node) {
    return node.kind == DocumentNode::Kind::Mapping || node.kind == DocumentNode::Kind::Sequence;
  }

  static std::string double_quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') out += std::string("\\") + c;
      else if (c == '\n') out += "\\n";
      else if (c == '\t') out += "\\t";
      else if (static_cast<unsigned char>(c) < 0x20) out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) +
                                                            "0123456789abcdef"[c & 15];
      else out += c;
    }
    return out + "\"";
  }

  std::string string_scalar(const std::string& text) {
    bool plain_safe = !text.empty() && formats::resolve_plain_scalar(text) == formats::PlainScalarKind::String;
    for (const char c : text)
      plain_safe &= (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '.';
    plain_safe &= !text.empty() && text[0] != '.';
    if (plain_safe && chance(0.7)) return text;
    bool single_safe = true;
    for (const char c : text) single_safe &= static_cast<unsigned char>(c) >= 0x20 && c != 0x7f;
    if (simple_) single_safe &= text.find('\'') == std::string::npos;
    if (single_safe && (simple_ || chance(0.5))) {
      std::string out = "'";
      for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    }
    return double_quoted(text);
  }

  std::string scalar(const DocumentNode& node, bool may_be_empty) {
    using Kind = DocumentNode::Kind;
    switch (node.kind) {
      case Kind::Null: return may_be_empty && chance(0.3) ? "" : pick({"null", "~", "Null", "NULL"});
      case Kind::Boolean: return node.boolean ? pick({"true", "True", "TRUE"}) : pick({"false", "False"});
      case Kind::Unsigned:
        if (node.unsigned_value < 4096 && chance(0.2)) {
          char buffer[32];
          std::snprintf(buffer, sizeof buffer, chance(0.5) ? "0x%llx" : "0o%llo",
                        static_cast<unsigned long long>(node.unsigned_value));
          return buffer;
        }
        return (chance(0.1) ? "+" : "") + std::to_string(node.unsigned_value);
      case Kind::Signed: return std::to_string(node.signed_value);
      case Kind::Float: return node.text.empty() ? "0.5" : node.text;
      case Kind::String: return string_scalar(node.text);
      default: return flow(node);
    }
  }

  std::string key(const DocumentNode& node) {
    // Keys are read by their text, whatever they resolve to.
    return node.kind == DocumentNode::Kind::String ? string_scalar(node.text) : scalar(node, false);
  }

  // A value after "key:" or "- ": a nested block on the next lines, or
  // something on this line.
  void value(const DocumentNode& node, int indent, std::string& out) {
    if (collection_size(node) > 0 && (simple_ || !chance(0.15))) {
      out += "\n";
      block(node, indent, out);
      return;
    }
    const std::string text = is_collection(node) ? flow(node) : scalar(node, true);
    out += (text.empty() ? "" : " ") + text + (!simple_ && chance(0.1) ? "  # note" : "") + "\n";
  }

  void block(const DocumentNode& node, int indent, std::string& out) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    if (node.kind == DocumentNode::Kind::Mapping) {
      for (const auto& entry : node.entries) {
        if (chance(0.05)) out += pad + "# comment\n";
        out += pad + key(entry.key) + ":";
        value(entry.value, indent + 2, out);
      }
    } else {
      for (const auto& item : node.items) {
        if (item.kind == DocumentNode::Kind::Mapping && !item.entries.empty() && chance(0.5)) {
          // "- key: value" with the mapping's other keys below the first.
          std::string nested;
          block(item, indent + 2, nested);
          out += pad + "- " + nested.substr(static_cast<std::size_t>(indent) + 2);
          continue;
        }
        out += pad + "-";
        value(item, indent + 2, out);
      }
    }
  }
};

TEST(DirectYamlReader, ReadsWhatTheGeneralReaderReadsAndGivesUpOnTheRest) {
  NetlistTextMaker maker(20261213);
  NetlistTextMaker printable(20261214, true);
  BlockYamlWriter writer(11);
  DirectReaderCheck check(TextFormat::Yaml);
  std::mt19937 random(5);
  const std::string inserts = ":-# &*!|>'\"\n{}[],?%";
  for (int round = 0; round < 400; ++round) {
    const bool recursive = round % 2;
    auto document = parse_json_document(recursive ? maker.cells() : maker.netlist());
    auto simple = parse_json_document(recursive ? printable.cells() : printable.netlist());
    if (!document || !simple) continue;
    // The block form in any style and in the block reader's own, and the
    // flow form on one line.
    for (const std::string& text :
         {writer.write(*document), writer.write(*simple, true), writer.flow(*document) + "\n"}) {
      ASSERT_NO_FATAL_FAILURE(check.well_formed(text, recursive));
      for (int m = 0; m < 6; ++m) ASSERT_NO_FATAL_FAILURE(check.any(mutated(text, m, random, inserts)));
    }
  }
  EXPECT_GT(check.valid, 1000);
  EXPECT_GT(check.valid - check.left_to_general, 200);  // read by the block reader
  EXPECT_GT(check.read, 100) << check.valid << " " << check.left_to_general;
  EXPECT_GT(check.refused, 500);
}

// Cut into pieces of a few bytes, on one thread and on eight, a text reads
// as in order: every text the reading in order reads, the pieces read, to
// the same netlist; no other text reads in pieces.
TEST(DirectYamlReader, ReadsInPiecesAsInOrder) {
  NetlistTextMaker printable(20270104, true);
  BlockYamlWriter writer(17);
  std::mt19937 random(9);
  const std::string inserts = ":- #'\n";
  const PieceReading in_order{.min_piece_bytes = std::size_t{1} << 40};
  int read_in_pieces = 0;
  for (const int threads : {1, 8}) {
    tbb::task_arena arena(threads);
    arena.execute([&] {
      for (int round = 0; round < 300; ++round) {
        const bool recursive = round % 2;
        auto document = parse_json_document(recursive ? printable.cells() : printable.netlist());
        if (!document) continue;
        const std::string text = writer.write(*document, true);
        for (int m = -1; m < 4; ++m) {
          const std::string variant = m < 0 ? text : mutated(text, m, random, inserts);
          SCOPED_TRACE(variant);
          for (const std::size_t piece_bytes : {1, 8, 40}) {
            const PieceReading pieces{
                .min_piece_bytes = piece_bytes, .pieces_per_thread = 64, .on_one_thread = true, .again_in_order = false};
            for (const NetlistKeep keep : {NetlistKeep{}, NetlistKeep{false, false}}) {
              if (recursive) {
                const auto whole = read_recursive_netlist_yaml_direct(variant, keep, in_order);
                ASSERT_EQ(read_recursive_netlist_yaml_direct(variant, keep, pieces), whole);
                read_in_pieces += whole.has_value();
              } else {
                const auto whole = read_netlist_yaml_direct(variant, keep, in_order);
                ASSERT_EQ(read_netlist_yaml_direct(variant, keep, pieces), whole);
                read_in_pieces += whole.has_value();
              }
            }
          }
        }
      }
    });
  }
  EXPECT_GT(read_in_pieces, 1000);
}

TEST(DirectYamlReader, CasesOfItsOwn) {
  struct Case {
    std::string text;
    bool direct_reads;
    bool general_reads;
  };
  const std::vector<Case> cases = {
      // Empty plain values are empty maps and lists where the netlist has them.
      {"c:\n  instances:\n  nets:\n  placements:\n    a:\n  routes:\n    r:\n", true, true},
      {"c:\n", true, true},
      {"c:\n  info: ''\n  ports: {o1: 'a,o1'}\n", true, true},
      // Any scalar is a key by its text.
      {"c:\n  instances:\n    1: mmi\n    null: mmi\n    0x1F: mmi\n    ~: mmi\n", true, true},
      {"c:\n  x: .inf\n  y: -.Inf\n  z: 0o17\n  w: 1_000\n  v: '1'\n", true, true},
      {"\xEF\xBB\xBF" "c: {}\n", true, true},
      // Left to the general reader, which reads them: what the block
      // reader does not read (document markers, nested flow collections)...
      {"---\nc: {}\n...\n", false, true},
      {"c:\n  instances:\n    a: {component: mmi, settings: {n: }}\n", false, true},
      {"c:\n  info: \"a\\tb\"  # escaped\n", false, true},
      // ...anchors, tags, and nesting beyond the direct reader's depth...
      {"c:\n  instances:\n    a: &i {component: mmi}\n    b: *i\n", false, true},
      {"c:\n  x: !!str 5\n", false, true},
      {"c:\n  instances: !!map {}\n", false, true},
      {"c:\n  x: !!float 5\n", false, true},
      {"", false, true},
      {"c:\n  info: " + std::string(70, '[') + std::string(70, ']') + "\n", false, true},
      // ...or refuses them.
      {"c: {}\n---\nd: {}\n", false, false},
      {"c:\n  x: 18446744073709551616\n", false, false},
      {"c:\n  18446744073709551616: 1\n", false, false},
      {"c:\n  ? [a]\n  : 1\n", false, false},
      {"c:\n  instances:\n    a: 5\n", false, false},
      {"c:\n  nets:\n    - p1: a,o1\n", false, false},
      {"c:\n  nets:\n    - {p1: a,o1, p2: b,o1, p1: a,o2}\n", false, false},
      {"c:\n  ports:\n    o1: 5\n", false, false},
      {"c:\n  routes:\n    r: {routing_strategy: }\n", false, false},
      {"c: [\n", false, false},
      {"c: *nothing\n", false, false},
  };
  DirectReaderCheck check(TextFormat::Yaml);
  for (const auto& [text, direct_reads, general_reads] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(read_recursive_netlist_yaml_direct(text).has_value(), direct_reads);
    const auto reference = check.general_cells(text);
    ASSERT_EQ(reference.ok(), general_reads) << (reference.ok() ? std::string() : reference.error().message());
    check.any(text);
  }
}

}  // namespace
}  // namespace plover::netlist
