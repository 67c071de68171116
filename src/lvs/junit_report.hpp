#pragma once
// The LVS result as JUnit XML, the test-report form CI systems display:
// one test suite per kind of error, one failing test case per error (its
// text the message, its YAML record the body), and one passing test case
// for a kind without errors. Known and waived errors are skipped cases.

#include <string>
#include <vector>

#include "lvs/error_ids.hpp"
#include "lvs/lvs_report.hpp"

namespace plover::lvs {

struct JunitInputs {
  const std::vector<ErrorIdentity>* identities = nullptr;  // per error, in report order
  const std::vector<std::string>* texts = nullptr;         // the same
  const std::vector<std::string>* records = nullptr;       // the same, each as YAML
  const ErrorAnnotations* annotations = nullptr;           // none: every error fails
  double seconds = 0.0;                                    // the run's time
};

std::string junit_text(const JunitInputs& inputs);

}  // namespace plover::lvs
