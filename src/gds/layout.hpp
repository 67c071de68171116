#pragma once
// A loaded layout: its cells with their placed instances and labels, the
// per-cell port and pin metadata from "$$$CONTEXT_INFO$$$", the size of a
// database unit, and the indexed GDSII library for geometry code.
//
// Strings are borrowed views into storage that the GdsData shares (the file
// image and the arena of composed instance names); each GdsCellData also holds
// a share of it, so a copied-out cell stays valid on its own.

#include <tsl/ordered_map.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "gds/instance_names.hpp"
#include "gds/metadata.hpp"
#include "gds/stream_reader.hpp"

namespace plover::gds {

// One placed instance; an array reference contributes one per element.
struct GdsInstanceRef {
  std::string_view name;
  std::string_view cell;  // the placed cell
  std::int64_t x = 0;     // origin in database units
  std::int64_t y = 0;
  double rotation = 0.0;       // degrees; 0.0 without an angle
  double magnification = 1.0;  // recorded only; extraction does not apply it
  bool mirrored = false;       // reflected about x before rotation
};

struct GdsLabel {
  std::string_view text;
  std::int64_t x = 0;
  std::int64_t y = 0;
  std::int16_t layer = 0;
  std::int16_t text_type = 0;
};

struct GdsCellData {
  std::string_view name;
  std::vector<GdsInstanceRef> instances;  // element order, arrays expanded column by column
  std::vector<GdsLabel> labels;           // element order
  std::shared_ptr<const FileImage> image;
  std::shared_ptr<const NameArena> names;
};

// Cell lookups are by exact name. Iteration follows file order (first
// appearance of each name); see `cells`.
template <class Value>
using CellMap = tsl::ordered_map<std::string_view, Value>;

// Component name -> its port names in metadata order, first-seen order.
using ComponentPortTable = tsl::ordered_map<std::string, std::vector<std::string>>;

// Ports of one component that a pin declares interchangeable.
struct PinGroup {
  std::string component;
  std::vector<std::string> ports;

  bool operator==(const PinGroup&) const = default;
};

// The top cell, chosen among the layout's unplaced cells.
struct TopCellChoice {
  std::optional<std::string_view> name;
  // Every unplaced cell in file order when there were two or more to choose
  // from (then worth a warning, several_top_cells_warning); else empty.
  std::vector<std::string_view> candidates;
};

struct GdsData {
  GdsLibrary library;
  // Every structure except "$$$CONTEXT_INFO$$$". A later structure of the same
  // name replaces the earlier one's content but keeps the position where the
  // name first appeared, so iteration is file order of first appearance.
  CellMap<GdsCellData> cells;
  // Metadata ports and pins per cell (non-empty lists only), in the order the
  // context-info references first name each cell; a later reference replaces.
  CellMap<std::vector<RawPort>> cell_ports;
  CellMap<std::vector<RawPin>> cell_pins;
  // The settings each cell was made with (its "tilesmith:settings" entry),
  // for the cells whose context-info reference carries one, in the same
  // order; a later reference replaces. Keys sorted, values as the variant
  // text gives them (gds/variant_text.hpp: ##2 is the float 2.0, #2 the
  // integer 2).
  CellMap<CellSettings> cell_settings;
  double dbu = 0.0;  // micrometres per database unit

  static Result<GdsData> load(const std::string& path);
  // The same from a stream already in memory.
  static Result<GdsData> load_image(std::shared_ptr<const FileImage> image);

  // How load builds the cells: while the reader files each reference (the
  // usual way), or only from the finished library, which load falls back to
  // near the array element limit. Both give the same GdsData; tests force
  // the second to hold them equal.
  enum class CellBuild { WhileReading, FromLibrary };
  static Result<GdsData> load(const std::string& path, CellBuild build);

  // The top cell a caller has chosen (an LVS run, by the schematic's top
  // cell, choose_top_cell), which top_cell_name then gives.
  std::optional<std::string> chosen_top_cell;

  // `chosen_top_cell` when set, else choose_top_cell's choice without a
  // preference; none when every cell is placed or there is no cell.
  std::optional<std::string_view> top_cell_name() const;

  // Among the unplaced cells (every cell when nothing places anything): the
  // first in file order whose component name (simplified cell name) is
  // `preferred`, else the one that places the most instances, the first in
  // file order among equals. Array elements count one each.
  TopCellChoice choose_top_cell(std::optional<std::string_view> preferred = std::nullopt) const;

  const GdsCellData* get_cell(std::string_view name) const;
  const std::vector<RawPort>* get_cell_ports(std::string_view name) const;
  // A cell's settings by exact name; nullptr when it carries none.
  const CellSettings* get_cell_settings(std::string_view name) const;

  // Component name (simplified cell name) -> port names; among cells that
  // simplify to one component, the first in `cell_ports` order wins.
  ComponentPortTable component_ports() const;

  // Pin groups of two or more resolvable ports, cells in `cell_pins` order.
  // A pin's index N is the port whose header is "tilesmith:ports:N" when the
  // cell's port headers carry distinct numbers, else the N-th port of the
  // cell's list; an index naming no port is dropped.
  std::vector<PinGroup> pin_equivalent_ports() const;

  // Frees the reader's records of every structure (elements, references,
  // texts, shapes, reference properties) once the cells and tables above are
  // built from them; the structures keep their names and the file image
  // stays. For callers that look at no polygons: the library's geometry is
  // empty afterwards. On a large layout the records are several times the
  // size of the file.
  void release_records();
  // Frees every cell's instance and label lists once extraction has read
  // them; names stay valid (they live in the file image and the name arena)
  // and so do the port and pin tables. top_cell_name has nothing left to
  // look at afterwards.
  void release_placements();
};

// "the layout has 2 top cells (chip, stray); using chip", for a choice
// among several unplaced cells (the front ends prefix "Warning: " or warn
// from Python); empty when there was no choice to make.
std::string several_top_cells_warning(const TopCellChoice& choice);

}  // namespace plover::gds
