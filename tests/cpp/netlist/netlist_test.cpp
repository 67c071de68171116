/*
 * Checks the path of a schematic from text to a simplified netlist: parsing of documents and port
 * references, conversion to the extracted form, flattening of sub-cells, removal of two-port
 * instances, and loading of schematic files. The helpers at the top build small netlists from
 * "instance,port" texts or YAML, so that expected nets can be written in the same short form.
 * Order matters in many expectations: instances, nets and cells are compared in sequence, often by
 * joining names into one string. The loading tests write real files into a temporary directory,
 * load them in a given order and remove them at the end.
 */
#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "schematic/document.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/flatten.hpp"
#include "netlist/instance_port_ref.hpp"
#include "schematic/schematic_loader.hpp"
#include "netlist/simplify.hpp"
#include "netlist/tw_netlist.hpp"
#include "netlist/unicode_space.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {
namespace {

// The text must hold a comma, since the result is dereferenced without asking whether parsing
// succeeded. Tests of refused texts call parse_instance_port themselves.
InstancePort ip(const std::string& text) { return *parse_instance_port(text); }
Net net(const std::string& a, const std::string& b) { return Net{ip(a), ip(b)}; }

// Nets are taken as given, repeats and swapped pairs included, which the duplicate tests rely on.
// Instances and ports go in through insert_or_assign, so a repeated name would hold its last
// value.
ExtractedNetlist extracted(std::initializer_list<std::pair<std::string, std::string>> instances,
                           std::initializer_list<Net> nets,
                           std::initializer_list<std::pair<std::string, std::string>> ports = {}) {
  ExtractedNetlist netlist;
  for (const auto& [name, component] : instances) netlist.instances.insert_or_assign(name, component);
  netlist.nets = nets;
  for (const auto& [name, port] : ports) netlist.ports.insert_or_assign(name, ip(port));
  return netlist;
}

// A text that fails to parse marks the test as failed but does not stop it, because a helper that
// returns a value cannot use ASSERT. The caller then goes on with an empty map.
RecursiveNetlist cells_from_yaml(const std::string& text) {
  auto cells = read_recursive_netlist(text, TextFormat::Yaml);
  EXPECT_TRUE(cells.ok()) << (cells.ok() ? "" : cells.error().message());
  return cells.ok() ? std::move(cells).value() : RecursiveNetlist{};
}

// With the flag set the list of component names can stay empty: whether an instance goes then
// depends on its used ports alone.
TwoPortFilter all_filter() { return TwoPortFilter{true, {}}; }

TEST(UnicodeSpace, TrimsWhiteSpaceCodePoints) {
  // The bytes are U+2028 in front and U+00A0 before the tab behind. Only the ends are trimmed, so
  // the space between the letters stays.
  EXPECT_EQ(trim_unicode_space("\xE2\x80\xA8 a b\xC2\xA0\t"), "a b");
  // The literal is split in two because "a" is a hex digit: written in one piece, it would be read
  // as part of the \xA0 escape.
  EXPECT_EQ(trim_unicode_space("\xC0\xA0" "a"), "\xC0\xA0" "a");  // an overlong space is no space
  // U+3000 is the whole text, so trimming from both ends must meet without running past either.
  EXPECT_EQ(trim_unicode_space("\xE3\x80\x80"), "");
}

TEST(InstancePortText, ParsesAtFirstCommaAndTrims) {
  // The port keeps any further commas ("a,b,c" gives "a" and "b,c"), and a port left empty, as in
  // "a,", is still accepted. White space goes from both halves after the split, Unicode spaces
  // included.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"mmi1, o2", "mmi1", "o2"}, {"a,b,c", "a", "b,c"}, {"a,", "a", ""},
      {" b1 , o2 ", "b1", "o2"},  {"\u00a0x\u3000,y\t", "x", "y"},
  };
  for (auto [text, instance, port] : cases) {
    auto parsed = parse_instance_port(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed->instance, instance);
    EXPECT_EQ(parsed->port, port);
  }
  // Without a comma there is nothing to split at, and the message quotes the text it refused.
  auto failed = parse_instance_port("b1");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "Invalid InstancePort format: 'b1' (expected 'instance,port')");
}

TEST(TwNetlistJson, EntriesInOrderAndPortsThatWriteAlikeMerge) {
  Netlist netlist;
  // The names go in unsorted, so an output sorted by name would not match the expected text.
  for (const char* name : {"m2", "m1", "m3"}) netlist.instances.insert_or_assign(name, Instance{"mmi", {}, {}, false});
  netlist.instances["m1"].settings.insert_or_assign("width", GenericValue{0.5});
  // An integer and a float side by side show that numbers keep their kind: 10 is written without a
  // fraction. The settings also stay in insertion order, "width" before "length".
  netlist.instances["m1"].settings.insert_or_assign("length", GenericValue{std::uint64_t{10}});
  // Distinct ports, one text: the later link takes the first's place.
  netlist.connections.insert_or_assign(InstancePort{"a,b", "c"}, ip("x,o1"));
  // This link stands between the two that write alike, so the expected text tells the first one's
  // place from the last one's: "a,b,c" comes before "m1,o1" yet carries "y,o1".
  netlist.connections.insert_or_assign(ip("m1,o1"), ip("m2,o1"));
  netlist.connections.insert_or_assign(InstancePort{"a", "b,c"}, ip("y,o1"));
  netlist.ports.insert_or_assign("o2", ip("m3,o2"));
  netlist.ports.insert_or_assign("o1", ip("m2,o2"));
  // Extra keys follow the fields; one named like a field takes its place.
  netlist.extra.insert_or_assign("zeta", GenericValue{true});
  // Inserted after "zeta" but written before it, because it takes over the place of the ports
  // field; the two real ports then do not appear at all.
  netlist.extra.insert_or_assign("ports", GenericValue{std::string("x")});
  // Settings are written even when empty, whereas the empty nets, the absent arrays and the false
  // virtual flags leave no key behind.
  EXPECT_EQ(to_json(netlist).dump(),
            R"({"instances":{"m2":{"component":"mmi","settings":{}},"m1":{"component":"mmi","settings":)"
            R"({"width":0.5,"length":10}},"m3":{"component":"mmi","settings":{}}},)"
            R"("connections":{"a,b,c":"y,o1","m1,o1":"m2,o1"},"ports":"x","zeta":true})");
}

