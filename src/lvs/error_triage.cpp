/*
 * Sorts errors into new, known and waived. Expired waivers are set aside first, then each error is
 * tried against the remaining ones and after that the baseline, and waivers that matched nothing
 * end as warnings. `identities` and `ids` are read by the same position, so they must come from
 * the same report.
 */
#include "lvs/error_triage.hpp"

#include <cstdio>
#include <ctime>

namespace plover::lvs {

Triage triage_errors(const std::vector<ErrorIdentity>& identities, const std::vector<std::string>& ids,
                     const TriageOptions& options) {
  Triage triage;
  triage.with_waivers = options.waivers != nullptr;
  // Expired waivers are left out of the matching, and said so once each.
  std::vector<const Waiver*> live;
  // Maps a place in `live` back to the full list, so warnings keep its numbering: if the first
  // waiver expired, live[0] is still called waiver 2.
  std::vector<std::size_t> live_index;
  if (options.waivers) {
    for (std::size_t i = 0; i < options.waivers->size(); ++i) {
      const Waiver& waiver = (*options.waivers)[i];
      // Compared as text, which follows the calendar for zero-padded year-month-day as today_utc
      // writes it. A waiver still applies on its expiry day.
      if (waiver.expires && *waiver.expires < options.today) {
        triage.warnings.push_back("waiver " + std::to_string(i + 1) + " (" + waiver_label(waiver) + ") expired on " +
                                  *waiver.expires + " and no longer applies");
        continue;
      }
      live.push_back(&waiver);
      live_index.push_back(i);
    }
  }
  std::vector<bool> used(live.size(), false);
  triage.annotations.reserve(ids.size());
  for (std::size_t e = 0; e < ids.size(); ++e) {
    ErrorAnnotation annotation{ids[e], "new", std::nullopt};
    for (std::size_t w = 0; w < live.size(); ++w) {
      if (!waiver_matches(*live[w], identities[e])) continue;
      // The loop goes on after a match, so that overlapping waivers all count as used.
      used[w] = true;
      if (!annotation.reason) {
        annotation.status = "waived";
        annotation.reason = live[w]->reason;
      }
    }
    if (!annotation.reason && options.baseline && options.baseline->contains(ids[e])) annotation.status = "known";
    if (annotation.status == "new") ++triage.new_count;
    else if (annotation.status == "known") ++triage.known_count;
    else ++triage.waived_count;
    triage.annotations.push_back(std::move(annotation));
  }
  for (std::size_t w = 0; w < live.size(); ++w)
    if (!used[w])
      triage.warnings.push_back("waiver " + std::to_string(live_index[w] + 1) + " (" + waiver_label(*live[w]) +
                                ") matches no error");
  return triage;
}

std::string today_utc() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  // Fills the caller's struct rather than a shared buffer; tm_year counts from 1900 and tm_mon
  // from 0.
  gmtime_r(&now, &parts);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

std::string triage_counts_text(const Triage& triage) {
  // Starts with a comma because it continues a longer line.
  std::string text = ", " + std::to_string(triage.new_count) + " new, " + std::to_string(triage.known_count) + " known";
  if (triage.with_waivers) text += ", " + std::to_string(triage.waived_count) + " waived";
  return text;
}

}  // namespace plover::lvs
