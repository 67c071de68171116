#pragma once
// Helpers with which the model readers take values out of a DocumentNode
// tree, and the wording of their errors ("invalid type: ..., expected ...",
// with the source position when the document was YAML).

#include <string>
#include <string_view>

#include "common/result.hpp"
#include "netlist/generic_value.hpp"
#include "netlist/instance_port.hpp"
#include "schematic/document.hpp"

namespace plover::netlist {

// A ParseError with the message and, when known, " at line L column C".
PloverError read_error(const DocumentNode& at, std::string message);
// "invalid type: string \"x\", expected <expected>" at the node.
PloverError invalid_type(const DocumentNode& node, std::string_view expected);

// A mapping, or the empty plain scalar that stands for an empty one.
bool is_mapping(const DocumentNode& node);
// A sequence, or the empty plain scalar that stands for an empty one.
bool is_sequence(const DocumentNode& node);

// A mapping key as text: a string, or the source text of another scalar.
Result<std::string> read_key(const DocumentNode& key);
Result<std::string> read_string(const DocumentNode& node);
// A string holding "instance,port".
Result<InstancePort> read_instance_port(const DocumentNode& node);
// Any value; mappings come out sorted, a repeated key keeps its later value.
Result<GenericValue> read_generic(const DocumentNode& node);

}  // namespace plover::netlist
