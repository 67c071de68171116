/*
 * Turns the extraction's port clues and a walk through the layout's connections into explanations
 * of LVS errors, joint warnings and their one-line texts. Clues hold only numbers, so a name table
 * translates them and an index finds the clue for a port; missing nets are traced through a
 * connectivity graph instead. apply_checks runs these steps on a finished comparison and settles
 * the verdict last. explained_extraction_text uses the same clue code on a layout alone, with no
 * schematic to compare. The text functions at the end need only the filled-in structs, not the
 * extraction.
 */
#include "lvs/explain.hpp"

#include <charconv>
#include <limits>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "extract/port_clues.hpp"
#include "extract/extractor.hpp"
#include "formats/write_text.hpp"
#include "lvs/connectivity.hpp"
#include "lvs/explanation_report.hpp"
#include "lvs/lvs_rdb.hpp"
#include "lvs/result_rules.hpp"

namespace plover::lvs {

namespace {

using extract::ClueSide;
using extract::PortClue;

// The shortest text that reads back as the value ("0.45", "3", "1e-05").
std::string number_text(double value) {
  // Taken before the conversion so that a NaN reads "nan" whatever its sign bit.
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
  char buffer[32];
  // A double's shortest form takes at most 24 characters, as in -2.2250738585072014e-308, so the
  // buffer of 32 holds it with room to spare.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

std::string value_or_none(const std::optional<std::string>& value) { return value ? *value : "none"; }

// The texts a clue's numbers stand for, in the extraction's tables.
struct ClueNames {
  // Both tables are borrowed and must outlive this struct. A clue gives its instance as a place in
  // this map, so changing the map's entries while clues are in use could make them point at other
  // instances.
  const netlist::ComponentMap& instances;
  const std::vector<std::string>& names;

  // Does no range check: call fits() on the side first, as an instance place or name id outside
  // the tables would be read out of bounds.
  InstancePort port(const ClueSide& side) const {
    return {std::string(instances.nth(side.instance)->first), names[side.name]};
  }
  // Port types and cross-sections are looked up in the same table as port names. The "no value"
  // ids lie past its end, which is why the range check alone turns them into nullopt.
  std::optional<std::string> name(std::uint32_t id) const {
    if (id >= names.size()) return std::nullopt;  // kNoCrossSection, kNoPortType
    return names[id];
  }
  // Covers only the two numbers that port() uses; the port type and cross-section ids are checked
  // in name().
  bool fits(const ClueSide& side) const { return side.instance < instances.size() && side.name < names.size(); }
};

std::optional<double> width_of(const extract::PortWidth& width) {
  if (!width) return std::nullopt;
  return *width;
}

// The clue's own port must already fit the tables; both callers see to that, one through
// ClueFinder and one by asking fits() itself.
NearMiss near_miss_of(const PortClue& clue, const ClueNames& names, const ExplainInputs& inputs) {
  NearMiss miss;
  miss.port = names.port(clue.port);
  miss.radius_um = inputs.radius_um;
  miss.tolerance_nm = inputs.tolerance_nm;
  // A clue whose other side does not fit stands for a port with no neighbour. The radius is set
  // before this return because near_miss_text still quotes it, as in "no other port within 5 um".
  if (!names.fits(clue.other)) return miss;
  miss.nearest = names.port(clue.other);
  miss.dx_nm = clue.dx_nm;
  miss.dy_nm = clue.dy_nm;
  miss.facing_difference_deg = clue.facing_difference_deg;
  miss.differences = clue.differences;
  miss.port_type = names.name(clue.port.port_type);
  miss.nearest_port_type = names.name(clue.other.port_type);
  miss.cross_section = names.name(clue.port.cross_section);
  miss.nearest_cross_section = names.name(clue.other.cross_section);
  miss.width_um = width_of(clue.port.width);
  miss.nearest_width_um = width_of(clue.other.width);
  return miss;
}

// Walks from one schematic net end through routing pieces, as the
// comparison's trace does, noting where and why it stopped.
class TraceExplainer {
 public:
  // Builds the graph over the whole layout netlist, so one explainer is meant to serve all errors
  // of a run. The inputs are kept by reference and must outlive it.
  explicit TraceExplainer(const ExplainInputs& inputs)
      : inputs_(inputs),
        graph_(inputs.extraction.netlist, inputs.schematic, inputs.component_ports, &inputs.extraction.ends) {}

  // Each round enters a piece by one port, leaves by its sibling and crosses to the port joined
  // there. Say a,o1 joins w,o1 of a routing piece w, and w,o2 joins b,o3 of a schematic instance
  // b: the walk notes w in `through`, moves on to b,o3 and stops there as JoinedElsewhere.
  TraceStop stop_from(const InstancePort& from) const {
    TraceStop stop{from, from};
    const std::uint32_t start = graph_.port_id({from.instance, from.port});
    // The graph has no id for a port that is in no net, and none for a port that does not exist
    // either; has_port tells the two apart.
    if (start == kNoPort) {
      stop.found = has_port(from) ? TraceStopKind::OpenPort : TraceStopKind::NoSuchPort;
      return stop;
    }
    // The port has an id, so it is in a net, but no instance port is joined to it: what remains is
    // the cell's own port.
    if (graph_.adjacent(start) == kNoPort) {
      stop.found = TraceStopKind::ExternalPort;
      return stop;
    }
    // Holds the start and the port by which each piece was entered. Every round adds a new id or
    // returns, so the walk ends even where pieces form a ring.
    std::unordered_set<std::uint32_t> seen{start};
    std::uint32_t current = graph_.adjacent(start);
    while (true) {
      const std::uint32_t instance = graph_.port_instance(current);
      // Set before any of the exits below, so that each reports the port just reached unless it
      // has a better one to name.
      stop.stopped_at = owned(current);
      // Only routing pieces are walked through. Any other instance ends the trace, and whether the
      // schematic has it decides which kind of stop it is.
      if (!graph_.is_traversable(instance)) {
        if (graph_.is_schematic_instance(instance)) {
          stop.found = TraceStopKind::JoinedElsewhere;
        } else {
          stop.found = TraceStopKind::NotInSchematic;
          stop.component = component_of(instance);
        }
        return stop;
      }
      // Coming in by the same port again would repeat the same path for ever.
      if (!seen.insert(current).second) {
        stop.found = TraceStopKind::Loop;
        return stop;
      }
      // Compares with the last name only: a piece entered twice in a row is listed once, but one
      // met again later is listed again.
      if (stop.through.empty() || stop.through.back() != graph_.instance_name(instance))
        stop.through.emplace_back(graph_.instance_name(instance));
      const std::uint32_t other = graph_.sibling(current);
      if (other == kNoPort) {  // the piece's other port is in no net
        // The sibling has no id, so its name must come from the component's port table. Without a
        // row there, the stop stays at the port by which the piece was entered.
        if (auto far = far_port(instance, current)) stop.stopped_at = std::move(*far);
        stop.found = TraceStopKind::OpenPort;
        return stop;
      }
      // The far port is in a net without a second instance port, so the stop moves from the entry
      // port to this one.
      if (graph_.adjacent(other) == kNoPort) {
        stop.stopped_at = owned(other);
        stop.found = TraceStopKind::ExternalPort;
        return stop;
      }
      current = graph_.adjacent(other);
    }
  }

 private:
  const ExplainInputs& inputs_;
  ConnectivityGraph graph_;

  // Copies the names into strings because a TraceStop is stored in the result and outlives this
  // graph.
  InstancePort owned(std::uint32_t id) const {
    const PortView view = graph_.port(id);
    return {std::string(view.instance), std::string(view.port)};
  }

  // Null means that the instance is not in the layout or that its component has no row; callers
  // must treat both as "ports unknown", not as "no ports".
  const std::vector<std::string>* row_of(std::string_view instance) const {
    const auto found = inputs_.extraction.netlist.instances.find(instance);
    if (found == inputs_.extraction.netlist.instances.end()) return nullptr;
    const auto row = inputs_.component_ports.find(std::string(found->second));
    return row == inputs_.component_ports.end() ? nullptr : &row->second;
  }

  // Whether the layout's instance has the port (as far as its component's
  // port table tells: an instance without one may have any).
  bool has_port(const InstancePort& port) const {
    // Unknown counts as present, so stop_from says NoSuchPort only when a port table proves it.
    // With a row of o1 and o2, asking for o3 gives false; with no row it gives true.
    if (!inputs_.extraction.netlist.instances.contains(port.instance)) return true;  // missing instance: reported apart
    const std::vector<std::string>* row = row_of(port.instance);
    return !row || std::find(row->begin(), row->end(), port.port) != row->end();
  }

  // The graph's instance number is used as a place in the layout's table. A number past the
  // table's end has no component, and the text then leaves out the parentheses.
  std::optional<std::string> component_of(std::uint32_t instance) const {
    const netlist::ComponentMap& instances = inputs_.extraction.netlist.instances;
    if (instance >= instances.size()) return std::nullopt;
    return std::string(instances.nth(instance)->second);
  }

  // A two-port piece's port other than the one entered, by its component's ports.
  std::optional<InstancePort> far_port(std::uint32_t instance, std::uint32_t entered) const {
    // Takes the first name in the row that is not the entered one: with o1 and o2, entering by o2
    // gives o1.
    const PortView view = graph_.port(entered);
    const std::vector<std::string>* row = row_of(view.instance);
    if (!row) return std::nullopt;
    for (const std::string& name : *row)
      if (name != view.port) return InstancePort{std::string(graph_.instance_name(instance)), name};
    return std::nullopt;
  }
};

void append_joined(std::string& text, const std::vector<std::string>& parts, std::string_view separator) {
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k != 0) text += separator;
    text += parts[k];
  }
}

}  // namespace

