/*
 * Converts an LvsResult into a report database, with one item per finding: a category path, a text
 * and, where positions are known, markers. to_rdb_with_positions sets up the category tree and
 * then walks the result's lists in a fixed order, calling one item builder per kind of finding.
 * The builders share the small position helpers at the top, which give nothing when the locator is
 * null or lacks a port, so an item then merely goes without that marker. Category paths are plain
 * strings written out in the builders, and they have to agree with the names in category_tree.
 */
#include "lvs/lvs_rdb.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/overloaded.hpp"
#include "lvs/explain.hpp"
#include "lvs/explanation_rdb.hpp"

namespace plover::lvs {

namespace {

// Paths through the tree that category_tree builds, its levels joined by dots; renaming a category
// there means changing its path here or in the item builders as well.
constexpr std::string_view kOpenCategory = "LVS.open";
constexpr std::string_view kIntendedOpenCategory = "LVS.intended_open";

rdb::Category category(std::string name, std::string description) {
  return rdb::Category(std::move(name)).with_description(std::move(description));
}

// The categories the plain check has, and those of the opt-in checks and
// rules only where they ran (or, for intended opens, found some), so that a
// plain report keeps its tree.
rdb::Category category_tree(const LvsResult& result) {
  rdb::Category instance = category("instance", "Instance mismatches")
                               .with_subcategory(category("missing_in_layout", "Missing in layout"))
                               .with_subcategory(category("missing_in_schematic", "Missing in schematic"))
                               .with_subcategory(category("component_mismatch", "Component mismatch"));
  // Has to come before the tree below takes `instance` by move; a subcategory added afterwards
  // would not reach the tree.
  if (result.settings_checked) instance.with_subcategory(category("settings_mismatch", "Settings mismatch"));
  rdb::Category tree = category("LVS", "LVS Errors")
      .with_subcategory(std::move(instance))
      .with_subcategory(category("net", "Net mismatches")
                            .with_subcategory(category("missing_in_layout", "Missing in layout"))
                            .with_subcategory(category("missing_in_schematic", "Missing in schematic")))
      .with_subcategory(category("port", "Port mismatches")
                            .with_subcategory(category("missing_in_layout", "Missing in layout"))
                            .with_subcategory(category("missing_in_schematic", "Missing in schematic"))
                            .with_subcategory(category("mismatch", "Port mismatch")))
      .with_subcategory(category("open", "Open (dangling) ports"))
      .with_subcategory(category("short", "Geometric shorts (unexpected overlaps)"));
  // Tests the same list that supplies the intended-open items, though a list whose entries all
  // lack ports gives the category and no items.
  if (!result.intended_opens.empty())
    tree.with_subcategory(category("intended_open", "Open ports the schematic leaves open too (not errors)"));
  if (result.joints_checked) tree.with_subcategory(joint_warning_category());
  return tree;
}

struct Position {
  double x = 0.0;
  double y = 0.0;
};

// None both without a locator and for a port it does not know; callers treat the two alike and
// leave the marker out.
std::optional<Position> position_of(const extract::PortLocator* positions, const InstancePort& port) {
  if (!positions) return std::nullopt;
  const std::optional<extract::PortGeometry> found = positions->find(port);
  if (!found) return std::nullopt;
  return Position{found->x, found->y};
}

// Needs at least one point, since an empty list would divide zero by zero; net_item checks this
// before each call. For (0, 0) and (4, 2) the result is (2, 1).
Position mean(const std::vector<Position>& points) {
  Position sum;
  for (const Position& point : points) {
    sum.x += point.x;
    sum.y += point.y;
  }
  const double count = static_cast<double>(points.size());
  return Position{sum.x / count, sum.y / count};
}

// The bounding box of the instance's positioned ports, widened by 1 on each
// side in a direction where it is (nearly) flat; none without them.
std::optional<rdb::BoxValue> instance_box(const extract::PortLocator* positions, const std::string& instance) {
  if (!positions) return std::nullopt;
  const auto spots = positions->spots_of(instance);
  if (spots.empty()) return std::nullopt;
  // Starting from the first spot avoids sentinel values and is why the empty case has to return
  // earlier.
  rdb::BoxValue box{spots[0].x, spots[0].y, spots[0].x, spots[0].y};
  for (const extract::PortGeometryTable::Spot& spot : spots) {
    box.x1 = std::min(box.x1, spot.x);
    box.y1 = std::min(box.y1, spot.y);
    box.x2 = std::max(box.x2, spot.x);
    box.y2 = std::max(box.y2, spot.y);
  }
  // Each direction is widened on its own, so that the marker has an area to show. One port at (5,
  // 5) gives (4, 4) to (6, 6); ports at (0, 0) and (10, 0) keep x from 0 to 10 and get y from -1
  // to 1.
  if (box.x2 - box.x1 < 0.001) {
    box.x1 -= 1.0;
    box.x2 += 1.0;
  }
  if (box.y2 - box.y1 < 0.001) {
    box.y1 -= 1.0;
    box.y2 += 1.0;
  }
  return box;
}

void add_box(rdb::Item& item, const std::optional<rdb::BoxValue>& box) {
  if (box) item.with_box(box->x1, box->y1, box->x2, box->y2);
}

// The kind of error decides where the box comes from. An instance missing in the layout has no
// layout ports to enclose, so its schematic placement is marked instead; the other three kinds are
// boxed around their ports in the layout.
rdb::Item instance_item(const InstanceError& error, const std::string& top_cell,
                        const extract::PortLocator* port_positions, const SchematicPlacements* placements) {
  return std::visit(
      Overloaded{
          [&](const InstanceMissingInLayout& e) {
            rdb::Item item("LVS.instance.missing_in_layout", top_cell);
            item.with_text("Instance '" + e.name + "' (" + e.component + ") in schematic but not in layout");
            if (placements) {
              const auto found = placements->find(e.name);
              if (found != placements->end()) {
                const SchematicPosition& at = found->second;
                // A unit square centred on the placement: (10, 20) gives (9.5, 19.5) to (10.5,
                // 20.5).
                item.with_box(at.x - 0.5, at.y - 0.5, at.x + 0.5, at.y + 0.5);
              }
            }
            return item;
          },
          [&](const InstanceMissingInSchematic& e) {
            rdb::Item item("LVS.instance.missing_in_schematic", top_cell);
            item.with_text("Instance '" + e.name + "' (" + e.component + ") in layout but not in schematic");
            add_box(item, instance_box(port_positions, e.name));
            return item;
          },
          [&](const ComponentMismatch& e) {
            rdb::Item item("LVS.instance.component_mismatch", top_cell);
            item.with_text("Instance '" + e.name + "': schematic has '" + e.schematic_component +
                           "', layout has '" + e.layout_component + "'");
            add_box(item, instance_box(port_positions, e.name));
            return item;
          },
          [&](const SettingsMismatch& e) {
            rdb::Item item("LVS.instance.settings_mismatch", top_cell);
            item.with_text(settings_mismatch_text(e));
            add_box(item, instance_box(port_positions, e.name));
            return item;
          },
      },
      error);
}

// Builds the item in three stages: the text from the port references as they stand, a comment that
// spells out the port pairs behind merged references, and markers from the ports that have
// positions. The last two both work on `expanded`, which holds one list of single ports per
// reference.
rdb::Item net_item(const NetError& error, const std::string& top_cell,
                   const extract::PortLocator* port_positions) {
  const bool missing_in_layout = error.kind == NetErrorKind::MissingInLayout;
  rdb::Item item(missing_in_layout ? "LVS.net.missing_in_layout" : "LVS.net.missing_in_schematic", top_cell);
  const std::string reason = missing_in_layout ? "in schematic but not in layout" : "in layout but not in schematic";

  std::string text;
  // Two references read as a pair, \"Net A <-> B\"; any other number is listed in braces, \"Net
  // {A; B; C}\".
  if (error.ports.size() == 2) {
    text = "Net " + netlist::to_text(error.ports[0]) + " <-> " + netlist::to_text(error.ports[1]) + " " + reason;
  } else {
    text = "Net {";
    for (std::size_t i = 0; i < error.ports.size(); ++i) {
      if (i != 0) text += "; ";
      text += netlist::to_text(error.ports[i]);
    }
    text += "} " + reason;
  }
  item.with_text(with_explanation(std::move(text), explanation_text(error)));

  std::vector<std::vector<InstancePort>> expanded;
  expanded.reserve(error.ports.size());
  for (const InstancePortRef& ref : error.ports) expanded.push_back(expand_port_ref(ref));

  if (expanded.size() >= 2) {
    // Counts the pairs of ports from different references; ports within one reference are not
    // paired. References of 2, 3 and 1 ports give 2*3 + 2*1 + 3*1 = 11. The count comes first
    // because the heading states it, and a single pair gets no comment since the text already
    // names it. The loops below must visit the same pairs, or heading and list disagree.
    std::size_t cross_pairs = 0;
    for (std::size_t i = 0; i < expanded.size(); ++i)
      for (std::size_t j = i + 1; j < expanded.size(); ++j) cross_pairs += expanded[i].size() * expanded[j].size();
    if (cross_pairs > 1) {
      std::string comment = "Cross-pairs (" + std::to_string(cross_pairs) + "):\n";
      for (std::size_t i = 0; i < expanded.size(); ++i)
        for (std::size_t j = i + 1; j < expanded.size(); ++j)
          for (const InstancePort& a : expanded[i])
            for (const InstancePort& b : expanded[j])
              comment += "  " + netlist::to_text(a) + " <-> " + netlist::to_text(b) + "\n";
      // Drops the line break that the last pair leaves behind.
      while (!comment.empty() && (comment.back() == '\n' || comment.back() == ' ' || comment.back() == '\t' ||
                                  comment.back() == '\r'))
        comment.pop_back();
      item.with_comment(std::move(comment));
    }
  }

  if (!port_positions) return item;
  // One anchor per reference with at least one positioned port: the mean of those ports. A
  // reference with several is drawn as spokes to its anchor, so ports at (0, 0) and (0, 2) each
  // get an edge to (0, 1).
  std::vector<Position> anchors;
  for (const std::vector<InstancePort>& ports : expanded) {
    std::vector<Position> found;
    for (const InstancePort& port : ports)
      if (auto at = position_of(port_positions, port)) found.push_back(*at);
    // Keeps mean from being called on an empty list.
    if (found.empty()) continue;
    const Position anchor = mean(found);
    if (found.size() > 1)
      for (const Position& at : found) item.with_edge(at.x, at.y, anchor.x, anchor.y);
    anchors.push_back(anchor);
  }
  // The anchors are then joined: one is a point, two share an edge, and three or more form a star
  // around their mean. Four anchors thus need 4 edges instead of the 6 that joining every pair
  // would take. With no anchors the item has no marker.
  if (anchors.size() == 1) {
    item.with_point(anchors[0].x, anchors[0].y);
  } else if (anchors.size() == 2) {
    item.with_edge(anchors[0].x, anchors[0].y, anchors[1].x, anchors[1].y);
  } else if (anchors.size() >= 3) {
    const Position centre = mean(anchors);
    for (const Position& at : anchors) item.with_edge(at.x, at.y, centre.x, centre.y);
  }
  return item;
}

rdb::Item port_item(const PortError& error, const std::string& top_cell,
                    const extract::PortLocator* port_positions) {
  // Adds nothing when the port has no known position.
  const auto point_at = [&](rdb::Item& item, const InstancePort& port) {
    if (auto at = position_of(port_positions, port)) item.with_point(at->x, at->y);
  };
  return std::visit(Overloaded{
                        [&](const PortMissingInLayout& e) {
                          rdb::Item item("LVS.port.missing_in_layout", top_cell);
                          item.with_text("Port '" + e.name + "' (" + netlist::to_text(e.instance_port) +
                                         ") in schematic but not in layout");
                          point_at(item, e.instance_port);
                          return item;
                        },
                        [&](const PortMissingInSchematic& e) {
                          rdb::Item item("LVS.port.missing_in_schematic", top_cell);
                          item.with_text("Port '" + e.name + "' (" + netlist::to_text(e.instance_port) +
                                         ") in layout but not in schematic");
                          point_at(item, e.instance_port);
                          return item;
                        },
                        [&](const PortMismatch& e) {
                          rdb::Item item("LVS.port.mismatch", top_cell);
                          item.with_text("Port '" + e.name + "': schematic has " +
                                         netlist::to_text(e.schematic_port) + ", layout has " +
                                         netlist::to_text(e.layout_port));
                          // The text names both ports, but only the layout's is marked.
                          point_at(item, e.layout_port);
                          return item;
                        },
                    },
                    error);
}

// Needs at least one port, as ports[0] is read; to_rdb_with_positions skips errors without any.
// One port is named alone, several of one instance are merged into a single group, and ports of
// different instances are listed with commas.
std::string open_error_text(const std::vector<InstancePort>& ports) {
  if (ports.size() == 1) return "Open port: " + netlist::to_text(ports[0]) + " is not connected";
  const bool one_instance = std::all_of(ports.begin(), ports.end(),
                                        [&](const InstancePort& port) { return port.instance == ports[0].instance; });
  if (one_instance) {
    netlist::InstancePorts group{ports[0].instance, {}};
    group.ports.reserve(ports.size());
    for (const InstancePort& port : ports) group.ports.push_back(port.port);
    return "Open port: " + netlist::to_text(group) + " is not connected";
  }
  std::string joined;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (i != 0) joined += ", ";
    joined += netlist::to_text(ports[i]);
  }
  return "Open ports: " + joined + " are not connected";
}

rdb::Item short_item(const ShortError& error, const std::string& top_cell) {
  std::string through;
  // Chains v1 and v2 give \" through 'v1', 'v2'\"; without chains the phrase is left out entirely.
  if (!error.through_chains.empty()) {
    through = " through '";
    for (std::size_t i = 0; i < error.through_chains.size(); ++i) {
      if (i != 0) through += "', '";
      through += error.through_chains[i];
    }
    through += "'";
  }
  // Each overlap polygon counts as one location and becomes one marker. The polygons carry their
  // own coordinates, so shorts are marked even without a port locator.
  const std::size_t locations = error.overlap_polygons.size();
  rdb::Item item("LVS.short", top_cell);
  item.with_text("Geometric short between '" + error.chain1 + "' and '" + error.chain2 + "'" + through + " (" +
                 std::to_string(locations) + " location" + (locations == 1 ? "" : "s") + ")");
  for (const shorts::Ring& ring : error.overlap_polygons) {
    std::vector<rdb::Point> points;
    points.reserve(ring.size());
    for (const shorts::GeoPoint& point : ring) points.push_back(rdb::Point{point.x, point.y});
    item.with_polygon(std::move(points));
  }
  return item;
}

}  // namespace

