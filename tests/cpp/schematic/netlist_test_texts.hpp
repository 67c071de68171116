#pragma once
// For the tests of the readers that skip the document tree: random netlist
// texts (JSON), their variants one change away, and the check that holds a
// direct reader against the general one.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "netlist/tw_netlist.hpp"
#include "schematic/document.hpp"
#include "schematic/json_netlist_reader.hpp"
#include "schematic/netlist_reading.hpp"
#include "schematic/yaml_netlist_reader.hpp"

namespace plover::netlist {

// Random netlist texts that exercise what the readers decide: repeated keys
// at every level, key order, unknown keys, escapes and UTF-8, every kind of
// number, nested settings, arrays and the string form of an instance.
class NetlistTextMaker {
 public:
  // `printable_names`: names and ports of printable ASCII only, as large
  // schematics have them (no escapes, tabs or line breaks in them).
  explicit NetlistTextMaker(unsigned seed, bool printable_names = false)
      : random_(seed), printable_names_(printable_names) {}

  std::string cells() {
    std::string out = "{";
    const int count = pick(1, 3);
    for (int i = 0; i < count; ++i) {
      if (i) out += ",";
      out += space() + quoted(printable_names_ ? pick_of({"top", "sub"}) : pick_of({"top", "sub", "top", "c\\u00e9ll"})) + space() + ":" + space() + netlist();
    }
    return out + space() + "}";
  }

  std::string netlist() {
    std::vector<std::string> fields;
    for (const char* key : {"instances", "connections", "routes", "nets", "ports", "placements", "_extra", "info", "name"})
      if (chance(0.75)) fields.push_back(field(key));
    if (chance(0.2)) fields.push_back(field(pick_of({"instances", "ports", "info", "nets"})));  // a repeated key
    std::shuffle(fields.begin(), fields.end(), random_);
    return joined("{", fields, "}");
  }

 private:
  std::mt19937 random_;
  bool printable_names_;

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  std::string pick_of(std::initializer_list<const char*> options) {
    return *(options.begin() + pick(0, static_cast<int>(options.size()) - 1));
  }
  std::string space() { return pick_of({"", "", " ", "\n  ", "\t", "\r\n"}); }
  static std::string quoted(const std::string& body) { return "\"" + body + "\""; }

  std::string joined(const char* open, const std::vector<std::string>& parts, const char* close) {
    std::string out = open;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + space() + parts[i] + space();
    return out + close;
  }

  std::string name() {
    if (printable_names_) return pick_of({"a", "b", "mmi_1", "ring", "a", "s/l", "q r", ""});
    return pick_of({"a", "b", "mmi_1", "ring", "a", "x\\ny", "t\\u00e9", "\xc3\xa9t\xc3\xa9", "s\\/l", "q\\\"",
                    "emoji\\ud83d\\ude00", "tab\\t", ""});
  }
  std::string port_text() {
    if (printable_names_)
      return quoted(pick_of({"a", "b", "mmi_1", "ring"}) + pick_of({",", ", ", " ,"}) + pick_of({"o1", "o2", "e1"}));
    return quoted(pick_of({"a", "b", "mmi_1", "ring", "inst\\u0031"}) + pick_of({",", ", ", " ,", ",\\t"}) +
                  pick_of({"o1", "o2", "e1", "o1,x"}));
  }
  std::string number() {
    return pick_of({"0", "-0", "1", "-1", "42", "18446744073709551615", "-9223372036854775808", "0.5", "-0.0",
                    "1e5", "1E-3", "2.5e+2", "16.6", "1.53", "123456789.125"});
  }

  std::string generic(int depth) {
    switch (pick(0, depth > 2 ? 3 : 5)) {
      case 0: return number();
      case 1: return quoted(name());
      case 2: return pick_of({"true", "false", "null"});
      case 3: return quoted(pick_of({"te", "xs_sc", "", "1.5"}));
      case 4: {
        std::vector<std::string> items;
        for (int i = pick(0, 3); i > 0; --i) items.push_back(generic(depth + 1));
        return joined("[", items, "]");
      }
      default: {
        std::vector<std::string> entries;
        for (int i = pick(0, 4); i > 0; --i) entries.push_back(quoted(name()) + ":" + space() + generic(depth + 1));
        return joined("{", entries, "}");
      }
    }
  }

  std::string settings() {
    std::vector<std::string> entries;
    for (int i = pick(0, 5); i > 0; --i)
      entries.push_back(quoted(pick_of({"length", "width", "n", "cross_section", "length", "zeta", "alpha", "x", "y",
                                        "x"})) +
                        ":" + generic(1));
    return joined("{", entries, "}");
  }