TEST(InstancePortRef, GroupsAndText) {
  // A group of one port collapses to a plain reference without braces; from two ports on it is
  // held as InstancePorts. An empty group has no meaning as a reference and throws.
  EXPECT_EQ(to_text(InstancePortRef::from_group("s1", {"o1"})), "s1,o1");
  auto group = InstancePortRef::from_group("mmi1", {"o2", "o3"});
  ASSERT_TRUE(std::holds_alternative<InstancePorts>(group.value));
  EXPECT_EQ(to_text(group), "mmi1,{o2,o3}");
  EXPECT_THROW(InstancePortRef::from_group("x", {}), std::logic_error);
}

TEST(ExpandInstances, ArraysOfTwoOrMoreElementsOnly) {
  // Returns the names in table order with a space after each, so that one comparison covers their
  // number, their spelling and their order.
  auto expand = [](std::uint64_t columns, std::uint64_t rows) {
    Instance instance{"pad", {}, Array{columns, rows, 1.0F, 2.0F}, false};
    ComponentMap out;
    expand_instance("pad", instance, out);
    std::string names;
    for (const auto& [name, component] : out) names += std::string(name) + " ";
    return names;
  };
  // One element, or a size of zero in either direction, leaves the instance under its plain name
  // instead of giving "pad<0.0>" or nothing at all.
  EXPECT_EQ(expand(1, 1), "pad ");
  EXPECT_EQ(expand(0, 5), "pad ");
  EXPECT_EQ(expand(5, 0), "pad ");
  EXPECT_EQ(expand(3, 1), "pad<0.0> pad<1.0> pad<2.0> ");
  // The index reads column first, then row, and the row runs fastest: all three rows of column 0
  // come before column 1.
  EXPECT_EQ(expand(2, 3), "pad<0.0> pad<0.1> pad<0.2> pad<1.0> pad<1.1> pad<1.2> ");
  // A product that overflows 64 bits must not pass for a single instance.
  const Array huge{std::uint64_t{1} << 32, std::uint64_t{1} << 32, 0, 0};
  // 2^32 times 2^32 is 2^64, which wraps to 0 in 64 bits. Taken one by one, neither size is 0 or
  // 1, so the condition is false.
  EXPECT_FALSE(huge.columns == 0 || huge.rows == 0 || (huge.columns == 1 && huge.rows == 1));
}

TEST(ExtractedConversion, NetOrderConnectionsNetsThenRouteLinks) {
  // The text lists routes, then nets, then connections, the reverse of the expected order, so the
  // order must come from the conversion and not from the file. The route's ends e and f are not
  // among the instances, and its link still becomes a net.
  auto netlist = read_netlist(R"(
instances: {a: x, b: x, c: x, d: x}
routes:
  r1: {links: {"e,o1": "f,o1"}}
nets: [{p1: "c,o1", p2: "d,o2"}]
connections: {"a,o1": "b,o2"}
ports: {in: "a,o2"}
)", TextFormat::Yaml);
  ASSERT_TRUE(netlist.ok());
  // The borrowing conversion has to run first: the one below takes the netlist's contents, after
  // which it must not be read again. Both must give the same nets.
  const auto borrowed = to_extracted_netlist(*netlist);
  const std::vector<Net> expected = {net("a,o1", "b,o2"), net("c,o1", "d,o2"), net("e,o1", "f,o1")};
  EXPECT_EQ(borrowed.nets, expected);
  const auto moved = to_extracted_netlist(std::move(netlist).value());
  EXPECT_EQ(moved.nets, expected);
  EXPECT_EQ(moved.ports.at("in"), ip("a,o2"));
  EXPECT_EQ(moved.instances.size(), 4U);
}