namespace {

// Finds the clue of each open error's port by numbers: the port's instance
// by its place in the layout's table and its name by its id, where a table
// keyed by hundreds of thousands of names would be built and hashed.
class ClueFinder {
 public:
  // Keeps references to the clues and names, and name_ids_ holds views into the name table, so
  // none of them may change or go away while the finder is used. If a text occurs twice in the
  // table, its lowest id wins.
  ClueFinder(const std::vector<PortClue>& clues, const ClueNames& names)
      : clues_(clues), names_(names), first_at_(names.instances.size(), kNone), next_(clues.size(), kNone) {
    name_ids_.reserve(names.names.size());
    for (std::uint32_t id = 0; id < names.names.size(); ++id) name_ids_.try_emplace(names.names[id], id);
    // A chain of clues per instance place, each in its order.
    for (std::size_t k = clues.size(); k-- > 0;) {
      // Clues that do not fit are left out of the chains. This keeps the writes to first_at_ in
      // range and means that find() returns only clues whose port can be named.
      if (!names.fits(clues[k].port)) continue;
      // Each clue is put at the head of its chain, which is why the loop runs backwards. If clues
      // 0 and 2 share an instance, 2 goes in first, then 0 in front of it, so the chain reads 0,
      // 2.
      next_[k] = first_at_[clues[k].port.instance];
      first_at_[clues[k].port.instance] = static_cast<std::uint32_t>(k);
    }
  }

