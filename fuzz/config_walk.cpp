// Configuration reading with the directory walk: a tree of three folders,
// each of which may hold a plover.toml and a pyproject.toml made from the
// input, read from the innermost folder upward. The input is up to six
// sections separated by form feeds, for the two files of the innermost
// folder, then of its parent, then of the outermost; a section's first byte
// says what the file is: 'f' a file of the rest of the section, 'd' a
// folder, 'p' a FIFO, 'z' a link to /dev/zero, 's' a sparse file of 4 GiB
// beginning with the rest, 'l' a link to the file before it, 'n' nothing;
// any other byte makes the whole section the file's text.
//
// The walk must end, take the first usable file (as its text alone reads),
// and name every file it passed over before it, in order.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.hpp"
#include "config/plover_config.hpp"
#include "fuzz_input.hpp"

using namespace plover;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kFiles = 6;
fs::path base;

// What the walk must make of one file: passed over in silence, passed over
// with a reason, or taken.
enum class Expect { silent, skipped, taken };

struct Made {
  Expect expect = Expect::silent;
  std::optional<config::PloverConfig> config;
};

Made make_file(const fs::path& path, std::string_view section, const fs::path& previous) {
  const bool pyproject = path.filename() == "pyproject.toml";
  const char kind = section.empty() ? 'n' : section[0];
  const std::string rest(section.empty() ? std::string_view{} : section.substr(1));
  const auto as_text = [&](const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    const config::ConfigParse parsed = pyproject ? config::parse_pyproject_toml(text, path.string())
                                                 : config::parse_plover_toml(text, path.string());
    if (parsed.config) return Made{Expect::taken, parsed.config};
    return Made{parsed.error ? Expect::skipped : Expect::silent, std::nullopt};
  };
  std::error_code ec;
  switch (kind) {
    case 'f': return as_text(rest);
    case 'd': fs::create_directory(path, ec); return {Expect::skipped, std::nullopt};
    case 'p': ::mkfifo(path.c_str(), 0600); return {Expect::skipped, std::nullopt};
    case 'z': fs::create_symlink("/dev/zero", path, ec); return {Expect::skipped, std::nullopt};
    case 's': {
      std::ofstream(path, std::ios::binary) << rest;
      fs::resize_file(path, std::uintmax_t{1} << 32, ec);
      return {Expect::skipped, std::nullopt};
    }
    case 'l': {
      if (previous.empty() || !fs::is_regular_file(previous, ec)) return {};
      fs::create_symlink(previous, path, ec);
      if (fs::file_size(previous, ec) > kMaxConfigFileBytes) return {Expect::skipped, std::nullopt};
      std::ifstream in(previous, std::ios::binary);
      return as_text(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    case 'n': return {};
    default: return as_text(std::string(section));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/plover-fuzz-config-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  base = folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  std::error_code ec;
  fs::remove_all(base / "0", ec);
  const fs::path folders[] = {base / "0" / "1" / "2", base / "0" / "1", base / "0"};
  fs::create_directories(folders[0], ec);
  if (ec) return 0;

  std::vector<std::string_view> sections;
  for (std::size_t start = 0; start < input.size() && sections.size() < kFiles;) {
    const std::size_t end = std::min(input.find('\f', start), input.size());
    sections.push_back(input.substr(start, end - start));
    start = end + 1;
  }
  sections.resize(kFiles);  // the rest: no file
  std::vector<Made> made;
  fs::path previous;
  for (std::size_t k = 0; k < kFiles; ++k) {
    const fs::path path = folders[k / 2] / (k % 2 ? "pyproject.toml" : "plover.toml");
    made.push_back(make_file(path, sections[k], previous));
    previous = path;
  }

  std::vector<std::string> skipped;
  const config::PloverConfig found = config::PloverConfig::load_from(folders[0], &skipped);
  std::size_t expected_skips = 0;
  for (const Made& file : made) {
    if (file.expect == Expect::taken) {
      if (!(found == *file.config)) std::abort();
      break;
    }
    if (file.expect == Expect::skipped) ++expected_skips;
  }
  if (skipped.size() < expected_skips) std::abort();
  for (std::size_t k = 0; k < expected_skips; ++k)
    if (skipped[k].rfind("ignoring " + base.string() + "/0/", 0) != 0) std::abort();
  fs::remove_all(base / "0", ec);
  return 0;
}
