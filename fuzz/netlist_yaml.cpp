// The Tilewright (single cell and recursive) and extracted netlist readers
// on YAML text.

#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "netlist_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  plover::fuzz::read_netlists(plover::fuzz::as_text(data, size), plover::netlist::TextFormat::Yaml);
  return 0;
}
