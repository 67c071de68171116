#pragma once
// Both netlist models read from text: straight into the model by the
// direct readers where they can, else through a document tree whose
// reader gives every message.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.hpp"
#include "netlist/extracted_netlist.hpp"
#include "netlist/tw_netlist.hpp"
#include "schematic/document.hpp"

namespace plover::netlist {

// What the direct readers keep of the two parts that hold most of a large
// schematic's memory: the instances' settings, and the placements' entries
// other than "x" and "y". A part not kept comes out empty (settings) or
// left out (the other entries), but is still checked, so a text reads or
// is refused exactly as with everything kept; a text left to the document
// tree comes out whole. Which parts a reader needs is its caller's
// business (the LVS run decides it for a comparison).
struct NetlistKeep {
  bool instance_settings = true;
  bool placement_extras = true;  // placement entries other than "x" and "y"
};

// Reading stops at the first problem and returns it as a ParseError holding
// the reader's message; no partial netlist comes back.
Result<Netlist> read_netlist(const DocumentNode& document);
// Text is read straight into the model where it can be, else through a
// document tree.
Result<Netlist> read_netlist(std::string_view text, TextFormat format, NetlistKeep keep = {});
// A mapping from cell name to netlist; a repeated cell name keeps the later netlist.
Result<RecursiveNetlist> read_recursive_netlist(const DocumentNode& document);
Result<RecursiveNetlist> read_recursive_netlist(std::string_view text, TextFormat format, NetlistKeep keep = {});

// A list of nets, each a mapping with "p1" and "p2" ("instance,port" texts).
Result<std::vector<Net>> read_nets(const DocumentNode& node);
// A mapping from port name to an "instance,port" text.
Result<CellMap<std::string, InstancePort>> read_port_map(const DocumentNode& node);

// Rules every reader of the model shares (messages without a source position):
// the instance a generic value describes (a component name, or a map with
// "component" and optional "settings", "array" and "virtual"), and the
// running count of array elements a cell's instances expand to, refused
// beyond kMaxSchematicArrayElements.
Result<Instance> instance_from_generic(GenericValue generic);
Status count_array_elements(const std::string& name, const Instance& instance, std::uint64_t& elements);

// Every key optional, unknown keys skipped, a repeated key is an error
// ("duplicate field `nets`"). Errors are ParseErrors with the reader's message.
Result<ExtractedNetlist> read_extracted_netlist(const DocumentNode& document);
Result<ExtractedNetlist> read_extracted_netlist(std::string_view text, TextFormat format);

}  // namespace plover::netlist
