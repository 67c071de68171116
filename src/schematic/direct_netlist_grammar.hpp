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

#include <cstdint>
#include <string>
#include <utility>

#include "netlist/tw_netlist.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::netlist {

template <class Cursor>
class DirectNetlistGrammar {
 public:
  explicit DirectNetlistGrammar(Cursor& in, NetlistKeep keep = {})
      : in_(in), whole_(keep.placement_extras), settings_(keep.instance_settings) {}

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
      if (key == "instances") return replace(netlist.instances, [&](auto& v) { return instances(v); });
      if (key == "connections") return replace(netlist.connections, [&](auto& v) { return port_links(v); });
      if (key == "routes")
        return replace(netlist.routes, [&](auto& routes) {
          return named(routes, [&](Bundle& value) { return bundle(value); });
        });
      if (key == "nets")
        return replace(netlist.nets, [&](auto& nets) {
          return in_.array([&] { return net(nets.emplace_back()); });
        });
      if (key == "ports")
        return replace(netlist.ports, [&](auto& ports) {
          return named(ports, [&](InstancePort& value) { return instance_port(value); });
        });
      if (key == "placements")
        return replace(netlist.placements, [&](auto& placements) {
          return named(placements, [&](Settings& value) { return whole_ ? settings(value) : position(value); });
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

  bool instances(CellMap<std::string, Instance>& instances) {
    std::uint64_t array_elements = 0;
    return in_.object([&](std::string& name) {
      GenericValue value;
      if (!(settings_ ? in_.generic(value) : in_.generic_hollowing(value, "settings"))) return false;
      auto instance = instance_from_generic(std::move(value));
      if (!instance || !count_array_elements(name, *instance, array_elements)) return false;
      instances.insert_or_assign(std::move(name), std::move(instance).value());
      return true;
    });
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