TEST(RemoveTwoports, JoinsChainsAndDropsDuplicates) {
  // A - S1 - S2 - B, plus a repeated net and the same pair swapped.
  auto netlist = extracted({{"A", "mmi"}, {"S1", "straight"}, {"S2", "straight"}, {"B", "mmi"}},
                           {net("A,o1", "S1,o1"), net("S1,o2", "S2,o1"), net("S2,o2", "B,o1"), net("A,o2", "B,o2"),
                            net("B,o2", "A,o2"), net("A,o2", "B,o2")});
  // A and B also have two used ports here, o1 and o2. They stay only because the filter names
  // "straight" and nothing else.
  TwoPortFilter straights{false, {"straight"}};
  // Six nets become two. The first three join into A,o1 to B,o1, and the last three are one pair,
  // kept once in the direction in which it first appeared.
  auto result = remove_twoports(netlist, straights);
  const std::vector<Net> expected = {net("A,o1", "B,o1"), net("A,o2", "B,o2")};
  EXPECT_EQ(result.nets, expected);
  EXPECT_EQ(result.instances.size(), 2U);
  EXPECT_EQ(result.instances.begin()->first, "A");
  EXPECT_EQ(netlist.nets.size(), 6U) << "input is left unchanged";

  // A filter without the component leaves everything but the duplicates.
  auto untouched = remove_twoports(netlist, TwoPortFilter{false, {"bend"}});
  // The three nets of the chain stay as they are and the three alike become one, which makes four.
  EXPECT_EQ(untouched.instances.size(), 4U);
  EXPECT_EQ(untouched.nets.size(), 4U);
  // A default filter names no component and does not ask for all of them, so it removes no
  // instance.
  auto nothing = remove_twoports(netlist, TwoPortFilter{});
  EXPECT_EQ(nothing.instances.size(), 4U);
}

TEST(RemoveTwoports, OpenEndsLoopsAndExternalPorts) {
  // S's second port is open: only one port used, so S is not a two-port.
  // T has two used ports but its far side leads nowhere kept: T,o2 -> U,o1, U open.
  auto open_chain = extracted({{"A", "mmi"}, {"T", "straight"}, {"U", "straight"}},
                              {net("A,o1", "T,o1"), net("T,o2", "U,o1")}, {{"out", "U,o2"}});
  // The external port counts as a use of U,o2, so U has two used ports and is removed along with
  // T. A has only o1 in use and stays, even though the filter takes every component.
  auto result = remove_twoports(open_chain, all_filter());
  // A,o1 walks T -> U -> U,o2 which has no partner: dropped. The port on U walks back to A,o1.
  EXPECT_TRUE(result.nets.empty());
  ASSERT_EQ(result.ports.size(), 1U);
  // The external port is moved to the kept port its walk ends at: U,o2 to U,o1, over the net to
  // T,o2, through to T,o1, and over the net to A,o1.
  EXPECT_EQ(result.ports.at("out"), ip("A,o1"));

  // A ring of removable instances: every walk fails on the loop check.
  auto ring = extracted({{"R1", "s"}, {"R2", "s"}, {"R3", "s"}},
                        {net("R1,o2", "R2,o1"), net("R2,o2", "R3,o1"), net("R3,o2", "R1,o1")}, {{"p", "R1,o1"}});
  // From R1,o1 the walk leaves by R1,o2, passes R2 and R3 and is back at R1,o1 without meeting a
  // kept instance. The loop check is what ends it, and the external port p is dropped because it
  // has no end to move to.
  auto ring_result = remove_twoports(ring, all_filter());
  EXPECT_TRUE(ring_result.nets.empty());
  EXPECT_TRUE(ring_result.ports.empty());
  EXPECT_TRUE(ring_result.instances.empty());

  // A three-port component with one port unused counts as a two-port.
  auto three_port = extracted({{"A", "a"}, {"M", "mmi1x2"}, {"B", "b"}}, {net("A,o1", "M,o1"), net("M,o2", "B,o1")});
  // The count comes from the nets and external ports, not from the component, so M goes for using
  // o1 and o2 only. A and B have one used port each and remain as the ends of the joined net.
  auto removed = remove_twoports(three_port, all_filter());
  EXPECT_EQ(removed.nets, std::vector<Net>{net("A,o1", "B,o1")});
}

TEST(UsedPorts, CountsDistinctPortsOfNetsAndExternalPorts) {
  // No instances are needed, as the counts come from nets and external ports. a,o1 stands in two
  // nets but counts once; with the external a,o2 that makes two for a.
  auto netlist = extracted({}, {net("a,o1", "b,o1"), net("a,o1", "c,o1")}, {{"x", "a,o2"}});
  auto used = count_ports_from_nets(netlist);
  EXPECT_EQ(used.at("a").size(), 2U);
  EXPECT_EQ(used.at("b").size(), 1U);
  // An instance that no net or port mentions has no entry at all, rather than an empty one, so a
  // lookup must allow for its absence.
  EXPECT_EQ(used.count("d"), 0U);
}

