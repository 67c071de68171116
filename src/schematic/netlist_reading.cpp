/*
 * Turns netlist text or an already parsed document tree into the netlist models, stopping at the
 * first problem. The text entry points for plain and recursive netlists first try the direct
 * reader of the format, and parse a tree only when that reader declines. From the tree, small
 * readers for ports, settings, instances, bundles and nets are combined by read_mapping and
 * read_into into the readers of whole sections. Instances take a detour through a generic value,
 * so that instance_from_generic and count_array_elements work without nodes, and their messages
 * get a position here afterwards.
 */
#include "schematic/netlist_reading.hpp"

#include <algorithm>

#include "common/limits.hpp"
#include "schematic/document_reader.hpp"
#include "schematic/json_netlist_reader.hpp"
#include "schematic/yaml_netlist_reader.hpp"

namespace plover::netlist {

namespace {

using Kind = DocumentNode::Kind;

// Callers pass the key node of the second occurrence, so the error points at the repetition and
// not at the first use.
PloverError duplicate_field(const DocumentNode& key, std::string_view name) {
  return read_error(key, "duplicate field `" + std::string(name) + "`");
}

// A mapping read entry by entry in input order: each key by `read_key_of`,
// each value by `read_value`, then `check(key, value, value_node)` may refuse
// the entry. A repeated key keeps its first position and takes the later
// value. The first failure is the result.
template <class Map, class KeyReader, class ValueReader, class Check>
Result<Map> read_mapping(const DocumentNode& node, KeyReader read_key_of, ValueReader read_value, Check check) {
  if (!is_mapping(node)) return invalid_type(node, "a map");
  Map map;
  map.reserve(node.entries.size());
  for (const auto& entry : node.entries) {
    auto key = read_key_of(entry.key);
    if (!key) return std::move(key).error();
    auto value = read_value(entry.value);
    if (!value) return std::move(value).error();
    // The check runs while key and value are still intact, because the next statement moves both
    // into the map. It sees each entry of the input, including one whose key is already in the
    // map.
    if (Status status = check(*key, *value, entry.value); !status) return std::move(status).error();
    map.insert_or_assign(std::move(key).value(), std::move(value).value());
  }
  return map;
}

// Without a check of its own, a mapping can fail only on its node kind, a key or a value.
template <class Map, class KeyReader, class ValueReader>
Result<Map> read_mapping(const DocumentNode& node, KeyReader read_key_of, ValueReader read_value) {
  return read_mapping<Map>(node, read_key_of, read_value, [](const auto&, const auto&, const DocumentNode&) {
    return success();
  });
}

// A mapping keyed by plain names.
template <class Value, class ValueReader>
Result<CellMap<std::string, Value>> read_named(const DocumentNode& node, ValueReader read_value) {
  return read_mapping<CellMap<std::string, Value>>(node, read_key, read_value);
}

// An "instance,port" text standing as a mapping key.
Result<InstancePort> read_port_key(const DocumentNode& key) {
  // The key is first read as plain text. parse_instance_port knows nothing of the document, so its
  // message is wrapped again with the key's node to give it a position.
  auto text = read_key(key);
  if (!text) return std::move(text).error();
  auto port = parse_instance_port(*text);
  if (!port) return read_error(key, port.error().message());
  return port;
}

// A mapping "instance,port" -> "instance,port".
Result<PortLinks> read_port_links(const DocumentNode& node) {
  return read_mapping<PortLinks>(node, read_port_key, read_instance_port);
}

// A mapping of generic values in input order.
Result<Settings> read_settings(const DocumentNode& node) { return read_mapping<Settings>(node, read_key, read_generic); }

// Only a value held as an unsigned integer counts. A negative number, a text or a number held as a
// double, such as 4.0, gives nullopt, even though generic_f32 would take that double.
std::optional<std::uint64_t> generic_u64(const GenericValue& value) {
  if (const auto* v = std::get_if<std::uint64_t>(&value.value)) return *v;
  return std::nullopt;
}

// Integers are accepted too, so a pitch may be written 50 or 50.0. The result is rounded to float
// precision: 16777217 becomes 16777216.
std::optional<float> generic_f32(const GenericValue& value) {
  if (const auto* v = std::get_if<std::uint64_t>(&value.value)) return static_cast<float>(*v);
  if (const auto* v = std::get_if<std::int64_t>(&value.value)) return static_cast<float>(*v);
  if (const auto* v = std::get_if<double>(&value.value)) return static_cast<float>(*v);
  return std::nullopt;
}

// A step [x, y] of a skewed array.
bool read_step(const GenericValue& value, float& x, float& y) {
  const auto* list = std::get_if<GenericValue::List>(&value.value);
  if (!list || list->size() != 2) return false;
  // Both numbers are converted before either output is written, so a list such as [1, "a"] leaves
  // x and y untouched.
  const std::optional<float> step_x = generic_f32((*list)[0]);
  const std::optional<float> step_y = generic_f32((*list)[1]);
  if (!step_x || !step_y) return false;
  x = *step_x;
  y = *step_y;
  return true;
}

// An array that cannot be read is no array (not an error). Both forms are
// read; keys come sorted, so where both forms give one value the skewed
// form's key (num_a after columns, num_b after rows) wins.
std::optional<Array> read_array(const GenericValue& value) {
  // A value that is no mapping, null included, means no array. So does one unreadable entry among
  // the known keys, even if the others are fine, while unknown keys are ignored and absent ones
  // keep Array's defaults.
  const auto* mapping = value.as_mapping();
  if (!mapping) return std::nullopt;
  Array array;
  for (const auto& [key, item] : *mapping) {
    if (key == "columns" || key == "rows" || key == "num_a" || key == "num_b") {
      auto count = generic_u64(item);
      if (!count) return std::nullopt;
      (key == "columns" || key == "num_a" ? array.columns : array.rows) = *count;
    } else if (key == "column_pitch" || key == "row_pitch") {
      auto pitch = generic_f32(item);
      if (!pitch) return std::nullopt;
      (key == "column_pitch" ? array.column_pitch : array.row_pitch) = *pitch;
    } else if (key == "pitch_a") {
      // The main component of a step differs by direction: pitch_a [50, 2] sets column_pitch 50
      // and column_pitch_y 2, while pitch_b [2, 50] sets row_pitch_x 2 and row_pitch 50.
      if (!read_step(item, array.column_pitch, array.column_pitch_y)) return std::nullopt;
    } else if (key == "pitch_b") {
      if (!read_step(item, array.row_pitch_x, array.row_pitch)) return std::nullopt;
    }
  }
  return array;
}

Result<Instance> read_instance(const DocumentNode& node) {
  auto generic = read_generic(node);
  if (!generic) return std::move(generic).error();
  // The generic value is given up here, so its strings and settings can be moved into the
  // instance. Errors come back without a position and are reported at the instance's own node.
  auto instance = instance_from_generic(std::move(generic).value());
  if (!instance) return read_error(node, instance.error().message());
  return instance;
}

Result<CellMap<std::string, Instance>> read_instances(const DocumentNode& node) {
  // The total lives for one call and is shared by reference with the check, so the limit applies
  // to the instances of one cell together and starts again at zero for the next cell. A repeated
  // instance name adds its array again, although the map keeps only the later instance.
  std::uint64_t array_elements = 0;
  const auto check = [&](const std::string& name, const Instance& instance, const DocumentNode& value) -> Status {
    auto counted = count_array_elements(name, instance, array_elements);
    if (!counted) return read_error(value, counted.error().message());
    return success();
  };
  return read_mapping<CellMap<std::string, Instance>>(node, read_key, read_instance, check);
}

// Unlike a mapping of names, a bundle refuses a repeated known field. Unknown keys are skipped
// with their values unread, and a field that is absent keeps Bundle's default.
Result<Bundle> read_bundle(const DocumentNode& node) {
  if (!is_mapping(node)) return invalid_type(node, "struct Bundle");
  Bundle bundle;
  bool seen_links = false, seen_strategy = false, seen_settings = false;
  for (const auto& entry : node.entries) {
    auto key = read_key(entry.key);
    if (!key) return std::move(key).error();
    if (*key == "links") {
      // std::exchange returns the old flag and sets it in one step, so the first occurrence passes
      // and the second fails before its value is read.
      if (std::exchange(seen_links, true)) return duplicate_field(entry.key, *key);
      auto links = read_port_links(entry.value);
      if (!links) return std::move(links).error();
      bundle.links = std::move(links).value();
    } else if (*key == "routing_strategy") {
      if (std::exchange(seen_strategy, true)) return duplicate_field(entry.key, *key);
      auto strategy = read_string(entry.value);
      if (!strategy) return std::move(strategy).error();
      bundle.routing_strategy = std::move(strategy).value();
    } else if (*key == "settings") {
      if (std::exchange(seen_settings, true)) return duplicate_field(entry.key, *key);
      auto settings = read_settings(entry.value);
      if (!settings) return std::move(settings).error();
      bundle.settings = std::move(settings).value();
    }
  }
  return bundle;
}

Result<CellMap<std::string, Bundle>> read_routes(const DocumentNode& node) {
  return read_named<Bundle>(node, read_bundle);
}

Result<CellMap<std::string, Settings>> read_placements(const DocumentNode& node) {
  return read_named<Settings>(node, read_settings);
}

// The field is assigned only after a successful read, and then replaced whole: nothing of an
// earlier value is merged in.
template <class T, class Reader>
Status read_into(T& field, const DocumentNode& node, Reader reader) {
  auto value = reader(node);
  if (!value) return std::move(value).error();
  field = std::move(value).value();
  return success();
}

Result<ComponentMap> read_components(const DocumentNode& node) {
  if (!is_mapping(node)) return invalid_type(node, "a map");
  ComponentMap instances;
  instances.reserve(node.entries.size());
  for (const auto& entry : node.entries) {
    auto name = read_key(entry.key);
    if (!name) return std::move(name).error();
    // The component must read as a string here; the map form with settings that
    // instance_from_generic accepts is not handled by this reader.
    auto component = read_string(entry.value);
    if (!component) return std::move(component).error();
    instances.insert_or_assign(std::move(name).value(), std::move(component).value());
  }
  return instances;
}

}  // namespace

// Takes the value by copy or move because it empties it: the component text and the setting values
// are moved out. A bare text is shorthand for an instance with that component, no settings, no
// array and not virtual.
Result<Instance> instance_from_generic(GenericValue generic) {
  if (auto* component = std::get_if<std::string>(&generic.value))
    return Instance{std::move(*component), {}, std::nullopt, false};
  auto* mapping = std::get_if<GenericValue::Mapping>(&generic.value);
  if (!mapping) return PloverError{ParseError{"Invalid data format for Instance"}};

  Instance instance;
  auto component = mapping->find("component");
  // An absent component and one that is not a text give the same message.
  if (component == mapping->end() || !component->second.as_string())
    return PloverError{ParseError{"missing field `component`"}};
  instance.component = std::move(std::get<std::string>(component->second.value));
  if (auto settings = mapping->find("settings"); settings != mapping->end()) {
    auto* values = std::get_if<GenericValue::Mapping>(&settings->second.value);
    // Settings are strict where the other optional parts are lenient: a present value that is not
    // a mapping, null included, is an error, whereas an unreadable array or a non-boolean
    // "virtual" is ignored.
    if (!values) return PloverError{ParseError{"Invalid data format for settings"}};
    instance.settings.reserve(values->size());
    for (auto& [key, value] : *values) instance.settings.insert_or_assign(key, std::move(value));
  }
  if (auto array = mapping->find("array"); array != mapping->end()) {
    instance.array = read_array(array->second);
  }
  if (auto flag = mapping->find("virtual"); flag != mapping->end())
    if (const auto* value = std::get_if<bool>(&flag->second.value)) instance.is_virtual = *value;
  return instance;
}

// The caller owns the running total, starts it at zero for a cell and passes it for each instance
// in turn. An instance without an array adds nothing.
Status count_array_elements(const std::string& name, const Instance& instance, std::uint64_t& elements) {
  // Expanding the arrays (conversion, simplification, flattening) makes one
  // instance per element; beyond the limit the memory would run out.
  const auto& array = instance.array;
  if (!array) return success();
  // Dividing the limit avoids a product that could wrap around 64 bits and look small. With a
  // limit of 100 and 30 rows, 100 / 30 is 3, so 4 columns (120) are refused and 3 (90) go on to
  // the sum. The test for zero rows prevents a division by zero; such an array adds 0.
  const bool too_many = array->rows != 0 && array->columns > kMaxSchematicArrayElements / array->rows;
  if (!too_many) elements += array->columns * array->rows;
  // Two cases are refused: an array too large by itself, and one that fits alone but lifts the
  // cell's total over the limit. Reaching the limit exactly is allowed.
  if (too_many || elements > kMaxSchematicArrayElements)
    return PloverError{ParseError{"array of instance `" + name + "` takes the cell above " +
                                  std::to_string(kMaxSchematicArrayElements) + " array elements"}};
  return success();
}

static Result<Net> read_net(const DocumentNode& node) {
  if (!is_mapping(node)) return invalid_type(node, "struct Net");
  std::optional<InstancePort> p1, p2;
  for (const auto& entry : node.entries) {
    auto key = read_key(entry.key);
    if (!key) return std::move(key).error();
    if (*key != "p1" && *key != "p2") continue;
    // An optional that is already filled doubles as the mark that the field was seen, so no
    // separate flags are needed. Other keys were skipped above without reading their values.
    auto& slot = *key == "p1" ? p1 : p2;
    if (slot) return duplicate_field(entry.key, *key);
    auto port = read_instance_port(entry.value);
    if (!port) return std::move(port).error();
    slot = std::move(port).value();
  }
  // Checked after the loop because the two ends may come in either order; when both are missing,
  // p1 is the one reported.
  if (!p1) return read_error(node, "missing field `p1`");
  if (!p2) return read_error(node, "missing field `p2`");
  return Net{std::move(*p1), std::move(*p2)};
}

// Nets keep their input order, and identical nets are kept as separate entries.
Result<std::vector<Net>> read_nets(const DocumentNode& node) {
  if (!is_sequence(node)) return invalid_type(node, "a sequence");
  std::vector<Net> nets;
  nets.reserve(node.items.size());
  for (const auto& item : node.items) {
    auto net = read_net(item);
    if (!net) return std::move(net).error();
    nets.push_back(std::move(net).value());
  }
  return nets;
}

Result<CellMap<std::string, InstancePort>> read_port_map(const DocumentNode& node) {
  return read_named<InstancePort>(node, read_instance_port);
}

// No section is required, so an empty mapping gives an empty netlist. A repeated section is no
// error here: read_into lets the later one replace the earlier one entirely, even if the two name
// different instances.
Result<Netlist> read_netlist(const DocumentNode& document) {
  if (!is_mapping(document)) return invalid_type(document, "Could not deserialize netlist");
  Netlist netlist;
  for (const auto& entry : document.entries) {
    auto key = read_key(entry.key);
    if (!key) return std::move(key).error();
    const DocumentNode& value = entry.value;
    Status status = success();
    if (*key == "instances") status = read_into(netlist.instances, value, read_instances);
    else if (*key == "connections") status = read_into(netlist.connections, value, read_port_links);
    else if (*key == "routes") status = read_into(netlist.routes, value, read_routes);
    else if (*key == "nets") status = read_into(netlist.nets, value, read_nets);
    else if (*key == "ports") status = read_into(netlist.ports, value, read_port_map);
    else if (*key == "placements") status = read_into(netlist.placements, value, read_placements);
    else if (*key == "_extra") continue;  // scratch data of the framework, never kept
    else {
      // A key that is none of the known sections is kept as a generic value under its own name, so
      // unfamiliar data survives the reading. Its value must still be readable, or the whole
      // netlist fails.
      auto extra = read_generic(value);
      if (!extra) return std::move(extra).error();
      netlist.extra.insert_or_assign(std::move(key).value(), std::move(extra).value());
    }
    if (!status) return std::move(status).error();
  }
  return netlist;
}

Result<Netlist> read_netlist(std::string_view text, TextFormat format, NetlistKeep keep) {
  // An empty result from the direct reader is not yet an error; it only means that the text must
  // be read again through the tree, which decides on success or the message. Text that is not
  // marked as JSON goes to the YAML reader.
  if (auto netlist =
          format == TextFormat::Json ? read_netlist_json_direct(text, keep) : read_netlist_yaml_direct(text, keep))
    return std::move(*netlist);
  auto document = parse_document(text, format);
  if (!document) return std::move(document).error();
  return read_netlist(*document);
}

Result<RecursiveNetlist> read_recursive_netlist(const DocumentNode& document) {
  if (!is_mapping(document)) return invalid_type(document, "a map of cell names to netlists");
  RecursiveNetlist cells;
  cells.reserve(document.entries.size());
  for (const auto& entry : document.entries) {
    auto name = read_key(entry.key);
    if (!name) return std::move(name).error();
    // Each cell is read by the document overload, with its own element count. One bad cell fails
    // the whole reading, and the cells read before it are dropped.
    auto netlist = read_netlist(entry.value);
    if (!netlist) return std::move(netlist).error();
    cells.insert_or_assign(std::move(name).value(), std::move(netlist).value());
  }
  return cells;
}

Result<RecursiveNetlist> read_recursive_netlist(std::string_view text, TextFormat format, NetlistKeep keep) {
  if (auto cells = format == TextFormat::Json ? read_recursive_netlist_json_direct(text, keep)
                                              : read_recursive_netlist_yaml_direct(text, keep))
    return std::move(*cells);
  auto document = parse_document(text, format);
  if (!document) return std::move(document).error();
  return read_recursive_netlist(*document);
}

Result<ExtractedNetlist> read_extracted_netlist(const DocumentNode& document) {
  if (!is_mapping(document)) return invalid_type(document, "struct ExtractedNetlist");
  ExtractedNetlist netlist;
  bool seen_instances = false, seen_nets = false, seen_ports = false;
  for (const auto& entry : document.entries) {
    auto key = read_key(entry.key);
    if (!key) return std::move(key).error();
    // Picks the flag that belongs to the key; a null pointer stands for an unknown key, which is
    // skipped below. The three-way branch further down relies on this: once past the skip, a key
    // that is neither "instances" nor "nets" must be "ports".
    bool* seen = *key == "instances" ? &seen_instances : *key == "nets" ? &seen_nets : *key == "ports" ? &seen_ports
                                                                                                        : nullptr;
    if (!seen) continue;
    if (std::exchange(*seen, true)) return read_error(entry.key, "duplicate field `" + *key + "`");
    if (*key == "instances") {
      auto instances = read_components(entry.value);
      if (!instances) return std::move(instances).error();
      netlist.instances = std::move(instances).value();
    } else if (*key == "nets") {
      auto nets = read_nets(entry.value);
      if (!nets) return std::move(nets).error();
      netlist.nets = std::move(nets).value();
    } else {
      auto ports = read_port_map(entry.value);
      if (!ports) return std::move(ports).error();
      netlist.ports = std::move(ports).value();
    }
  }
  return netlist;
}

// Extracted netlists have no direct pass here, so the text goes through the document tree in both
// formats.
Result<ExtractedNetlist> read_extracted_netlist(std::string_view text, TextFormat format) {
  auto document = parse_document(text, format);
  if (!document) return std::move(document).error();
  return read_extracted_netlist(*document);
}

}  // namespace plover::netlist
