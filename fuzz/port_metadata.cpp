// The port, pin and settings metadata parsers on arbitrary property text (values
// separated by zero bytes, as the layout loader joins them).

#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "gds/metadata.hpp"
#include "gds/variant_text.hpp"

using namespace plover;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  (void)gds::parse_ports_from_properties(text);
  (void)gds::parse_pins_from_properties(text);
  (void)gds::parse_settings_from_properties(text);
  (void)gds::parse_variant_text(text);
  return 0;
}
