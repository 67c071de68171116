/*
 * Turns a layout file's top cell into boxes and lines to draw. read_layout_outline loads the
 * layout and passes the top cell's direct placements one by one to an OutlineBuilder, which
 * appends to the outline it was given. The builder works out one CellOutline per distinct cell
 * name, in the cell's own frame, and reuses it; each placement then transforms it and scales it by
 * the database unit.
 */
#include "lvs/layout_outline.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

#include "common/cell_name.hpp"
#include "extract/transform.hpp"
#include "gds/layout.hpp"

namespace plover::lvs {

namespace {

// Starts inverted, so the first add sets all four sides; add moves both axes together, which is
// why empty() needs to look at x alone.
struct LocalBox {
  std::int64_t x1 = std::numeric_limits<std::int64_t>::max(), y1 = std::numeric_limits<std::int64_t>::max();
  std::int64_t x2 = std::numeric_limits<std::int64_t>::min(), y2 = std::numeric_limits<std::int64_t>::min();
  bool empty() const { return x1 > x2; }
  void add(std::int64_t x, std::int64_t y, std::int64_t margin = 0) {
    x1 = std::min(x1, x - margin);
    y1 = std::min(y1, y - margin);
    x2 = std::max(x2, x + margin);
    y2 = std::max(y2, y + margin);
  }
};

// What the map needs of one cell, worked out once per cell name.
struct CellOutline {
  std::uint32_t index = 0;
  LocalBox box;        // database units, in the cell's frame
  bool routing = false;
  const std::vector<gds::RawPort>* ports = nullptr;
};

// Stays empty when the structure is absent or holds only Node shapes. A path is widened by half
// its width on each side: width 200 around x = 1000 reaches from 900 to 1100.
LocalBox polygon_box(const gds::GdsLibrary& library, std::string_view cell) {
  LocalBox box;
  const gds::GdsStructure* structure = library.first_structure(cell);
  if (!structure) return box;
  for (const gds::GdsShape& shape : structure->shapes) {
    if (shape.kind == gds::ShapeKind::Node) continue;
    const std::int64_t margin = shape.kind == gds::ShapeKind::Path ? std::abs(std::int64_t{shape.width}) / 2 : 0;
    for (const gds::GdsPoint& point : library.points(shape)) box.add(point.x, point.y, margin);
  }
  return box;
}

class OutlineBuilder {
 public:
  OutlineBuilder(const gds::GdsData& layout, const std::unordered_set<std::string>& components, LayoutOutline& out)
      : layout_(layout), components_(components), out_(out) {}

  void add(const gds::GdsInstanceRef& instance) {
    const CellOutline& cell = cell_of(instance.cell);
    const extract::PlacementFrame frame(Placement{instance.x, instance.y, instance.rotation, instance.mirrored});
    if (cell.routing) {
      const extract::PortPosition a = extract::place_port((*cell.ports)[0], frame, layout_.dbu);
      const extract::PortPosition b = extract::place_port((*cell.ports)[1], frame, layout_.dbu);
      out_.routes.push_back({a.x, a.y, b.x, b.y});
      return;
    }
    OutlineBox box{0, 0, 0, 0, cell.index};
    // With neither polygons nor ports, the box shrinks to the placement's origin.
    if (cell.box.empty()) {
      box = {instance.x * layout_.dbu, instance.y * layout_.dbu, instance.x * layout_.dbu, instance.y * layout_.dbu,
             cell.index};
    } else {
      // A turn can change which corner is lowest, so all four are placed and the extremes taken
      // anew: (0, 0) to (10, 4), turned a quarter counter-clockwise about the origin, spans (-4,
      // 0) to (0, 10).
      box.x1 = box.y1 = std::numeric_limits<double>::max();
      box.x2 = box.y2 = std::numeric_limits<double>::lowest();
      for (const auto& [px, py] : {std::pair{cell.box.x1, cell.box.y1}, std::pair{cell.box.x1, cell.box.y2},
                                   std::pair{cell.box.x2, cell.box.y1}, std::pair{cell.box.x2, cell.box.y2}}) {
        std::int64_t x = 0, y = 0;
        frame.apply(px, py, x, y);
        box.x1 = std::min(box.x1, x * layout_.dbu);
        box.y1 = std::min(box.y1, y * layout_.dbu);
        box.x2 = std::max(box.x2, x * layout_.dbu);
        box.y2 = std::max(box.y2, y * layout_.dbu);
      }
    }
    // Names match boxes by position, so both lists must grow together.
    out_.instances.push_back(box);
    out_.instance_names.emplace_back(instance.name);
  }

 private:
  const gds::GdsData& layout_;
  const std::unordered_set<std::string>& components_;
  LayoutOutline& out_;
  // The keys are views: the names they point into must outlive the builder.
  std::unordered_map<std::string_view, CellOutline> cells_;

  const CellOutline& cell_of(std::string_view name) {
    auto [found, inserted] = cells_.try_emplace(name);
    CellOutline& cell = found->second;
    if (!inserted) return cell;
    // Read before the name is appended, so it is that name's position; routing cells take one too.
    cell.index = static_cast<std::uint32_t>(out_.cells.size());
    out_.cells.emplace_back(name);
    cell.ports = layout_.get_cell_ports(name);
    cell.box = polygon_box(layout_.library, name);
    if (cell.box.empty() && cell.ports)
      for (const gds::RawPort& port : *cell.ports) cell.box.add(port.x, port.y);
    // Exactly two ports, which add relies on when it reads ports 0 and 1.
    cell.routing = cell.ports && cell.ports->size() == 2 && !components_.contains(simplify_cell_name(name));
    return cell;
  }
};

}  // namespace

Result<LayoutOutline> read_layout_outline(const std::string& layout_path,
                                          const std::unordered_set<std::string>& schematic_components) {
  auto layout = gds::GdsData::load(layout_path);
  if (!layout) return std::move(layout).error();
  LayoutOutline outline;
  const std::optional<std::string_view> top = layout->top_cell_name();
  // A layout without a top cell gives an empty outline, not an error.
  if (!top) return outline;
  outline.top_cell = std::string(*top);
  const gds::GdsCellData* cell = layout->get_cell(*top);
  if (!cell) return outline;
  OutlineBuilder builder(*layout, schematic_components, outline);
  outline.instances.reserve(cell->instances.size());
  for (const gds::GdsInstanceRef& instance : cell->instances) builder.add(instance);
  return outline;
}

}  // namespace plover::lvs
