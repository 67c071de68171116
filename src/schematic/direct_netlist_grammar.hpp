#pragma once
// The netlist model read straight from a cursor over values, without a
// document tree: shared by the JSON text reader and the YAML event reader.
//
// A cursor gives object(on_entry), array(on_item), string(out),
// generic(out), generic_hollowing(out, key) and skip_value(). Each reads one
// whole value and moves past it, and returns false when the input is not
// what it handles; nothing is
// reported, because the caller then reads the text the general way, which
// says what is wrong. Every rule here mirrors one of the general reader
// (tw_netlist.cpp), so whatever is read comes out identical.
//
// A cursor may also give pieces(mapping): cursors over the pieces of the
// large mapping or sequence it stands on (each holding whole entries, read
// as a value of its own and then at its end with whole_piece(read)), and
// past_pieces() to go on after it. The parts of a netlist that hold almost
// all of a large text (instances, placements, routes, connections, nets)
// are then read piece by piece on the current task arena and joined in the
// pieces' order, which gives what one reading in order gives; a piece that
// fails fails the whole reading.

#include <tbb/parallel_for.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/limits.hpp"
#include "netlist/tw_netlist.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

template <class Cursor>
class DirectNetlistGrammar {
 public:
  explicit DirectNetlistGrammar(Cursor& in, NetlistKeep keep = {})
      : in_(in), keep_(keep), whole_(keep.placement_extras), settings_(keep.instance_settings) {}

  // A mapping of cell names to netlists; a repeated name takes the later netlist.
  bool recursive_netlist(RecursiveNetlist& cells) {
    return in_.object([&](std::string& name) {
      Netlist netlist;
      if (!this->netlist(netlist)) return false;
      cells.insert_or_assign(std::move(name), std::move(netlist));
      return true;
    });
  }

  bool netlist(Netlist& netlist) {
    return in_.object([&](std::string& key) {
      if (key == "instances") return replace(netlist.instances, [&](auto& v) { return all_instances(v); });
      if (key == "connections")
        return replace(netlist.connections, [&](auto& links) {
          return in_pieces(true, links, [](auto& grammar, PortLinks& part) { return grammar.port_links(part); },
                           join_maps<PortLinks>);
        });
      if (key == "routes")
        return replace(netlist.routes, [&](auto& routes) {
          return in_pieces(true, routes, [](auto& grammar, auto& part) { return grammar.routes(part); },
                           join_maps<CellMap<std::string, Bundle>>);
        });
      if (key == "nets")
        return replace(netlist.nets, [&](auto& nets) {
          return in_pieces(false, nets, [](auto& grammar, std::vector<Net>& part) { return grammar.nets(part); },
                           join_lists<Net>);
        });
      if (key == "ports")
        return replace(netlist.ports, [&](auto& ports) {
          return named(ports, [&](InstancePort& value) { return instance_port(value); });
        });
      if (key == "placements")
        return replace(netlist.placements, [&](auto& placements) {
          return in_pieces(true, placements, [](auto& grammar, auto& part) { return grammar.placements(part); },
                           join_maps<CellMap<std::string, Settings>>);
        });
      if (key == "_extra") return in_.skip_value();  // scratch data of the framework, never kept
      GenericValue value;
      if (!in_.generic(value)) return false;
      netlist.extra.insert_or_assign(std::move(key), std::move(value));
      return true;
    });
  }

 private:
  Cursor& in_;
  NetlistKeep keep_;
  bool whole_;     // placements with every entry
  bool settings_;  // instances with their settings

  bool instance_port(InstancePort& out) {
    std::string text;
    if (!in_.string(text)) return false;
    auto port = parse_instance_port(text);
    if (!port) return false;
    out = std::move(port).value();
    return true;
  }

  bool port_links(PortLinks& links) {
    return in_.object([&](std::string& key) {
      auto from = parse_instance_port(key);
      if (!from) return false;
      InstancePort to;
      if (!instance_port(to)) return false;
      links.insert_or_assign(std::move(from).value(), std::move(to));
      return true;
    });
  }

  // A mapping keyed by plain names in input order, each value read by
  // read_value; a repeated name keeps its first place and takes the later value.
  template <class Map, class ReadValue>
  bool named(Map& map, ReadValue read_value) {
    return in_.object([&](std::string& name) {
      typename Map::mapped_type value;
      if (!read_value(value)) return false;
      map.insert_or_assign(std::move(name), std::move(value));
      return true;
    });
  }

  // A mapping of generic values in input order.
  bool settings(Settings& settings) {
    return named(settings, [&](GenericValue& value) { return in_.generic(value); });
  }

  // The same keeping only "x" and "y", the rest checked and skipped. Room
  // for both is made at once: a chip places hundreds of thousands.
  bool position(Settings& settings) {
    settings.reserve(2);
    return in_.object([&](std::string& key) {
      if (key != "x" && key != "y") return in_.skip_value();
      GenericValue value;
      if (!in_.generic(value)) return false;
      settings.insert_or_assign(std::move(key), std::move(value));
      return true;
    });
  }

