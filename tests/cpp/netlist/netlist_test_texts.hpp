/*
 * Builds random JSON texts of netlists from a seeded engine. cells() puts one to three results of
 * netlist() under cell names; netlist() draws its top-level keys and field() picks the shape of
 * value for each. The builders beneath them gather finished strings in a vector, some shuffle it,
 * and joined() adds brackets, commas and random whitespace. All draws share one engine, so a text
 * depends on the seed and on the calls made before it.
 */
#pragma once
// Random netlist texts for the tests of the readers that skip the document
// tree: JSON, which is also YAML's flow style.

#include <algorithm>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace plover::netlist {

// Random netlist texts that exercise what the readers decide: repeated keys
// at every level, key order, unknown keys, escapes and UTF-8, every kind of
// number, nested settings, arrays and the string form of an instance.
class NetlistTextMaker {
 public:
  // The same seed and order of calls repeat the texts within one build. The C++ standard leaves
  // the algorithms of the distributions and of shuffle open, so another standard library may give
  // other texts.
  explicit NetlistTextMaker(unsigned seed) : random_(seed) {}

  std::string cells() {
    std::string out = "{";
    const int count = pick(1, 3);
    for (int i = 0; i < count; ++i) {
      if (i) out += ",";
      out += space() + quoted(pick_of({"top", "sub", "top", "c\\u00e9ll"})) + space() + ":" + space() + netlist();
    }
    return out + space() + "}";
  }

  std::string netlist() {
    std::vector<std::string> fields;
    for (const char* key : {"instances", "connections", "routes", "nets", "ports", "placements", "_extra", "info"})
      if (chance(0.75)) fields.push_back(field(key));
    // This repeats a key only if the loop above kept it, which happens three times in four. The
    // shuffle then decides which of the two comes last.
    if (chance(0.2)) fields.push_back(field(pick_of({"instances", "ports", "info", "nets"})));  // a repeated key
    std::shuffle(fields.begin(), fields.end(), random_);
    return joined("{", fields, "}");
  }

 private:
  std::mt19937 random_;

  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
  // The list must not be empty, because pick() needs low <= high. Listing an option twice doubles
  // its weight: space() returns nothing in two draws of six.
  std::string pick_of(std::initializer_list<const char*> options) {
    return *(options.begin() + pick(0, static_cast<int>(options.size()) - 1));
  }
  std::string space() { return pick_of({"", "", " ", "\n  ", "\t", "\r\n"}); }
  // Adds quotes but no escapes, so the body must already be valid inside a JSON string: the C++
  // literal "x\\ny" passes a backslash and an n, which JSON reads as a newline.
  static std::string quoted(const std::string& body) { return "\"" + body + "\""; }

  std::string joined(const char* open, const std::vector<std::string>& parts, const char* close) {
    std::string out = open;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + space() + parts[i] + space();
    return out + close;
  }

  std::string name() {
    return pick_of({"a", "b", "mmi_1", "ring", "a", "x\\ny", "t\\u00e9", "\xc3\xa9t\xc3\xa9", "s\\/l", "q\\\"",
                    "emoji\\ud83d\\ude00", "tab\\t", ""});
  }
  std::string port_text() {
    return quoted(pick_of({"a", "b", "mmi_1", "ring", "inst\\u0031"}) + pick_of({",", ", ", " ,", ",\\t"}) +
                  pick_of({"o1", "o2", "e1", "o1,x"}));
  }
  // The two longest integers are the ends of the 64-bit ranges, 2^64-1 unsigned and -2^63 signed.
  std::string number() {
    return pick_of({"0", "-0", "1", "-1", "42", "18446744073709551615", "-9223372036854775808", "0.5", "-0.0",
                    "1e5", "1E-3", "2.5e+2", "16.6", "1.53", "123456789.125"});
  }

  std::string generic(int depth) {
    // Bounds the recursion: beyond depth 2 only the four scalar cases can be drawn. From
    // generic(1), lists and objects may appear at depths 1 and 2, and whatever they hold at depth
    // 3 is a scalar.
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
      entries.push_back(quoted(pick_of({"length", "width", "n", "cross_section", "length", "zeta", "alpha"})) + ":" +
                        generic(1));
    return joined("{", entries, "}");
  }

  std::string instance() {
    if (chance(0.2)) return quoted(pick_of({"mmi1x2", "straight", "ring_single"}));
    std::vector<std::string> entries;
    entries.push_back("\"component\":" + quoted(pick_of({"mmi1x2", "straight", "ring_single"})));
    if (chance(0.7)) entries.push_back("\"settings\":" + settings());
    if (chance(0.2))
      entries.push_back("\"array\":{\"columns\":" + std::to_string(pick(1, 4)) +
                        ",\"rows\":" + std::to_string(pick(1, 3)) + ",\"column_pitch\":" + number() +
                        (chance(0.5) ? ",\"row_pitch\":10.5" : "") + "}");
    if (chance(0.2)) entries.push_back(std::string("\"virtual\":") + pick_of({"true", "false", "1"}));
    if (chance(0.2)) entries.push_back("\"info\":" + generic(1));
    // A second component with another value; after the shuffle either one may come last, so a
    // reader's rule for repeated keys shows in the result.
    if (chance(0.1)) entries.push_back("\"component\":" + quoted("taper"));
    std::shuffle(entries.begin(), entries.end(), random_);
    return joined("{", entries, "}");
  }

  std::string links() {
    std::vector<std::string> entries;
    for (int i = pick(0, 4); i > 0; --i) entries.push_back(port_text() + ":" + port_text());
    return joined("{", entries, "}");
  }

  // Takes the value's builder as a member pointer, so instances, routes, ports and placements
  // share one loop. Names are drawn independently and may repeat.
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
      // Keys without a shape of their own, here "_extra" and "info", get any JSON value, not just
      // an object.
      value = generic(1);
    }
    return quoted(key) + space() + ":" + space() + value;
  }
};

}  // namespace plover::netlist