// Keeps the group's order. An empty group gives an empty list, which in net_item adds no pairs and
// no anchor.
std::vector<InstancePort> expand_port_ref(const InstancePortRef& ref) {
  return std::visit(Overloaded{
                        [](const InstancePort& single) { return std::vector<InstancePort>{single}; },
                        [](const netlist::InstancePorts& group) {
                          std::vector<InstancePort> ports;
                          ports.reserve(group.ports.size());
                          for (const std::string& port : group.ports) ports.push_back({group.instance, port});
                          return ports;
                        },
                    },
                    ref.value);
}

rdb::Item open_error_item(std::string text, const std::string& top_cell, const std::vector<InstancePort>& ports,
                          const extract::PortLocator* port_positions) {
  rdb::Item item(std::string(kOpenCategory), top_cell);
  item.with_text(std::move(text));
  if (!port_positions) return item;
  for (const InstancePort& port : ports) {
    const std::optional<extract::PortGeometry> found = port_positions->find(port);
    if (!found) continue;
    const extract::PortGeometry& at = *found;
    // The width is laid along x: a port of width 3 at (10, 0) gives (8.5, -0.5) to (11.5, 0.5).
    const double half_width = at.width ? *at.width / 2.0 : 0.5;
    item.with_box(at.x - half_width, at.y - 0.5, at.x + half_width, at.y + 0.5);
  }
  return item;
}

