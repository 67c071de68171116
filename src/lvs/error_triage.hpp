#pragma once
// Sorting a run's errors into new ones, known ones (in a baseline) and
// waived ones: only new errors fail a run that has a baseline or waivers.

#include <cstddef>
#include <string>
#include <vector>

#include "lvs/baseline.hpp"
#include "lvs/error_ids.hpp"
#include "lvs/lvs_report.hpp"
#include "lvs/waivers.hpp"

namespace plover::lvs {

struct TriageOptions {
  const BaselineIds* baseline = nullptr;      // none: no error is known
  const std::vector<Waiver>* waivers = nullptr;
  std::string today;                          // YYYY-MM-DD: waivers expiring before it no longer apply
};

struct Triage {
  ErrorAnnotations annotations;  // one per error, in report order
  std::size_t new_count = 0;
  std::size_t known_count = 0;
  std::size_t waived_count = 0;
  bool with_waivers = false;
  // A waiver that has expired or matches no error, one line each.
  std::vector<std::string> warnings;
};

// A waiver that applies comes first (its reason is listed), then the
// baseline; an error neither covers is new.
Triage triage_errors(const std::vector<ErrorIdentity>& identities, const std::vector<std::string>& ids,
                     const TriageOptions& options);

// Today's date in UTC, YYYY-MM-DD.
std::string today_utc();

// ", N new, M known", and ", K waived" with waivers: what the verdict line
// gains.
std::string triage_counts_text(const Triage& triage);

}  // namespace plover::lvs
