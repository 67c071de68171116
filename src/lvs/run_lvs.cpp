#include "lvs/run_lvs.hpp"

#include <optional>
#include <unordered_set>
#include <utility>

#include "common/cell_name.hpp"
#include "common/side_by_side.hpp"
#include "extract/extractor.hpp"
#include "lvs/compare.hpp"
#include "shorts/detect_shorts.hpp"
#include "shorts/equivalent_ports.hpp"

namespace plover::lvs {

namespace {

// The schematic cell to compare: the configured one, else the layout's top
// cell under its component name.
std::optional<std::string> choose_top_name(const LvsConfig& config, const gds::GdsData& layout) {
  if (config.top_cell) return config.top_cell;
  const std::optional<std::string_view> top = layout.top_cell_name();
  if (!top) return std::nullopt;
  std::string name = simplify_cell_name(*top);
  if (name.empty()) return std::nullopt;
  return name;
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
    for (gds::PinGroup& pin : extraction.gds.pin_equivalent_ports()) {
      if (!grouped.contains(pin.component)) groups.push_back({std::move(pin.component), std::move(pin.ports)});
    }
  }
  return groups;
}

// Everything after the schematic is flattened and the layout extracted:
// mapping, the comparison and the rules that refine it.
Result<LvsOutput> run_extracted(ProcessedSchematic processed, extract::ExtractionResult extracted,
                                const LvsConfig& config, bool checks_polygons) {
  LvsOutput output;
  output.extraction = std::move(extracted);
  output.schematic = std::move(processed.netlist);
  output.schematic_placements = std::move(processed.placements);
  extract::ExtractionResult& extraction = output.extraction;
  const netlist::ExtractedNetlist& comparison = output.schematic;

  if (!checks_polygons) extraction.gds.release_placements();

  const InstanceMapping mapping = build_instance_mapping(comparison, extraction.netlist,
                                                         output.schematic_placements, extraction.instance_positions);
  // The positions served the mapping alone; the comparison's peak is lower
  // without them.
  extraction.instance_positions = {};
  if (!mapping.empty()) remap_extraction(extraction, mapping);

  const gds::ComponentPortTable component_ports = extraction.gds.component_ports();
  Result<EquivalentPortGroups> collected = collect_groups(config, extraction);
  if (!collected) return std::move(collected).error();
  const EquivalentPortGroups groups = std::move(collected).value();
  // Past this point only the short check and the port positions (views into
  // it) read the layout: without them it goes before the comparison's peak.
  if (!checks_polygons && !config.port_geometry) extraction.gds = gds::GdsData();

  LvsResult& result = output.result;
  // The open ports become open errors, and those of one equivalent group
  // are joined, while the comparison runs: the grouping reads only them and
  // the layout's nets. (Only the net errors remain for the equivalent-port
  // rules then.)
  LvsResult opens;
  opens.open_errors = open_errors_of(std::move(extraction.open_ports));
  run_side_by_side(
      [&] {
        result = compare_with_opens(comparison, extraction.netlist, {}, component_ports, &extraction.end_instances);
      },
      [&] {
        if (!groups.empty()) opens.group_equivalent_open_ports(groups, extraction.netlist);
      });
  result.open_errors = std::move(opens.open_errors);
  if (!groups.empty()) result.drop_equivalent_connections(groups, comparison, extraction.netlist);
  result.recompute_ok();

  if (checks_polygons) {
    Result<std::vector<ShortError>> found = shorts::detect_shorts({
        .layout = extraction.gds,
        .netlist = extraction.netlist,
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
    result.filter_schematic_shorts(comparison, groups);
    const std::unordered_set<std::string> after = chain_names();
    // A port-less layout instance whose only trouble was a short the
    // schematic explains is no longer an extra instance either.
    std::erase_if(result.instance_errors, [&](const InstanceError& error) {
      const auto* extra = std::get_if<InstanceMissingInSchematic>(&error);
      if (!extra || !before.contains(extra->name) || after.contains(extra->name)) return false;
      const auto row = component_ports.find(extra->component);
      return row == component_ports.end() || row->second.empty();
    });
    result.recompute_ok();
  }

  if (!groups.empty()) result.merge_equivalent_port_net_errors(comparison, extraction, groups);
  result.merge_into_nets();
  return output;
}

// Loads the layout, flattens the schematic and runs the rest; `given` is the
// schematic again when the caller handed it over, to be emptied once
// flattened.
Result<LvsOutput> run_from_schematic(const netlist::RecursiveSchematic& schematic, const std::string& layout_path,
                                     const LvsConfig& config, netlist::RecursiveSchematic* given) {
  Result<gds::GdsData> layout = gds::GdsData::load(layout_path);
  if (!layout) return std::move(layout).error();
  const std::optional<std::string> top_name = choose_top_name(config, *layout);
  // Only the short check reads shapes and walks the cells again; without it
  // the reader's records have served their purpose once the cells are built,
  // and the cells theirs once extraction has walked them.
  const bool checks_polygons = !config.short_layers.empty() || !config.connected_layers.empty();
  if (!checks_polygons) layout->release_records();

  // Flattening the schematic and extracting the layout need nothing of each
  // other but the schematic's cell names: they run side by side. A failed
  // flattening is reported first, as when it came first.
  const extract::FlattenSet cell_names = schematic_cell_names(schematic);
  std::optional<Result<ProcessedSchematic>> processed;
  std::optional<Result<extract::ExtractionResult>> extracted;
  run_side_by_side(
      [&] {
        extracted.emplace(extract::extract_with_positions(std::move(layout).value(), config.tolerance_nm, cell_names,
                                                          config.port_geometry || checks_polygons));
      },
      [&] {
        processed.emplace(process_schematic(schematic, top_name));
        // The documents are several times the size of the flat netlist made
        // of them; gone early, they add less to the extraction's peak.
        if (given) netlist::RecursiveSchematic().swap(*given);
      });
  if (!*processed) return std::move(*processed).error();
  if (!*extracted) return std::move(*extracted).error();
  return run_extracted(std::move(*processed).value(), std::move(*extracted).value(), config, checks_polygons);
}

}  // namespace

Result<LvsOutput> run_lvs(const netlist::RecursiveSchematic& schematic, const std::string& layout_path,
                          const LvsConfig& config) {
  return run_from_schematic(schematic, layout_path, config, nullptr);
}

Result<LvsOutput> run_lvs(netlist::RecursiveSchematic&& schematic, const std::string& layout_path,
                          const LvsConfig& config) {
  return run_from_schematic(schematic, layout_path, config, &schematic);
}

}  // namespace plover::lvs
