#pragma once
// The rules that refine a comparison's result, in the order a run applies
// them: the open ports become open errors (those of one equivalent group on
// one instance joined), schematic connections the layout makes through
// equivalent ports go, the short list is reconciled with the schematic, the
// open ports the schematic leaves open too are set apart, and the net errors
// are merged. Each leaves `ok` equal to "no error" where it says so.

#include <vector>

#include "lvs/lvs_config.hpp"
#include "lvs/lvs_result.hpp"

namespace plover::netlist {
struct ExtractedNetlist;
}
namespace plover::extract {
struct ExtractionResult;
}

namespace plover::lvs {

// Sets `ok` to "all five lists are empty".
void recompute_ok(LvsResult& result);

// The open errors of the extraction's open ports: one per port in their
// order, except that the open ports of one group on one instance are joined
// into one error (after the others, in the order the groups are first met,
// its ports in group order), and dropped when another port of the group is
// on a net. Reads the ports, the nets and the instance table by number;
// each text is made once, for the errors that remain.
std::vector<OpenError> grouped_open_errors(const extract::ExtractionResult& extraction,
                                           const EquivalentPortGroups& groups);

// Drops missing-in-layout connections the layout makes through equivalent
// ports. Leaves `ok` alone.
void drop_equivalent_connections(LvsResult& result, const EquivalentPortGroups& groups,
                                 const netlist::ExtractedNetlist& schematic, const netlist::ExtractedNetlist& layout);

// Collapses two-port net errors that differ only in which equivalent port
// they name into one error with grouped references.
void merge_equivalent_port_net_errors(LvsResult& result, const netlist::ExtractedNetlist& schematic,
                                      const extract::ExtractionResult& extraction,
                                      const EquivalentPortGroups& groups);

// Joins two-reference net errors of one kind that share references into
// one error per connected set.
void merge_into_nets(LvsResult& result);

// Reconciles the short list with the schematic (short_filter.cpp): shorts
// that join only ports the schematic connects (or equivalent ports) go,
// missing-in-layout nets that a short realises go, connections a short
// makes that the schematic lacks become missing-in-schematic nets, and open
// ports inside a short are no longer open. Recomputes `ok`; without shorts
// nothing changes.
void filter_schematic_shorts(LvsResult& result, const netlist::ExtractedNetlist& schematic,
                             const EquivalentPortGroups& groups);

// Moves the open errors whose every port the schematic leaves open too (its
// instance is a schematic instance, the port on no schematic net and no
// top-level port) to `intended_opens` (intended_opens.cpp); recomputes `ok`.
void separate_intended_opens(LvsResult& result, const netlist::ExtractedNetlist& schematic);

}  // namespace plover::lvs