  // The first clue of the port.
  const PortClue* find(const InstancePort& port) const {
    // Both texts are looked up once, and then only numbers are compared along the instance's
    // chain, which is as short as that instance's number of clues. Null means that the port has no
    // clue.
    const auto name = name_ids_.find(port.port);
    if (name == name_ids_.end()) return nullptr;
    const auto instance = names_.instances.find(port.instance);
    if (instance == names_.instances.end()) return nullptr;
    // The distance from begin() is the same place that nth() takes in ClueNames, so it indexes
    // first_at_ directly.
    const auto place = static_cast<std::size_t>(instance - names_.instances.begin());
    for (std::uint32_t k = first_at_[place]; k != kNone; k = next_[k])
      if (clues_[k].port.name == name->second) return &clues_[k];
    return nullptr;
  }

 private:
  // Marks the end of a chain or an instance without clues. Clue positions are stored in 32 bits,
  // so there must be fewer clues than this value.
  static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

  const std::vector<PortClue>& clues_;
  const ClueNames& names_;
  std::unordered_map<std::string_view, std::uint32_t> name_ids_;
  std::vector<std::uint32_t> first_at_;  // per instance place
  std::vector<std::uint32_t> next_;      // per clue
};

}  // namespace

// Needs an extraction that was run with open-port clues; without them the finder returns null for
// each port and no error gains an explanation.
void explain_open_errors(LvsResult& result, const ExplainInputs& inputs) {
  const extract::ExtractionResult& extraction = inputs.extraction;
  const ClueNames names{extraction.netlist.instances, extraction.ends.port_names};
  const ClueFinder finder(extraction.open_port_clues, names);
  const auto explain = [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      OpenError& error = result.open_errors[k];
      OpenExplanation explanation;
      explanation.ports.reserve(error.instance_ports.size());
      for (const InstancePort& port : error.instance_ports)
        if (const PortClue* clue = finder.find(port)) explanation.ports.push_back(near_miss_of(*clue, names, inputs));
      // Ports without a clue are skipped, so `ports` can be shorter than the error's list. When
      // none has a clue the field is left unset, which explanation_text renders as an empty text.
      if (!explanation.ports.empty()) error.explanation = std::move(explanation);
    }
  };
  // A chip's hundreds of thousands of open errors are explained on every
  // core; each error is its own, so the pieces may run in any order.
  constexpr std::size_t kErrorsPerPiece = std::size_t{1} << 12;
  // The tasks share the finder, names and inputs for reading only and each writes just the errors
  // in its range, so no lock is needed. Ranges above 4096 are split in halves: 10,000 errors
  // become 5,000 and then 2,500, while up to 4096 stay in one piece.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, result.open_errors.size(), kErrorsPerPiece),
                    [&](const tbb::blocked_range<std::size_t>& piece) { explain(piece.begin(), piece.end()); });
}

