#include "lvs/run_lvs.hpp"

#include <algorithm>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "common/cancellation.hpp"
#include "common/cell_name.hpp"
#include "common/free_memory.hpp"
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

// Everything after the schematic is flattened and the layout extracted:
// mapping (unless built already), the comparison and the rules that refine it.
Result<LvsOutput> run_extracted(ProcessedSchematic processed, extract::ExtractionResult extracted,
                                const LvsConfig& config, bool checks_polygons,
                                std::optional<InstanceMapping> built_mapping, SchematicPlaces schematic_places) {
  LvsOutput output;
  output.extraction = std::move(extracted);
  output.schematic = std::move(processed.netlist);
  output.schematic_placements = std::move(processed.placements);
  extract::ExtractionResult& extraction = output.extraction;
  const netlist::ExtractedNetlist& comparison = output.schematic;

  if (!checks_polygons) extraction.gds.release_placements();

  InstanceMapping mapping;
  if (built_mapping) {
    mapping = std::move(*built_mapping);
  } else {
    std::vector<const gds::CellSettings*> cell_settings;
    for (const std::string& cell : extraction.instance_cells)
      cell_settings.push_back(extraction.gds.get_cell_settings(cell));
    mapping = build_instance_mapping(comparison, extraction.netlist.instances, output.schematic_placements,
                                     extraction.instance_positions,
                                     {&processed.tie_settings, &extraction.instance_poses, &cell_settings});
    pair_inside_opened_cells(processed.hierarchy, comparison,
                             {extraction.netlist.instances, extraction.instance_positions, extraction.instance_poses,
                              cell_settings, extraction.opened},
                             mapping);
  }
  // The positions served the mapping alone; the comparison's peak is lower
  // without them.
  extraction.instance_positions = {};
  extraction.instance_poses = {};
  extraction.opened = {};
  if (!mapping.empty()) {
    remap_extraction(extraction, mapping);
    schematic_places.in_layout = {};  // found by the old names
  }

  const gds::ComponentPortTable component_ports = extraction.gds.component_ports();
  Result<EquivalentPortGroups> collected = collect_groups(config, extraction);
  if (!collected) return std::move(collected).error();
  const EquivalentPortGroups groups = std::move(collected).value();

  LvsResult& result = output.result;
  // The open ports become open errors, and those of one equivalent group
  // are joined, while the comparison runs: the grouping reads only them and
  // the layout's nets. (Only the net errors remain for the equivalent-port
  // rules then.) Past this point only the short check reads the layout:
  // without it the layout goes first, on the grouping's side.
  LvsResult opens;
  result = compare_with_opens(
      comparison, extraction.netlist, component_ports,
      {.ends = &extraction.ends, .beside = [&] {
        if (!checks_polygons) extraction.gds = gds::GdsData();
        opens.open_errors = grouped_open_errors(extraction, groups);
      }, .places = std::move(schematic_places)});
  result.open_errors = std::move(opens.open_errors);
  if (!groups.empty()) drop_equivalent_connections(result, groups, comparison, extraction.netlist);
  recompute_ok(result);
  if (config.checks.check_settings) {
    check_settings(result, processed.instance_settings, comparison, extraction);
    InstanceSettings().swap(processed.instance_settings);
  }

  if (cancel_requested()) return cancelled_error();
  if (checks_polygons) {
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
    filter_schematic_shorts(result, comparison, groups);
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
  }

  if (config.rules == Rules::Tilewright) separate_intended_opens(result, comparison);
  if (!groups.empty()) merge_equivalent_port_net_errors(result, comparison, extraction, groups);
  merge_into_nets(result);
  if (config.checks.explain || config.checks.joints_checked()) {
    apply_checks(result,
                 {.schematic = comparison,
                  .extraction = extraction,
                  .component_ports = component_ports,
                  .tolerance_nm = config.tolerance_nm,
                  .radius_um = clue_radius_um(config)},
                 config.checks);
  }
  return output;
}

