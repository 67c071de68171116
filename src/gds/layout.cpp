#include "gds/layout.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/cell_name.hpp"
#include "common/limits.hpp"
#include "common/prefault.hpp"
#include "common/rounding.hpp"

namespace plover::gds {

namespace {

struct LoadState {
  NameArena& arena;
  std::uint64_t array_elements = 0;  // expanded so far in this file
};

// The value of the first property with attribute 0: the instance name that
// the layout library gives a reference.
std::optional<std::string_view> name_property(const GdsLibrary& library, const GdsReference& reference) {
  for (const GdsProperty* p = library.properties_begin(reference); p != library.properties_end(reference); ++p)
    if (p->attribute == 0) return p->value;
  return std::nullopt;
}

// All property values of one context-info reference, each ended by a zero
// byte; attribute numbers play no part.
std::string metadata_text(const GdsLibrary& library, const GdsReference& reference) {
  std::string text;
  for (const GdsProperty* p = library.properties_begin(reference); p != library.properties_end(reference); ++p) {
    text.append(p->value);
    text.push_back('\0');
  }
  return text;
}

// The cross-section entries the context info's other elements carry (the
// library writes them on boundaries): one table for the file, which a port
// falls back on when its own reference defines none of its name.
CrossSectionWidths shared_cross_sections(const GdsLibrary& library) {
  std::string text;
  for (const GdsStructure& structure : library.structures) {
    if (structure.name != kContextInfoCell) continue;
    for (const GdsProperty& property : structure.element_properties) {
      text.append(property.value);
      text.push_back('\0');
    }
  }
  if (text.empty()) return {};
  return parse_cross_sections_from_properties(text);
}

// The grid position of each port written with an exact transformation.
void round_exact_ports(std::vector<RawPort>& ports, double dbu) {
  if (!(dbu > 0.0)) return;
  for (RawPort& port : ports) {
    if (!port.exact) continue;
    port.x = round_to_int64(port.exact->x_um / dbu);
    port.y = round_to_int64(port.exact->y_um / dbu);
  }
}

Status parse_context_info(const GdsLibrary& library, const GdsStructure& structure,
                          const CrossSectionWidths& shared, GdsData& data) {
  const double dbu = library.units.meters_per_dbu * 1e6;
  for (const GdsReference& reference : structure.references) {
    if (reference.is_array) continue;
    const std::string text = metadata_text(library, reference);
    Result<std::vector<RawPort>> ports = parse_ports_from_properties(text, &shared);
    if (!ports) return std::move(ports).error();
    round_exact_ports(*ports, dbu);
    if (!ports->empty()) data.cell_ports.insert_or_assign(reference.cell, std::move(*ports));
    std::vector<RawPin> pins = parse_pins_from_properties(text);
    if (!pins.empty()) data.cell_pins.insert_or_assign(reference.cell, std::move(pins));
    if (std::optional<CellSettings> settings = parse_settings_from_properties(text))
      data.cell_settings.insert_or_assign(reference.cell, std::move(*settings));
  }
  return success();
}

// Instances an array reference expands to; 0 when a count is below 1.
std::uint64_t element_count(const GdsReference& reference) {
  if (!reference.is_array) return 1;
  if (reference.columns < 1 || reference.rows < 1) return 0;
  return static_cast<std::uint64_t>(reference.columns) * static_cast<std::uint64_t>(reference.rows);
}

// The array reference that pushes the file over the array element limit, as
// the error that names it.
PloverError array_limit_error(const GdsStructure& structure, std::uint64_t expanded_before) {
  std::uint64_t expanded = expanded_before;
  for (const GdsReference& reference : structure.references) {
    if (!reference.is_array) continue;
    const std::uint64_t count = element_count(reference);
    if (count > kMaxGdsArrayElements - expanded)
      return PloverError{GdsError{
          "array reference to '" + std::string(reference.cell) + "' of " + std::to_string(reference.columns) +
          " x " + std::to_string(reference.rows) + " elements exceeds the limit of " +
          std::to_string(kMaxGdsArrayElements) + " array elements per file at byte " + std::to_string(reference.offset)}};
    expanded += count;
  }
  return PloverError{GdsError{"array elements exceed the limit of " + std::to_string(kMaxGdsArrayElements)}};
}

// Instances are constructed in place and their parts stored one by one:
// composing an instance elsewhere and copying it in stalls on reading back
// the parts just stored, once per instance.
void set_transform(GdsInstanceRef& placed, const GdsTransform& transform) {
  if (transform.angle) placed.rotation = *transform.angle;
  if (transform.magnification) placed.magnification = *transform.magnification;
  placed.mirrored = transform.reflected;
}

void add_array_elements(const GdsLibrary& library, const GdsReference& reference, GdsCellData& cell,
                        NameArena& arena) {
  const std::int64_t columns = reference.columns;
  const std::int64_t rows = reference.rows;
  const std::int64_t x0 = reference.origin.x, y0 = reference.origin.y;
  // Integer division truncating toward zero, as C++ does.
  const std::int64_t column_dx = (std::int64_t{reference.column_corner.x} - x0) / columns;
  const std::int64_t column_dy = (std::int64_t{reference.column_corner.y} - y0) / columns;
  const std::int64_t row_dx = (std::int64_t{reference.row_corner.x} - x0) / rows;
  const std::int64_t row_dy = (std::int64_t{reference.row_corner.y} - y0) / rows;

  // The element names share a base: the name property, or the name of an
  // unnamed reference at the array origin. Compose it once, then copy it in
  // front of each element's index.
  std::string base;
  if (const std::optional<std::string_view> given = name_property(library, reference)) {
    base = *given;
  } else {
    append_unnamed_reference(base, reference.cell, x0, y0, reference.transform.angle.value_or(0.0),
                             reference.transform.reflected);
  }
  const std::size_t room = base.size() + kArrayIndexMaxSize;
  for (std::int64_t c = 0; c < columns; ++c) {
    for (std::int64_t r = 0; r < rows; ++r) {
      GdsInstanceRef& placed = cell.instances.emplace_back();
      placed.cell = reference.cell;
      placed.x = x0 + c * column_dx + r * row_dx;
      placed.y = y0 + c * column_dy + r * row_dy;
      set_transform(placed, reference.transform);
      char* name = arena.reserve(room);
      std::memcpy(name, base.data(), base.size());
      char* end = write_array_index(name + base.size(), c, r);
      placed.name = arena.commit(static_cast<std::size_t>(end - name));
    }
  }
}

// Places one reference's instances at the end of the cell's list.
void add_reference(const GdsLibrary& library, const GdsReference& reference, GdsCellData& cell, NameArena& arena) {
  if (reference.is_array) {
    if (element_count(reference) > 0) add_array_elements(library, reference, cell, arena);
    return;
  }
  GdsInstanceRef& placed = cell.instances.emplace_back();
  placed.cell = reference.cell;
  placed.x = reference.origin.x;
  placed.y = reference.origin.y;
  set_transform(placed, reference.transform);
  if (const std::optional<std::string_view> given = name_property(library, reference)) {
    placed.name = *given;  // a view into the file image, no copy
  } else {
    char* place = arena.reserve(reference.cell.size() + kUnnamedReferenceMaxExtra);
    char* end = write_unnamed_reference(place, reference.cell, placed.x, placed.y, placed.rotation, placed.mirrored);
    placed.name = arena.commit(static_cast<std::size_t>(end - place));
  }
}

void add_label(GdsCellData& cell, const GdsText& text) {
  cell.labels.push_back({text.text, text.position.x, text.position.y, text.layer, text.text_type});
}

// A cell with room for `placements` instances, of which the first
// `certain` are mapped into memory ahead of use.
GdsCellData start_cell(std::string_view name, std::uint64_t placements, std::uint64_t certain, std::uint64_t texts) {
  GdsCellData cell;
  cell.name = name;
  cell.instances.reserve(placements);
  prefault_for_writing(cell.instances.data(), std::min(certain, placements) * sizeof(GdsInstanceRef));
  cell.labels.reserve(texts);
  return cell;
}

// Builds one cell from a finished structure.
Result<GdsCellData> parse_struct(const GdsLibrary& library, const GdsStructure& structure, LoadState& state) {
  // Refuse arrays that would exhaust memory before anything is allocated for
  // them, then size the instance list once.
  if (structure.array_elements > kMaxGdsArrayElements - state.array_elements)
    return array_limit_error(structure, state.array_elements);
  state.array_elements += structure.array_elements;

  GdsCellData cell = start_cell(structure.name, structure.placements, structure.placements, structure.texts.size());
  for (const GdsElement& element : structure.elements) {
    if (element.kind == ElementKind::Text) {
      add_label(cell, structure.texts[element.index]);
    } else if (element.kind == ElementKind::Reference) {
      const GdsReference& reference = structure.references[element.index];
      add_reference(library, reference, cell, state.arena);
    }
  }
  return cell;
}

// Builds the cells while the reader files each reference and text, when
// they are still in the cache. Every structure but the context info becomes
// a cell, in file order; GdsData::load then keeps the last of each name.
//
// The array element limit is decided over the cells that are kept, in their
// order, which is known only at the end. So the builder gives up, and the
// cells are built from the finished library instead, as soon as the arrays
// of the file counted in file order could pass the limit; below it, no order
// of any subset passes it either. The header pass's counts, never below what
// is filed, are what it adds up: the instance lists are sized from them, and
// a file of stray COLROW records must not size lists past the limit either.
class CellBuilder final : public StructureListener {
 public:
  CellBuilder(NameArena& arena, bool give_up_at_once) : arena_(arena), gave_up_(give_up_at_once) {}