void explain_missing_nets(LvsResult& result, const ExplainInputs& inputs) {
  // Checked first because building the explainer's graph costs a pass over the whole netlist,
  // wasted when no net is missing.
  const bool any = std::any_of(result.net_errors.begin(), result.net_errors.end(),
                               [](const NetError& error) { return error.kind == NetErrorKind::MissingInLayout; });
  if (!any) return;
  const TraceExplainer explainer(inputs);
  for (NetError& error : result.net_errors) {
    if (error.kind != NetErrorKind::MissingInLayout) continue;
    NetExplanation explanation;
    // A reference can stand for several ports, and each expanded port gets its own trace, in the
    // order of the error's ports.
    for (const InstancePortRef& ref : error.ports)
      for (const InstancePort& port : expand_port_ref(ref)) explanation.ends.push_back(explainer.stop_from(port));
    error.explanation = std::move(explanation);
  }
}

// One clue can yield several warnings: a joint with different widths that is also offset gives
// WidthMismatch and then Offset. The order of the tests below sets that order.
std::vector<JointWarning> joint_warnings(const ExplainInputs& inputs) {
  const extract::ExtractionResult& extraction = inputs.extraction;
  const ClueNames names{extraction.netlist.instances, extraction.ends.port_names};
  std::vector<JointWarning> warnings;
  // Numbers become text here so that one pair of strings in JointWarning serves widths,
  // cross-sections and port types alike. A missing width stays nullopt and is shown as "none".
  const auto width_text = [](const extract::PortWidth& width) -> std::optional<std::string> {
    if (!width) return std::nullopt;
    return number_text(*width);
  };
  for (const PortClue& clue : extraction.joint_clues) {
    // Both sides are named in each warning, so both must fit the tables before names.port() is
    // called.
    if (!names.fits(clue.port) || !names.fits(clue.other)) continue;
    const auto add = [&](JointWarningKind kind, std::optional<std::string> value, std::optional<std::string> other) {
      warnings.push_back({kind, names.port(clue.port), names.port(clue.other), std::move(value), std::move(other),
                          clue.dx_nm, clue.dy_nm});
    };
    if (clue.differences & extract::kWidthsDiffer)
      add(JointWarningKind::WidthMismatch, width_text(clue.port.width), width_text(clue.other.width));
    if (clue.differences & extract::kCrossSectionsDiffer)
      add(JointWarningKind::CrossSectionMismatch, names.name(clue.port.cross_section),
          names.name(clue.other.cross_section));
    if (clue.differences & extract::kPortTypesDiffer)
      add(JointWarningKind::PortTypeMismatch, names.name(clue.port.port_type), names.name(clue.other.port_type));
    // An offset has no pair of values; its numbers are dx and dy, which are filled in for the
    // other kinds too.
    if (clue.differences & extract::kOffset) add(JointWarningKind::Offset, std::nullopt, std::nullopt);
  }
  return warnings;
}

