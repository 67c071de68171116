// Error ids and waivers: what an id is made of (and what it is not), and
// which errors a waiver's patterns cover.

#include <gtest/gtest.h>

#include "lvs/error_ids.hpp"
#include "lvs/error_triage.hpp"
#include "lvs/waivers.hpp"

namespace plover::lvs {
namespace {

// Checks the path from a report's errors to stable ids and on to waivers. error_identities reduces
// errors to a category and the instances and ports they name, error_ids turns those identities
// into ids in the same order, and triage_errors takes both with the waivers to mark an error
// waived or new. The id tests start from a report, mostly built here with net errors of one type,
// while the waiver tests write identities by hand and so do not depend on how reports are read.
LvsReport report_of_nets(std::vector<std::vector<std::string>> nets) {
  LvsReport report;
  for (auto& ports : nets) report.net_errors.push_back({"missing_in_layout", std::move(ports)});
  report.error_count = report.net_errors.size();
  return report;
}

TEST(ErrorIds, NameTheCategoryAndTheSortedNamesOnly) {
  const auto ids = error_ids(error_identities(report_of_nets({{"a,o1", "b,o2"}, {"b,o2", "a,o1"}, {"a,o1", "b,o3"}})));
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].substr(0, 4), "net-");
  EXPECT_EQ(ids[0].size(), 4u + 16u);
  // The same ends in another order are the same mistake: the second gets
  // its own id by count, the third names another port.
  EXPECT_EQ(ids[1], ids[0] + "-2");
  // The first 20 characters are the prefix and the 16 after it; cutting there leaves out a count
  // such as -2, so the ids must differ in more than their suffix.
  EXPECT_NE(ids[2].substr(0, 20), ids[0]);

  LvsReport other = report_of_nets({{"b,o2", "a,o1"}});
  // Same ports under another error type: the category alone has to change the id.
  other.net_errors[0].error_type = "missing_in_schematic";
  EXPECT_NE(error_ids(error_identities(other))[0], ids[0]);
  // Fixed by its definition: a report read on another day or machine agrees.
  EXPECT_EQ(ids[0], error_ids(error_identities(report_of_nets({{"a,o1", "b,o2"}})))[0]);
}

TEST(ErrorIds, GroupedPortsAreTheirPorts) {
  const auto identities = error_identities(report_of_nets({{"m1,{o2,o3}", "s1,o1"}}));
  const std::vector<ErrorSubject> expected = {{"m1", "o2"}, {"m1", "o3"}, {"s1", "o1"}};
  EXPECT_EQ(identities[0].subjects, expected);
}

TEST(ErrorIds, InstanceErrorsNameTheirComponents) {
  LvsReport report;
  report.instance_errors.push_back({"component_mismatch", "c", std::nullopt, "mmi2x2", "coupler"});
  // Differs from the error above only in the last component, so the ids can differ only if that
  // name goes into them.
  report.instance_errors.push_back({"component_mismatch", "c", std::nullopt, "mmi2x2", "mmi1x2"});
  const auto ids = error_ids(error_identities(report));
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(ids[0].substr(0, 9), "instance-");
}

TEST(Waivers, PatternsCoverCategoriesInstancesAndPorts) {
  ErrorIdentity open{"open", "LVS.open", {{"wg_to_heater", "o2"}}, {}};
  ErrorIdentity net{"net", "LVS.net.missing_in_layout", {{"a", "o1"}, {"b", "o2"}}, {}};
  ErrorIdentity instance{"instance", "LVS.instance.missing_in_layout", {{"heater", ""}}, "straight_heater"};
  const auto waiver = [](std::string category, std::optional<std::string> inst, std::optional<std::string> port) {
    return Waiver{std::move(category), std::move(inst), std::move(port), "why", std::nullopt};
  };
  struct Case {
    Waiver waiver;
    // Points at the identities declared above, which outlive the table.
    const ErrorIdentity* error;
    bool matches;
  };
  // Waiver categories are written without the LVS. prefix the identities carry. A category covers
  // whole dotted parts, so net covers net.missing_in_layout but ne does not.
  const Case cases[] = {
      {waiver("open", std::nullopt, std::nullopt), &open, true},
      {waiver("open", "wg_*", "o2"), &open, true},
      {waiver("open", "wg_*", "o1"), &open, false},
      {waiver("net", std::nullopt, std::nullopt), &net, true},  // a category covers its subcategories
      {waiver("net.missing_in_schematic", std::nullopt, std::nullopt), &net, false},
      {waiver("net.*", "b", "o2"), &net, true},
      {waiver("net.*", "a", "o2"), &net, false},  // instance and port of one end
      {waiver("ne", std::nullopt, std::nullopt), &net, false},
      {waiver("instance.missing_in_layout", "heat?r", std::nullopt), &instance, true},
      {waiver("instance.missing_in_layout", std::nullopt, "o1"), &instance, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(waiver_matches(c.waiver, *c.error), c.matches) << waiver_label(c.waiver) << " on " << c.error->category;
}

TEST(Waivers, ExpireAfterTheirLastDay) {
  const std::vector<ErrorIdentity> errors = {{"open", "LVS.open", {{"a", "o1"}}, {}}};
  const std::vector<std::string> ids = error_ids(errors);
  // Today is the middle date: a waiver ending today still holds, and one that ended yesterday
  // leaves the error new and adds a warning.
  for (const auto& [expires, status] :
       {std::pair{"2027-01-04", "waived"}, std::pair{"2027-01-05", "waived"}, std::pair{"2027-01-03", "new"}}) {
    const std::vector<Waiver> waivers = {{"open", std::nullopt, std::nullopt, "why", expires}};
    const Triage triage = triage_errors(errors, ids, {nullptr, &waivers, "2027-01-04"});
    EXPECT_EQ(triage.annotations[0].status, status) << expires;
    // status is a plain character pointer here, so it is made a string to compare the text and not
    // the address.
    EXPECT_EQ(triage.warnings.size(), std::string(status) == "new" ? 1u : 0u);
  }
}

TEST(Waivers, TooManyAreRefused) {
  std::string text;
  // The <= writes one entry more than the limit, the smallest list that must be refused.
  for (std::size_t i = 0; i <= kMaxWaivers; ++i) text += "- {category: open, reason: r}\n";
  const auto waivers = parse_waivers(text);
  ASSERT_FALSE(waivers);
  EXPECT_NE(waivers.error().message().find("more than 4096 waivers"), std::string::npos);
}

}  // namespace
}  // namespace plover::lvs
