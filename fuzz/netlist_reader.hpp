#pragma once
// Both netlist models read from one text in one format, and what was read
// written back out, as `convert` and `simplify` do.

#include <string_view>

#include "netlist/extracted_netlist.hpp"
#include "netlist/simplify.hpp"
#include "netlist/tw_netlist.hpp"

namespace plover::fuzz {

inline void read_netlists(std::string_view text, netlist::TextFormat format) {
  using namespace plover::netlist;
  if (Result<Netlist> cell = read_netlist(text, format)) {
    (void)to_json(*cell).dump();
    (void)simplify_tw_netlist(*cell, TwoPortFilter{true, {}});
  }
  if (Result<RecursiveNetlist> cells = read_recursive_netlist(text, format)) {
    (void)to_json(*cells).dump();
  }
  if (Result<ExtractedNetlist> extracted = read_extracted_netlist(text, format)) {
    (void)format_extracted_netlist(*extracted, formats::OutputFormat::Yaml);
    (void)format_extracted_netlist(*extracted, formats::OutputFormat::Json);
  }
}

}  // namespace plover::fuzz
