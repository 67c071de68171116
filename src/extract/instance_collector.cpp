/*
 * Turns the instances of a top cell into flat tables of instance names, components, placed ports
 * and opened cells. Cells are met ahead of the walk: that gives their names, port kinds and widths
 * small ids and counts what opening a flattened cell will enter, so the walk itself only reads the
 * entries and can run on several threads. A walker fills a part, either appending to the part's
 * own tables or writing into a stretch of the shared ones sized beforehand. Parts are joined in
 * layout order, which keeps port types in step with ports. Repeated names are merged after that.
 */
#include "extract/instance_collector.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "common/cancellation.hpp"

#include "common/cell_name.hpp"
#include "extract/repeated_names.hpp"
#include "extract/transform.hpp"

namespace plover::extract {

namespace {

Placement placement_of(const gds::GdsInstanceRef& instance) {
  return {instance.x, instance.y, instance.rotation, instance.mirrored};
}

PloverError too_many_ports() {
  return PloverError{GdsError{"the layout places more than " + std::to_string(kMaxPlacedPorts) + " ports"}};
}

PloverError too_many_flattened() {
  return PloverError{GdsError{"opening up flattened cells would place more than " +
                              std::to_string(kMaxFlattenedInstances) + " instances"}};
}

}  // namespace

// Ids are dense and follow first appearance: interning "in", "out", "in" gives 0, 1, 0. The size
// is read before the push, so a new text's id is its place in texts_.
std::uint32_t NameTable::intern(std::string_view text) {
  const auto [it, inserted] = ids_.try_emplace(text, static_cast<std::uint32_t>(texts_.size()));
  if (inserted) texts_.push_back(text);
  return it->second;
}

// Numbers widths as names are numbered, but in whole layout units, so equal widths compare
// exactly; port_width turns them into floating point later.
std::uint32_t InstanceCollector::intern_width(std::int64_t width) {
  const auto [it, inserted] = width_ids_.try_emplace(width, static_cast<std::uint32_t>(widths_.size()));
  if (inserted) widths_.push_back(width);
  return it->second;
}

// With a dbu of 0.001, a stored width of 500 gives 0.5. kNoWidth is no place in widths_, so it has
// to be caught before the lookup.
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

// Reads `ports` and the instance table's size, so it has to run after repeated names are merged
// and before the caller gives up the placed ports.
PortGeometryTable InstanceCollector::port_geometry() const {
  std::vector<std::string> names;
  names.reserve(names_.size());
  for (std::uint32_t id = 0; id < names_.size(); ++id) names.emplace_back(names_.text(id));
  // The widths by id, then none (for kNoWidth).
  std::vector<PortWidth> widths;
  widths.reserve(widths_.size() + 1);
  for (std::uint32_t id = 0; id < widths_.size(); ++id) widths.push_back(port_width(id));
  // With three known widths the ids are 0 to 2 and "none" becomes 3, the place of the empty entry
  // pushed next.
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

// Meets a cell: the first call for a name fills its entry, later calls return it as it is. Callers
// keep pointers to entries while meeting further cells, so cells_ must not move its elements when
// it grows. This changes the shared tables and so must not run during a parallel walk, which uses
// known_cell.
CellEntry& InstanceCollector::cell(std::string_view cell_name) {
  const auto [it, inserted] = cells_.try_emplace(cell_name);
  CellEntry& entry = it->second;
  if (!inserted) return entry;
  // Null when the layout has no such cell. The instance is still recorded if its component is not
  // flattened; if it is, there is nothing to open and it is skipped.
  entry.cell = layout_.get_cell(cell_name);
  entry.id = static_cast<std::uint32_t>(cell_names.size());
  cell_names.push_back(it->first);
  entry.ports = layout_.get_cell_ports(cell_name);
  const std::string component = simplify_cell_name(cell_name);
  entry.component = texts_.store(component);
  // Matched by the simplified component name, not by the layout's cell name, so several cells may
  // be flattened by one entry. A null flatten set flattens nothing.
  entry.flattened = options_.flatten && options_.flatten->contains(component);
  if (entry.ports) {
    // These lists run parallel to entry.ports: add_instance takes the k-th id of each for the k-th
    // raw port.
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

// opening_ gets one mark per cell met so far and is indexed by cell id, so every cell the walk can
// reach must be met before the walker is made.
PartWalker::PartWalker(const InstanceCollector& collector, WalkPart& part)
    : collector_(collector), part_(part), opening_(collector.cell_names.size(), 0) {}

// Records one instance and its ports, in one of two ways: into the room set aside in the shared
// tables when names_out and port_out are set, else by appending to the part's own tables.
Status PartWalker::add_instance(std::string_view name, const CellEntry& entry, const Placement& placement) {
  const double dbu = collector_.dbu();
  const bool record_port_types = collector_.options().record_port_types;
  // Taken before the instance is recorded, so the count so far is the new instance's place within
  // the part.
  const auto id = static_cast<std::uint32_t>(part_.instance_count());
  const InstancePosition position{dbu * static_cast<double>(placement.x), dbu * static_cast<double>(placement.y)};
  const InstancePose pose{static_cast<float>(placement.rotation), placement.mirrored, entry.id};
  if (part_.names_out) {
    // More than was counted (a cyclic layout): the walk goes back to one piece.
    if (part_.instances_written == part_.instance_room) return too_many_flattened();
    if (collector_.options().record_geometry) {
      part_.positions_out[id] = position;
      part_.poses_out[id] = pose;
    }
    part_.names_out[id] = name;
    part_.components_out[id] = entry.component;
    ++part_.instances_written;
  } else {
    if (collector_.options().record_geometry) {
      part_.instance_positions.push_back(position);
      part_.instance_poses.push_back(pose);
    }
    part_.instance_names.push_back(name);
    part_.instance_components.push_back(entry.component);
  }
  // A cell without a port list still counts as an instance; it only places no ports.
  if (!entry.ports) return success();
  const std::size_t placed = part_.port_out ? part_.ports_written : part_.ports.size();
  // Tested for the whole cell before its first port is written, so neither the limit nor the
  // part's room is overrun midway.
  if (placed + entry.ports->size() > kMaxPlacedPorts) return too_many_ports();
  // More than was counted for the part's room (a cyclic layout): the walk
  // goes back to one piece.
  if (part_.port_out && placed + entry.ports->size() > part_.port_room) return too_many_ports();
  const PlacementFrame frame = frame_of(placement);
  const std::vector<gds::RawPort>& raw_ports = *entry.ports;
  for (std::size_t k = 0; k < raw_ports.size(); ++k) {
    const PortPosition position = place_port(raw_ports[k], frame, dbu);
    // The shift makes a part's own number a place in the shared table: instance 4 of a part
    // shifted by 100 is 104. Ports written in place need this now, because join renumbers only
    // those held in part.ports.
    const PlacedPort port{.instance = id + part_.instance_shift,
                          .name = entry.port_names[k],
                          .kind = entry.kinds[k],
                          .width = entry.widths[k],
                          .x = position.x,
                          .y = position.y,
                          .orientation = position.orientation};
    if (part_.port_out) {
      part_.port_out[part_.ports_written++] = port;
    } else {
      part_.ports.push_back(port);
    }
  }
  if (record_port_types)
    part_.port_types.insert(part_.port_types.end(), entry.port_types.begin(), entry.port_types.end());
  return success();
}

// Gives instances of one name a single place. For the names a, b, a, c the new ids are 0, 1, 0, 2:
// the third instance's ports move to place 0, and its component and origin replace the first
// one's. Ports keep their own order, so port types still match them by index.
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
  // Without recorded geometry these two tables are empty, and they are then left alone.
  const bool positioned = instance_positions.size() == count && instance_poses.size() == count;
  names.reserve(count - repeats.size());
  components.reserve(count - repeats.size());
  if (positioned) positions.reserve(count - repeats.size());
  if (positioned) poses.reserve(count - repeats.size());
  auto repeat = repeats.begin();
  for (std::size_t i = 0; i < count; ++i) {
    // One pass suffices because repeats come in rising index order, each pointing back to an
    // earlier instance whose new id is already set.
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

// Reuses the sine and cosine of the last rotation seen. Only one is remembered, so rotations 0,
// 90, 0 are worked out each time they change, while a run of equal ones is worked out once.
PlacementFrame PartWalker::frame_of(const Placement& placement) {
  if (placement.rotation != trig_rotation_) {
    const PlacementFrame frame(placement);
    trig_rotation_ = placement.rotation;
    trig_cos_ = frame.cos_r;
    trig_sin_ = frame.sin_r;
    return frame;
  }
  return PlacementFrame(placement, trig_cos_, trig_sin_);
}

Status PartWalker::add_top_instance(const gds::GdsInstanceRef& instance, const CellEntry& entry) {
  if (entry.flattened) return open_up(entry, instance.name, placement_of(instance));
  return add_instance(instance.name, entry, placement_of(instance));
}

// Adds a part to the collector's tables and renumbers what the part counted from zero. Parts must
// be joined in layout order, since port types and opened instances are appended in the order of
// the calls.
Status InstanceCollector::join(WalkPart& part) {
  // A part written in place has its instances in the tables already.
  const std::size_t offset = part.names_out ? part.instance_shift : instance_names.size();
  // Each walker checks only its own visits against the limit, so the sum over the parts has to be
  // checked here.
  flattened_visits_ += part.flattened_visits;
  if (flattened_visits_ > kMaxFlattenedInstances) return too_many_flattened();
  if (ports.size() + part.ports.size() > kMaxPlacedPorts) return too_many_ports();
  const auto shift = static_cast<std::uint32_t>(offset);
  // The first part into empty tables moves; later ones are appended and
  // given up at once, so the parts and the tables together hold little
  // more than the tables.
  const auto append = [](auto& to, auto& from) {
    if (to.empty() && to.capacity() < from.size()) {
      to = std::move(from);
    } else {
      to.insert(to.end(), from.begin(), from.end());
    }
    // Swapping with an empty table gives the memory back, which clear() would not do.
    std::remove_reference_t<decltype(from)>().swap(from);
  };
  // An opened range [2, 5) in a part shifted by 1000 becomes [1002, 1005). This is needed for
  // parts written in place too, whose ranges are still local; their part.ports is empty, so no
  // port is shifted twice.
  if (shift != 0) {
    for (PlacedPort& port : part.ports) port.instance += shift;
    for (Opened& entry : part.opened) {
      entry.first += shift;
      entry.end += shift;
    }
  }
  if (!part.names_out) {
    append(instance_names, part.instance_names);
    append(instance_components, part.instance_components);
    append(instance_positions, part.instance_positions);
    append(instance_poses, part.instance_poses);
  }
  append(ports, part.ports);
  append(port_types, part.port_types);
  append(opened, part.opened);
  // The composed parent~child names in the instance tables are views into this store, so it must
  // live as long as they do.
  part_texts_.push_back(std::move(part.texts));
  return success();
}

namespace {

// Two capped counts add up to at most 2^63, which still fits in 64 unsigned bits, so the sum
// cannot wrap before it is capped again.
constexpr std::uint64_t kSaturatedCount = std::uint64_t{1} << 62;

void add_saturating(OpenedSize& sum, const OpenedSize& more) {
  sum.instances = std::min(sum.instances + more.instances, kSaturatedCount);
  sum.ports = std::min(sum.ports + more.ports, kSaturatedCount);
}

}  // namespace

// Counts the instances and ports that opening a cell enters, children before parents, and keeps
// each result so that a cell placed many times is counted once. It also meets every cell on the
// way. In a cycle a kept count can be too low: if A holds B and x, and B holds A and y, counting
// from A gives B only y, though opening B itself enters x as well.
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
    // This refers to the layout's own list, not to the stack, so it does not move when the stack
    // grows.
    const std::vector<gds::GdsInstanceRef>& children = top.entry->cell->instances;
    if (top.next == children.size()) {
      top.entry->counting = false;
      const OpenedSize done = top.entry->opened.emplace(top.sum);
      stack.pop_back();
      if (!stack.empty()) add_saturating(stack.back().sum, done);
      continue;
    }
    // The position advances before the child is pushed, so the parent goes on with its next child
    // once this one is done.
    CellEntry& child = collector.cell(children[top.next++].cell);
    if (!child.flattened) {
      // An instance that is not opened counts as one, with its cell's ports. The opened cells
      // themselves add nothing, as they get no place in the instance table.
      add_saturating(top.sum, {1, child.ports ? child.ports->size() : 0});
    } else if (child.opened) {
      add_saturating(top.sum, *child.opened);
    } else if (child.cell && !child.counting) {
      // A missing cell, or one already being counted further down the stack, adds nothing, just as
      // open_up skips it.
      child.counting = true;
      stack.push_back({&child, 0, {}});  // `top` is invalid from here
    }
  }
  return *entry.opened;
}

// The range starts at the current instance count; its end stays 0 until open_up has finished the
// cell. An index is returned because nested openings grow the table and could move its entries.
std::size_t PartWalker::note_opened(const CellEntry& entry, std::string_view name, const Placement& placement) {
  const double dbu = collector_.dbu();
  part_.opened.push_back(
      {name, entry.component,
       InstancePosition{dbu * static_cast<double>(placement.x), dbu * static_cast<double>(placement.y)},
       InstancePose{static_cast<float>(placement.rotation), placement.mirrored, entry.id},
       static_cast<std::uint32_t>(part_.instance_count()), 0});
  return part_.opened.size() - 1;
}

// Replaces an instance by what its cell contains, depth first, so everything opened from one cell
// lies in one unbroken range. A child c of b inside a is named a~b~c. The root is opened whether
// or not its component is in the flatten set; below it the set decides.
Status PartWalker::open_up(const CellEntry& root, std::string_view parent_name, const Placement& parent_placement) {
  if (!root.cell || opening_[root.id]) return success();

  // An explicit stack: hierarchies can be deeper than the call stack allows.
  struct Opening {
    const CellEntry* entry;
    std::string_view name;
    PlacementFrame frame;
    std::size_t next = 0;
    std::size_t record = 0;  // its entry in part_.opened
  };
  std::vector<Opening> stack;
  // Clears the marks of the cells still open when the walk stops early; left set, they would make
  // this walker skip those cells.
  const auto give_up = [&] {
    for (Opening& open : stack) opening_[open.entry->id] = 0;
  };
  opening_[root.id] = 1;
  stack.push_back({&root, parent_name, PlacementFrame(parent_placement), 0,
                   note_opened(root, parent_name, parent_placement)});
  std::string composed;
  while (!stack.empty()) {
    Opening& top = stack.back();
    const std::vector<gds::GdsInstanceRef>& children = top.entry->cell->instances;
    if (top.next == children.size()) {
      // Marks cover only the cells on the current path, so the same cell can be opened again
      // beside this one, but not inside itself.
      opening_[top.entry->id] = 0;
      part_.opened[top.record].end = static_cast<std::uint32_t>(part_.instance_count());
      stack.pop_back();
      continue;
    }
    const gds::GdsInstanceRef& child = children[top.next++];
    // Counts each child met, including those opened or skipped, so a hierarchy that multiplies at
    // every level is stopped even if it never reaches a plain instance.
    if (++part_.flattened_visits > kMaxFlattenedInstances) {
      give_up();
      return too_many_flattened();
    }
    const CellEntry& entry = collector_.known_cell(child.cell);
    composed.assign(top.name).append(1, '~').append(child.name);
    const std::string_view name = part_.texts.store(composed);
    const Placement placement = compose_placement(top.frame, placement_of(child));
    if (!entry.flattened) {
      if (Status added = add_instance(name, entry, placement); !added) {
        give_up();
        return added;
      }
    } else if (entry.cell && !opening_[entry.id]) {
      opening_[entry.id] = 1;
      const std::size_t record = note_opened(entry, name, placement);
      stack.push_back({&entry, name, PlacementFrame(placement), 0, record});  // `top` is invalid from here
    }
  }
  return success();
}

// Opens one cell by itself under a given name and placement. The counting comes first because the
// walker sizes its marks by the cells met. If the opening fails, the part is dropped without being
// joined.
Status extract_cell_recursive(InstanceCollector& collector, std::string_view cell_name, std::string_view parent_name,
                              const Placement& parent_placement) {
  CellEntry& root = collector.cell(cell_name);
  opened_size(collector, root);  // meets every cell the opening reaches
  WalkPart part;
  if (Status opened = PartWalker(collector, part).open_up(root, parent_name, parent_placement); !opened)
    return opened;
  return collector.join(part);
}

namespace {

// Cancellation is asked for every this many top-cell instances.
constexpr std::size_t kCancelCheckInterval = 1 << 14;

// What a part's stretch enters, as counted ahead (exact for acyclic layouts).
OpenedSize counted_size(const std::vector<const CellEntry*>& cells, std::size_t begin, std::size_t end) {
  OpenedSize size;
  for (std::size_t k = begin; k < end; ++k) {
    const CellEntry& entry = *cells[k];
    if (entry.flattened) {
      // A flattened cell that the layout lacks has no count and adds nothing.
      if (entry.opened) add_saturating(size, *entry.opened);
    } else {
      add_saturating(size, {1, entry.ports ? entry.ports->size() : 0});
    }
  }
  return size;
}

// Reserves a part's tables for what its stretch enters (see opened_size).
OpenedSize reserve_part(const std::vector<const CellEntry*>& cells, std::size_t begin, std::size_t end,
                        const CollectorOptions& options, WalkPart& part) {
  const OpenedSize size = counted_size(cells, begin, end);
  // Counts can reach 2^62, far more than can be reserved, so the limits cap them; a walk that goes
  // on past the reserved room just grows the tables.
  const std::uint64_t instances = std::min(size.instances, kMaxFlattenedInstances);
  if (!part.port_out) part.ports.reserve(std::min(size.ports, kMaxPlacedPorts));
  if (part.names_out) return size;
  part.instance_names.reserve(instances);
  part.instance_components.reserve(instances);
  if (options.record_geometry) {
    part.instance_positions.reserve(instances);
    part.instance_poses.reserve(instances);
  }
  return size;
}


Status walk_stretch(const InstanceCollector& collector, const std::vector<gds::GdsInstanceRef>& instances,
                    const std::vector<const CellEntry*>& cells, std::size_t begin, std::size_t end, WalkPart& part) {
  PartWalker walker(collector, part);
  for (std::size_t k = begin; k < end; ++k) {
    // Counted from the stretch's own start, so each stretch asks before its first instance and
    // then every 16384.
    if ((k - begin) % kCancelCheckInterval == 0 && cancel_requested()) return cancelled_error();
    if (Status added = walker.add_top_instance(instances[k], *cells[k]); !added) return added;
  }
  return success();
}

}  // namespace

// Walks fixed-size stretches in parallel, each into its own room in the shared tables. False means
// that a limit, a mismatch with the counts or a cancellation got in the way; the tables may then
// be half filled, and the caller has to empty them before walking again.
bool InstanceCollector::walk_in_stretches(const std::vector<gds::GdsInstanceRef>& instances,
                                            const std::vector<const CellEntry*>& cells) {
  // Parts of a fixed size, so what each holds never depends on the threads.
  const std::size_t per_part = std::max<std::size_t>(options_.instances_per_part, 1);
  // Rounded up: 2500 instances at 1000 a part make three parts, the last with 500.
  const std::size_t part_count = (instances.size() + per_part - 1) / per_part;
  // Each part writes its ports straight into its place in the table, as
  // counted ahead (sizing the table writes nothing), its instances moved
  // past those of the parts before; a part that enters other than counted
  // sends the walk back to one piece.
  std::vector<OpenedSize> counted(part_count);
  // Running sums of the counts: parts with 4, 6 and 5 ports begin at 0, 4 and 10, and the last
  // entry, 15, is the table's size.
  std::vector<std::uint64_t> port_begin(part_count + 1, 0);
  std::vector<std::uint64_t> instance_begin(part_count + 1, 0);
  for (std::size_t p = 0; p < part_count; ++p) {
    const std::size_t begin = p * per_part;
    counted[p] = counted_size(cells, begin, std::min(begin + per_part, instances.size()));
    // Capped one past the limit, which keeps the sums from overflowing yet still shows that the
    // limit was passed.
    port_begin[p + 1] = std::min(port_begin[p] + counted[p].ports, kMaxPlacedPorts + 1);
    instance_begin[p + 1] = std::min(instance_begin[p] + counted[p].instances, kMaxFlattenedInstances + 1);
  }
  // Checked before any table is sized. Plain instances count towards the second limit here but not
  // in a walk in one piece, so a false at this point need not end in an error.
  if (port_begin[part_count] > kMaxPlacedPorts || instance_begin[part_count] > kMaxFlattenedInstances) return false;
  // The tables get their full size before the parts take pointers into them; resizing one during
  // the walk would leave those pointers dangling.
  ports.resize(port_begin[part_count]);
  const std::size_t instance_count = instance_begin[part_count];
  instance_names.resize(instance_count);
  instance_components.resize(instance_count);
  if (options_.record_geometry) {
    instance_positions.resize(instance_count);
    instance_poses.resize(instance_count);
  }
  std::vector<WalkPart> parts(part_count);
  // One byte per part, since the threads write their flags at the same time and vector<bool> would
  // pack several into one shared byte.
  std::vector<std::uint8_t> failed(part_count, 0);
  tbb::parallel_for(std::size_t{0}, part_count, [&](std::size_t p) {
    const std::size_t begin = p * per_part;
    const std::size_t end = std::min(begin + per_part, instances.size());
    WalkPart& part = parts[p];
    part.port_out = ports.data() + port_begin[p];
    part.port_room = counted[p].ports;
    part.instance_shift = static_cast<std::uint32_t>(instance_begin[p]);
    part.names_out = instance_names.data() + instance_begin[p];
    part.components_out = instance_components.data() + instance_begin[p];
    if (options_.record_geometry) {
      part.positions_out = instance_positions.data() + instance_begin[p];
      part.poses_out = instance_poses.data() + instance_begin[p];
    }
    part.instance_room = counted[p].instances;
    reserve_part(cells, begin, end, options_, part);
    const bool walked = walk_stretch(*this, instances, cells, begin, end, part).ok();
    // Entering less than was counted fails as well, because it would leave blank entries in the
    // middle of the tables.
    failed[p] = walked && part.ports_written == counted[p].ports && part.instances_written == counted[p].instances
                    ? 0
                    : 1;
  });
  if (std::find(failed.begin(), failed.end(), 1) != failed.end()) return false;
  for (WalkPart& part : parts)
    if (!join(part)) return false;
  return true;
}

// Tries the parallel walk when it can pay off, and otherwise, or when that gives up, walks
// everything as one part. The parallel way needs empty tables, because it sizes them from its own
// counts and writes from the first place on.
Status InstanceCollector::walk_top_instances(const std::vector<gds::GdsInstanceRef>& instances,
                                             const std::vector<const CellEntry*>& cells) {
  const bool fresh = instance_names.empty() && ports.empty() && opened.empty() && flattened_visits_ == 0;
  // On one thread the parts would only add their joining.
  const bool parallel = tbb::this_task_arena::max_concurrency() > 1;
  if (fresh && parallel && instances.size() > options_.instances_per_part) {
    if (walk_in_stretches(instances, cells)) return success();
    // A cancelled stretch also makes the parallel walk return false; without this test the whole
    // walk would start over.
    if (cancel_requested()) return cancelled_error();
    // Some limit was passed: the walk in one piece tells which, and where.
    instance_names = {};
    instance_components = {};
    ports = {};
    instance_positions = {};
    instance_poses = {};
    port_types = {};
    opened = {};
    part_texts_.clear();
    // join adds to this count, so visits left from the first try would be charged against the
    // limit twice.
    flattened_visits_ = 0;
  }
  WalkPart part;
  reserve_part(cells, 0, instances.size(), options_, part);
  // On an error the part is dropped and the collector's instance and port tables stay empty or as
  // they were before the call.
  if (Status walked = walk_stretch(*this, instances, cells, 0, instances.size(), part); !walked) return walked;
  return join(part);
}

}  // namespace plover::extract
