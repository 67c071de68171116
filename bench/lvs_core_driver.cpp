// Times the LVS core on one layout and schematic, without Python: the
// extraction alone (as the run does it, with the schematic's cells opened
// up) or whole runs, with wall and processor time, the error counts and the
// peak memory of the process. "lvs" keeps the port geometry a report
// database needs; "lvs-text" leaves it out, as YAML/JSON reports do. For profiling and quick checks on a busy
// machine (processor time is the steadier figure); the benchmark rows go
// through bench/run.py.
//
//   c++ -O2 -std=c++20 -Isrc -o /tmp/lvs_core_driver bench/lvs_core_driver.cpp
//       -Lbuild/dev -lplover_lvs -lplover_shorts -lplover_extract -lplover_rdb -lplover_netlist
//       -lplover_gds -lplover_formats -lplover_common -lyaml -lpcre2-8 -lpolyclipping   (one command)
//   /tmp/lvs_core_driver extract|lvs|lvs-text bench/out/bench_1e5.gds bench/out/bench_1e5.pic.yml [repeat]

#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "extract/extractor.hpp"
#include "lvs/instance_mapping.hpp"
#include "lvs/run_lvs.hpp"
#include "schematic/schematic_loader.hpp"

namespace {

struct Clocks {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  std::clock_t processor = std::clock();

  void print(const char* what) const {
    const double wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    const double processor_seconds = static_cast<double>(std::clock() - processor) / CLOCKS_PER_SEC;
    std::printf("%s: wall %.3f s, processor %.3f s", what, wall_seconds, processor_seconds);
  }
};

long peak_megabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace plover;
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc < 4 || (mode != "extract" && mode != "lvs" && mode != "lvs-text")) {
    std::fprintf(stderr, "usage: %s extract|lvs|lvs-text layout.gds schematic.pic.yml [repeat]\n", argv[0]);
    return 2;
  }
  const bool whole_run = mode != "extract";
  lvs::LvsConfig config;
  config.port_geometry = mode == "lvs";
  const std::string layout = argv[2];
  const int repeat = argc > 4 ? std::atoi(argv[4]) : 1;
  for (int round = 0; round < repeat; ++round) {
    // Loaded each round, untimed: a whole run gives the documents up once
    // they are flattened, as the command line and the module do.
    Result<netlist::RecursiveSchematic> schematic = netlist::load_schematics({netlist::parse_named_path(argv[3])});
    if (!schematic) {
      std::fprintf(stderr, "Error: %s\n", schematic.error().display().c_str());
      return 1;
    }
    if (!whole_run) {
      Result<lvs::ProcessedSchematic> processed = lvs::process_schematic(*schematic, std::nullopt);
      if (!processed) return 1;
      const Clocks clocks;
      Result<extract::ExtractionResult> extraction = extract::extract_with_positions(layout, 1, processed->cell_names);
      if (!extraction) {
        std::fprintf(stderr, "Error: %s\n", extraction.error().display().c_str());
        return 1;
      }
      clocks.print("load+extract");
      std::printf("  instances %zu  peak %ld MiB\n", extraction->netlist.instances.size(), peak_megabytes());
      continue;
    }
    const Clocks clocks;
    Result<lvs::LvsOutput> output = lvs::run_lvs(std::move(*schematic), layout, config);
    if (!output) {
      std::fprintf(stderr, "Error: %s\n", output.error().display().c_str());
      return 1;
    }
    clocks.print("lvs");
    const lvs::LvsResult& result = output->result;
    std::printf("  instances %zu  errors: instance %zu net %zu port %zu open %zu  peak %ld MiB\n",
                output->extraction.netlist.instances.size(), result.instance_errors.size(),
                result.net_errors.size(), result.port_errors.size(), result.open_errors.size(), peak_megabytes());
  }
  return 0;
}