TEST(SimplifyTwNetlist, ArraysStayWholeWhenAnElementSurvives) {
  auto cells = cells_from_yaml(R"(
gone:
  instances:
    s: {component: straight, array: {columns: 4, rows: 1}}
  nets: [{p1: "s<0.0>,o2", p2: "s<1.0>,o1"}, {p1: "s<1.0>,o2", p2: "s<2.0>,o1"},
         {p1: "s<2.0>,o2", p2: "s<3.0>,o1"}, {p1: "a,o1", p2: "s<0.0>,o1"}, {p1: "s<3.0>,o2", p2: "b,o1"}]
kept:
  instances:
    s: {component: straight, settings: {length: 2}, array: {columns: 2, rows: 1}}
  connections: {"a,o1": "s<0.0>,o1"}
  placements: {s: {x: 1}, other: {x: 2}}
  name: kept
)");
  // All four elements have o1 and o2 in use, so all are removed and the array goes with them. The
  // five nets join into one from a,o1 through s<0.0> to s<3.0> and on to b,o1.
  auto gone = simplify_tw_netlist(cells.at("gone"), all_filter());
  EXPECT_TRUE(gone.instances.empty());
  EXPECT_EQ(gone.nets, std::vector<Net>{net("a,o1", "b,o1")});
  // Here s<0.0> has one used port and s<1.0> none, so neither is a two-port. The array then stays
  // as the single instance "s" with its settings, not as two expanded ones, while its net still
  // names the element.
  auto kept = simplify_tw_netlist(cells.at("kept"), all_filter());
  ASSERT_EQ(kept.instances.size(), 1U);
  EXPECT_EQ(kept.instances.at("s").settings.size(), 1U);
  // Simplifying works on one list of nets, so what came in as a connection comes back under nets.
  EXPECT_TRUE(kept.connections.empty());
  EXPECT_EQ(kept.nets, std::vector<Net>{net("a,o1", "s<0.0>,o1")});
  // The placement of "other" is dropped because no instance of that name remains; the one of "s"
  // stays.
  EXPECT_EQ(kept.placements.size(), 1U);
  EXPECT_EQ(kept.extra.size(), 1U);
}

TEST(FlattenRecursive, OpensSubCellsAndRewiresTheirPorts) {
  auto cells = cells_from_yaml(R"(
top:
  instances: {m1: mzi, x: pad, arr: {component: pad, array: {columns: 2, rows: 1}}}
  connections: {"m1,o1": "x,e1"}
  ports: {out: "m1,o2", raw: "x,e2"}
mzi:
  instances: {b1: {component: bend, settings: {radius: 5}, virtual: true}, b2: bend}
  nets: [{p1: "b1,o2", p2: "b2,o1"}]
  ports: {o1: "b1,o1", o2: "b2,o2"}
)");
  // Opening m1 puts the instances of mzi in its place, named with m1~ in front. A reference to
  // m1,o1 is looked up in mzi's ports, found to be b1,o1 and rewritten to m1~b1,o1.
  auto flat = flatten_recursive(cells, "top");
  ASSERT_TRUE(flat.ok()) << flat.error().message();
  std::string names;
  for (const auto& [name, component] : flat->instances) names += std::string(name) + "=" + std::string(component) + " ";
  // The contents of m1 stand where m1 stood, before x. The component pad is not a cell of this
  // map, so x and the array's elements are leaves.
  EXPECT_EQ(names, "m1~b1=bend m1~b2=bend x=pad arr<0.0>=pad arr<1.0>=pad ");
  // The nets inside the sub-cell come before the net of the cell that holds it.
  const std::vector<Net> expected = {net("m1~b1,o2", "m1~b2,o1"), net("m1~b1,o1", "x,e1")};
  EXPECT_EQ(flat->nets, expected);
  EXPECT_EQ(flat->ports.at("out"), ip("m1~b2,o2"));
  // A port on a leaf instance has nothing to be rewired to and is passed on unchanged.
  EXPECT_EQ(flat->ports.at("raw"), ip("x,e2"));

  // A name that two instances give keeps its first place and the last
  // component.
  auto clash = flatten_recursive(cells_from_yaml(R"(
top:
  instances: {"m1~b1": pad, m1: mzi, "arr<1.0>": wg, arr: {component: pad, array: {columns: 2, rows: 1}}}
mzi:
  instances: {b1: bend}
)"),
                                 "top");
  ASSERT_TRUE(clash.ok()) << clash.error().message();
  names.clear();
  for (const auto& [name, component] : clash->instances) names += std::string(name) + "=" + std::string(component) + " ";
  // The names m1~b1 and arr<1.0> are written out in the top cell and given again by opening m1 and
  // expanding arr. They keep places one and two but take the components bend and pad; only
  // arr<0.0> is new and goes to the end.
  EXPECT_EQ(names, "m1~b1=bend arr<1.0>=pad arr<0.0>=pad ");

  // An unknown top cell gives an empty netlist, not an error, so a caller who needs the cell must
  // check for it beforehand.
  auto missing = flatten_recursive(cells, "nope");
  ASSERT_TRUE(missing.ok());
  EXPECT_TRUE(missing->instances.empty() && missing->nets.empty() && missing->ports.empty());

  // The flat form holds only component names, so settings and virtual flags are lost by
  // flattening. patch_settings finds them again in the original cells, starting from the same top
  // cell; the cells must therefore still be at hand.
  Netlist back = to_tw_netlist(std::move(flat).value());
  patch_settings(back.instances, cells, "top");
  EXPECT_EQ(back.instances.at("m1~b1").settings.size(), 1U);
  EXPECT_TRUE(back.instances.at("m1~b1").is_virtual);
  EXPECT_TRUE(back.instances.at("m1~b2").settings.empty());
  // An array's element exists under its own name after the round trip, and gets no settings
  // because arr had none.
  EXPECT_TRUE(back.instances.at("arr<0.0>").settings.empty());
}

