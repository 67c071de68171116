#pragma once
// Filling nlohmann's ordered JSON objects key by key in linear time. Its
// ordered map finds a key by searching its entries one by one, so setting a
// chip's million instances through operator[] took time quadratic in their
// number (46 s for a netlist of a million instances).

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

namespace plover::netlist {

// Appends an entry without looking for its key: for keys known to be
// distinct, such as those of a map.
inline void append_distinct(nlohmann::ordered_json& object, std::string key, nlohmann::ordered_json value) {
  using Entries = nlohmann::ordered_json::object_t::Container;
  static_cast<Entries&>(object.get_ref<nlohmann::ordered_json::object_t&>())
      .emplace_back(std::move(key), std::move(value));
}

// Sets entries as operator[] does (a repeated key takes the new value in
// its first place), finding keys through a hash index: for keys that may
// repeat.
class JsonObjectBuilder {
 public:
  void set(std::string key, nlohmann::ordered_json value) {
    auto& entries = object_.get_ref<nlohmann::ordered_json::object_t&>();
    const auto [found, inserted] = index_.try_emplace(key, entries.size());
    if (inserted) append_distinct(object_, std::move(key), std::move(value));
    else (entries.begin() + static_cast<std::ptrdiff_t>(found->second))->second = std::move(value);
  }
  nlohmann::ordered_json take() { return std::move(object_); }

 private:
  nlohmann::ordered_json object_ = nlohmann::ordered_json::object();
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace plover::netlist
