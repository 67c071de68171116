// The project configuration reader on arbitrary text, as plover.toml and as
// pyproject.toml, and the settings of a run built from what it read.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/plover_config.hpp"
#include "fuzz_input.hpp"

using namespace plover;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(fuzz::as_text(data, size));
  for (const config::ConfigParse& parsed :
       {config::parse_plover_toml(text, "plover.toml"), config::parse_pyproject_toml(text, "pyproject.toml")}) {
    if (parsed.config) (void)parsed.config->to_lvs_config(config::LvsSettings{});
  }
  return 0;
}