void apply_checks(LvsResult& result, const ExplainInputs& inputs, const LvsChecks& checks) {
  if (checks.explain) {
    explain_open_errors(result, inputs);
    explain_missing_nets(result, inputs);
  }
  if (checks.joints_checked()) {
    result.warnings = joint_warnings(inputs);
    // Lets a reader of the result tell "checked, nothing found" from "not checked", as the
    // warnings are empty in both cases.
    result.joints_checked = true;
  }
  // Must come before the strict test: recomputing afterwards could overturn the failure that
  // strict sets. Strict itself can only turn a pass into a fail.
  recompute_ok(result);
  if (checks.strict && !result.warnings.empty()) result.ok = false;
}

Result<std::string> explained_extraction_text(const std::string& gds_path, std::int64_t tolerance_nm,
                                              std::optional<double> radius_um, formats::OutputFormat format,
                                              std::vector<std::string>* top_cell_warnings) {
  Result<gds::GdsData> layout = gds::GdsData::load(gds_path);
  if (!layout) return std::move(layout).error();
  // The choice is made here because the layout is moved into the extraction below. Candidates are
  // present only when there was more than one cell to choose from.
  if (const gds::TopCellChoice choice = layout->choose_top_cell(); top_cell_warnings && !choice.candidates.empty())
    top_cell_warnings->push_back(gds::several_top_cells_warning(choice));
  // The same radius goes to the clue search and to ExplainInputs, so the distance quoted in "no
  // other port within" is the one that was searched.
  const double radius = radius_um.value_or(extract::default_clue_radius_um(tolerance_nm));
  Result<extract::ExtractionResult> extracted = extract::extract_with_positions(
      std::move(layout).value(), tolerance_nm, {},
      {.port_geometry = false, .clues = {.open_ports = true, .joints = true, .radius_um = radius}});
  if (!extracted) return std::move(extracted).error();
  const extract::ExtractionResult& extraction = *extracted;
  // Neither the joint warnings nor the near misses read the schematic or the port table, so empty
  // ones do. They are named locals because ExplainInputs keeps references to them.
  const gds::ComponentPortTable no_ports;
  const netlist::ExtractedNetlist no_schematic;
  const ExplainInputs inputs{no_schematic, extraction, no_ports, tolerance_nm, radius};
  const ClueNames names{extraction.netlist.instances, extraction.ends.port_names};
  const std::vector<JointWarning> warnings = joint_warnings(inputs);
  return formats::write_text(format, [&](auto& out) {
    out.begin_map();
    netlist::emit_extracted_netlist_fields(netlist::NetlistSource{extraction.netlist}, out);
    // The key is left out altogether when there are no clues, rather than written with an empty
    // list.
    if (!extraction.open_port_clues.empty()) {
      out.key("open_ports");
      out.begin_sequence();
      for (const PortClue& clue : extraction.open_port_clues) {
        if (!names.fits(clue.port)) continue;
        const NearMiss miss = near_miss_of(clue, names, inputs);
        out.begin_map();
        out.key("port");
        out.joined_string(miss.port.instance, ',', miss.port.port);
        out.key("explanation");
        explanation_detail::near_miss(out, miss);
        out.end_map();
      }
      out.end_sequence();
    }
    emit_joint_warnings(out, warnings);
    out.end_map();
  });
}

