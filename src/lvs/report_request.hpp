#pragma once
// The renderings that take more than the run: the HTML error map and JUnit
// XML, which describe the run itself, and YAML or JSON with each error's id
// and triage. Front ends render through here when a format or an option
// asks for any of it; the plain renderings stay in lvs_render.hpp.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/result.hpp"
#include "lvs/lvs_render.hpp"
#include "lvs/report_review.hpp"
#include "lvs/run_lvs.hpp"

namespace plover::lvs {

// How the run was asked for, as the HTML header shows it.
struct RunDescription {
  std::string layout_path;
  std::vector<std::string> schematics;  // paths, or what stood for them
  std::int64_t tolerance_nm = kDefaultLvsToleranceNm;
  std::vector<std::string> options;     // the other settings given, one text each
  double seconds = 0.0;                 // the run's time before rendering
};

struct ReportRequest {
  ReportFormat format = ReportFormat::Yaml;
  RunDescription run;
};

// The report in the request's format; `review` is review_errors of the
// output's result. The lyrdb form is the plain one.
Result<std::string> render_report(const LvsOutput& output, const ReportRequest& request,
                                  const ReviewedErrors& review);

}  // namespace plover::lvs
