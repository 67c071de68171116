#pragma once
// What each reported error names, and the stable id made from it: the same
// mistake keeps its id across runs and across edits elsewhere in the
// layout, so a team can accept known errors (a baseline) or waive them.

#include <string>
#include <vector>

#include "lvs/lvs_report.hpp"

namespace plover::lvs {

// One instance and port an error names; `port` is empty for an instance
// (or chain) alone, `instance` for a top-level port of the compared cell.
struct ErrorSubject {
  std::string instance;
  std::string port;
  bool operator==(const ErrorSubject&) const = default;
};

struct ErrorIdentity {
  std::string kind;      // "instance", "net", "port", "open" or "short"
  std::string category;  // the report database's path, "LVS.net.missing_in_layout"
  std::vector<ErrorSubject> subjects;  // sorted
  std::string component;               // instance errors: the component(s) named
};

// One per error, in report order: instance, net, port, open, short errors.
std::vector<ErrorIdentity> error_identities(const LvsReport& report);

// "kind-" and 16 hex digits of a hash of the category, the sorted subjects
// and the component. Errors that name the same things get "-2", "-3", ...
// in report order, so every id of one report is distinct.
std::vector<std::string> error_ids(const std::vector<ErrorIdentity>& identities);

}  // namespace plover::lvs
