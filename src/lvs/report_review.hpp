#pragma once
// What the front ends say about a run beyond its report: each error's id
// and whether it is new, known or waived, the verdict line, and the
// summary lines a CI log shows.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"

#include "lvs/error_ids.hpp"
#include "lvs/error_triage.hpp"
#include "lvs/lvs_report.hpp"
#include "lvs/lvs_result.hpp"

namespace plover::lvs {

struct ReviewOptions {
  const BaselineIds* baseline = nullptr;
  const std::vector<Waiver>* waivers = nullptr;
  std::string today;  // YYYY-MM-DD
  bool triage() const { return baseline || waivers; }
};

// The baseline and the waivers a run names, read before the run so that a
// bad file costs no check; `options` points into them.
struct ReviewFiles {
  std::optional<BaselineIds> baseline;
  std::optional<std::vector<Waiver>> waivers;
  ReviewOptions options(std::string today) const {
    return {baseline ? &*baseline : nullptr, waivers ? &*waivers : nullptr, std::move(today)};
  }
};

// Reads the files given; the first that fails is the error.
Result<ReviewFiles> load_review_files(const std::optional<std::string>& baseline,
                                      const std::optional<std::string>& waivers);

struct ReviewedErrors {
  LvsReport report;
  std::vector<ErrorIdentity> identities;  // per error, in report order
  std::vector<std::string> ids;
  std::optional<Triage> triage;  // with a baseline or waivers
};

ReviewedErrors review_errors(const LvsResult& result, const ReviewOptions& options);

// Whether the run fails: any error at all, or with a baseline or waivers
// any new one.
bool run_fails(const LvsResult& result, const Triage* triage);

// "LVS PASSED", or "LVS FAILED: N error(s) (a instance, b net, c port,
// d open, e short)"; with a triage the word follows the new errors, and
// ", X new, Y known" (", Z waived") follows.
std::string verdict_line(const LvsResult& result, const Triage* triage);

// At most `count` lines, one per error: "category: text", new errors first
// when there is a triage (with "(known)" or "(waived: reason)" after the
// others), and a last line "... and K more" when some are left out.
std::vector<std::string> summary_lines(const std::vector<ErrorIdentity>& identities,
                                       const std::vector<std::string>& texts, const Triage* triage,
                                       std::size_t count);

}  // namespace plover::lvs