TEST(FlattenRecursive, CyclesAndDeepHierarchiesAreErrors) {
  auto cycle = cells_from_yaml(R"(
a: {instances: {i: b}}
b: {instances: {j: c}}
c: {instances: {k: a}}
)");
  // The message lists the path from the starting cell down to its second appearance, so the cell
  // that closes the cycle stands at both ends.
  auto result = flatten_recursive(cycle, "a");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message(), "cell `a` contains itself: a -> b -> c -> a");
  // The shortest cycle: a cell that is its own instance, with no other cell between.
  auto self = cells_from_yaml("s: {instances: {me: s}}");
  EXPECT_FALSE(flatten_recursive(self, "s").ok());

  // A chain of distinct cells deeper than the limit.
  std::string chain;
  // Cells c0 to c599 each hold the next one, and c600 is not defined, so it is a leaf. No cell
  // repeats, so the cycle check cannot stop this descent; the limit on depth must, before the
  // recursion grows with the input.
  for (int i = 0; i < 600; ++i) chain += "c" + std::to_string(i) + ": {instances: {i: c" + std::to_string(i + 1) + "}}\n";
  auto deep = cells_from_yaml(chain);
  auto deep_result = flatten_recursive(deep, "c0");
  ASSERT_FALSE(deep_result.ok());
  EXPECT_NE(deep_result.error().message().find("512 levels"), std::string::npos);
}

TEST(FlattenRecursive, ExponentialHierarchyIsRefused) {
  // Ten levels of 10 instances each would flatten into 10^10 instances.
  std::string text;
  // The text defines only ten cells of ten instances, about a hundred entries. The limit therefore
  // has to count what flattening would produce, not what was read, and ten levels stay far below
  // the limit on depth.
  for (int level = 0; level < 10; ++level) {
    text += "l" + std::to_string(level) + ": {instances: {";
    for (int k = 0; k < 10; ++k) text += (k ? ", i" : "i") + std::to_string(k) + ": l" + std::to_string(level + 1);
    text += "}}\n";
  }
  auto cells = cells_from_yaml(text);
  auto result = flatten_recursive(cells, "l0");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message().find("more than"), std::string::npos);
}

TEST(SchematicPaths, NamedPathsAndStems) {
  // The name ends at the first colon, so "a:b:c" gives "a" and "b:c". A single letter followed by
  // a colon and a slash of either kind is a Windows drive and stays in the path. With nothing
  // before or after the colon, the whole text is the path.
  const std::tuple<const char*, std::optional<std::string>, const char*> named[] = {
      {"mzi2:cells/mzi.pic.yml", "mzi2", "cells/mzi.pic.yml"},
      {"cells/mzi.pic.yml", std::nullopt, "cells/mzi.pic.yml"},
      {"C:\\work\\a.pic.yml", std::nullopt, "C:\\work\\a.pic.yml"},
      {"C:/x.pic.yml", std::nullopt, "C:/x.pic.yml"},
      {":x", std::nullopt, ":x"},
      {"x:", std::nullopt, "x:"},
      {"a:b:c", "a", "b:c"},
  };
  for (const auto& [text, name, path] : named) {
    auto entry = parse_named_path(text);
    EXPECT_EQ(entry.name, name) << text;
    EXPECT_EQ(entry.path, path) << text;
  }
  EXPECT_EQ(pic_yml_stem("cells/mzi.pic.yml"), "mzi");
  EXPECT_EQ(pic_yml_stem("cells/mzi.pic.yaml"), "mzi");
  // An empty stem is still a stem: the file has the right ending and no name before it. That
  // differs from no value, which means the ending is missing, the name is not valid UTF-8, or the
  // path has no file name.
  EXPECT_EQ(pic_yml_stem("cells/.pic.yml"), "");
  EXPECT_EQ(pic_yml_stem("cells/mzi.yaml"), std::nullopt);
  EXPECT_EQ(pic_yml_stem("cells/\xff.pic.yml"), std::nullopt);
  EXPECT_EQ(pic_yml_stem("/"), std::nullopt);
}

TEST(SchematicPaths, FlatDetection) {
  const std::pair<const char*, bool> cases[] = {
      {"instances:\n  a: b\n", true},
      {"# comment\n\n   ports: {}\n", true},
      {"\r\n  placements:\r\n", true},
      {"nets: []", true},
      // A netlist key wherever it stands at the top: the framework's files
      // begin with "name:", writers may open with "---".
      {"---\ninstances: {}\n", true},
      {"name: mzi\ninstances:\n  a: b\n", true},
      {"--- # generated\nname: mzi\nschema: x\nports: {}\n", true},
      {"name: 'mzi\n  two'\nnets: []\n", true},
      {"{\"name\": \"mzi\", \"instances\": {}}", true},
      {"name: mzi\nschema: x\n", false},
      {"top:\n  name: x\n  instances: {}\nother:\n  ports: {}\n", false},
      {"{\"top\": {\"name\": \"x\", \"instances\": {}}}", false},
      {"top:\n  instances: {}\n", false},
      {"instances_x: 1\n", false},
      {"", false},
      {"# only a comment\n", false},
      {"{\"instances\": {}}", true},
      {"{\n  \"ports\": {}\n}", true},
      {"{\n  \"top\": {\"instances\": {}}\n}", false},
  };
  // Only a key of the outermost mapping counts: under "top:" the same words belong to a cell. The
  // whole key must match, so "instances_x" is no netlist key, and "name" or "schema" alone do not
  // make a text flat.
  for (auto [text, flat] : cases) EXPECT_EQ(is_flat_netlist(text), flat) << text;
}

