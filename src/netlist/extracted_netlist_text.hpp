#pragma once
// The text of an extracted netlist, written straight from whatever holds it
// (an ExtractedNetlist, or the compact tables extraction works on) with no
// document tree in between: keys "instances", "nets", "ports" in that order,
// each left out when its collection is empty, every end as "instance,port".

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"
#include "formats/emitter.hpp"
#include "formats/output_format.hpp"
#include "formats/write_text.hpp"

namespace plover::netlist {

// One end of a net, or the instance port behind an external port.
struct PortText {
  std::string_view instance;
  std::string_view port;
};

// What the writers ask of a netlist: the three collections in order.
template <class Source>
concept ExtractedNetlistSource = requires(const Source& source) {
  { source.instance_count() } -> std::convertible_to<std::size_t>;
  { source.net_count() } -> std::convertible_to<std::size_t>;
  { source.port_count() } -> std::convertible_to<std::size_t>;
  source.for_each_instance([](std::string_view /*name*/, std::string_view /*component*/) {});
  source.for_each_net([](PortText /*p1*/, PortText /*p2*/) {});
  source.for_each_port([](std::string_view /*name*/, PortText /*end*/) {});
};

namespace detail {

// The text's size in bytes when nothing needs escaping or quoting, so the
// output is allocated once.
template <ExtractedNetlistSource Source>
std::size_t expected_text_size(const Source& source, formats::OutputFormat format) {
  const bool json = format == formats::OutputFormat::Json;
  std::size_t size = 64;
  source.for_each_instance([&](std::string_view name, std::string_view component) {
    size += name.size() + component.size() + (json ? 12 : 5);
  });
  source.for_each_net([&](PortText p1, PortText p2) {
    size += p1.instance.size() + p1.port.size() + p2.instance.size() + p2.port.size() + (json ? 46 : 18);
  });
  source.for_each_port([&](std::string_view name, PortText end) {
    size += name.size() + end.instance.size() + end.port.size() + (json ? 13 : 6);
  });
  return size;
}

}  // namespace detail

// The netlist's keys and values, inside a mapping the caller opened (so
// that it may add keys of its own after them).
template <ExtractedNetlistSource Source, formats::Emitter Out>
void emit_extracted_netlist_fields(const Source& source, Out& out) {
  if (source.instance_count() != 0) {
    out.key("instances");
    out.begin_map();
    source.for_each_instance([&](std::string_view name, std::string_view component) {
      out.key(name);
      out.string(component);
    });
    out.end_map();
  }
  if (source.net_count() != 0) {
    out.key("nets");
    out.begin_sequence();
    source.for_each_net([&](PortText p1, PortText p2) {
      out.begin_map();
      out.key("p1");
      out.joined_string(p1.instance, ',', p1.port);
      out.key("p2");
      out.joined_string(p2.instance, ',', p2.port);
      out.end_map();
    });
    out.end_sequence();
  }
  if (source.port_count() != 0) {
    out.key("ports");
    out.begin_map();
    source.for_each_port([&](std::string_view name, PortText end) {
      out.key(name);
      out.joined_string(end.instance, ',', end.port);
    });
    out.end_map();
  }
}

// The netlist's events (see formats/emitter.hpp).
template <ExtractedNetlistSource Source, formats::Emitter Out>
void emit_extracted_netlist(const Source& source, Out& out) {
  out.begin_map();
  emit_extracted_netlist_fields(source, out);
  out.end_map();
}

// The netlist's text in one format; a writer failure (text that is not valid
// UTF-8) is a SerializationError.
template <ExtractedNetlistSource Source>
Result<std::string> extracted_netlist_text(const Source& source, formats::OutputFormat format) {
  return formats::write_text(
      format, [&](auto& out) { emit_extracted_netlist(source, out); }, detail::expected_text_size(source, format));
}

}  // namespace plover::netlist