// The reasons come in the order of the tests below, not by bit value, and are empty when there is
// no nearest port.
std::vector<std::string> near_miss_reasons(const NearMiss& miss) {
  std::vector<std::string> reasons;
  if (!miss.nearest) return reasons;
  const std::uint8_t bits = miss.differences;
  if (bits & extract::kFartherThanTolerance)
    reasons.push_back("farther than the tolerance (" + std::to_string(miss.tolerance_nm) + " nm)");
  if (bits & extract::kNotFacing)
    reasons.push_back("not facing each other (" + number_text(miss.facing_difference_deg) + " degrees off)");
  if (bits & extract::kSameInstance) reasons.push_back("the same instance");
  if (bits & extract::kPortTypesDiffer)
    reasons.push_back("port types differ (" + value_or_none(miss.port_type) + " vs " +
                      value_or_none(miss.nearest_port_type) + ")");
  if (bits & extract::kCrossSectionsDiffer)
    reasons.push_back("cross-sections differ (" + value_or_none(miss.cross_section) + " vs " +
                      value_or_none(miss.nearest_cross_section) + ")");
  // Both widths are dereferenced in the text, so this reason needs both to be known; the two above
  // print "none" for a missing value instead.
  if ((bits & extract::kWidthsDiffer) && miss.width_um && miss.nearest_width_um)
    reasons.push_back("widths differ (" + number_text(*miss.width_um) + " vs " + number_text(*miss.nearest_width_um) +
                      " um)");
  return reasons;
}

// With only the tolerance bit set, a dx of 5 and a tolerance of 1, the line ends "at dx 5 nm, dy 0
// nm, facing 0 degrees off: farther than the tolerance (1 nm)". With no reasons the colon is left
// out.
std::string near_miss_text(const NearMiss& miss) {
  if (!miss.nearest) return "no other port within " + number_text(miss.radius_um) + " um";
  std::string text = "nearest port " + netlist::to_text(*miss.nearest) + " at dx " + std::to_string(miss.dx_nm) +
                     " nm, dy " + std::to_string(miss.dy_nm) + " nm, facing " +
                     number_text(miss.facing_difference_deg) + " degrees off";
  const std::vector<std::string> reasons = near_miss_reasons(miss);
  if (!reasons.empty()) {
    text += ": ";
    append_joined(text, reasons, "; ");
  }
  return text;
}

// The strings are report keys, so changing one changes the output format. There is no default
// case, which lets a compiler warn when a new kind is not handled; the last return serves values
// outside the enum.
std::string_view trace_stop_kind_name(TraceStopKind kind) {
  switch (kind) {
    case TraceStopKind::OpenPort: return "open_port";
    case TraceStopKind::NoSuchPort: return "no_such_port";
    case TraceStopKind::ExternalPort: return "external_port";
    case TraceStopKind::JoinedElsewhere: return "joined_elsewhere";
    case TraceStopKind::NotInSchematic: return "not_in_schematic";
    case TraceStopKind::Loop: return "loop";
  }
  return "open_port";
}

