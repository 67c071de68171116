// The streaming JSON writer against the document writer (nlohmann's pretty
// dump through json_text): random documents over texts with escapes, UTF-8
// and broken UTF-8, numbers at their edges, booleans and nulls give the same
// text, or the same error. The same documents sent as a tree's events
// (emit_document) give it too.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "formats/document_events.hpp"
#include "formats/json_stream_writer.hpp"
#include "formats/json_writer.hpp"
#include "formats/write_text.hpp"

namespace plover::formats {
namespace {

using Json = nlohmann::ordered_json;

const std::vector<std::string>& texts() {
  static const std::vector<std::string> pool = {
      "", "a", "inst", "o1", "with \"quotes\"", "back\\slash", "slash/", "tab\tnl\ncr\r", "\b\f", "\x01\x1f",
      std::string("nul\0x", 5), "\x7f", "caf\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBB\xBF",
      // Broken UTF-8: a stray byte, cut sequences, overlong forms, a
      // surrogate, beyond U+10FFFF.
      "a\xFF", "\x80", "x\xC3", "\xC3(", "\xE2\x82", "\xE0\x80\x80", "\xC0\xAF", "\xED\xA0\x80",
      "\xF4\x90\x80\x80", "\xF5\x80", "\xF0\x9F\x98",
  };
  return pool;
}

// A random document, both as a tree for the document writer and as events
// for the streaming one.
class RandomDocument {
 public:
  RandomDocument(std::uint32_t seed, JsonStreamWriter& writer) : random_(seed), writer_(writer) {}

  Json root() { return node(0); }

 private:
  std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  const std::string& text() {
    // Mostly valid texts, so that most documents get written in full.
    const std::size_t valid = 16;
    return texts()[pick(8) == 0 ? pick(texts().size()) : pick(valid)];
  }

  Json string() {
    if (pick(3) == 0) {
      const std::string& first = text();
      const std::string& second = text();
      writer_.joined_string(first, ',', second);
      return first + "," + second;
    }
    const std::string& value = text();
    writer_.string(value);
    return value;
  }

  Json scalar() {
    static const double inf = std::numeric_limits<double>::infinity();
    static const std::vector<double> reals = {0.0,  -0.0, 0.5,  10.0, 1e-7, 1e15, 1e16, 1e20,  -2.5e-300,
                                             0.1,  1.0 / 3.0, 123456.789, 5e-324, 1.7976931348623157e308,
                                             inf, -inf, std::numeric_limits<double>::quiet_NaN()};
    switch (pick(12)) {
      case 0: {
        const std::int64_t value = pick(2) ? std::numeric_limits<std::int64_t>::min() : -42;
        writer_.integer(value);
        return value;
      }
      case 1: {
        const std::uint64_t value = pick(2) ? std::numeric_limits<std::uint64_t>::max() : 7;
        writer_.unsigned_integer(value);
        return value;
      }
      case 2:
      case 3: {
        const double value = reals[pick(reals.size())];
        writer_.real(value);
        return value;
      }
      case 4: {
        const bool value = pick(2) == 0;
        writer_.boolean(value);
        return value;
      }
      case 5: writer_.null(); return nullptr;
      default: return string();
    }
  }

  Json node(int depth) {
    const std::size_t kind = depth >= 4 ? 2 : pick(3);
    if (kind == 2 && depth > 0) return scalar();
    const std::size_t size = pick(4);
    if (kind == 1) {
      writer_.begin_sequence();
      Json array = Json::array();
      for (std::size_t k = 0; k < size; ++k) array.push_back(node(depth + 1));
      writer_.end_sequence();
      return array;
    }
    writer_.begin_map();
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    for (std::size_t k = 0; k < size; ++k) {
      std::string key = text();
      writer_.key(key);
      Json value = node(depth + 1);
      // Keys repeat in the pool; the stream writes them as given, so the tree
      // keeps them as given too.
      members.Json::object_t::Container::emplace_back(std::move(key), std::move(value));
    }
    writer_.end_map();
    return object;
  }

  std::mt19937 random_;
  JsonStreamWriter& writer_;
};

std::string shown(const Result<std::string>& text) { return text ? *text : "error: " + text.error().display(); }

TEST(JsonStreamWriter, WritesWhatTheDocumentWriterWrites) {
  int failures = 0;
  for (std::uint32_t seed = 0; seed < 3000; ++seed) {
    JsonStreamWriter writer;
    const Json document = RandomDocument(seed, writer).root();
    const Result<std::string> expected = json_text(document, JsonStyle::Pretty);
    failures += expected.ok() ? 0 : 1;
    ASSERT_EQ(shown(writer.finish()), shown(expected)) << "seed " << seed;
    ASSERT_EQ(shown(write_text(OutputFormat::Json, [&](auto& out) { emit_document(document, out); })), shown(expected))
        << "seed " << seed;
  }
  // Both outcomes must be well represented.
  EXPECT_GT(failures, 100);
  EXPECT_LT(failures, 2000);
}

TEST(JsonStreamWriter, EmptyContainersAndInvalidUtf8Messages) {
  {
    JsonStreamWriter writer;
    writer.begin_map();
    writer.key("a");
    writer.begin_sequence();
    writer.end_sequence();
    writer.key("b");
    writer.begin_map();
    writer.end_map();
    writer.end_map();
    EXPECT_EQ(*writer.finish(), "{\n  \"a\": [],\n  \"b\": {}\n}");
  }
  {
    JsonStreamWriter writer;
    writer.begin_sequence();
    writer.joined_string("ab", ',', "\xC3");
    writer.end_sequence();
    EXPECT_EQ(shown(writer.finish()),
              "error: Serialization error: [json.exception.type_error.316] incomplete UTF-8 string; last byte: 0xC3");
  }
  {
    JsonStreamWriter writer;
    writer.begin_sequence();
    writer.joined_string("ab\xC3", ',', "x");  // the comma cannot continue the sequence
    writer.end_sequence();
    EXPECT_EQ(shown(writer.finish()),
              "error: Serialization error: [json.exception.type_error.316] invalid UTF-8 byte at index 3: 0x2C");
  }
}

}  // namespace
}  // namespace plover::formats