  bool gave_up() const { return gave_up_; }
  std::vector<GdsCellData>& cells() { return cells_; }

  void begin_structure(const GdsStructure& structure, const ExpectedCounts& expected) override {
    building_ = false;
    if (gave_up_ || structure.name == kContextInfoCell) return;
    if (expected.array_elements > kMaxGdsArrayElements - expected_array_elements_) return give_up();
    expected_array_elements_ += expected.array_elements;
    // Array counts come from single records of a file that may yet prove
    // broken, so only the room for one instance per reference is mapped
    // ahead; array elements take their pages as they are written.
    cells_.push_back(start_cell(structure.name, expected.placements, expected.references, expected.texts));
    building_ = true;
  }

  void reference(const GdsLibrary& library, const GdsReference& reference) override {
    if (!building_) return;
    if (reference.is_array) {
      const std::uint64_t count = element_count(reference);
      if (count > kMaxGdsArrayElements - array_elements_) return give_up();
      array_elements_ += count;
    }
    add_reference(library, reference, cells_.back(), arena_);
  }

  void text(const GdsText& text) override {
    if (building_) add_label(cells_.back(), text);
  }

  void end_structure(const GdsStructure&) override { building_ = false; }

 private:
  void give_up() {
    gave_up_ = true;
    building_ = false;
    cells_ = {};
  }

