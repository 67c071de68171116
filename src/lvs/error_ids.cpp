/*
 * Turns a report into identities and those into ids. An identity_of overload per error type picks
 * the category and the subjects, and error_identities sorts the subjects before anything is
 * hashed. error_ids then hashes each identity and numbers repeats. Both results follow report
 * order, so entry i of either belongs to the same error.
 */
#include "lvs/error_ids.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_map>

namespace plover::lvs {

namespace {

// "inst,port" or "inst,{a,b}" as the ports it names.
void add_port_text(std::vector<ErrorSubject>& subjects, std::string_view text) {
  // The first comma ends the instance name; text without one becomes an instance with an empty
  // port.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    subjects.push_back({std::string(text), {}});
    return;
  }
  const std::string instance(text.substr(0, comma));
  std::string_view ports = text.substr(comma + 1);
  if (ports.size() >= 2 && ports.front() == '{' && ports.back() == '}') {
    ports = ports.substr(1, ports.size() - 2);
    std::size_t start = 0;
    while (true) {
      const std::size_t at = ports.find(',', start);
      // After the last comma `at` is npos, and substr cuts the oversized count to what is left:
      // "a,b" gives "a" from (0, 1), then "b" from position 2. Empty braces still give one
      // subject, with an empty port.
      subjects.push_back({instance, std::string(ports.substr(start, at - start))});
      if (at == std::string_view::npos) return;
      start = at + 1;
    }
  }
  subjects.push_back({instance, std::string(ports)});
}

// Port breaks ties between equal instances, so the order in which an error lists its ports does
// not change its id. Duplicates stay and count in the hash.
void sort_subjects(std::vector<ErrorSubject>& subjects) {
  std::sort(subjects.begin(), subjects.end(), [](const ErrorSubject& a, const ErrorSubject& b) {
    return a.instance != b.instance ? a.instance < b.instance : a.port < b.port;
  });
}

ErrorIdentity identity_of(const InstanceErrorReport& error) {
  ErrorIdentity identity{"instance", "LVS.instance." + error.error_type, {{error.name, {}}}, {}};
  // Without a single component both sides are kept around a slash, an absent one as empty text:
  // schematic "R" with no layout component gives "R/".
  if (error.component) identity.component = *error.component;
  else identity.component = error.schematic_component.value_or("") + "/" + error.layout_component.value_or("");
  return identity;
}

ErrorIdentity identity_of(const NetErrorReport& error) {
  ErrorIdentity identity{"net", "LVS.net." + error.error_type, {}, {}};
  for (const std::string& port : error.ports) add_port_text(identity.subjects, port);
  return identity;
}

ErrorIdentity identity_of(const PortErrorReport& error) {
  ErrorIdentity identity{"port", "LVS.port." + error.error_type, {{{}, error.name}}, {}};
  // Only the ports that are set add subjects, next to the top-level port named by an empty
  // instance.
  for (const auto* port : {&error.instance_port, &error.schematic_port, &error.layout_port})
    if (*port) add_port_text(identity.subjects, **port);
  return identity;
}

ErrorIdentity identity_of(const OpenErrorReport& error) {
  ErrorIdentity identity{"open", "LVS.open", {}, {}};
  for (const std::string& port : error.instance_ports) add_port_text(identity.subjects, port);
  return identity;
}

ErrorIdentity identity_of(const ShortErrorReport& error) {
  return ErrorIdentity{"short", "LVS.short", {{error.chain1, {}}, {error.chain2, {}}}, {}};
}

// FNV-1a, 64 bits: fixed by its definition, so ids never depend on the
// platform or the standard library's hash.
std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 14695981039346656037ull) {
  for (const char c : text) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, which would
    // change the upper bits.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Each piece ends in a NUL, which no name holds, so no two lists of
// pieces give one text.
std::uint64_t identity_hash(const ErrorIdentity& identity) {
  std::uint64_t hash = fnv1a(identity.category);
  // The length is given because a view made from the literal alone would stop at the NUL and be
  // empty.
  hash = fnv1a(std::string_view("\0", 1), hash);
  for (const ErrorSubject& subject : identity.subjects) {
    hash = fnv1a(subject.instance, hash);
    hash = fnv1a(std::string_view("\0", 1), hash);
    hash = fnv1a(subject.port, hash);
    hash = fnv1a(std::string_view("\0", 1), hash);
  }
  return fnv1a(identity.component, hash);
}

}  // namespace

std::vector<ErrorIdentity> error_identities(const LvsReport& report) {
  std::vector<ErrorIdentity> identities;
  identities.reserve(report.instance_errors.size() + report.net_errors.size() + report.port_errors.size() +
                     report.open_errors.size() + report.short_errors.size());
  const auto add_all = [&](const auto& errors) {
    for (const auto& error : errors) {
      identities.push_back(identity_of(error));
      sort_subjects(identities.back().subjects);
    }
  };
  add_all(report.instance_errors);
  add_all(report.net_errors);
  add_all(report.port_errors);
  add_all(report.open_errors);
  add_all(report.short_errors);
  return identities;
}

std::vector<std::string> error_ids(const std::vector<ErrorIdentity>& identities) {
  std::vector<std::string> ids;
  ids.reserve(identities.size());
  std::unordered_map<std::string, std::size_t> seen;
  for (const ErrorIdentity& identity : identities) {
    // Sixteen hex digits, zero-padded, and the terminator.
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(identity_hash(identity)));
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "-" + string.
    std::string id = identity.kind;
    id += '-';
    id += digits;
    // Counted under the id before its suffix is added: the first keeps the plain id, the third
    // gets "-3".
    const std::size_t count = ++seen[id];
    if (count > 1) {
      id += '-';
      id += std::to_string(count);
    }
    ids.push_back(std::move(id));
  }
  return ids;
}

}  // namespace plover::lvs
