// The command-line argument layer: the input's lines are the arguments of
// one run of the tool (NUL bytes and all, as Python's `cli` may pass them),
// in a folder of its own that holds a small layout ("a.gds"), its
// schematic ("a.pic.yml") and a configuration file, all restored before
// each run. Arguments cannot leave that folder: a '/' becomes '_'.
// Standard output and the tool's messages go nowhere; a run must end with
// status 0, 1 or 2 and never end the process.

#include <dirent.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "cli/app.hpp"
#include "fuzz_input.hpp"

using namespace plover;

namespace {

constexpr std::size_t kMaxArguments = 64;

constexpr std::string_view kSchematic =
    "instances:\n"
    "  w1:\n    component: straight_L10\n"
    "  w2:\n    component: straight_L10\n"
    "placements:\n  w1: {x: 0, y: 0}\n  w2: {x: 10, y: 0}\n"
    "nets:\n  - [w1,o2, w2,o1]\n"
    "ports:\n  in: w1,o1\n  out: w2,o2\n";
constexpr std::string_view kConfig = "tolerance = 2\nshort-layers = [[1, 0]]\n";

struct Fixture {
  std::string name;
  std::string bytes;
};
std::vector<Fixture> fixtures;

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the fixtures, as they were: whatever a run wrote is removed.
void restore_folder() {
  if (DIR* dir = ::opendir(".")) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") {
        std::error_code ec;
        std::filesystem::remove_all(entry->d_name, ec);
      }
    }
    ::closedir(dir);
  }
  for (const Fixture& fixture : fixtures) std::ofstream(fixture.name, std::ios::binary) << fixture.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::filesystem::path source = PLOVER_SOURCE_DIR;
  fixtures = {{"a.gds", read_whole(source / "fuzz/corpus/gds_reader/chain.gds")},
              {"a.pic.yml", std::string(kSchematic)},
              {"plover.toml", std::string(kConfig)}};
  char folder[] = "/tmp/plover-fuzz-cli-XXXXXX";
  if (!::mkdtemp(folder) || ::chdir(folder) != 0) std::abort();
  // The tool's output and messages: nowhere (the sanitizers and the fuzzer
  // still write to the standard error's descriptor).
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  stderr = std::fopen("/dev/null", "w");
  if (!stderr) std::abort();
  std::cout.rdbuf(nullptr);
  std::cerr.rdbuf(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  std::vector<std::string> args{"plover"};
  for (std::size_t start = 0; start <= input.size() && args.size() <= kMaxArguments;) {
    const std::size_t end = std::min(input.find('\n', start), input.size());
    std::string arg(input.substr(start, end - start));
    for (char& c : arg)
      if (c == '/') c = '_';
    args.push_back(std::move(arg));
    start = end + 1;
  }
  restore_folder();
  const cli::CliRun run = cli::run_cli(args);
  if (run.status < 0 || run.status > 2) std::abort();
  if (run.status != 0 && !run.end_process) std::abort();
  return 0;
}