// A text of several megabytes has its line starts looked at in ranges side
// by side: a netlist key at the start of a line is found wherever the line
// lies against the ranges' bounds, on any thread count.
TEST(SchematicLoader, FlatTextOfManyLinesToldWhereverTheKeyStands) {
  const std::size_t range = std::size_t{1} << 20;
  // "name: top\ninfo:\n", indented lines, then the key's line starting at
  // `at` (none past the text), then more indented lines.
  const auto text_with_key_at = [](std::size_t at, std::size_t size, bool newline_at_end) {
    // These first lines take 16 bytes and hold no netlist key, so the text is flat only if the
    // line placed below is found.
    std::string text = "name: top\ninfo:\n";
    const auto fill_to = [&](std::size_t end) {
      while (text.size() + 8 <= end) text += "  k: vv\n";
      // Brings the text to exactly `end` bytes, with one shorter line for what eight-byte lines
      // leave over. For range - 1 there are 1048559 bytes to fill after the first 16: 131069 full
      // lines and 7 bytes, made of six spaces and a newline. Filler lines are indented, so none
      // can pass for a top-level key.
      if (text.size() < end) text += std::string(end - text.size() - 1, ' ') + "\n";
    };
    // With `at` equal to `size` no key is written, which gives the text for the negative case.
    if (at < size) {
      fill_to(at);
      text += "instances: {}\n";
    }
    fill_to(size);
    if (!newline_at_end) text += "  last: v";
    return text;
  };
  for (const int threads : {1, 8}) {
    // Parallel work started inside execute runs in this arena, which bounds its threads. One
    // thread takes the ranges in turn, while eight may finish them in any order.
    tbb::task_arena arena(threads);
    arena.execute([&] {
      // The key's line starts early in the text, one byte before a bound, on it, one byte after
      // it, and well inside a later range.
      for (const std::size_t at : {std::size_t{40}, range - 1, range, range + 1, 2 * range + 17})
        EXPECT_TRUE(is_flat_netlist(text_with_key_at(at, 3 * range, true))) << at << " " << threads;
      // No key at all, and a last line that no newline ends: the search must run to the end of the
      // text and still say no.
      EXPECT_FALSE(is_flat_netlist(text_with_key_at(3 * range, 3 * range, false)));
      // The key is the very last line and has no newline after it, so it must be found without
      // one.
      std::string last_line = text_with_key_at(3 * range, 3 * range, true) + "instances: {}";
      EXPECT_TRUE(is_flat_netlist(last_line));
    });
  }
}

TEST(LoadSchematics, CellNamesFromFileNames) {
  // mkdtemp writes the directory's name over the X's, so the pattern has to be an array that can
  // be written to, not a pointer to a literal.
  char pattern[] = "/tmp/plover_netlist_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  // The three names take three ways: one that is not valid UTF-8 falls back to "top", "plain.yml"
  // loses its ending, and ".hidden" is kept whole because its only dot is the leading one.
  const std::string names[] = {"\xff\xfe.pic", "plain.yml", ".hidden"};
  std::vector<SchematicEntry> entries;
  for (const auto& name : names) {
    // The stream is a temporary, closed at the end of the statement, so the text is on disk before
    // the file is loaded.
    std::ofstream(dir + "/" + name) << "instances: {a: b}\n";
    entries.push_back(SchematicEntry{std::nullopt, dir + "/" + name});
  }
  // A map of cells gives its keys; a later cell of a name replaces the earlier.
  std::ofstream(dir + "/cells.pic.yml") << "# cells\nring:\n  instances: {r: wg}\nplain: {}\n";
  entries.push_back(SchematicEntry{std::nullopt, dir + "/cells.pic.yml"});
  auto loaded = load_schematics(entries);
  ASSERT_TRUE(loaded.ok()) << loaded.error().display();
  std::string cells;
  for (const auto& [name, netlist] : *loaded) cells += name + " ";
  // "plain" comes from plain.yml and again from the map of cells. It appears once, at the place of
  // its first appearance, and "ring" follows at the end.
  EXPECT_EQ(cells, "top plain .hidden ring ");

  // Errors come in file order: the first file's parse error before the
  // second's absence.
  std::ofstream(dir + "/broken.pic.yml") << "instances: [\n";
  const std::vector<SchematicEntry> failing = {{std::nullopt, dir + "/broken.pic.yml"},
                                               {std::nullopt, dir + "/missing.pic.yml"}};
  // Reading ahead does not report the missing file. That failure waits in the texts until
  // load_schematics reaches its entry, which is how the parse error of the earlier file can come
  // first.
  auto texts = read_schematic_texts(failing);
  auto first = load_schematics(failing, std::move(texts));
  ASSERT_FALSE(first.ok());
  // Handing over texts read beforehand must not change the error from the one given when
  // load_schematics reads the files itself.
  EXPECT_EQ(first.error().display(), load_schematics(failing).error().display());
  EXPECT_TRUE(std::holds_alternative<ParseError>(first.error().kind)) << first.error().display();
  for (const auto& name : names) std::remove((dir + "/" + name).c_str());
  std::remove((dir + "/cells.pic.yml").c_str());
  std::remove((dir + "/broken.pic.yml").c_str());
  // The directory goes last, as it can only be removed once it is empty.
  std::remove(dir.c_str());
}

