// The LVS run end to end: one input split into a small layout and a
// schematic at the line "--- schematic", read as the command line reads
// them (the layout from a file, the schematic's text for a comparison),
// compared under settings chosen by the input's length (short layers,
// connected layers, equivalent ports, pins, tolerance), and rendered in all
// three report formats, the lyrdb one whole and in pieces (the same text).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_input.hpp"
#include "lvs/lvs_render.hpp"
#include "lvs/run_lvs.hpp"
#include "lvs/schematic_keep.hpp"
#include "schematic/schematic_loader.hpp"

using namespace plover;

namespace {

constexpr std::string_view kSeparator = "\n--- schematic\n";

lvs::LvsConfig config_of(std::size_t choice) {
  lvs::LvsConfig config;
  if (choice & 1) config.short_layers = {{1, 0}};
  if (choice & 2) config.connected_layers = {{{1, 0}, {2, 0}}};
  if (choice & 4) config.equivalent_ports = lvs::AutoEquivalentPorts{};
  else if (choice & 8) config.equivalent_ports = lvs::EquivalentPortGroups{{"straight", {"o1", "o2"}}};
  config.use_pins = (choice & 16) == 0;
  config.tolerance_nm = (choice & 32) ? 1000 : 1;
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const std::size_t split = input.find(kSeparator);
  if (split == std::string_view::npos) return 0;
  const std::string_view layout = input.substr(0, split);
  const std::string_view schematic = input.substr(split + kSeparator.size());

  std::vector<netlist::SchematicEntry> entries{{std::nullopt, "top.pic.yml"}};
  std::vector<Result<std::string>> texts;
  texts.emplace_back(std::string(schematic));
  Result<netlist::RecursiveSchematic> cells =
      netlist::load_schematics(entries, std::move(texts), lvs::schematic_keep_for_comparison(false));
  if (!cells) return 0;

  fuzz::MemoryFile file(reinterpret_cast<const std::uint8_t*>(layout.data()), layout.size());
  if (!file.ok()) return 0;
  const lvs::LvsConfig config = config_of(size);
  Result<lvs::LvsOutput> output = lvs::run_lvs(std::move(*cells), file.path(), config);
  if (!output) return 0;
  if (output->result.ok != (output->result.error_count() == 0)) std::abort();
  // YAML and JSON cannot hold names that are not UTF-8 (a layout's bytes):
  // that is a serialization error, never another failure. The lyrdb form
  // replaces such bytes and always succeeds.
  for (lvs::ReportFormat format : {lvs::ReportFormat::Yaml, lvs::ReportFormat::Json}) {
    Result<std::string> text = lvs::render_lvs_output(*output, format, file.path());
    if (!text && !std::holds_alternative<SerializationError>(text.error().kind)) std::abort();
  }
  Result<std::string> whole = lvs::render_lvs_output(*output, lvs::ReportFormat::Lyrdb, file.path());
  if (!whole) std::abort();
  std::string pieces;
  const Status written = lvs::render_lvs_output(std::move(*output), lvs::ReportFormat::Lyrdb, file.path(), 512,
                                                [&](std::string&& piece) { append_piece(pieces, std::move(piece)); });
  if (!written || pieces != *whole) std::abort();
  return 0;
}