rdb::ReportDatabase to_rdb_with_positions(const LvsResult& result, const std::string& top_cell,
                                          const extract::PortLocator* port_positions,
                                          const SchematicPlacements* placements) {
  rdb::ReportDatabase database("LVS Results");
  database.with_top_cell(top_cell);
  database.add_category(category_tree(result));
  database.add_cell(top_cell);
  // Only a capacity: the number of items can differ, as open errors without ports are skipped
  // below.
  database.items.reserve(result.error_count());

  for (const InstanceError& error : result.instance_errors)
    database.add_item(instance_item(error, top_cell, port_positions, placements));
  for (const NetError& error : result.net_errors) database.add_item(net_item(error, top_cell, port_positions));
  for (const PortError& error : result.port_errors) database.add_item(port_item(error, top_cell, port_positions));
  for (const OpenError& error : result.open_errors) {
    if (error.instance_ports.empty()) continue;
    rdb::Item item = open_error_item(with_explanation(open_error_text(error.instance_ports), explanation_text(error)),
                                     top_cell, error.instance_ports, port_positions);
    // Goes onto the item before it is moved into the database on the next step.
    add_near_miss_edges(item, error, port_positions);
    database.add_item(std::move(item));
  }
  for (const ShortError& error : result.short_errors) database.add_item(short_item(error, top_cell));
  for (const OpenError& error : result.intended_opens) {
    if (error.instance_ports.empty()) continue;
    rdb::Item item =
        open_error_item(open_error_text(error.instance_ports), top_cell, error.instance_ports, port_positions);
    // open_error_item files its item under LVS.open, so the category is replaced here; otherwise
    // an intended open would appear among the errors. These items carry no explanation and no
    // near-miss edges.
    item.category = std::string(kIntendedOpenCategory);
    database.add_item(std::move(item));
  }
  for (const JointWarning& warning : result.warnings)
    database.add_item(joint_warning_item(warning, top_cell, port_positions));
  return database;
}

}  // namespace plover::lvs