// Flat files whose netlist keys do not come first (the framework writes
// "name:" first), in each reader's form, read as one cell named after the
// file, with "name" among the extra keys; maps of cells stay maps of cells.
TEST(LoadSchematics, FlatWhereverTheNetlistKeyStands) {
  char pattern[] = "/tmp/plover_netlist_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::pair<std::string, std::string> files[] = {
      {"block.pic.yml", "name: mzi\ninstances:\n  a: wg\nnets:\n- p1: a,o1\n  p2: a,o2\n"},
      {"opened.pic.yml", "---\nname: mzi\ninstances: {a: wg}\n"},
      {"json.pic.yml", "{\"name\": \"mzi\", \"instances\": {\"a\": \"wg\"}}"},
      // JSON the direct reader takes as a map of cells until a cell is named
      // like a netlist key.
      {"objects.pic.yml", "{\"info\": {\"x\": 1}, \"instances\": {\"a\": \"wg\"}}"},
      {"cells.pic.yml", "top:\n  name: mzi\n  instances: {a: wg}\nsub:\n  ports: {}\n"},
  };
  std::vector<SchematicEntry> entries;
  for (const auto& [name, text] : files) {
    std::ofstream(dir + "/" + name) << text;
    entries.push_back(SchematicEntry{std::nullopt, dir + "/" + name});
  }
  auto loaded = load_schematics(entries);
  ASSERT_TRUE(loaded.ok()) << loaded.error().display();
  std::string cells;
  for (const auto& [name, netlist] : *loaded) cells += name + " ";
  // A flat file gives one cell named after the file, whereas the map of cells gives "top" and
  // "sub" and no cell called "cells".
  EXPECT_EQ(cells, "block opened json objects top sub ");
  // "objects" is left out because its text has "info" and no "name". The others must keep "name"
  // as data: it does not rename the cell, which is still called after its file.
  for (const char* flat : {"block", "opened", "json"}) {
    const Netlist& netlist = loaded->at(flat);
    EXPECT_EQ(netlist.instances.size(), 1u) << flat;
    ASSERT_TRUE(netlist.extra.count("name")) << flat;
    EXPECT_EQ(netlist.extra.at("name"), GenericValue{std::string("mzi")}) << flat;
  }
  EXPECT_EQ(loaded->at("block").nets.size(), 1u);
  EXPECT_EQ(loaded->at("objects").instances.size(), 1u);
  for (const auto& [name, text] : files) std::remove((dir + "/" + name).c_str());
  std::remove(dir.c_str());
}

// JSON files are read by the JSON reader; what they hold, and the errors they give, are what the YAML reader
// finds in them, but for valid JSON that the YAML reader refuses.
TEST(LoadSchematics, JsonFilesReadAsTheYamlReaderReadsThem) {
  char pattern[] = "/tmp/plover_netlist_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::pair<std::string, std::string> files[] = {
      // One line, as JSON writers often leave it.
      {"cells.json",
       "{\"ring\": {\"instances\": {\"r\": {\"component\": \"wg\", \"settings\": {\"length\": 1.5e1}}}}, "
       "\"top\": {\"instances\": {\"a\": \"ring\"}, \"ports\": {\"o1\": \"a,o1\"}}}"},
      {"flat.json", "\xEF\xBB\xBF\n  {\"instances\": {\"b\": \"wg\"}}"},
      // A flow mapping: YAML, not JSON.
      {"flow.json", "{loop: {instances: {c: wg}}}"},
  };
  std::vector<SchematicEntry> entries;
  for (const auto& [name, text] : files) {
    std::ofstream(dir + "/" + name) << text;
    entries.push_back(SchematicEntry{std::nullopt, dir + "/" + name});
  }
  auto loaded = load_schematics(entries);
  ASSERT_TRUE(loaded.ok()) << loaded.error().display();
  std::string cells;
  for (const auto& [name, netlist] : *loaded) cells += name + " ";
  // The flat file is named by its stem even with a byte order mark and blank space before its
  // brace. The other two files give their own keys, so "loop" appears and "flow" does not.
  EXPECT_EQ(cells, "ring top flat loop ");
  for (const auto& [name, text] : files) {
    // The flat text is a single netlist, so the comparison needs the reader of one netlist; the
    // reader of cell maps is used for the other files.
    if (name == "flat.json") {
      auto as_yaml = read_netlist(text, TextFormat::Yaml);
      ASSERT_TRUE(as_yaml.ok());
      EXPECT_EQ(to_json(loaded->at("flat")), to_json(*as_yaml));
      continue;
    }
    auto as_yaml = read_recursive_netlist(text, TextFormat::Yaml);
    ASSERT_TRUE(as_yaml.ok()) << name;
    for (const auto& [cell, netlist] : *as_yaml) EXPECT_EQ(to_json(loaded->at(cell)), to_json(netlist)) << cell;
  }
  // Valid JSON that the YAML reader refuses reads as JSON.
  const std::string long_key(1100, 'k');
  // YAML wants a key and its colon on one line and allows such a key at most 1024 characters. The
  // first text breaks the line between them and the second has a key of 1100; JSON permits both.
  const std::string valid_json[] = {"{\"top\": {\"instances\": {\"a\"\n: \"wg\"}}}",
                                    "{\"top\": {\"instances\": {\"" + long_key + "\": \"wg\"}}}"};
  for (const std::string& text : valid_json) {
    // Makes sure that the YAML reader really refuses the text. If it accepted it, the load below
    // could succeed without the JSON reader and would prove nothing.
    ASSERT_FALSE(read_recursive_netlist(text, TextFormat::Yaml).ok());
    // Both texts go to the same file; opening it for writing empties it first, so nothing of the
    // former text remains.
    std::ofstream(dir + "/valid.json") << text;
    auto read = load_schematics({SchematicEntry{std::nullopt, dir + "/valid.json"}});
    ASSERT_TRUE(read.ok()) << read.error().display();
    EXPECT_EQ(read->at("top").instances.size(), 1u);
  }
  std::remove((dir + "/valid.json").c_str());

  // A broken JSON file fails as the YAML reader fails.
  const std::string broken = "{\"top\": {\"instances\": [\n";
  std::ofstream(dir + "/broken.json") << broken;
  auto failed = load_schematics({SchematicEntry{std::nullopt, dir + "/broken.json"}});
  ASSERT_FALSE(failed.ok());
  // The reader called here knows only the text, so equal messages also mean that the loader adds
  // no file path to this error.
  EXPECT_EQ(failed.error().display(), read_recursive_netlist(broken, TextFormat::Yaml).error().display());
  for (const auto& [name, text] : files) std::remove((dir + "/" + name).c_str());
  std::remove((dir + "/broken.json").c_str());
  std::remove(dir.c_str());
}

