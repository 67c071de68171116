#pragma once
// A team's accepted errors: the ids of the errors in an earlier LVS report.

#include <string>
#include <string_view>
#include <unordered_set>

#include "common/result.hpp"

namespace plover::lvs {

using BaselineIds = std::unordered_set<std::string>;

// The ids of every error in a report's JSON (or YAML) text: an error's "id"
// where the report has one, else the id its fields give, so a report
// written without ids serves as well. A text that is no report is a
// ParseError.
Result<BaselineIds> parse_baseline(std::string_view text);
// The same read from a file; its errors name the file.
Result<BaselineIds> load_baseline(const std::string& path);

}  // namespace plover::lvs
