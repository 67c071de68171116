/*
 * Builds the whole report as one string. For each kind in a fixed order, the errors of that kind
 * go through append_case, which writes the test case and updates the suite's counts; the finished
 * suite is then wrapped around its cases and its counts are added to the total. Identities, texts
 * and records are read by the same index, as are annotations when given, so they must run
 * parallel.
 */
#include "lvs/junit_report.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "rdb/lyrdb_writer.hpp"

namespace plover::lvs {

namespace {

// Also the order of the suites. An error whose kind is not listed here lands in no suite and in no
// total.
constexpr std::array<std::string_view, 5> kKinds = {"instance", "net", "port", "open", "short"};

struct SuiteCounts {
  std::size_t tests = 0;
  std::size_t failures = 0;
  std::size_t skipped = 0;
};

// The leading space lets calls be chained straight after a tag name. Only the value is escaped, so
// the name must already be valid XML.
std::string attribute(std::string_view name, std::string_view value) {
  std::string text(1, ' ');
  text += name;
  text += "=\"";
  text += rdb::escape_xml(value);
  text += '"';
  return text;
}

std::string count_attributes(const SuiteCounts& counts) {
  return attribute("tests", std::to_string(counts.tests)) + attribute("failures", std::to_string(counts.failures)) +
         attribute("errors", "0") + attribute("skipped", std::to_string(counts.skipped));
}

// One error's test case: failing when new, skipped when known or waived.
void append_case(std::string& out, const JunitInputs& in, std::size_t error, SuiteCounts& counts) {
  const std::string& kind = (*in.identities)[error].kind;
  const ErrorAnnotation* annotation = in.annotations ? &(*in.annotations)[error] : nullptr;
  const std::string& text = (*in.texts)[error];
  out += "    <testcase" + attribute("classname", "plover.lvs." + kind) +
         attribute("name", annotation ? annotation->id + ": " + text : text) + attribute("time", "0") + ">\n";
  ++counts.tests;
  // Without annotations every error counts as new.
  if (!annotation || annotation->status == "new") {
    ++counts.failures;
    out += "      <failure" + attribute("message", text) + attribute("type", (*in.identities)[error].category) + ">";
    out += rdb::escape_xml((*in.records)[error]) + "</failure>\n";
  } else {
    ++counts.skipped;
    // Any status other than "new" and "known" is worded as waived; a missing reason leaves the
    // text after the colon empty.
    const std::string why = annotation->status == "known" ? "known: in the baseline"
                                                          : "waived: " + annotation->reason.value_or("");
    out += "      <skipped" + attribute("message", why) + "/>\n";
    out += "      <system-out>" + rdb::escape_xml((*in.records)[error]) + "</system-out>\n";
  }
  out += "    </testcase>\n";
}

}  // namespace

std::string junit_text(const JunitInputs& in) {
  std::string suites;
  SuiteCounts total;
  for (const std::string_view kind : kKinds) {
    std::string cases;
    SuiteCounts counts;
    for (std::size_t e = 0; e < in.identities->size(); ++e)
      if ((*in.identities)[e].kind == kind) append_case(cases, in, e, counts);
    // The placeholder counts as a passing test, also in the total: two new net errors and nothing
    // else give 6 tests and 2 failures.
    if (counts.tests == 0) {
      cases = "    <testcase" + attribute("classname", "plover.lvs." + std::string(kind)) +
              attribute("name", "no " + std::string(kind) + " errors") + attribute("time", "0") + "/>\n";
      counts.tests = 1;
    }
    suites += "  <testsuite" + attribute("name", "plover.lvs." + std::string(kind)) + count_attributes(counts) +
              attribute("time", "0") + ">\n" + cases + "  </testsuite>\n";
    total.tests += counts.tests;
    total.failures += counts.failures;
    total.skipped += counts.skipped;
  }
  // Only the whole run is timed, so suites and cases say 0.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", in.seconds);
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" + attribute("name", "plover lvs") +
         count_attributes(total) + attribute("time", seconds) + ">\n" + suites + "</testsuites>\n";
}

}  // namespace plover::lvs