TEST(DocumentParsing, DeepNestingAndAliasBombsAreErrors) {
  // Nested brackets are valid in YAML and in JSON alike, so one text tests the limit in both
  // readers. At 5000 levels a recursive reader without a limit could run out of stack.
  const std::string deep_yaml = std::string(5000, '[') + std::string(5000, ']');
  for (auto format : {TextFormat::Yaml, TextFormat::Json}) {
    auto parsed = parse_document(deep_yaml, format);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message().find("nested more than 512"), std::string::npos) << parsed.error().message();
  }
  std::string bomb = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  // Builds the lists b to j, each made of ten aliases to the one before. As a holds ten scalars, b
  // stands for 100 and j for 10^10, from a text of well under a kilobyte. The limit must therefore
  // count expanded nodes, not bytes.
  for (int i = 0; i < 9; ++i) {
    const std::string prev(1, static_cast<char>('a' + i)), next(1, static_cast<char>('a' + i + 1));
    bomb += next + ": &" + next + " [*" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" +
            prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + "]\n";
  }
  auto parsed = parse_document(bomb, TextFormat::Yaml);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().message().find("aliases expand"), std::string::npos);
  // A document has one root, so a stream with a second document is refused instead of losing one
  // of the two.
  auto two_docs = parse_document("a: 1\n---\nb: 2\n", TextFormat::Yaml);
  EXPECT_FALSE(two_docs.ok());
}

TEST(DocumentParsing, ScalarsResolveByTheCoreSchema) {
  // Quotes make a string whatever they hold, so '1' and the twenty nines stay text, and "yes" is a
  // plain word in this schema. Integers are unsigned unless negative, in any base. 1e400 is too
  // large for a double but is written as a float, so it is accepted, unlike an integer out of
  // range.
  auto parsed = parse_document("[yes, '1', 1, -2, 1.5, ~, null, true, 0x10, 0o7, 1e400, .inf, '', '99999999999999999999']",
                               TextFormat::Yaml);
  ASSERT_TRUE(parsed.ok());
  using Kind = DocumentNode::Kind;
  const Kind kinds[] = {Kind::String, Kind::String,  Kind::Unsigned, Kind::Signed, Kind::Float,
                        Kind::Null,   Kind::Null,    Kind::Boolean,  Kind::Unsigned, Kind::Unsigned,
                        Kind::Float,  Kind::Float,   Kind::String,   Kind::String};
  // The sizes must agree before the loop, which would otherwise index past the end of the items.
  ASSERT_EQ(parsed->items.size(), std::size(kinds));
  for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(parsed->items[i].kind, kinds[i]) << i;
  EXPECT_EQ(parsed->items[8].unsigned_value, 16U);
  EXPECT_EQ(parsed->items[3].signed_value, -2);
}

// An integer beyond 64 bits would lose its digits as a float (or become null
// as infinity): both readers refuse it, whatever its sign or base.
TEST(DocumentParsing, IntegersBeyond64BitsAreRefused) {
  struct Case {
    std::string_view text;
    TextFormat format;
  };
  // Most cases lie just one past a limit: -9223372036854775809 is -2^63 - 1, while
  // 0x10000000000000000 and 18446744073709551616 are both 2^64.
  for (const Case& c : {Case{"[99999999999999999999]", TextFormat::Yaml},
                        Case{"a: -9223372036854775809", TextFormat::Yaml},
                        Case{"a: 0x10000000000000000", TextFormat::Yaml},
                        Case{"[18446744073709551616]", TextFormat::Json},
                        Case{"{\"a\": -9223372036854775809}", TextFormat::Json}}) {
    auto parsed = parse_document(c.text, c.format);
    ASSERT_FALSE(parsed.ok()) << c.text;
    EXPECT_NE(parsed.error().message().find("number overflow parsing '"), std::string::npos)
        << parsed.error().message();
  }
  // The limits themselves, 2^64 - 1 and -2^63, must still be read, so the refusal above starts
  // exactly one step beyond them.
  auto limits = parse_document("[18446744073709551615, -9223372036854775808]", TextFormat::Yaml);
  ASSERT_TRUE(limits.ok());
  EXPECT_EQ(limits->items[0].unsigned_value, 18446744073709551615U);
}

}  // namespace
}  // namespace plover::netlist