// The schematic as the run reaches it: read into `storage` (and pointing
// there) or lent by the caller, its cell names told as soon as known.
using SchematicAccess = std::function<Result<const netlist::RecursiveSchematic*>(
    netlist::RecursiveSchematic& storage, const TellCells& tell_cells, const WithdrawCells& withdraw)>;

// What the layout's loading tells the schematic's side.
struct LayoutStart {
  bool loaded = false;
  std::optional<std::string> top_name;
  // The layout has several unplaced cells and no top cell is configured:
  // the schematic's side chooses among them (top_by_schematic) and tells the
  // layout's side, and top_name is then made from that choice.
  bool choose_top = false;
};

// Of the failures of two sides that wait for each other, the cause rather
// than the broken wait it left the other side in.
std::exception_ptr cause_of(std::exception_ptr first, std::exception_ptr second) {
  if (!first || !second) return first ? first : second;
  try {
    std::rethrow_exception(first);
  } catch (const std::future_error&) {
    return second;
  } catch (...) {
  }
  return first;
}


// Loads and extracts the layout on this thread while another reads and
// flattens the schematic, then runs the rest. The two meet three times:
// extraction waits for the schematic's cell names (told early, or known once
// it is read), flattening for the top cell the layout names, and, while
// extraction matches the ports, the schematic's thread pairs instances by
// position on the layout's finished instance table (in a heap of its own,
// where its tables do not hold on to the table's memory once it is
// replaced). Errors come in this order: the schematic's reading, the layout's
// loading, flattening, extraction.
Result<LvsOutput> run_overlapped(const SchematicAccess& access, const std::string& layout_path,
                                 const LvsConfig& config, const WholeSchematicReader& read_whole = {}) {
  // Only the short check reads shapes and walks the cells again; without it
  // the reader's records have served their purpose once the cells are built,
  // and the cells theirs once extraction has walked them.
  const bool checks_polygons = !config.short_layers.empty() || !config.connected_layers.empty();
  const extract::ExtractionOptions extraction_options{.port_geometry = config.port_geometry || checks_polygons,
                                                      .clues = {.open_ports = config.checks.explain,
                                                                .joints = config.checks.joints_checked(),
                                                                .radius_um = clue_radius_um(config)},
                                                      .cell_settings = config.checks.check_settings,
                                                      .electrical_ports_coincide = config.rules == Rules::Tilewright};

  netlist::RecursiveSchematic storage;
  std::optional<std::string> layout_top;  // found once, for both the schematic and the extraction
  std::vector<std::string> top_candidates;  // the unplaced cells, when there are several
  std::optional<Result<const netlist::RecursiveSchematic*>> schematic;
  std::optional<Result<ProcessedSchematic>> processed;
  std::optional<Result<gds::GdsData>> layout;
  std::optional<Result<extract::ExtractionResult>> extracted;
  extract::FlattenSet extracted_cells;
  std::optional<InstanceMapping> mapping;
  SchematicPlaces schematic_places;  // for the comparison, when found beside the matching
  std::optional<std::string> start_top_name;  // the schematic top cell chosen
  bool read_whole_done = false;               // the text was read again whole

  using CellsPromise = std::promise<std::optional<extract::FlattenSet>>;
  CellsPromise told_promise;                               // nullopt: not told ahead
  CellsPromise found_promise;                              // nullopt: the schematic failed
  std::promise<LayoutStart> start_promise;
  std::promise<const extract::LentLayout*> lent_promise;         // nullptr: none to pair
  std::promise<void> mapped_promise;
  std::promise<std::optional<std::string>> chosen_top_promise;  // kept when LayoutStart::choose_top
  std::future<std::optional<std::string>> chosen_top = chosen_top_promise.get_future();
  std::future<std::optional<extract::FlattenSet>> told = told_promise.get_future();
  std::future<std::optional<extract::FlattenSet>> found = found_promise.get_future();
  std::future<LayoutStart> start = start_promise.get_future();
  std::future<const extract::LentLayout*> lent = lent_promise.get_future();
  std::future<void> mapped = mapped_promise.get_future();
  // Once the schematic has failed, its error is the run's, and once its
  // reader has withdrawn the cells it told, the extraction must wait for
  // it: either way the extraction beside it gives up at its next stage.
  std::stop_source stop_extraction;
  bool withdrawn = false;

  // Each side owns the promises it keeps: one it fails to keep (it threw)
  // breaks, and the other side's wait ends in that error instead of hanging.
  const auto read_part = [&](CellsPromise told_out, CellsPromise found_out) {
    bool was_told = false;
    const TellCells tell = [&](const std::vector<std::string>& names) {
      if (was_told) return;
      was_told = true;
      told_out.set_value(schematic_cell_names(names));
    };
    const WithdrawCells withdraw = [&] {
      if (!was_told || withdrawn) return;
      withdrawn = true;
      stop_extraction.request_stop();
    };
    schematic.emplace(access(storage, tell, withdraw));
    if (!*schematic) stop_extraction.request_stop();
    if (!was_told) told_out.set_value(std::nullopt);
    if (!*schematic) found_out.set_value(std::nullopt);
    else found_out.set_value(schematic_cell_names(***schematic));
  };
  const auto load_part = [&](std::promise<LayoutStart> start_out) {
    layout.emplace(gds::GdsData::load(layout_path));
    if (!*layout) {
      start_out.set_value({});
      return;
    }
    const gds::TopCellChoice choice = (*layout)->choose_top_cell(config.top_cell);
    if (choice.name) layout_top.emplace(*choice.name);
    for (std::string_view candidate : choice.candidates) top_candidates.emplace_back(candidate);
    const bool choose_top = !top_candidates.empty() && !config.top_cell;
    start_out.set_value({true, choose_top_name(config, layout_top), choose_top});
    if (!checks_polygons) (*layout)->release_records();
  };
  std::vector<std::string> warnings = config_warnings(config);
  const auto flatten_part = [&](LayoutStart started, std::promise<std::optional<std::string>> chosen_out) {
    if (started.choose_top) {
      std::optional<std::string> chosen = *schematic ? top_by_schematic(***schematic, top_candidates) : std::nullopt;
      if (chosen) started.top_name = choose_top_name(config, chosen);
      chosen_out.set_value(std::move(chosen));
    }
    if (!*schematic || !started.loaded) return;
    std::vector<std::string> found = schematic_warnings(***schematic, config);
    warnings.insert(warnings.end(), found.begin(), found.end());
    processed.emplace(process_schematic(***schematic, started.top_name));
    // Stacked instances whose settings the reading left out: the text read
    // whole once more (rare, and only then).
    start_top_name = started.top_name;
    if (*processed && processed->value().needs_settings && read_whole) {
      read_whole_done = true;
      if (Result<netlist::RecursiveSchematic> whole = read_whole()) {
        if (Result<ProcessedSchematic> again = process_schematic(*whole, started.top_name))
          processed.emplace(std::move(again));
      }
    }
    if (!*processed) stop_extraction.request_stop();
    else if (config.checks.check_settings)
      processed->value().instance_settings = collect_instance_settings(***schematic, started.top_name);
    // The documents are several times the size of the flat netlist made of
    // them. They were built on this thread, while extraction, on the other,
    // nears its peak: only handed back do they stay out of it.
    netlist::RecursiveSchematic().swap(storage);
    release_free_memory();
  };
  // Pairs the layout's instances with the schematic's: at the top, then
  // inside opened cells. Tells whether the latter paired by position.
  const auto pair_all = [&](const extract::LentLayout& layout_instances) {
    mapping = build_instance_mapping(processed->value().netlist, layout_instances.instances,
                                     processed->value().placements, layout_instances.positions,
                                     {&processed->value().tie_settings, &layout_instances.poses,
                                      &layout_instances.cell_settings});
    // The comparison's lookups are made on this thread, where a core would
    // be idle while the extraction finishes: those in the layout's table
    // (when nothing renames its instances) while it is lent, the ends'
    // after (they read the schematic alone). When they find every
    // schematic instance, nothing inside opened cells is left to pair.
    const netlist::ExtractedNetlist& netlist = processed->value().netlist;
    schematic_places.in_layout = {};
    if (mapping->empty()) schematic_places.in_layout = schematic_places_in(netlist, layout_instances.instances);
    const bool all_found = !schematic_places.in_layout.empty() &&
                           std::find(schematic_places.in_layout.begin(), schematic_places.in_layout.end(),
                                     kNoPort) == schematic_places.in_layout.end();
    const bool by_position =
        !all_found && pair_inside_opened_cells(processed->value().hierarchy, netlist, layout_instances, *mapping);
    if (!mapping->empty()) schematic_places.in_layout = {};
    return by_position;
  };
  const auto map_part = [&](std::promise<void> mapped_out) {
    if (const extract::LentLayout* layout_instances = lent.get(); layout_instances && processed && *processed) {
      // Pairing by position inside opened cells places instances through
      // the turns and mirrors above them, which a reading for comparison
      // leaves out: the text read whole (rare, and only then) pairs again.
      if (pair_all(*layout_instances) && read_whole && !read_whole_done) {
        read_whole_done = true;
        if (Result<netlist::RecursiveSchematic> whole = read_whole()) {
          if (Result<ProcessedSchematic> again = process_schematic(*whole, start_top_name)) {
            processed.emplace(std::move(again));
            pair_all(*layout_instances);
          }
        }
      }
    }
    mapped_out.set_value();
    if (processed && *processed) schematic_places.end_instances = schematic_end_places(processed->value().netlist);
  };
  // Extracts the layout; with `lent_out`, lends the instance table to the
  // other thread for pairing while the ports are matched and the extraction
  // goes on (null when there was nothing to lend).
  const auto extract_part = [&](std::promise<const extract::LentLayout*>* lent_out) {
    std::optional<extract::LentLayout> lent_instances;  // set once lent
    const extract::InstancesLoan loan{
        .lend =
            [&](const extract::LentLayout& lent_layout) {
              lent_instances.emplace(lent_layout);
              lent_out->set_value(&*lent_instances);
            },
        // The tables stay put until the pairing is done. A pairing that
        // failed broke its promise: its error is the side's.
        .returned =
            [&] {
              try {
                mapped.get();
              } catch (const std::future_error&) {
              }
            },
    };
    std::optional<extract::FlattenSet> cells;
    if (*layout) {
      cells = told.get();
      if (!cells) cells = found.get();
    }
    if (cells) {  // else there is nothing to compare the layout with
      extracted_cells = std::move(*cells);
      if (!top_candidates.empty()) {
        if (!config.top_cell)
          if (std::optional<std::string> chosen = chosen_top.get()) layout_top = std::move(chosen);
        // The short check's walk reads the same top cell.
        (*layout)->chosen_top_cell = layout_top;
      }
      extract::ExtractionOptions options = extraction_options;
      options.top_cell = layout_top;
      extracted.emplace(extract::extract_with_positions(std::move(*layout).value(), config.tolerance_nm,
                                                        extracted_cells, options,
                                                        lent_out ? &loan : nullptr,
                                                        stop_extraction.get_token()));
    }
    if (lent_out && !lent_instances) lent_out->set_value(nullptr);
  };

  std::exception_ptr side_failure;
  std::thread side;
  try {
    side = std::thread([&] {
      try {
        std::promise<void> mapped_out = std::move(mapped_promise);
        std::promise<std::optional<std::string>> chosen_out = std::move(chosen_top_promise);
        read_part(std::move(told_promise), std::move(found_promise));
        flatten_part(start.get(), std::move(chosen_out));
        map_part(std::move(mapped_out));
      } catch (...) {
        side_failure = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No second thread: one after the other, each wait already answered,
    // and the instances mapped after extraction.
    read_part(std::move(told_promise), std::move(found_promise));
    load_part(std::move(start_promise));
    flatten_part(start.get(), std::move(chosen_top_promise));
    extract_part(nullptr);
  }
  if (side.joinable()) {
    std::exception_ptr main_failure;
    try {
      std::promise<const extract::LentLayout*> lent_out = std::move(lent_promise);
      load_part(std::move(start_promise));
      extract_part(&lent_out);
    } catch (...) {
      main_failure = std::current_exception();
    }
    side.join();
    if (std::exception_ptr failure = cause_of(main_failure, side_failure)) std::rethrow_exception(failure);
  }

  if (cancel_requested()) return cancelled_error();
  if (!*schematic) return std::move(*schematic).error();
  if (!*layout) return std::move(*layout).error();
  if (!*processed) return std::move(*processed).error();
  // Extraction starts again when it opened up other cells than the
  // schematic holds, or when it stopped because the told cells were
  // withdrawn (if it finished first, its result stands).
  const bool stopped = withdrawn && extracted && !*extracted;
  if (processed->value().cell_names != extracted_cells || stopped) {
    // The cells told ahead were not the schematic's: extract again (and map
    // its instances afterwards).
    extracted.reset();
    mapping.reset();
    schematic_places = {};
    Result<gds::GdsData> again = gds::GdsData::load(layout_path);
    if (!again) return std::move(again).error();
    if (!checks_polygons) again->release_records();
    if (!top_candidates.empty()) again->chosen_top_cell = layout_top;
    extracted_cells = processed->value().cell_names;
    extract::ExtractionOptions options = extraction_options;
    options.top_cell = layout_top;
    extracted.emplace(extract::extract_with_positions(std::move(again).value(), config.tolerance_nm, extracted_cells,
                                                      options, nullptr));
  }
  if (!*extracted) return std::move(*extracted).error();
  if (cancel_requested()) return cancelled_error();
  Result<LvsOutput> output = run_extracted(std::move(*processed).value(), std::move(*extracted).value(), config,
                                           checks_polygons, std::move(mapping), std::move(schematic_places));
  if (output) {
    // The top cell's choice first: every other warning is about that cell.
    if (!top_candidates.empty() && layout_top)
      warnings.insert(warnings.begin(), top_cells_warning(top_candidates, *layout_top));
    output->layout_top_cell = std::move(layout_top);
    output->warnings = std::move(warnings);
  }
  return output;
}

// A schematic in hand tells its cells at once.
void tell_cells_of(const netlist::RecursiveSchematic& schematic, const TellCells& tell) {
  std::vector<std::string> names;
  names.reserve(schematic.size());
  for (const auto& [name, cell] : schematic) names.push_back(name);
  tell(names);
}

}  // namespace

Result<LvsOutput> run_lvs(const netlist::RecursiveSchematic& schematic, const std::string& layout_path,
                          const LvsConfig& config) {
  return run_overlapped(
      [&](netlist::RecursiveSchematic&, const TellCells& tell,
          const WithdrawCells&) -> Result<const netlist::RecursiveSchematic*> {
        tell_cells_of(schematic, tell);
        return &schematic;
      },
      layout_path, config);
}

Result<LvsOutput> run_lvs(netlist::RecursiveSchematic&& schematic, const std::string& layout_path,
                          const LvsConfig& config) {
  return run_overlapped(
      [&](netlist::RecursiveSchematic& storage, const TellCells& tell,
          const WithdrawCells&) -> Result<const netlist::RecursiveSchematic*> {
        tell_cells_of(schematic, tell);
        storage.swap(schematic);
        return &storage;
      },
      layout_path, config);
}

Result<LvsOutput> run_lvs_reading(const SchematicReader& read, const std::string& layout_path,
                                  const LvsConfig& config, const WholeSchematicReader& read_whole) {
  return run_overlapped(
      [&](netlist::RecursiveSchematic& storage, const TellCells& tell,
          const WithdrawCells& withdraw) -> Result<const netlist::RecursiveSchematic*> {
        Result<netlist::RecursiveSchematic> read_schematic = read(tell, withdraw);
        if (!read_schematic) return std::move(read_schematic).error();
        storage = std::move(read_schematic).value();
        return &storage;
      },
      layout_path, config, read_whole);
}

}  // namespace plover::lvs
