// Times the short check inside whole LVS runs: the same run without layers
// and with the routing layer as short layer (plus a connected pair), so the
// difference is the short stage. Checks the shorts against the crossings the
// generator planted (manifest "expected.planted_crossings") and prints the
// time per chain. bench/klayout_merge.py times klayout merging the same layer.
//
//   c++ -O2 -std=c++20 -Isrc bench/shorts_driver.cpp build/dev/libplover_core.a \
//       -lyaml -lpcre2-8 -lpolyclipping -o /tmp/shorts_driver
//   /tmp/shorts_driver bench/out/bench_1e4     # .gds, .pic.yml and .json beside it

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "lvs/run_lvs.hpp"
#include "schematic/schematic_loader.hpp"
#include "shorts/chain_assignment.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace plover;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s bench/out/bench_<label> [repeat]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 1;
  std::ifstream manifest_file(base + ".json");
  const nlohmann::json manifest = nlohmann::json::parse(manifest_file);
  const std::size_t planted = manifest["expected"]["planted_crossings"].size();
  Result<netlist::RecursiveSchematic> schematic = netlist::load_schematics({{std::nullopt, base + ".pic.yml"}});
  if (!schematic) return 1;

  lvs::LvsConfig plain;
  lvs::LvsConfig checked;
  checked.short_layers = {{1, 0}};
  checked.connected_layers = {{{1, 0}, {3, 0}}};
  for (int round = 0; round < repeat; ++round) {
    auto start = std::chrono::steady_clock::now();
    Result<lvs::LvsOutput> without = lvs::run_lvs(*schematic, base + ".gds", plain);
    const double plain_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    Result<lvs::LvsOutput> with = lvs::run_lvs(*schematic, base + ".gds", checked);
    const double checked_seconds = seconds_since(start);
    if (!without || !with) {
      std::fprintf(stderr, "Error: %s\n", (without ? with : without).error().display().c_str());
      return 1;
    }
    const std::size_t chains =
        shorts::build_chain_assignment(with->extraction.netlist, with->extraction.gds.component_ports()).size();
    const double stage = checked_seconds - plain_seconds;
    std::printf("%s: chains %zu, shorts %zu (planted %zu), lvs %.3f s, with shorts %.3f s, short stage %.3f s, "
                "%.2f us per chain\n",
                base.c_str(), chains, with->result.short_errors.size(), planted, plain_seconds, checked_seconds,
                stage, 1e6 * stage / static_cast<double>(chains));
  }
  return 0;
}