std::string trace_stop_text(const TraceStop& stop) {
  std::string text = "the trace from " + netlist::to_text(stop.from) + " stopped at " +
                     netlist::to_text(stop.stopped_at) + ": ";
  switch (stop.found) {
    case TraceStopKind::OpenPort: text += "an open port"; break;
    case TraceStopKind::NoSuchPort: text += "instance '" + stop.stopped_at.instance + "' has no such port"; break;
    case TraceStopKind::ExternalPort: text += "a port the cell's own port attaches to"; break;
    case TraceStopKind::JoinedElsewhere: text += "a port joined to something else"; break;
    case TraceStopKind::NotInSchematic:
      text += "instance '" + stop.stopped_at.instance + "'" + (stop.component ? " (" + *stop.component + ")" : "") +
              " that the schematic does not have";
      break;
    case TraceStopKind::Loop: text += "a loop of routing pieces"; break;
  }
  // Counts the names in `through`: one gives "(through 1 routing piece)", two give "(through 2
  // routing pieces)", and none adds nothing.
  if (!stop.through.empty())
    text += " (through " + std::to_string(stop.through.size()) + " routing piece" +
            (stop.through.size() == 1 ? "" : "s") + ")";
  return text;
}

std::string explanation_text(const OpenError& error) {
  if (!error.explanation) return {};
  const std::vector<NearMiss>& ports = error.explanation->ports;
  // The port's name is dropped only if the error has a single port. With two ports and one clue it
  // is kept, since the reader could not tell which port is meant.
  if (ports.size() == 1 && error.instance_ports.size() == 1) return near_miss_text(ports[0]);
  std::vector<std::string> parts;
  for (const NearMiss& miss : ports) parts.push_back(netlist::to_text(miss.port) + ": " + near_miss_text(miss));
  std::string text;
  append_joined(text, parts, "; ");
  return text;
}

// Needs no short form for a single end, because each trace text already names the port it started
// from.
std::string explanation_text(const NetError& error) {
  if (!error.explanation) return {};
  std::vector<std::string> parts;
  for (const TraceStop& stop : error.explanation->ends) parts.push_back(trace_stop_text(stop));
  std::string text;
  append_joined(text, parts, "; ");
  return text;
}

std::string_view joint_warning_kind_name(JointWarningKind kind) {
  switch (kind) {
    case JointWarningKind::WidthMismatch: return "width_mismatch";
    case JointWarningKind::CrossSectionMismatch: return "cross_section_mismatch";
    case JointWarningKind::PortTypeMismatch: return "port_type_mismatch";
    case JointWarningKind::Offset: return "offset";
  }
  return "offset";
}

std::string joint_warning_text(const JointWarning& warning) {
  std::string text = "Joint " + netlist::to_text(warning.port) + " <-> " + netlist::to_text(warning.other) + ": ";
  // The parenthesis is left open on purpose: widths close it with " um)", as in "(0.45 vs 0.5
  // um)", the other two with ")". The offset text does not use it.
  const std::string values = " (" + value_or_none(warning.value) + " vs " + value_or_none(warning.other_value);
  switch (warning.kind) {
    case JointWarningKind::WidthMismatch: return text + "widths differ" + values + " um)";
    case JointWarningKind::CrossSectionMismatch: return text + "cross-sections differ" + values + ")";
    case JointWarningKind::PortTypeMismatch: return text + "port types differ" + values + ")";
    case JointWarningKind::Offset:
      return text + "ports lie apart by dx " + std::to_string(warning.dx_nm) + " nm, dy " +
             std::to_string(warning.dy_nm) + " nm, within the tolerance";
  }
  return text;
}

}  // namespace plover::lvs
