#pragma once
// InstancePort (one port of one instance, written everywhere as the single
// text "instance,port") and Net (two such ends).

#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace plover::netlist {

struct InstancePort {
  std::string instance;
  std::string port;

  bool operator==(const InstancePort&) const = default;
  // Byte-wise by instance, then port.
  auto operator<=>(const InstancePort&) const = default;
};

struct InstancePortHash {
  std::size_t operator()(const InstancePort& value) const noexcept;
};

struct Net {
  InstancePort p1;
  InstancePort p2;

  bool operator==(const Net&) const = default;
};

// Splits at the first comma and trims Unicode white space from both parts, so
// "mmi1, o2" is (mmi1, o2) and "a,b,c" is (a, "b,c"). A text without a comma
// fails with "Invalid InstancePort format: '...' (expected 'instance,port')".
Result<InstancePort> parse_instance_port(std::string_view text);

// "instance,port".
std::string to_text(const InstancePort& value);

}  // namespace plover::netlist
