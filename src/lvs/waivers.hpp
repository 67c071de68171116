#pragma once
// Waivers: errors a team has looked at and accepted, each with a reason and
// perhaps an expiry date, read from a YAML file:
//
//   waivers:
//   - category: open              # a category path, "LVS." optional; globs
//     instance: "wg_*"            # glob over the instance names it names
//     port: o2                    # glob over the port names
//     reason: terminated on the next tape-out
//     expires: 2027-06-30         # optional; the last day it applies
//
// A category names its subcategories too ("net" waives every net error).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/limits.hpp"
#include "common/result.hpp"
#include "lvs/error_ids.hpp"

namespace plover::lvs {

struct Waiver {
  std::string category;                 // without "LVS."
  std::optional<std::string> instance;  // none: any instance
  std::optional<std::string> port;      // none: any port, or none
  std::string reason;
  std::optional<std::string> expires;   // YYYY-MM-DD
  bool operator==(const Waiver&) const = default;
};

// The waivers of a text: a mapping with the list under "waivers", or the
// list alone. Unknown keys, a missing category or reason, and a date that
// is no YYYY-MM-DD are ParseErrors naming the entry.
Result<std::vector<Waiver>> parse_waivers(std::string_view text);
Result<std::vector<Waiver>> load_waivers(const std::string& path);

// Whether the waiver covers the error: its category matches, and some
// instance and port the error names match the patterns given.
bool waiver_matches(const Waiver& waiver, const ErrorIdentity& error);

// "category instance,port" as a warning names the waiver.
std::string waiver_label(const Waiver& waiver);

}  // namespace plover::lvs