  // Instances, and the array elements they expand to.
  struct InstancesPart {
    CellMap<std::string, Instance> instances;
    std::uint64_t array_elements = 0;
  };

  bool instances(InstancesPart& part) {
    return in_.object([&](std::string& name) {
      GenericValue value;
      if (!(settings_ ? in_.generic(value) : in_.generic_hollowing(value, "settings"))) return false;
      auto instance = instance_from_generic(std::move(value));
      if (!instance || !count_array_elements(name, *instance, part.array_elements)) return false;
      part.instances.insert_or_assign(std::move(name), std::move(instance).value());
      return true;
    });
  }

  // The pieces' counts add up to the count of one reading in order, which
  // passes the limit as soon as their sum does.
  bool all_instances(CellMap<std::string, Instance>& instances) {
    InstancesPart whole;
    const auto join = [](InstancesPart& joined, std::vector<InstancesPart>& parts) {
      std::uint64_t elements = 0;
      for (const InstancesPart& part : parts) elements += part.array_elements;
      if (elements > kMaxSchematicArrayElements) return false;
      std::vector<CellMap<std::string, Instance>> maps;
      maps.reserve(parts.size());
      for (InstancesPart& part : parts) maps.push_back(std::move(part.instances));
      return join_maps(joined.instances, maps);
    };
    if (!in_pieces(true, whole, [](auto& grammar, InstancesPart& part) { return grammar.instances(part); }, join))
      return false;
    instances = std::move(whole.instances);
    return true;
  }

  bool routes(CellMap<std::string, Bundle>& routes) {
    return named(routes, [&](Bundle& value) { return bundle(value); });
  }

  bool placements(CellMap<std::string, Settings>& placements) {
    return named(placements, [&](Settings& value) { return whole_ ? settings(value) : position(value); });
  }

  bool nets(std::vector<Net>& nets) {
    return in_.array([&] { return net(nets.emplace_back()); });
  }

  // Reads `whole` with read(grammar, part): in pieces side by side when the
  // cursor cuts the value (a mapping, else a sequence) into pieces, each
  // read into a part of its own and the parts joined in order by
  // join(whole, parts); else at once.
  template <class Part, class Read, class Join>
  bool in_pieces(bool mapping, Part& whole, Read read, Join join) {
    if constexpr (requires { in_.pieces(mapping); }) {
      std::vector<Cursor> pieces = in_.pieces(mapping);
      if (!pieces.empty()) {
        std::vector<Part> parts(pieces.size());
        std::atomic<bool> failed = false;
        tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t i) {
          if (failed.load(std::memory_order_relaxed)) return;
          DirectNetlistGrammar grammar(pieces[i], keep_);
          if (!pieces[i].whole_piece([&] { return read(grammar, parts[i]); })) failed = true;
        });
        return !failed.load() && join(whole, parts) && in_.past_pieces();
      }
    }
    return read(*this, whole);
  }

  // Maps joined as one reading in order fills them: a repeated key keeps
  // its first place and takes the later value.
  template <class Map>
  static bool join_maps(Map& whole, std::vector<Map>& parts) {
    std::size_t size = 0;
    for (const Map& part : parts) size += part.size();
    whole = std::move(parts.front());
    whole.reserve(size);
    for (std::size_t i = 1; i < parts.size(); ++i)
      for (auto entry = parts[i].begin(); entry != parts[i].end(); ++entry)
        whole.insert_or_assign(entry->first, std::move(entry.value()));
    return true;
  }

  template <class Item>
  static bool join_lists(std::vector<Item>& whole, std::vector<std::vector<Item>>& parts) {
    std::size_t size = 0;
    for (const auto& part : parts) size += part.size();
    whole = std::move(parts.front());
    whole.reserve(size);
    for (std::size_t i = 1; i < parts.size(); ++i)
      whole.insert(whole.end(), std::make_move_iterator(parts[i].begin()), std::make_move_iterator(parts[i].end()));
    return true;
  }

  bool bundle(Bundle& bundle) {
    bool seen_links = false, seen_strategy = false, seen_settings = false;
    return in_.object([&](std::string& key) {
      if (key == "links") return !std::exchange(seen_links, true) && port_links(bundle.links);
      if (key == "routing_strategy")
        return !std::exchange(seen_strategy, true) && in_.string(bundle.routing_strategy);
      if (key == "settings") return !std::exchange(seen_settings, true) && settings(bundle.settings);
      return in_.skip_value();
    });
  }

  bool net(Net& net) {
    bool seen_p1 = false, seen_p2 = false;
    if (!in_.object([&](std::string& key) {
          if (key == "p1") return !std::exchange(seen_p1, true) && instance_port(net.p1);
          if (key == "p2") return !std::exchange(seen_p2, true) && instance_port(net.p2);
          return in_.skip_value();
        }))
      return false;
    return seen_p1 && seen_p2;
  }

  // Reads one field's value into a fresh object and assigns it only when it
  // was read whole, as a repeated key replaces the field.
  template <class Field, class Read>
  bool replace(Field& field, Read read) {
    Field value;
    if (!read(value)) return false;
    field = std::move(value);
    return true;
  }
};

}  // namespace plover::netlist
