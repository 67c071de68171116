// The direct YAML writer against libyaml's emitter (YamlWriter): for random
// documents over texts that sit on every quoting and indicator boundary, the
// direct text, whenever it takes the document, is byte for byte libyaml's,
// and write_yaml_document always is.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/yaml_block_writer.hpp"
#include "formats/yaml_writer.hpp"

namespace plover::formats {
namespace {

// The pool is built once and returned by reference, so picked texts stay valid while a writer uses
// them. The 128 and 129 byte strings straddle libyaml's length limit for a simple key, beyond
// which it writes the key in the explicit "? " form.
const std::vector<std::string>& texts() {
  static const std::vector<std::string> pool = {
      "", "a", "o1", "straight_L10", "a,b", "inst,o2", "-", "-a", "a-", "--", "---", "---x", "..", "...",
      "....x", ".a", "a:", ":a", "a:b", "::", "?", "?a", "a?", "#a", "a#b", ",a", "[a", "a]", "{", "a}", "&x",
      "*x", "!x", "|x", ">x", "'a", "a'b", "''", "\"a", "%a", "@a", "`a", "yes", "No", "ON", "true", "null",
      "~", "1", "-1", "1.5", "0x1F", "0o7", "1_000", "1:30", ".inf", "-.inf", ".nan", "=", "y", "1e3",
      "a b", " a", "a ", "caf\xC3\xA9", "tab\t", "line\nbreak", std::string(128, 'k'), std::string(129, 'k'),
  };
  return pool;
}

// Emits a random document; the same seed gives the same events.
template <class Writer>
class RandomDocument {
 public:
  // The seed fixes the sequence of picks. The writer is held by reference and must outlive this
  // object, because the caller finishes it after root() returns.
  RandomDocument(std::uint32_t seed, Writer& writer) : random_(seed), writer_(writer) {}

  // One document in twenty is a bare scalar; otherwise node(0) gives a map or a sequence, never a
  // scalar.
  void root() {
    if (pick(20) == 0) return scalar();
    node(0);
  }

 private:
  // Gives 0 to n - 1. n must be at least 1, since 0 - 1 would wrap to the largest size.
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

  // Cases 0 to 6 take one chance in fourteen each, and the default takes the remaining seven, so
  // half the scalars are plain pool strings.
  void scalar() {
    switch (pick(14)) {
      case 0: return writer_.integer(-3);
      case 1: return writer_.real(pick(2) ? 0.5 : 1e-7);
      case 2: return writer_.null();
      case 3: return writer_.boolean(pick(2) == 0);
      case 4: return writer_.plain(pick(2) ? "-1" : ".inf");
      case 5: return writer_.unsigned_integer(18446744073709551615u);
      case 6: return writer_.joined_string(texts()[pick(texts().size())], ',', texts()[pick(texts().size())]);
      default: return writer_.string(texts()[pick(texts().size())]);
    }
  }

  // Depth 4 forces a scalar, which ends the recursion. At depth 0 kind 2 means a map instead, so a
  // root collection is a map two times in three. Sizes run from 0 to 3, which brings in empty
  // collections too.
  void node(int depth) {
    const std::size_t kind = depth >= 4 ? 2 : pick(3);
    if (kind == 2 && depth > 0) return scalar();
    const std::size_t size = pick(4);
    if (kind == 0 || (kind == 2 && depth == 0)) {
      writer_.begin_map();
      for (std::size_t k = 0; k < size; ++k) {
        // Inside a map the writer takes keys and values in turn, so this node fills the key's
        // place. It may also come out as a scalar of any kind, and at depth 3 it has to.
        if (pick(40) == 0)
          node(depth + 1);  // a collection as key: only libyaml writes it
        else
          writer_.key(texts()[pick(texts().size())]);
        node(depth + 1);
      }
      writer_.end_map();
    } else {
      writer_.begin_sequence();
      for (std::size_t k = 0; k < size; ++k) node(depth + 1);
      writer_.end_sequence();
    }
  }

  std::mt19937 random_;
  Writer& writer_;
};

// A failure is returned as text, so the comparison covers error messages as well as written
// documents.
std::string libyaml_text(std::uint32_t seed) {
  YamlWriter writer;
  RandomDocument(seed, writer).root();
  auto text = writer.finish();
  return text ? *text : "error: " + text.error().display();
}

TEST(YamlBlockWriter, WritesWhatLibyamlWrites) {
  int direct = 0;
  for (std::uint32_t seed = 0; seed < 3000; ++seed) {
    const std::string expected = libyaml_text(seed);
    YamlBlockWriter writer;
    RandomDocument(seed, writer).root();
    // A document the direct writer declines is skipped here, but write_yaml_document below still
    // has to produce libyaml's text for it.
    if (writer.supported()) {
      ++direct;
      auto text = writer.finish();
      ASSERT_TRUE(text.ok()) << seed;
      ASSERT_EQ(*text, expected) << "seed " << seed;
    }
    // The generic lambda accepts whichever writer it is handed and starts a new generator from the
    // seed, so the events do not depend on the writer or on earlier runs.
    auto text = write_yaml_document([&](auto& any) { RandomDocument(seed, any).root(); });
    ASSERT_EQ(text ? *text : "error: " + text.error().display(), expected) << "seed " << seed;
  }
  // The direct path must carry a fair share, or the comparison proves little.
  EXPECT_GT(direct, 600);
}

TEST(YamlBlockWriter, NetlistShapes) {
  auto text = write_yaml_document([](auto& writer) {
    writer.begin_map();
    // Keys are sent through string() here: the position within the map, not the call, makes a text
    // a key.
    writer.string("instances");
    writer.begin_map();
    writer.string("s1");
    writer.string("straight");
    writer.string("1");
    writer.string("-x");
    writer.end_map();
    writer.string("nets");
    writer.begin_sequence();
    writer.begin_map();
    writer.string("p1");
    writer.string("s1,o1");
    writer.string("p2");
    writer.string("#b,o2");
    writer.end_map();
    writer.end_sequence();
    writer.string("ports");
    writer.begin_map();
    writer.end_map();
    writer.end_map();
  });
  ASSERT_TRUE(text.ok());
  // The key '1' is quoted because it would otherwise read as a number, and '#b,o2' because a
  // leading # opens a comment. "-x" stays plain, as its dash is not followed by a space.
  EXPECT_EQ(*text,
            "instances:\n  s1: straight\n  '1': -x\nnets:\n- p1: s1,o1\n  p2: '#b,o2'\nports: {}\n");
  EXPECT_EQ(*write_yaml_document([](auto& writer) {
              writer.begin_map();
              writer.end_map();
            }),
            "{}\n");
}

TEST(YamlBlockWriter, LeavesWhatItCannotWriteToLibyaml) {
  // A space, a non-ASCII letter and a tab are each enough to make the direct writer give up the
  // document.
  for (const char* text : {"a b", "caf\xC3\xA9", "tab\t"}) {
    YamlBlockWriter writer;
    writer.begin_sequence();
    writer.string(text);
    writer.end_sequence();
    EXPECT_FALSE(writer.supported()) << text;
  }
  // Invalid UTF-8 still fails, through libyaml.
  auto text = write_yaml_document([](auto& writer) {
    writer.begin_sequence();
    writer.string("\xFF");
    writer.end_sequence();
  });
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error().display(), "Serialization error: cannot write text that is not valid UTF-8");
}

}  // namespace
}  // namespace plover::formats
