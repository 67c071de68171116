#pragma once
// Small netlists for the LVS tests, written inline in the compact schema:
//   instances: {a: wg, b: wg}
//   nets: [{p1: "a,o2", p2: "b,o1"}]
//   ports: {in: "a,o1"}

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace plover::lvs::testing
