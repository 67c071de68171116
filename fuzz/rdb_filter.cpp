// The report database filters. The input's first line holds the category
// queries, separated by '|'; the rest is the lyrdb text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "rdb/rdb_filter.hpp"

using namespace plover;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);
  const auto line_end = input.find('\n');
  const std::string_view first = input.substr(0, line_end);
  const std::string_view xml = line_end == std::string_view::npos ? std::string_view{} : input.substr(line_end + 1);
  std::vector<std::string> queries;
  for (std::size_t start = 0; start <= first.size();) {
    const auto bar = first.find('|', start);
    const auto end = bar == std::string_view::npos ? first.size() : bar;
    queries.emplace_back(first.substr(start, end - start));
    start = end + 1;
  }
  (void)rdb::include_from_rdb(xml, queries);
  (void)rdb::exclude_from_rdb(xml, queries);
  std::size_t asked = 0;
  (void)rdb::filter_rdb(xml, [&](std::string_view path) {
    // Stops part way, as a failing Python predicate does.
    return ++asked > 3 ? rdb::ItemDecision::stop
                       : (path.size() % 2 ? rdb::ItemDecision::keep : rdb::ItemDecision::drop);
  });
  return 0;
}
