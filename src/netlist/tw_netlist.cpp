/*
 * Builds ordered JSON trees from netlists; a set of cells becomes one object whose values are the
 * trees of the single cells. Keys come out in the order they are inserted, so the order of the
 * statements fixes the order of the output. Entries taken from the model's maps are appended
 * without a search, which holds only while those keys are distinct.
 */
#include "netlist/tw_netlist.hpp"

#include <algorithm>

#include "netlist/json_object_builder.hpp"
#include "netlist/text_output.hpp"

namespace plover::netlist {

namespace {

nlohmann::ordered_json settings_json(const Settings& settings) {
  // A default-made value would be null, on which the object access in append_distinct throws; this
  // way empty settings also give {}.
  auto object = nlohmann::ordered_json::object();
  for (const auto& [key, value] : settings) append_distinct(object, key, to_json(value));
  return object;
}

nlohmann::ordered_json links_json(const PortLinks& links) {
  // Two ports could write alike (an instance name holding a comma).
  JsonObjectBuilder object;
  // The ends (a, "b,c") and ("a,b", c) both write "a,b,c": the later link's value then replaces
  // the earlier one's, in its first place.
  for (const auto& [from, to] : links) object.set(to_text(from), to_text(to));
  return object.take();
}

}  // namespace

std::string default_routing_strategy() { return "route_bundle"; }

nlohmann::ordered_json to_json(const Netlist& netlist) {
  using Json = nlohmann::ordered_json;
  Json document = Json::object();
  Json instances = Json::object();
  for (const auto& [name, instance] : netlist.instances) {
    Json entry = Json::object();
    entry["component"] = instance.component;
    entry["settings"] = settings_json(instance.settings);
    // The plain form has no room for cross parts, so one nonzero cross part selects the pitch
    // vectors. Column step (10, 2) and row step (0, 5) give pitch_a [10, 2] and pitch_b [0, 5], x
    // first.
    if (const std::optional<Array>& array = instance.array; array && array->skewed()) {
      entry["array"] = Json{{"num_a", array->columns},
                            {"num_b", array->rows},
                            {"pitch_a", Json::array({float32_for_output(array->column_pitch),
                                                     float32_for_output(array->column_pitch_y)})},
                            {"pitch_b", Json::array({float32_for_output(array->row_pitch_x),
                                                     float32_for_output(array->row_pitch)})}};
    } else if (array) {
      entry["array"] = Json{{"columns", array->columns},
                            {"rows", array->rows},
                            {"column_pitch", float32_for_output(array->column_pitch)},
                            {"row_pitch", float32_for_output(array->row_pitch)}};
    }
    // Left out when false, which is the field's default.
    if (instance.is_virtual) entry["virtual"] = true;
    append_distinct(instances, name, std::move(entry));
  }
  document["instances"] = std::move(instances);
  if (!netlist.connections.empty()) document["connections"] = links_json(netlist.connections);
  if (!netlist.routes.empty()) {
    Json routes = Json::object();
    for (const auto& [name, bundle] : netlist.routes) {
      append_distinct(routes, name,
                      Json{{"links", links_json(bundle.links)},
                           {"routing_strategy", bundle.routing_strategy},
                           {"settings", settings_json(bundle.settings)}});
    }
    document["routes"] = std::move(routes);
  }
  if (!netlist.nets.empty()) {
    Json nets = Json::array();
    for (const auto& net : netlist.nets) nets.push_back(Json{{"p1", to_text(net.p1)}, {"p2", to_text(net.p2)}});
    document["nets"] = std::move(nets);
  }
  // Written even when empty, as instances are; connections, routes, nets and placements are left
  // out when empty.
  Json ports = Json::object();
  for (const auto& [name, port] : netlist.ports) append_distinct(ports, name, to_text(port));
  document["ports"] = std::move(ports);
  if (!netlist.placements.empty()) {
    Json placements = Json::object();
    for (const auto& [name, placement] : netlist.placements) append_distinct(placements, name, settings_json(placement));
    document["placements"] = std::move(placements);
  }
  // Extra keys are distinct, and only a field's name can be taken already.
  for (const auto& [key, value] : netlist.extra) {
    // An extra "ports" replaces the value set above in its place, while an extra "nets" beside an
    // empty net list is added at the end.
    if (std::find(kNetlistFields.begin(), kNetlistFields.end(), key) != kNetlistFields.end())
      document[key] = to_json(value);
    else
      append_distinct(document, key, to_json(value));
  }
  return document;
}

nlohmann::ordered_json to_json(const RecursiveNetlist& cells) {
  auto document = nlohmann::ordered_json::object();
  for (const auto& [name, netlist] : cells) append_distinct(document, name, to_json(netlist));
  return document;
}


}  // namespace plover::netlist
