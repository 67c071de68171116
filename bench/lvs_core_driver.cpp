// Times the LVS core on one layout and schematic, without Python: the
// extraction alone (as the run does it, with the schematic's cells opened
// up), then whole runs, and prints the error counts and the peak memory.
// For profiling and quick checks; the benchmark rows go through bench/run.py.
//
//   c++ -O2 -std=c++20 -Isrc bench/lvs_core_driver.cpp build/dev/libplover_core.a \
//       -lyaml -lpcre2-8 -lpolyclipping -o /tmp/lvs_core_driver
//   /tmp/lvs_core_driver bench/out/bench_1e5.gds bench/out/bench_1e5.pic.yml [repeat]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "extract/extractor.hpp"
#include "lvs/instance_mapping.hpp"
#include "lvs/run_lvs.hpp"
#include "netlist/schematic_loader.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace plover;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s layout.gds schematic.pic.yml [repeat]\n", argv[0]);
    return 2;
  }
  const std::string layout = argv[1];
  const int repeat = argc > 3 ? std::atoi(argv[3]) : 1;
  Result<netlist::RecursiveSchematic> schematic = netlist::load_schematics({netlist::parse_named_path(argv[2])});
  if (!schematic) {
    std::fprintf(stderr, "Error: %s\n", schematic.error().display().c_str());
    return 1;
  }
  Result<lvs::ProcessedSchematic> processed = lvs::process_schematic(*schematic, std::nullopt);
  if (!processed) return 1;

  for (int round = 0; round < repeat; ++round) {
    auto start = std::chrono::steady_clock::now();
    Result<extract::ExtractionResult> extraction = extract::extract_with_positions(layout, 1, processed->cell_names);
    const double extract_seconds = seconds_since(start);
    if (!extraction) {
      std::fprintf(stderr, "Error: %s\n", extraction.error().display().c_str());
      return 1;
    }
    const std::size_t instances = extraction->netlist.instances.size();
    extraction = PloverError{};

    start = std::chrono::steady_clock::now();
    Result<lvs::LvsOutput> output = lvs::run_lvs(*schematic, layout, lvs::LvsConfig{});
    const double lvs_seconds = seconds_since(start);
    if (!output) {
      std::fprintf(stderr, "Error: %s\n", output.error().display().c_str());
      return 1;
    }
    const lvs::LvsResult& result = output->result;
    std::printf(
        "instances %zu  load+extract %.3f s  lvs %.3f s  ratio %.2f  errors: instance %zu net %zu port %zu open %zu  "
        "peak %ld MiB\n",
        instances, extract_seconds, lvs_seconds, lvs_seconds / extract_seconds, result.instance_errors.size(),
        result.net_errors.size(), result.port_errors.size(), result.open_errors.size(), peak_megabytes());
  }
  return 0;
}
