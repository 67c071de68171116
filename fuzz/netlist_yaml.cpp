// The Tilewright (single cell and recursive) and extracted netlist readers
// on YAML text, the direct YAML reader held against the general one, and
// the fast block-style events against libyaml's.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "netlist_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = plover::fuzz::as_text(data, size);
  plover::fuzz::read_netlists(text, plover::netlist::TextFormat::Yaml);
  plover::fuzz::check_direct_reader(text, plover::netlist::TextFormat::Yaml);
  plover::fuzz::check_block_yaml_events(text);
  return 0;
}
