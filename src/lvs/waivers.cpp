/*
 * Reads patterns for accepted errors from YAML and decides whether a reported error falls under
 * one of them. Loading wraps parsing, which turns each list item into a Waiver and stops at the
 * first bad one, so a caller gets the whole list or an error, not a partial list. Matching keeps
 * no state and strips the category prefix from the error just as parsing stripped it from the
 * pattern, so the two compare alike. The expiry date is checked for form only; matching does not
 * look at it.
 */
#include "lvs/waivers.hpp"

#include <fnmatch.h>

#include <utility>
#include <variant>

#include "common/limits.hpp"
#include "common/text_file.hpp"
#include "schematic/document.hpp"
#include "schematic/document_reader.hpp"

namespace plover::lvs {

namespace {

using netlist::DocumentNode;

// `index` counts from zero and the message from one: the first list item is reported as "waiver
// 1".
PloverError waiver_error(std::size_t index, const std::string& message) {
  return PloverError{ParseError{"waiver " + std::to_string(index + 1) + ": " + message}};
}

// Checks the fixed layout first, so the indexing below stays within ten characters, then that
// month and day lie in 1..12 and 1..31. "2027-6-30" fails on length, "2027-13-01" on the month.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (text[i] < '0' || text[i] > '9') return false;
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  const int day = (text[8] - '0') * 10 + (text[9] - '0');
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

// Removes one leading "LVS." at most: "LVS.net.open" becomes "net.open", and "net.open" stays as
// it is.
std::string without_lvs_prefix(std::string_view category) {
  if (category.starts_with("LVS.")) category.remove_prefix(4);
  return std::string(category);
}

Result<Waiver> read_waiver(const DocumentNode& node, std::size_t index) {
  if (node.kind != DocumentNode::Kind::Mapping) return waiver_error(index, "not a mapping");
  Waiver waiver;
  bool has_category = false;
  for (const netlist::MappingEntry& entry : node.entries) {
    auto key = netlist::read_key(entry.key);
    if (!key) return waiver_error(index, key.error().message());
    // A date left unquoted is still text under the YAML 1.2 core schema;
    // numbers and the like are refused rather than guessed at.
    if (entry.value.kind != DocumentNode::Kind::String)
      return waiver_error(index, "'" + *key + "' must be a string");
    const std::string& value = entry.value.text;
    // Bounds what fnmatch will later be given as a pattern; the limit applies to the reason and
    // the date too.
    if (value.size() > kMaxWaiverPatternBytes)
      return waiver_error(index, "'" + *key + "' is longer than " + std::to_string(kMaxWaiverPatternBytes) + " bytes");
    if (*key == "category") {
      waiver.category = without_lvs_prefix(value);
      has_category = true;
    } else if (*key == "instance") {
      waiver.instance = value;
    } else if (*key == "port") {
      waiver.port = value;
    } else if (*key == "reason") {
      waiver.reason = value;
    } else if (*key == "expires") {
      if (!is_date(value)) return waiver_error(index, "'expires' must be a date YYYY-MM-DD, got '" + value + "'");
      waiver.expires = value;
    } else {
      return waiver_error(index, "unknown key '" + *key + "' (expected category, instance, port, reason, expires)");
    }
  }
  // The second test catches a category that was given but is empty, or became so when "LVS." was
  // stripped.
  if (!has_category || waiver.category.empty()) return waiver_error(index, "needs a 'category'");
  if (waiver.reason.empty()) return waiver_error(index, "needs a 'reason'");
  return waiver;
}

// With no flags set, `*` also runs across dots and slashes, so "net.*" matches "net.a.b". The
// pattern has to cover the whole text.
bool glob_matches(const std::string& pattern, const std::string& text) {
  return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

}  // namespace

Result<std::vector<Waiver>> parse_waivers(std::string_view text) {
  auto document = netlist::parse_document(text, netlist::TextFormat::Yaml);
  if (!document) return std::move(document).error();
  // Points into `document`, which must outlive the loop below. A bare list is used directly; for a
  // mapping the pointer is reset, so that a missing "waivers" key ends in the error below.
  const DocumentNode* list = &*document;
  if (document->kind == DocumentNode::Kind::Mapping) {
    list = nullptr;
    for (const netlist::MappingEntry& entry : document->entries)
      if (entry.key.kind == DocumentNode::Kind::String && entry.key.text == "waivers") list = &entry.value;
  }
  if (!list || !netlist::is_sequence(*list))
    return PloverError{ParseError{"waivers must be a list, or a mapping with the list under 'waivers'"}};
  if (list->items.size() > kMaxWaivers)
    return PloverError{ParseError{"more than " + std::to_string(kMaxWaivers) + " waivers"}};
  std::vector<Waiver> waivers;
  for (std::size_t i = 0; i < list->items.size(); ++i) {
    auto waiver = read_waiver(list->items[i], i);
    if (!waiver) return std::move(waiver).error();
    waivers.push_back(std::move(*waiver));
  }
  return waivers;
}

Result<std::vector<Waiver>> load_waivers(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) {
    // The reader's own kind of error, naming the file.
    PloverError error = text.error();
    // The generic lambda edits the message of whichever alternative is held, so the error's kind
    // survives the added path.
    std::visit([&](auto& held) { held.message = "waivers '" + path + "': " + held.message; }, error.kind);
    return error;
  }
  auto waivers = parse_waivers(*text);
  if (!waivers) return PloverError{ParseError{"waivers '" + path + "': " + waivers.error().message()}};
  return waivers;
}

bool waiver_matches(const Waiver& waiver, const ErrorIdentity& error) {
  const std::string category = without_lvs_prefix(error.category);
  // The second pattern brings in subcategories at a dot only: "net" covers "net" and "net.open"
  // but not "network".
  if (!glob_matches(waiver.category, category) && !glob_matches(waiver.category + ".*", category)) return false;
  if (!waiver.instance && !waiver.port) return true;
  // Both patterns must match within one subject. With instance "a" and port "o1", an error naming
  // (a, o2) and (b, o1) is not covered, nor is one that names no subjects.
  for (const ErrorSubject& subject : error.subjects) {
    if (waiver.instance && !glob_matches(*waiver.instance, subject.instance)) continue;
    if (waiver.port && !glob_matches(*waiver.port, subject.port)) continue;
    return true;
  }
  return false;
}

std::string waiver_label(const Waiver& waiver) {
  return waiver.category + " " + waiver.instance.value_or("*") + "," + waiver.port.value_or("*");
}

}  // namespace plover::lvs
