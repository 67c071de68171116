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
#include "formats/json_stream_writer.hpp"
#include "formats/yaml_block_writer.hpp"
#include "netlist/text_output.hpp"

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
std::size_t expected_text_size(const Source& source, OutputFormat format) {
  const bool json = format == OutputFormat::Json;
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

template <ExtractedNetlistSource Source>
Result<std::string> extracted_netlist_json(const Source& source) {
  formats::JsonStreamWriter writer(expected_text_size(source, OutputFormat::Json));
  writer.begin_object();
  if (source.instance_count() != 0) {
    writer.key("instances");
    writer.begin_object();
    source.for_each_instance([&](std::string_view name, std::string_view component) {
      writer.key(name);
      writer.string(component);
    });
    writer.end_object();
  }
  if (source.net_count() != 0) {
    writer.key("nets");
    writer.begin_array();
    source.for_each_net([&](PortText p1, PortText p2) {
      writer.begin_object();
      writer.key("p1");
      writer.joined_string(p1.instance, ',', p1.port);
      writer.key("p2");
      writer.joined_string(p2.instance, ',', p2.port);
      writer.end_object();
    });
    writer.end_array();
  }
  if (source.port_count() != 0) {
    writer.key("ports");
    writer.begin_object();
    source.for_each_port([&](std::string_view name, PortText end) {
      writer.key(name);
      writer.joined_string(end.instance, ',', end.port);
    });
    writer.end_object();
  }
  writer.end_object();
  return writer.finish();
}

template <ExtractedNetlistSource Source>
Result<std::string> extracted_netlist_yaml(const Source& source) {
  // Quoting looks at a whole scalar, so each end is joined in a scratch buffer.
  std::string joined;
  const auto end_text = [&](PortText end) -> const std::string& {
    joined.assign(end.instance);
    joined += ',';
    joined += end.port;
    return joined;
  };
  return formats::write_yaml_document(
      [&](auto& writer) {
        writer.begin_mapping();
        if (source.instance_count() != 0) {
          writer.string("instances");
          writer.begin_mapping();
          source.for_each_instance([&](std::string_view name, std::string_view component) {
            writer.string(name);
            writer.string(component);
          });
          writer.end_mapping();
        }
        if (source.net_count() != 0) {
          writer.string("nets");
          writer.begin_sequence();
          source.for_each_net([&](PortText p1, PortText p2) {
            writer.begin_mapping();
            writer.string("p1");
            writer.string(end_text(p1));
            writer.string("p2");
            writer.string(end_text(p2));
            writer.end_mapping();
          });
          writer.end_sequence();
        }
        if (source.port_count() != 0) {
          writer.string("ports");
          writer.begin_mapping();
          source.for_each_port([&](std::string_view name, PortText end) {
            writer.string(name);
            writer.string(end_text(end));
          });
          writer.end_mapping();
        }
        writer.end_mapping();
      },
      expected_text_size(source, OutputFormat::Yaml));
}

}  // namespace detail

// The netlist's text in one format; a writer failure (text that is not valid
// UTF-8) is a SerializationError.
template <ExtractedNetlistSource Source>
Result<std::string> extracted_netlist_text(const Source& source, OutputFormat format) {
  if (format == OutputFormat::Json) return detail::extracted_netlist_json(source);
  return detail::extracted_netlist_yaml(source);
}

}  // namespace plover::netlist
