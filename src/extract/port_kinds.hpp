#pragma once
// What besides position and facing decides whether two placed ports may
// connect: their port type and cross-section. Each distinct pair of the two
// is one kind, and a PlacedPort carries its kind's id, so that ports of one
// kind (nearly every pair that lies together) are told alike by one integer
// comparison and the table is read only for ports of different kinds.

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "extract/port.hpp"

namespace plover::extract {

// Marks a kind without a port type (it is told apart from none).
inline constexpr std::uint32_t kNoPortType = std::numeric_limits<std::uint32_t>::max();

struct PortKind {
  std::uint32_t port_type = kNoPortType;          // interned by the table
  std::uint32_t cross_section = kNoCrossSection;  // as the collector interns it
  bool electrical = false;                        // a port type other than "optical"
};

class PortKinds {
 public:
  // The kind of a port with this port type and cross-section id; a port with
  // neither is kNoCrossSection, which matches any kind (as before kinds).
  std::uint32_t intern(const std::optional<std::string>& port_type, std::uint32_t cross_section) {
    const std::uint32_t type = port_type ? intern_type(*port_type) : kNoPortType;
    if (type == kNoPortType && cross_section == kNoCrossSection) return kNoCrossSection;
    const auto [found, inserted] =
        ids_.try_emplace((std::uint64_t{type} << 32) | cross_section, static_cast<std::uint32_t>(kinds_.size()));
    if (inserted) kinds_.push_back({type, cross_section, type != kNoPortType && types_[type] != "optical"});
    return found->second;
  }
  // The id of a port type the kinds name, if any does.
  std::optional<std::uint32_t> find_type(std::string_view port_type) const {
    const auto found = type_ids_.find(std::string(port_type));
    if (found == type_ids_.end()) return std::nullopt;
    return found->second;
  }
  // A kind's parts; kNoCrossSection, and ids the table never gave (ports
  // built by hand number cross-sections alone), are kinds of no port type
  // with the id as their cross-section.
  PortKind kind(std::uint32_t id) const {
    if (id < kinds_.size()) return kinds_[id];
    return {kNoPortType, id, false};
  }

 private:
  std::uint32_t intern_type(const std::string& port_type) {
    const auto [found, inserted] = type_ids_.try_emplace(port_type, static_cast<std::uint32_t>(types_.size()));
    if (inserted) types_.push_back(port_type);
    return found->second;
  }

  std::vector<PortKind> kinds_;
  std::unordered_map<std::uint64_t, std::uint32_t> ids_;
  std::vector<std::string> types_;
  std::unordered_map<std::string, std::uint32_t> type_ids_;
};

// The rules of port matching beyond position and facing.
struct MatchingRules {
  // The kinds the ports' ids refer to; none: every id is a bare cross-section.
  const PortKinds* kinds = nullptr;
  // Electrical ports of one port type connect wherever they coincide,
  // whatever their facing and cross-sections (the framework stacks vias and
  // pads with ports that face one way).
  bool electrical_coincide = false;
};

}  // namespace plover::extract
