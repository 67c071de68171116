#include "extract/instance_collector.hpp"

#include <algorithm>
#include <utility>

#include "common/cell_name.hpp"
#include "extract/repeated_names.hpp"
#include "extract/transform.hpp"

namespace plover::extract {

namespace {

Placement placement_of(const gds::GdsInstanceRef& instance) {
  return {instance.x, instance.y, instance.rotation, instance.mirrored};
}

}  // namespace

std::uint32_t NameTable::intern(std::string_view text) {
  const auto [it, inserted] = ids_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
  if (inserted) texts_.push_back(text);
  return it->second;
}

std::uint32_t InstanceCollector::intern_width(std::int64_t width) {
  const auto [it, inserted] = width_ids_.try_emplace(width, static_cast<std::uint32_t>(widths_.size()));
  if (inserted) widths_.push_back(width);
  return it->second;
}

std::optional<double> InstanceCollector::port_width(std::uint32_t id) const {
  if (id == kNoWidth) return std::nullopt;
  return layout_.dbu * static_cast<double>(widths_[id]);
}

std::vector<PortWidth> InstanceCollector::port_widths() const {
  std::vector<PortWidth> widths;
  widths.reserve(widths_.size());
  for (std::uint32_t id = 0; id < widths_.size(); ++id) widths.push_back(port_width(id));
  return widths;
}

PortGeometryTable InstanceCollector::port_geometry() const {
  std::vector<std::string> names;
  names.reserve(names_.size());
  for (std::uint32_t id = 0; id < names_.size(); ++id) names.emplace_back(names_.text(id));
  // The widths by id, then none (for kNoWidth).
  std::vector<PortWidth> widths;
  widths.reserve(widths_.size() + 1);
  for (std::uint32_t id = 0; id < widths_.size(); ++id) widths.push_back(port_width(id));
  const auto no_width = static_cast<std::uint32_t>(widths.size());
  widths.push_back(std::nullopt);
  return PortGeometryTable::build(
      instance_names.size(), ports.size(), [&](std::size_t i) { return ports[i].instance; },
      [&](std::size_t i) {
        const PlacedPort& port = ports[i];
        return PortGeometryTable::Spot{port.name, port.width == kNoWidth ? no_width : port.width, port.x, port.y};
      },
      std::move(names), std::move(widths));
}

InstanceCollector::InstanceCollector(const gds::GdsData& layout, const CollectorOptions& options)
    : layout_(layout), options_(options) {}

CellEntry& InstanceCollector::cell(std::string_view cell_name) {
  const auto [it, inserted] = cells_.try_emplace(cell_name);
  CellEntry& entry = it->second;
  if (!inserted) return entry;
  entry.cell = layout_.get_cell(cell_name);
  entry.id = static_cast<std::uint32_t>(cell_names.size());
  cell_names.push_back(it->first);
  entry.ports = layout_.get_cell_ports(cell_name);
  const std::string component = simplify_cell_name(cell_name);
  entry.component = texts_.store(component);
  entry.flattened = options_.flatten && options_.flatten->contains(component);
  if (entry.ports) {
    entry.port_names.reserve(entry.ports->size());
    entry.kinds.reserve(entry.ports->size());
    entry.widths.reserve(entry.ports->size());
    for (const gds::RawPort& port : *entry.ports) {
      entry.port_names.push_back(names_.intern(port.name));
      entry.kinds.push_back(
          kinds_.intern(port.port_type, port.cross_section ? names_.intern(*port.cross_section) : kNoCrossSection));
      entry.widths.push_back(port.width ? intern_width(*port.width) : kNoWidth);
      if (options_.record_port_types)
        entry.port_types.push_back(port.port_type ? names_.intern(*port.port_type) : kNoPortType);
    }
  }
  return entry;
}

Status InstanceCollector::add_instance(std::string_view name, const CellEntry& entry, const Placement& placement) {
  const double dbu = layout_.dbu;
  if (options_.record_geometry) {
    instance_positions.push_back(
        InstancePosition{dbu * static_cast<double>(placement.x), dbu * static_cast<double>(placement.y)});
    instance_poses.push_back({static_cast<float>(placement.rotation), placement.mirrored, entry.id});
  }
  const auto id = static_cast<std::uint32_t>(instance_names.size());
  instance_names.push_back(name);
  instance_components.push_back(entry.component);
  if (!entry.ports) return success();
  if (ports.size() + entry.ports->size() > kMaxPlacedPorts)
    return PloverError{GdsError{"the layout places more than " + std::to_string(kMaxPlacedPorts) + " ports"}};
  const PlacementFrame frame = frame_of(placement);
  const std::vector<gds::RawPort>& raw_ports = *entry.ports;
  for (std::size_t k = 0; k < raw_ports.size(); ++k) {
    const PortPosition position = place_port(raw_ports[k], frame, dbu);
    ports.push_back({.instance = id,
                     .name = entry.port_names[k],
                     .kind = entry.kinds[k],
                     .width = entry.widths[k],
                     .x = position.x,
                     .y = position.y,
                     .orientation = position.orientation});
  }
  if (options_.record_port_types) port_types.insert(port_types.end(), entry.port_types.begin(), entry.port_types.end());
  return success();
}

void InstanceCollector::merge_repeated_names() {
  const std::vector<RepeatedName> repeats = find_repeated_names(instance_names);
  if (repeats.empty()) return;
  // New ids: the first of each name in order; a repeat takes its first's id.
  const std::size_t count = instance_names.size();
  std::vector<std::uint32_t> merged_id(count);
  std::vector<std::string_view> names;
  std::vector<std::string_view> components;
  InstancePositions positions;
  InstancePoses poses;
  const bool positioned = instance_positions.size() == count && instance_poses.size() == count;
  names.reserve(count - repeats.size());
  components.reserve(count - repeats.size());
  if (positioned) positions.reserve(count - repeats.size());
  if (positioned) poses.reserve(count - repeats.size());
  auto repeat = repeats.begin();
  for (std::size_t i = 0; i < count; ++i) {
    if (repeat != repeats.end() && repeat->index == i) {
      merged_id[i] = merged_id[repeat->first];
      // The last component and origin win.
      components[merged_id[i]] = instance_components[i];
      if (positioned) positions[merged_id[i]] = instance_positions[i];
      if (positioned) poses[merged_id[i]] = instance_poses[i];
      ++repeat;
      continue;
    }
    merged_id[i] = static_cast<std::uint32_t>(names.size());
    names.push_back(instance_names[i]);
    components.push_back(instance_components[i]);
    if (positioned) positions.push_back(instance_positions[i]);
    if (positioned) poses.push_back(instance_poses[i]);
  }
  instance_names = std::move(names);
  instance_components = std::move(components);
  if (positioned) instance_positions = std::move(positions);
  if (positioned) instance_poses = std::move(poses);
  for (PlacedPort& port : ports) port.instance = merged_id[port.instance];
  // The ranges of opened instances no longer hold.
  for (Opened& entry : opened) entry.first = entry.end = 0;
}

PlacementFrame InstanceCollector::frame_of(const Placement& placement) {
  if (placement.rotation != trig_rotation_) {
    const PlacementFrame frame(placement);
    trig_rotation_ = placement.rotation;
    trig_cos_ = frame.cos_r;
    trig_sin_ = frame.sin_r;
    return frame;
  }
  return PlacementFrame(placement, trig_cos_, trig_sin_);
}

Status InstanceCollector::add_top_instance(const gds::GdsInstanceRef& instance, const CellEntry& entry) {
  if (entry.flattened)
    return extract_cell_recursive(*this, instance.cell, instance.name, placement_of(instance));
  return add_instance(instance.name, entry, placement_of(instance));
}

namespace {

constexpr std::uint64_t kSaturatedCount = std::uint64_t{1} << 62;

void add_saturating(OpenedSize& sum, const OpenedSize& more) {
  sum.instances = std::min(sum.instances + more.instances, kSaturatedCount);
  sum.ports = std::min(sum.ports + more.ports, kSaturatedCount);
}

}  // namespace

OpenedSize opened_size(InstanceCollector& collector, CellEntry& entry) {
  if (entry.opened) return *entry.opened;
  if (!entry.cell || entry.counting) return {};
  // An explicit stack, as for the opening itself.
  struct Counting {
    CellEntry* entry;
    std::size_t next = 0;
    OpenedSize sum;
  };
  std::vector<Counting> stack;
  entry.counting = true;
  stack.push_back({&entry, 0, {}});
  while (!stack.empty()) {
    Counting& top = stack.back();
    const std::vector<gds::GdsInstanceRef>& children = top.entry->cell->instances;
    if (top.next == children.size()) {
      top.entry->counting = false;
      const OpenedSize done = top.entry->opened.emplace(top.sum);
      stack.pop_back();
      if (!stack.empty()) add_saturating(stack.back().sum, done);
      continue;
    }
    CellEntry& child = collector.cell(children[top.next++].cell);
    if (!child.flattened) {
      add_saturating(top.sum, {1, child.ports ? child.ports->size() : 0});
    } else if (child.opened) {
      add_saturating(top.sum, *child.opened);
    } else if (child.cell && !child.counting) {
      child.counting = true;
      stack.push_back({&child, 0, {}});  // `top` is invalid from here
    }
  }
  return *entry.opened;
}

Status extract_cell_recursive(InstanceCollector& collector, std::string_view cell_name, std::string_view parent_name,
                              const Placement& parent_placement) {
  CellEntry& root = collector.cell(cell_name);
  if (!root.cell || root.opening) return success();

  // An explicit stack: hierarchies can be deeper than the call stack allows.
  struct Opening {
    CellEntry* entry;
    std::string_view name;
    PlacementFrame frame;
    std::size_t next = 0;
    std::size_t record = 0;  // its entry in collector.opened
  };
  // Each opened instance is noted with the range of instances it enters.
  const auto note_opened = [&](const CellEntry& entry, std::string_view name, const Placement& placement) {
    const double dbu = collector.dbu();
    collector.opened.push_back({name, entry.component,
                                InstancePosition{dbu * static_cast<double>(placement.x),
                                                 dbu * static_cast<double>(placement.y)},
                                InstancePose{static_cast<float>(placement.rotation), placement.mirrored, entry.id},
                                static_cast<std::uint32_t>(collector.instance_names.size()), 0});
    return collector.opened.size() - 1;
  };
  std::vector<Opening> stack;
  root.opening = true;
  stack.push_back({&root, parent_name, PlacementFrame(parent_placement), 0,
                   note_opened(root, parent_name, parent_placement)});
  std::string composed;
  while (!stack.empty()) {
    Opening& top = stack.back();
    const std::vector<gds::GdsInstanceRef>& children = top.entry->cell->instances;
    if (top.next == children.size()) {
      top.entry->opening = false;
      collector.opened[top.record].end = static_cast<std::uint32_t>(collector.instance_names.size());
      stack.pop_back();
      continue;
    }
    const gds::GdsInstanceRef& child = children[top.next++];
    if (++collector.flattened_visits() > kMaxFlattenedInstances) {
      for (Opening& open : stack) open.entry->opening = false;
      return PloverError{GdsError{"opening up flattened cells would place more than " +
                                  std::to_string(kMaxFlattenedInstances) + " instances"}};
    }
    CellEntry& entry = collector.cell(child.cell);
    composed.assign(top.name).append(1, '~').append(child.name);
    const std::string_view name = collector.store(composed);
    const Placement placement = compose_placement(top.frame, placement_of(child));
    if (!entry.flattened) {
      if (Status added = collector.add_instance(name, entry, placement); !added) {
        for (Opening& open : stack) open.entry->opening = false;
        return added;
      }
    } else if (entry.cell && !entry.opening) {
      entry.opening = true;
      const std::size_t record = note_opened(entry, name, placement);
      stack.push_back({&entry, name, PlacementFrame(placement), 0, record});  // `top` is invalid from here
    }
  }
  return success();
}

}  // namespace plover::extract
