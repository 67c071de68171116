/*
 * Prepares a run's errors for display and decides whether the run passes. load_review_files reads
 * the optional inputs, review_errors derives report, identities, ids and triage in turn, and the
 * remaining functions make the verdict and summary text. Error e has the same index in the
 * identities, texts and annotations, so these lists must stay in one order.
 */
#include "lvs/report_review.hpp"

#include <cstdio>

namespace plover::lvs {

namespace {

// A file read into `into`, or the reason it was not.
template <class T>
Status keep(Result<T> read, std::optional<T>& into) {
  if (!read) return read.error();
  into = std::move(*read);
  return success();
}

}  // namespace

Result<ReviewFiles> load_review_files(const std::optional<std::string>& baseline,
                                      const std::optional<std::string>& waivers) {
  ReviewFiles files;
  // A file not named leaves its member empty, which ReviewFiles::options turns into a null
  // pointer. When both files are bad, the baseline's error is the one returned.
  if (baseline)
    if (Status kept = keep(load_baseline(*baseline), files.baseline); !kept) return kept.error();
  if (waivers)
    if (Status kept = keep(load_waivers(*waivers), files.waivers); !kept) return kept.error();
  return files;
}

ReviewedErrors review_errors(const LvsResult& result, const ReviewOptions& options) {
  ReviewedErrors review;
  // Order matters: identities come from the report, ids from the identities, and the triage needs
  // both.
  review.report = to_report(result);
  review.identities = error_identities(review.report);
  review.ids = error_ids(review.identities);
  if (options.triage())
    review.triage = triage_errors(review.identities, review.ids,
                                  TriageOptions{options.baseline, options.waivers, options.today});
  return review;
}

bool run_fails(const LvsResult& result, const Triage* triage) {
  // A triage overrides result.ok: three known errors and no new one pass, though ok is false.
  return triage ? triage->new_count > 0 : !result.ok;
}

std::string verdict_line(const LvsResult& result, const Triage* triage) {
  const bool fails = run_fails(result, triage);
  std::string line = fails ? "LVS FAILED" : "LVS PASSED";
  if (result.error_count() > 0) {
    // Six 20-digit counts and the fixed text stay below 200 characters, so nothing is cut.
    char counts[200];
    std::snprintf(counts, sizeof counts, ": %zu error(s) (%zu instance, %zu net, %zu port, %zu open, %zu short)",
                  result.error_count(), result.instance_errors.size(), result.net_errors.size(),
                  result.port_errors.size(), result.open_errors.size(), result.short_errors.size());
    line += counts;
    if (triage) line += triage_counts_text(*triage);
  } else if (triage) {
    line += ':';
    // The counts text opens with a comma, which the colon replaces: "LVS PASSED: 0 new, 2 known".
    line += triage_counts_text(*triage).substr(1);
  }
  return line;
}

std::vector<std::string> summary_lines(const std::vector<ErrorIdentity>& identities,
                                       const std::vector<std::string>& texts, const Triage* triage,
                                       std::size_t count) {
  std::vector<std::size_t> order;
  order.reserve(texts.size());
  // With a triage, the first pass takes new errors and the second the rest, each in report order:
  // new, known, new gives 0, 2, 1.
  for (int pass = 0; pass < (triage ? 2 : 1); ++pass)
    for (std::size_t e = 0; e < texts.size(); ++e) {
      const bool is_new = !triage || triage->annotations[e].status == "new";
      if (!triage || is_new == (pass == 0)) order.push_back(e);
    }
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < order.size() && k < count; ++k) {
    const std::size_t e = order[k];
    std::string line = identities[e].category + ": " + texts[e];
    if (triage) {
      const ErrorAnnotation& annotation = triage->annotations[e];
      if (annotation.status == "known") line += " (known)";
      else if (annotation.status == "waived") line += " (waived: " + annotation.reason.value_or("") + ")";
    }
    lines.push_back(std::move(line));
  }
  // Five errors with a count of 3 give three lines and "... and 2 more"; a count of 0 gives only
  // that last line.
  if (order.size() > count) lines.push_back("... and " + std::to_string(order.size() - count) + " more");
  return lines;
}

}  // namespace plover::lvs
