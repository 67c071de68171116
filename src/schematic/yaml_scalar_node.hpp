#pragma once
// How a scalar event of libyaml reads: the YAML 1.2 core schema for plain
// scalars, tags that force a string. The document reader and the direct
// netlist reader both type scalars through here, so they cannot disagree.

#include <yaml.h>

#include <string_view>

#include "schematic/document.hpp"

namespace plover::netlist {

// The scalar as a node, with its text and position. False when a plain
// integer does not fit 64 bits (the node is then not to be used).
bool read_yaml_scalar(const yaml_event_t& event, DocumentNode& node);

// A scalar's text as the node of a plain scalar (typed by the core schema)
// or else of a string; the position is left alone. False as above.
bool read_yaml_scalar_text(std::string_view text, bool plain, DocumentNode& node);

}  // namespace plover::netlist
