// The Tilewright (single cell and recursive) and extracted netlist readers
// on JSON text, and the direct JSON reader held against the general one:
// whatever it reads, the general reader must read the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_input.hpp"
#include "netlist/json_netlist_reader.hpp"
#include "netlist_reader.hpp"

namespace {

void check_direct_reader(std::string_view text) {
  using namespace plover::netlist;
  if (auto cells = read_recursive_netlist_json_direct(text)) {
    auto document = parse_json_document(text);
    if (!document) std::abort();
    auto general = read_recursive_netlist(*document);
    if (!general || !(*general == *cells)) std::abort();
  }
  if (auto netlist = read_netlist_json_direct(text)) {
    auto document = parse_json_document(text);
    if (!document) std::abort();
    auto general = read_netlist(*document);
    if (!general || !(*general == *netlist)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = plover::fuzz::as_text(data, size);
  plover::fuzz::read_netlists(text, plover::netlist::TextFormat::Json);
  check_direct_reader(text);
  return 0;
}
