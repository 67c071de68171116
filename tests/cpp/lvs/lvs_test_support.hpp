#pragma once
// Small netlists for the LVS tests, written inline in the compact schema:
//   instances: {a: wg, b: wg}
//   nets: [{p1: "a,o2", p2: "b,o1"}]
//   ports: {in: "a,o1"}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "extract/extraction_result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/instance_port_ref.hpp"
#include "schematic/netlist_reading.hpp"

namespace plover::lvs::testing {

inline netlist::ExtractedNetlist netlist_of(const std::string& yaml) {
  Result<netlist::ExtractedNetlist> parsed = netlist::read_extracted_netlist(yaml, netlist::TextFormat::Yaml);
  if (!parsed) ADD_FAILURE() << parsed.error().display() << "\n" << yaml;
  return parsed ? std::move(parsed).value() : netlist::ExtractedNetlist{};
}

inline netlist::InstancePort port(const std::string& text) {
  const auto comma = text.find(',');
  return {text.substr(0, comma), text.substr(comma + 1)};
}

// "a,o1" is a single reference, "a,{o1,o2}" a grouped one.
inline netlist::InstancePortRef ref(const std::string& text) {
  const auto comma = text.find(',');
  std::string instance = text.substr(0, comma);
  std::string rest = text.substr(comma + 1);
  if (rest.empty() || rest.front() != '{') return {netlist::InstancePort{instance, rest}};
  std::vector<std::string> ports;
  std::string current;
  for (char c : rest.substr(1, rest.size() - 2)) {
    if (c == ',') {
      ports.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  ports.push_back(current);
  return {netlist::InstancePorts{instance, ports}};
}

inline std::vector<netlist::InstancePortRef> refs(std::initializer_list<const char*> texts) {
  std::vector<netlist::InstancePortRef> out;
  for (const char* text : texts) out.push_back(ref(text));
  return out;
}

// A layout netlist in the form an extraction gives it: its nets and port
// targets as numbered ends (each port name numbered once, in the order met),
// `open` ("instance,port" texts) as numbered open ports, no net named.
inline extract::ExtractionResult extraction_of(const std::string& yaml, std::initializer_list<const char*> open = {}) {
  extract::ExtractionResult extraction;
  extraction.netlist = netlist_of(yaml);
  const netlist::ComponentMap& instances = extraction.netlist.instances;
  extract::NetEnds& ends = extraction.ends;
  const auto place = [&](const std::string& instance) {
    const auto found = instances.find(instance);
    if (found == instances.end()) ADD_FAILURE() << "no instance " << instance;
    return static_cast<std::uint32_t>(found - instances.begin());
  };
  const auto name = [&](const std::string& port) {
    const auto known = std::find(ends.port_names.begin(), ends.port_names.end(), port);
    if (known == ends.port_names.end()) ends.port_names.push_back(port);
    return static_cast<std::uint32_t>(std::find(ends.port_names.begin(), ends.port_names.end(), port) -
                                      ends.port_names.begin());
  };
  const auto add_end = [&](const netlist::InstancePort& end) {
    ends.instances.push_back(place(end.instance));
    ends.ports.push_back(name(end.port));
  };
  for (const netlist::Net& net : extraction.netlist.nets) {
    add_end(net.p1);
    add_end(net.p2);
  }
  for (const auto& [port_name, target] : extraction.netlist.ports) add_end(target);
  for (const char* text : open) {
    const netlist::InstancePort open_port = port(text);
    extraction.open_port_places.push_back(place(open_port.instance));
    extraction.open_port_names.push_back(name(open_port.port));
  }
  extraction.netlist.nets.clear();
  return extraction;
}

}  // namespace plover::lvs::testing
