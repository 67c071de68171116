#include "lvs/run_lvs.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <unordered_set>
#include <utility>

#include <tbb/parallel_invoke.h>

#include "common/cancellation.hpp"
#include "common/cell_name.hpp"
#include "extract/extractor.hpp"
#include "gds/layout.hpp"
#include "lvs/compare.hpp"
#include "lvs/explain.hpp"
#include "lvs/hierarchy_pairing.hpp"
#include "lvs/result_rules.hpp"
#include "lvs/schematic_warnings.hpp"
#include "lvs/settings_check.hpp"
#include "lvs/connectivity.hpp"
#include "shorts/detect_shorts.hpp"
#include "shorts/equivalent_ports.hpp"

namespace plover::lvs {

// The run in nine stages, in the order of the algorithm: load, schematic,
// extraction, mapping, groups, comparison, rules, shorts, merge. Each is
// parallel inside where it pays, on the arena its caller runs in.

namespace {

// The schematic cell to compare: the configured one, else the layout's top
// cell under its component name.
std::optional<std::string> choose_top_name(const LvsConfig& config, const std::optional<std::string>& layout_top) {
  if (config.top_cell) return config.top_cell;
  if (!layout_top) return std::nullopt;
  std::string name = simplify_cell_name(*layout_top);
  if (name.empty()) return std::nullopt;
  return name;
}

// The layout's top cell where it has several unplaced cells: the first of
// them (file order) whose component name is a schematic cell, the cells
// taken in the schematic's order (so a one-cell schematic's cell, else its
// first); none when no cell matches.
std::optional<std::string> top_by_schematic(const netlist::RecursiveSchematic& schematic,
                                            const std::vector<std::string>& candidates) {
  std::vector<std::string> components;
  components.reserve(candidates.size());
  for (const std::string& candidate : candidates) components.push_back(simplify_cell_name(candidate));
  for (const auto& [cell, netlist] : schematic)
    for (std::size_t k = 0; k < candidates.size(); ++k)
      if (components[k] == cell) return candidates[k];
  return std::nullopt;
}

std::string top_cells_warning(const std::vector<std::string>& candidates, const std::string& chosen) {
  gds::TopCellChoice choice{chosen, {}};
  for (const std::string& candidate : candidates) choice.candidates.push_back(candidate);
  return gds::several_top_cells_warning(choice);
}

// Explicit groups, or (with "auto") those derived from the layout geometry,
// then the pin groups of components that have none yet. Fails only when the
// geometry places more polygon points than a run may hold.
Result<EquivalentPortGroups> collect_groups(const LvsConfig& config, const extract::ExtractionResult& extraction) {
  EquivalentPortGroups groups;
  if (const auto* explicit_groups = std::get_if<EquivalentPortGroups>(&config.equivalent_ports)) {
    groups = *explicit_groups;
  } else if (!config.short_layers.empty() || !config.connected_layers.empty()) {
    Result<std::vector<shorts::DerivedPortGroup>> derived =
        shorts::derive_equivalent_ports(extraction.gds, config.short_layers, config.connected_layers);
    if (!derived) return std::move(derived).error();
    for (shorts::DerivedPortGroup& group : *derived)
      groups.push_back({std::move(group.component), std::move(group.ports)});
  }
  if (config.use_pins) {
    std::unordered_set<std::string> grouped;
    for (const EquivalentPortGroup& group : groups) grouped.insert(group.component);
    // Cells that simplify to one component carry the same pins: a group
    // counted twice would report each of its open ports twice.
    const std::size_t explicit_count = groups.size();
    for (gds::PinGroup& pin : extraction.gds.pin_equivalent_ports()) {
      if (grouped.contains(pin.component)) continue;
      EquivalentPortGroup group{std::move(pin.component), std::move(pin.ports)};
      if (std::find(groups.begin() + static_cast<std::ptrdiff_t>(explicit_count), groups.end(), group) == groups.end())
        groups.push_back(std::move(group));
    }
  }
  return groups;
}

double clue_radius_um(const LvsConfig& config) {
  return config.checks.explain_radius_um.value_or(extract::default_clue_radius_um(config.tolerance_nm));
}

// What the run asks of the extraction. Only the short check reads shapes
// and walks the cells again.
bool checks_polygons(const LvsConfig& config) {
  return !config.short_layers.empty() || !config.connected_layers.empty();
}

extract::ExtractionOptions extraction_options(const LvsConfig& config) {
  const bool polygons = checks_polygons(config);
  return {.port_geometry = config.port_geometry || polygons,
          .clues = {.open_ports = config.checks.explain,
                    .joints = config.checks.joints_checked(),
                    .radius_um = clue_radius_um(config)},
          .cell_settings = config.checks.check_settings,
          .electrical_ports_coincide = config.rules == Rules::Tilewright};
}

// What the stages hand on besides their results.
struct RunState {
  const LvsConfig& config;
  const WholeSchematicReader& read_whole;
  std::optional<std::string> layout_top = {};    // the layout's top cell, found once for every stage
  std::vector<std::string> top_candidates = {};  // the unplaced cells, when there are several
  std::optional<std::string> top_name = {};      // the schematic cell compared
  bool read_whole_done = false;                  // the text was read again whole
  std::vector<std::string> warnings = {};
};

// The schematic as the run reaches it: read into `storage` (and pointing
// there) or lent by the caller.
using SchematicSource = std::function<Result<const netlist::RecursiveSchematic*>(netlist::RecursiveSchematic& storage)>;

// Stage 1, load: the layout, and its top cell (the schematic chooses among
// several unplaced cells in stage 2). Without a short check the reader's
// records have served their purpose once the cells are built.
Result<gds::GdsData> load_stage(const std::string& layout_path, RunState& run) {
  Result<gds::GdsData> layout = gds::GdsData::load(layout_path);
  if (!layout) return layout;
  const gds::TopCellChoice choice = layout->choose_top_cell(run.config.top_cell);
  if (choice.name) run.layout_top.emplace(*choice.name);
  for (std::string_view candidate : choice.candidates) run.top_candidates.emplace_back(candidate);
  run.top_name = choose_top_name(run.config, run.layout_top);
  if (!checks_polygons(run.config)) layout->release_records();
  return layout;
}

// Among several unplaced layout cells (and no top cell configured), the one
// the schematic names; the schematic cell compared follows it.
void choose_top_by_schematic(const netlist::RecursiveSchematic& schematic, RunState& run) {
  if (run.top_candidates.empty() || run.config.top_cell) return;
  if (std::optional<std::string> chosen = top_by_schematic(schematic, run.top_candidates)) {
    run.top_name = choose_top_name(run.config, chosen);
    run.layout_top = std::move(chosen);
  }
}

// The text read whole once more (rare, and at most once a run) and
// flattened again, for what a reading for comparison leaves out; nullopt
// when there is no such reader, it has run already, or either step fails
// (the first reading then stands).
std::optional<ProcessedSchematic> processed_whole(RunState& run) {
  if (!run.read_whole || run.read_whole_done) return std::nullopt;
  run.read_whole_done = true;
  Result<netlist::RecursiveSchematic> whole = run.read_whole();
  if (!whole) return std::nullopt;
  Result<ProcessedSchematic> again = process_schematic(*whole, run.top_name);
  if (!again) return std::nullopt;
  return std::move(again).value();
}

// Stage 2, schematic (after its reading, which runs beside the load): the
// typo warnings and the flattening into the comparison netlist.
Result<ProcessedSchematic> schematic_stage(const netlist::RecursiveSchematic& schematic, RunState& run) {
  std::vector<std::string> found = schematic_warnings(schematic, run.config);
  run.warnings.insert(run.warnings.end(), found.begin(), found.end());
  Result<ProcessedSchematic> processed = process_schematic(schematic, run.top_name);
  // Stacked instances whose settings the reading left out.
  if (processed && processed->needs_settings)
    if (std::optional<ProcessedSchematic> again = processed_whole(run)) processed = std::move(*again);
  if (processed && run.config.checks.check_settings)
    processed->instance_settings = collect_instance_settings(schematic, run.top_name);
  return processed;
}

// Stage 3, extraction: the layout's netlist, the schematic's cells opened up
// (`cells`, as process_schematic names them).
Result<extract::ExtractionResult> extraction_stage(gds::GdsData layout, const extract::FlattenSet& cells,
                                                   const RunState& run) {
  // The short check's walk reads the same top cell.
  if (!run.top_candidates.empty()) layout.chosen_top_cell = run.layout_top;
  extract::ExtractionOptions options = extraction_options(run.config);
  options.top_cell = run.layout_top;
  return extract::extract_with_positions(std::move(layout), run.config.tolerance_nm, cells, options);
}

// Pairs the layout's instances with the schematic's: at the top, then
// inside opened cells. Tells whether the latter paired by position. The
// comparison's lookups in the layout's table are made here when nothing
// renames its instances; when they find every schematic instance, nothing
// inside opened cells is left to pair.
bool pair_instances(const ProcessedSchematic& processed, const extract::LayoutInstances& layout,
                    InstanceMapping& mapping, SchematicPlaces& places) {
  mapping = build_instance_mapping(processed.netlist, layout.instances, processed.placements, layout.positions,
                                   {&processed.tie_settings, &layout.poses, &layout.cell_settings});
  places.in_layout = {};
  if (mapping.empty()) places.in_layout = schematic_places_in(processed.netlist, layout.instances);
  const bool all_found = !places.in_layout.empty() &&
                         std::find(places.in_layout.begin(), places.in_layout.end(), kNoPort) == places.in_layout.end();
  const bool by_position =
      !all_found && pair_inside_opened_cells(processed.hierarchy, processed.netlist, layout, mapping);
  if (!mapping.empty()) places.in_layout = {};
  return by_position;
}

// Stage 4, mapping: layout instance names to schematic names, and the
// extraction rewritten in them. The positions served the mapping alone; the
// comparison's peak is lower without them.
InstanceMapping mapping_stage(ProcessedSchematic& processed, extract::ExtractionResult& extraction, RunState& run,
                              SchematicPlaces& places) {
  std::vector<const gds::CellSettings*> cell_settings;
  cell_settings.reserve(extraction.instance_cells.size());
  for (const std::string& cell : extraction.instance_cells)
    cell_settings.push_back(extraction.gds.get_cell_settings(cell));
  const extract::LayoutInstances layout{extraction.netlist.instances, extraction.instance_positions,
                                        extraction.instance_poses, cell_settings, extraction.opened};
  InstanceMapping mapping;
  // Pairing by position inside opened cells places instances through the
  // turns and mirrors above them, which a reading for comparison leaves
  // out: the text read whole (rare, and only then) pairs again.
  if (pair_instances(processed, layout, mapping, places)) {
    if (std::optional<ProcessedSchematic> again = processed_whole(run)) {
      processed = std::move(*again);
      pair_instances(processed, layout, mapping, places);
    }
  }
  extraction.instance_positions = {};
  extraction.instance_poses = {};
  extraction.opened = {};
  if (!mapping.empty()) remap_extraction(extraction, mapping);
  return mapping;
}

// Stage 6, comparison: connectivity compared, and the open ports made open
// errors (those of one equivalent group joined) while it runs: the grouping
// reads only them and the layout's nets. Past this point only the short
// check reads the layout: without it the layout goes first, on the
// grouping's side.
void comparison_stage(LvsOutput& output, const gds::ComponentPortTable& component_ports,
                      const EquivalentPortGroups& groups, bool polygons, SchematicPlaces places) {
  extract::ExtractionResult& extraction = output.extraction;
  LvsResult opens;
  output.result = compare_with_opens(output.schematic, extraction.netlist, component_ports,
                                     {.ends = &extraction.ends,
                                      .beside =
                                          [&] {
                                            if (!polygons) extraction.gds = gds::GdsData();
                                            opens.open_errors = grouped_open_errors(extraction, groups);
                                          },
                                      .places = std::move(places)});
  output.result.open_errors = std::move(opens.open_errors);
}

// Stage 7, rules: the equivalent-port filter, and the settings check when
// asked for.
void rules_stage(LvsOutput& output, const EquivalentPortGroups& groups, ProcessedSchematic& processed,
                 const LvsConfig& config) {
  LvsResult& result = output.result;
  if (!groups.empty()) drop_equivalent_connections(result, groups, output.schematic, output.extraction.netlist);
  recompute_ok(result);
  if (config.checks.check_settings) {
    check_settings(result, processed.instance_settings, output.schematic, output.extraction);
    InstanceSettings().swap(processed.instance_settings);
  }
}

// Stage 8, shorts: overlaps of separately routed chains, less those the
// schematic itself explains.
Status shorts_stage(LvsOutput& output, const ProcessedSchematic& processed, const gds::ComponentPortTable& component_ports,
                    const EquivalentPortGroups& groups, const InstanceMapping& mapping, const LvsConfig& config) {
  LvsResult& result = output.result;
  const extract::ExtractionResult& extraction = output.extraction;
  Result<std::vector<ShortError>> found = shorts::detect_shorts({
      .layout = extraction.gds,
      .netlist = extraction.netlist,
      .ends = &extraction.ends,
      .short_layers = config.short_layers,
      .connected_layers = config.connected_layers,
      .port_positions = extraction.port_geometry,
      .cell_names = processed.cell_names,
      .position_tolerance = shorts::kShortPortTolerance,
      .component_ports = component_ports,
      .instance_mapping = mapping,
  });
  if (!found) return std::move(found).error();
  result.short_errors = std::move(found).value();
  if (!result.short_errors.empty()) result.ok = false;

  const auto chain_names = [&result] {
    std::unordered_set<std::string> names;
    for (const ShortError& error : result.short_errors) {
      names.insert(error.chain1);
      names.insert(error.chain2);
    }
    return names;
  };
  const std::unordered_set<std::string> before = chain_names();
  filter_schematic_shorts(result, output.schematic, groups);
  const std::unordered_set<std::string> after = chain_names();
  // A port-less layout instance whose only trouble was a short the
  // schematic explains is no longer an extra instance either.
  std::erase_if(result.instance_errors, [&](const InstanceError& error) {
    const auto* extra = std::get_if<InstanceMissingInSchematic>(&error);
    if (!extra || !before.contains(extra->name) || after.contains(extra->name)) return false;
    const auto row = component_ports.find(extra->component);
    return row == component_ports.end() || row->second.empty();
  });
  recompute_ok(result);
  return success();
}

// Stage 9, merge: intended opens set apart, net errors merged through
// equivalent ports and into multi-port nets, and the explanations asked for.
void merge_stage(LvsOutput& output, const gds::ComponentPortTable& component_ports,
                 const EquivalentPortGroups& groups, const LvsConfig& config) {
  LvsResult& result = output.result;
  if (config.rules == Rules::Tilewright) separate_intended_opens(result, output.schematic);
  if (!groups.empty()) merge_equivalent_port_net_errors(result, output.schematic, output.extraction, groups);
  merge_into_nets(result);
  if (config.checks.explain || config.checks.joints_checked()) {
    apply_checks(result,
                 {.schematic = output.schematic,
                  .extraction = output.extraction,
                  .component_ports = component_ports,
                  .tolerance_nm = config.tolerance_nm,
                  .radius_um = clue_radius_um(config)},
                 config.checks);
  }
}

// Stages 4 to 9 on a flattened schematic and an extracted layout.
Result<LvsOutput> compare_stages(ProcessedSchematic processed, extract::ExtractionResult extracted, RunState& run) {
  const LvsConfig& config = run.config;
  const bool polygons = checks_polygons(config);
  SchematicPlaces places;
  const InstanceMapping mapping = mapping_stage(processed, extracted, run, places);
  if (!polygons) extracted.gds.release_placements();
  LvsOutput output;
  output.extraction = std::move(extracted);
  output.schematic = std::move(processed.netlist);
  output.schematic_placements = std::move(processed.placements);

  // Stage 5, groups: explicit or derived from the geometry, then the pins'.
  const gds::ComponentPortTable component_ports = output.extraction.gds.component_ports();
  Result<EquivalentPortGroups> collected = collect_groups(config, output.extraction);
  if (!collected) return std::move(collected).error();
  const EquivalentPortGroups groups = std::move(collected).value();

  comparison_stage(output, component_ports, groups, polygons, std::move(places));
  rules_stage(output, groups, processed, config);
  if (cancel_requested()) return cancelled_error();
  if (polygons) {
    if (Status found = shorts_stage(output, processed, component_ports, groups, mapping, config); !found)
      return std::move(found).error();
  }
  merge_stage(output, component_ports, groups, config);
  return output;
}

// The whole run, stage by stage. Two pairs of stages are independent and
// run side by side: the layout's loading and the schematic's reading, then
// the flattening and the extraction (which needs only the schematic's cell
// names and the top cell). Errors come in this order: the schematic's
// reading, the layout's loading, flattening, extraction.
Result<LvsOutput> run_stages(const SchematicSource& source, const std::string& layout_path, const LvsConfig& config,
                             const WholeSchematicReader& read_whole = {}) {
  RunState run{.config = config, .read_whole = read_whole, .warnings = config_warnings(config)};
  netlist::RecursiveSchematic storage;
  std::optional<Result<const netlist::RecursiveSchematic*>> schematic;
  std::optional<Result<gds::GdsData>> layout;
  tbb::parallel_invoke([&] { schematic.emplace(source(storage)); },
                       [&] { layout.emplace(load_stage(layout_path, run)); });
  if (cancel_requested()) return cancelled_error();
  if (!*schematic) return std::move(*schematic).error();
  if (!*layout) return std::move(*layout).error();

  choose_top_by_schematic(***schematic, run);
  const extract::FlattenSet cells = schematic_cell_names(***schematic);
  std::optional<Result<ProcessedSchematic>> processed;
  std::optional<Result<extract::ExtractionResult>> extracted;
  tbb::parallel_invoke(
      [&] {
        processed.emplace(schematic_stage(***schematic, run));
        // The documents are several times the size of the flat netlist
        // made of them: they go while the extraction nears its peak.
        netlist::RecursiveSchematic().swap(storage);
      },
      [&] { extracted.emplace(extraction_stage(std::move(*layout).value(), cells, run)); });
  layout.reset();
  if (!*processed) return std::move(*processed).error();
  if (!*extracted) return std::move(*extracted).error();
  if (cancel_requested()) return cancelled_error();

  Result<LvsOutput> output = compare_stages(std::move(*processed).value(), std::move(*extracted).value(), run);
  if (output) {
    // The top cell's choice first: every other warning is about that cell.
    if (!run.top_candidates.empty() && run.layout_top)
      run.warnings.insert(run.warnings.begin(), top_cells_warning(run.top_candidates, *run.layout_top));
    output->layout_top_cell = std::move(run.layout_top);
    output->warnings = std::move(run.warnings);
  }
  return output;
}

}  // namespace

Result<LvsOutput> run_lvs(const netlist::RecursiveSchematic& schematic, const std::string& layout_path,
                          const LvsConfig& config) {
  return run_stages([&](netlist::RecursiveSchematic&) -> Result<const netlist::RecursiveSchematic*> { return &schematic; },
                    layout_path, config);
}

Result<LvsOutput> run_lvs(netlist::RecursiveSchematic&& schematic, const std::string& layout_path,
                          const LvsConfig& config) {
  return run_stages(
      [&](netlist::RecursiveSchematic& storage) -> Result<const netlist::RecursiveSchematic*> {
        storage.swap(schematic);
        return &storage;
      },
      layout_path, config);
}

Result<LvsOutput> run_lvs_reading(const SchematicReader& read, const std::string& layout_path,
                                  const LvsConfig& config, const WholeSchematicReader& read_whole) {
  return run_stages(
      [&](netlist::RecursiveSchematic& storage) -> Result<const netlist::RecursiveSchematic*> {
        Result<netlist::RecursiveSchematic> read_schematic = read();
        if (!read_schematic) return std::move(read_schematic).error();
        storage = std::move(read_schematic).value();
        return &storage;
      },
      layout_path, config, read_whole);
}

}  // namespace plover::lvs