  NameArena& arena_;
  std::vector<GdsCellData> cells_;
  std::uint64_t expected_array_elements_ = 0;  // counted by the header pass so far, in file order
  std::uint64_t array_elements_ = 0;           // expanded so far, in file order
  bool building_ = false;             // a cell for the current structure is open
  bool gave_up_ = false;
};

}  // namespace

namespace {

// Builds the layout while `read` parses the stream into the builder; with
// `from_library`, the builder gives up at once and the cells are built from
// the finished library.
template <class Read>
Result<GdsData> load_with(Read&& read_library, bool from_library) {
  auto arena = std::make_shared<NameArena>();
  CellBuilder builder(*arena, from_library);
  Result<GdsLibrary> read = read_library(builder);
  if (!read) return std::move(read).error();
  GdsData data;
  data.library = std::move(*read);
  const GdsLibrary& library = data.library;

  const CrossSectionWidths shared = shared_cross_sections(library);
  for (const GdsStructure& structure : library.structures) {
    if (structure.name != kContextInfoCell) continue;
    if (Status status = parse_context_info(library, structure, shared, data); !status)
      return std::move(status).error();
  }

  if (!builder.gave_up()) {
    // A later structure of the same name replaces an earlier one's cell but
    // keeps the position where the name first appeared.
    data.cells.reserve(builder.cells().size());
    for (GdsCellData& cell : builder.cells()) {
      cell.image = library.image;
      cell.names = arena;
      const std::string_view name = cell.name;
      data.cells.insert_or_assign(name, std::move(cell));
    }
  } else {
    // Only the last structure of each name is turned into a cell, at the
    // first name's position.
    CellMap<const GdsStructure*> kept;
    kept.reserve(library.structures.size());
    for (const GdsStructure& structure : library.structures)
      if (structure.name != kContextInfoCell) kept.insert_or_assign(structure.name, &structure);

    arena = std::make_shared<NameArena>();  // drops what the builder stored
    LoadState state{*arena, 0};
    data.cells.reserve(kept.size());
    for (const auto& [name, structure] : kept) {
      Result<GdsCellData> cell = parse_struct(library, *structure, state);
      if (!cell) return std::move(cell).error();
      cell->image = library.image;
      cell->names = arena;
      data.cells.emplace(name, std::move(*cell));
    }
  }
  data.dbu = library.units.meters_per_dbu * 1e6;
  return data;
}

}  // namespace

Result<GdsData> GdsData::load(const std::string& path) { return load(path, CellBuild::WhileReading); }

Result<GdsData> GdsData::load(const std::string& path, CellBuild build) {
  return load_with([&](StructureListener& builder) { return read_gds_file(path, builder); },
                   build == CellBuild::FromLibrary);
}

void GdsData::release_records() {
  for (GdsStructure& structure : library.structures) {
    std::vector<GdsElement>().swap(structure.elements);
    std::vector<GdsReference>().swap(structure.references);
    std::vector<GdsText>().swap(structure.texts);
    std::vector<GdsShape>().swap(structure.shapes);
    std::vector<GdsProperty>().swap(structure.element_properties);
  }
  std::vector<GdsProperty>().swap(library.properties);
}

void GdsData::release_placements() {
  for (auto cell = cells.begin(); cell != cells.end(); ++cell) {
    std::vector<GdsInstanceRef>().swap(cell.value().instances);
    std::vector<GdsLabel>().swap(cell.value().labels);
  }
}

Result<GdsData> GdsData::load_image(std::shared_ptr<const FileImage> image) {
  return load_with([&](StructureListener& builder) { return read_gds_image(std::move(image), builder); }, false);
}

std::optional<std::string_view> GdsData::top_cell_name() const {
  if (chosen_top_cell) return *chosen_top_cell;
  return choose_top_cell().name;
}

TopCellChoice GdsData::choose_top_cell(std::optional<std::string_view> preferred) const {
  std::unordered_set<std::string_view> placed;
  for (const auto& [name, cell] : cells) {
    std::string_view previous;
    for (const GdsInstanceRef& instance : cell.instances) {
      if (instance.cell.data() == previous.data() && instance.cell.size() == previous.size()) continue;  // array runs
      previous = instance.cell;
      placed.insert(instance.cell);
    }
  }
  // `cells` iterates in file order.
  TopCellChoice choice;
  std::optional<std::string_view> most;
  std::size_t most_instances = 0;
  std::optional<std::string_view> by_name;
  for (const auto& [name, cell] : cells) {
    if (name == kContextInfoCell || placed.count(name)) continue;
    choice.candidates.push_back(name);
    if (!most || cell.instances.size() > most_instances) {
      most = name;
      most_instances = cell.instances.size();
    }
    if (preferred && !by_name && simplify_cell_name(name) == *preferred) by_name = name;
  }
  choice.name = by_name ? by_name : most;
  if (choice.candidates.size() < 2) choice.candidates.clear();
  return choice;
}

std::string several_top_cells_warning(const TopCellChoice& choice) {
  if (choice.candidates.size() < 2 || !choice.name) return {};
  std::string text = "the layout has " + std::to_string(choice.candidates.size()) + " top cells (";
  for (std::size_t k = 0; k < choice.candidates.size(); ++k) {
    if (k) text += ", ";
    text += choice.candidates[k];
  }
  text += "); using ";
  text += *choice.name;
  return text;
}

const GdsCellData* GdsData::get_cell(std::string_view name) const {
  const auto found = cells.find(name);
  return found == cells.end() ? nullptr : &found->second;
}

const std::vector<RawPort>* GdsData::get_cell_ports(std::string_view name) const {
  const auto found = cell_ports.find(name);
  return found == cell_ports.end() ? nullptr : &found->second;
}

const CellSettings* GdsData::get_cell_settings(std::string_view name) const {
  const auto found = cell_settings.find(name);
  return found == cell_settings.end() ? nullptr : &found->second;
}

namespace {

// Header number -> place in the list, when every port's header carries a
// number of its own; the library writes the headers in descending order
// and pins name ports by these numbers. None otherwise: pins then count
// places in the list.
std::optional<std::unordered_map<std::uint64_t, std::size_t>> ports_by_header_number(
    const std::vector<RawPort>& ports) {
  std::unordered_map<std::uint64_t, std::size_t> places;
  places.reserve(ports.size());
  for (std::size_t k = 0; k < ports.size(); ++k) {
    if (!ports[k].header_number || !places.emplace(*ports[k].header_number, k).second) return std::nullopt;
  }
  return places;
}

}  // namespace

ComponentPortTable GdsData::component_ports() const {
  ComponentPortTable table;
  for (const auto& [cell_name, ports] : cell_ports) {
    std::string component = simplify_cell_name(cell_name);
    if (table.count(component)) continue;  // the first cell of a component wins
    std::vector<std::string> names;
    names.reserve(ports.size());
    for (const RawPort& port : ports) names.push_back(port.name);
    table.emplace(std::move(component), std::move(names));
  }
  return table;
}

std::vector<PinGroup> GdsData::pin_equivalent_ports() const {
  std::vector<PinGroup> groups;
  if (cell_ports.empty()) return groups;
  for (const auto& [cell_name, pins] : cell_pins) {
    const std::vector<RawPort>* ports = get_cell_ports(cell_name);
    if (!ports) continue;
    const std::string component = simplify_cell_name(cell_name);
    const std::optional<std::unordered_map<std::uint64_t, std::size_t>> numbered = ports_by_header_number(*ports);
    for (const RawPin& pin : pins) {
      std::vector<std::string> names;
      for (const std::uint64_t index : pin.port_indices) {
        if (numbered) {
          if (auto found = numbered->find(index); found != numbered->end()) names.push_back((*ports)[found->second].name);
        } else if (index < ports->size()) {
          names.push_back((*ports)[index].name);
        }
      }
      if (names.size() >= 2) groups.push_back({component, std::move(names)});
    }
  }
  return groups;
}

}  // namespace plover::gds