  std::string instance() {
    if (chance(0.2)) return quoted(pick_of({"mmi1x2", "straight", "ring_single"}));
    std::vector<std::string> entries;
    entries.push_back("\"component\":" + quoted(pick_of({"mmi1x2", "straight", "ring_single"})));
    if (chance(0.7)) entries.push_back("\"settings\":" + settings());
    if (chance(0.1)) entries.push_back("\"settings\":" + generic(1));  // a repeat, or no mapping
    if (chance(0.2))
      entries.push_back("\"array\":{\"columns\":" + std::to_string(pick(1, 4)) +
                        ",\"rows\":" + std::to_string(pick(1, 3)) + ",\"column_pitch\":" + number() +
                        (chance(0.5) ? ",\"row_pitch\":10.5" : "") + "}");
    if (chance(0.1))  // skewed: steps [x, y], or a step that is no pair (no array)
      entries.push_back("\"array\":{\"num_a\":" + std::to_string(pick(1, 3)) +
                        ",\"num_b\":" + std::to_string(pick(1, 3)) + ",\"pitch_a\":[" + number() + "," + number() +
                        "]" + (chance(0.7) ? ",\"pitch_b\":[-2.5,10.5]" : ",\"pitch_b\":[1]") + "}");
    if (chance(0.2)) entries.push_back(std::string("\"virtual\":") + pick_of({"true", "false", "1"}));
    if (chance(0.2)) entries.push_back("\"info\":" + generic(1));
    if (chance(0.1)) entries.push_back("\"component\":" + quoted("taper"));
    std::shuffle(entries.begin(), entries.end(), random_);
    return joined("{", entries, "}");
  }

  std::string links() {
    std::vector<std::string> entries;
    for (int i = pick(0, 4); i > 0; --i) entries.push_back(port_text() + ":" + port_text());
    return joined("{", entries, "}");
  }

  std::string named(std::string (NetlistTextMaker::*value)()) {
    std::vector<std::string> entries;
    for (int i = pick(0, 4); i > 0; --i) entries.push_back(quoted(name()) + ":" + space() + (this->*value)());
    return joined("{", entries, "}");
  }

  std::string bundle() {
    std::vector<std::string> entries;
    if (chance(0.8)) entries.push_back("\"links\":" + links());
    if (chance(0.5)) entries.push_back("\"routing_strategy\":" + quoted(pick_of({"route_bundle", "route_single"})));
    if (chance(0.5)) entries.push_back("\"settings\":" + settings());
    if (chance(0.3)) entries.push_back("\"extra\":" + generic(1));
    std::shuffle(entries.begin(), entries.end(), random_);
    return joined("{", entries, "}");
  }

  std::string net() {
    std::vector<std::string> entries{"\"p1\":" + port_text(), "\"p2\":" + port_text()};
    if (chance(0.3)) entries.push_back("\"name\":" + generic(1));
    std::shuffle(entries.begin(), entries.end(), random_);
    return joined("{", entries, "}");
  }

  std::string port() { return port_text(); }

  std::string field(const std::string& key) {
    std::string value;
    if (key == "instances") value = named(&NetlistTextMaker::instance);
    else if (key == "connections") value = links();
    else if (key == "routes") value = named(&NetlistTextMaker::bundle);
    else if (key == "ports") value = named(&NetlistTextMaker::port);
    else if (key == "placements") value = named(&NetlistTextMaker::settings);
    else if (key == "nets") {
      std::vector<std::string> nets;
      for (int i = pick(0, 3); i > 0; --i) nets.push_back(net());
      value = joined("[", nets, "]");
    } else {
      value = generic(1);
    }
    return quoted(key) + space() + ":" + space() + value;
  }
};

// `text` with one byte deleted (kind 0), one of `inserts` inserted (1), or
// cut short (2), at a random place.
inline std::string mutated(std::string text, int kind, std::mt19937& random, const std::string& inserts) {
  const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(random);
  switch (kind % 3) {
    case 0: text.erase(at, 1); break;
    case 1: text.insert(at, 1, inserts[random() % inserts.size()]); break;
    default: text.resize(at); break;
  }
  return text;
}

// A reading that keeps neither instance settings nor placement entries
// other than "x" and "y", as a comparison reads, and what it keeps of a
// netlist read whole.
inline constexpr NetlistKeep kKeepConnectivity{.instance_settings = false, .placement_extras = false};

inline Netlist for_comparison(Netlist netlist) {
  for (auto entry = netlist.instances.begin(); entry != netlist.instances.end(); ++entry)
    entry.value().settings.clear();
  for (auto entry = netlist.placements.begin(); entry != netlist.placements.end(); ++entry) {
    Settings kept;
    for (const auto& [key, value] : entry->second)
      if (key == "x" || key == "y") kept.insert_or_assign(key, value);
    entry.value() = std::move(kept);
  }
  return netlist;
}

inline RecursiveNetlist for_comparison(RecursiveNetlist cells) {
  for (auto cell = cells.begin(); cell != cells.end(); ++cell) cell.value() = for_comparison(std::move(cell.value()));
  return cells;
}

// The direct reader of a format held against the general one, and its
// reading for comparison against its whole reading. Results are
// compared value by value (a signed and an unsigned zero are one number in a
// document, but not in the model).
class DirectReaderCheck {
 public:
  explicit DirectReaderCheck(TextFormat format) : format_(format) {}

