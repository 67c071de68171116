// Times the short check inside whole LVS runs: the same run without layers
// and with the routing layer as short layer (plus a connected pair), so the
// difference is the short stage. Checks the shorts against the crossings the
// generator planted (manifest "expected.planted_crossings") and prints the
// time per chain. bench/klayout_merge.py times klayout merging the same layer.
// Both runs go on one oneTBB arena of the given thread count (default: the
// cores the process may use), so a cores table takes one run per count.
//
//   cd build/dev && c++ -O2 -std=c++20 -I../../src ../../bench/shorts_driver.cpp \
//       -Wl,--start-group libplover_*.a -Wl,--end-group \
//       -lyaml -lpcre2-8 -lpolyclipping -ltbb -lpthread $(pkg-config --libs absl_hash absl_raw_hash_set) \
//       -o /tmp/shorts_driver
//   /tmp/shorts_driver bench/out/bench_1e4          # .gds, .pic.yml and .json beside it
//   taskset -c 0-7 /tmp/shorts_driver /work/golden/bench6/bench_1e6 1 4   # one round, 4 threads

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/resource.h>
#include <tbb/info.h>
#include <tbb/task_arena.h>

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
    std::fprintf(stderr, "usage: %s bench/out/bench_<label> [repeat] [threads]\n", argv[0]);
    return 2;
  }
  const std::string base = argv[1];
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 1;
  const int threads = argc > 3 ? std::atoi(argv[3]) : tbb::info::default_concurrency();
  tbb::task_arena arena(threads);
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
    Result<lvs::LvsOutput> without = arena.execute([&] { return lvs::run_lvs(*schematic, base + ".gds", plain); });
    const double plain_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    Result<lvs::LvsOutput> with = arena.execute([&] { return lvs::run_lvs(*schematic, base + ".gds", checked); });
    const double checked_seconds = seconds_since(start);
    if (!without || !with) {
      std::fprintf(stderr, "Error: %s\n", (without ? with : without).error().display().c_str());
      return 1;
    }
    const std::size_t chains =
        shorts::build_chain_assignment(with->extraction.netlist, with->extraction.gds.component_ports()).size();
    const double stage = checked_seconds - plain_seconds;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s: threads %d, chains %zu, shorts %zu (planted %zu), lvs %.3f s, with shorts %.3f s, short stage "
                "%.3f s, %.2f us per chain, peak %.0f MiB\n",
                base.c_str(), threads, chains, with->result.short_errors.size(), planted, plain_seconds,
                checked_seconds, stage, 1e6 * stage / static_cast<double>(chains),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
  }
  return 0;
}