  // A text the generator wrote: the direct reader reads the same as the
  // general one. The JSON reader reads every text the general one does;
  // the YAML one may leave a text in a style beyond the block reader to
  // the general reader, and the public reader then answers as it does.
  void well_formed(const std::string& text, bool recursive) {
    bool direct_read, general_read, same = false;
    std::string message;
    if (recursive) {
      auto direct = json() ? read_recursive_netlist_json_direct(text) : read_recursive_netlist_yaml_direct(text);
      ASSERT_NO_FATAL_FAILURE(compared_alike(text, direct));
      auto general = general_cells(text);
      direct_read = direct.has_value(), general_read = general.ok();
      if (direct && general) same = *direct == *general;
      if (!general) message = general.error().message();
    } else {
      auto direct = json() ? read_netlist_json_direct(text) : read_netlist_yaml_direct(text);
      auto compared = json() ? read_netlist_json_direct(text, kKeepConnectivity)
                             : read_netlist_yaml_direct(text, kKeepConnectivity);
      ASSERT_EQ(compared.has_value(), direct.has_value()) << text;
      if (direct) {
        ASSERT_TRUE(*compared == for_comparison(*direct)) << text;
      }
      auto general = general_netlist(text);
      direct_read = direct.has_value(), general_read = general.ok();
      if (direct && general) same = *direct == *general;
      if (!general) message = general.error().message();
    }
    if (!direct_read && general_read && !json()) {
      ++valid;
      ++left_to_general;
      return any(text);
    }
    ASSERT_EQ(direct_read, general_read) << text << "\n" << message;
    if (!general_read) return;
    ++valid;
    ASSERT_TRUE(same) << text;
  }

  // Any text: what the direct reader reads, the general one reads alike;
  // where it gives up, the public reader (which falls back) answers exactly
  // as the general one.
  void any(const std::string& text) {
    auto cells = json() ? read_recursive_netlist_json_direct(text) : read_recursive_netlist_yaml_direct(text);
    ASSERT_NO_FATAL_FAILURE(compared_alike(text, cells));
    auto reference = general_cells(text);
    if (cells) {
      ++read;
      ASSERT_TRUE(reference.ok()) << text;
      ASSERT_TRUE(*cells == *reference) << text;
      return;
    }
    ++refused;
    auto answer = read_recursive_netlist(text, format_);
    ASSERT_EQ(answer.ok(), reference.ok()) << text;
    if (answer.ok()) {
      ASSERT_TRUE(*answer == *reference) << text;
    } else {
      ASSERT_EQ(answer.error().message(), reference.error().message()) << text;
    }
  }

  Result<RecursiveNetlist> general_cells(const std::string& text) const {
    auto document = parse_document(text, format_);
    if (!document) return std::move(document).error();
    return read_recursive_netlist(*document);
  }

  Result<Netlist> general_netlist(const std::string& text) const {
    auto document = parse_document(text, format_);
    if (!document) return std::move(document).error();
    return read_netlist(*document);
  }

  int valid = 0;    // well-formed texts both read
  int read = 0;     // texts the direct reader read
  int refused = 0;  // texts it left to the general reader
  int left_to_general = 0;  // well-formed texts among them

 private:
  TextFormat format_;
  bool json() const { return format_ == TextFormat::Json; }

  // The reading for comparison reads exactly the texts the whole reading
  // does, and keeps what it keeps of them.
  void compared_alike(const std::string& text, const std::optional<RecursiveNetlist>& whole) const {
    auto compared = json() ? read_recursive_netlist_json_direct(text, kKeepConnectivity)
                           : read_recursive_netlist_yaml_direct(text, kKeepConnectivity);
    ASSERT_EQ(compared.has_value(), whole.has_value()) << text;
    if (whole) {
      ASSERT_TRUE(*compared == for_comparison(*whole)) << text;
    }
  }
};

}  // namespace plover::netlist
