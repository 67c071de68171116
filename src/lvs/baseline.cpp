/*
 * Turns an earlier LVS report back into the set of ids of its errors. The text is parsed as YAML
 * and checked to be a report, then its five error lists are read into an LvsReport while a
 * parallel list collects the id each record carries. Ids are then computed for the rebuilt report,
 * and a record's own id wins over the computed one at the same position. That pairing rests on
 * reading the lists in the order in which the ids are computed.
 */
#include "lvs/baseline.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "common/text_file.hpp"
#include "lvs/error_ids.hpp"
#include "lvs/lvs_report.hpp"
#include "schematic/document.hpp"
#include "schematic/document_reader.hpp"

namespace plover::lvs {

namespace {

using netlist::DocumentNode;

PloverError baseline_error(std::string message) { return PloverError{ParseError{std::move(message)}}; }

// The record's text fields and lists of texts; other values (fields a
// later report may add) are passed over.
struct RecordFields {
  // Not owned: the parsed document must outlive this view, and the pointer must be set before a
  // lookup, since field() dereferences it unchecked.
  const DocumentNode* node = nullptr;

  // A linear scan in document order, so the first of two equal keys wins; null when the key is
  // absent.
  const DocumentNode* field(std::string_view key) const {
    for (const netlist::MappingEntry& entry : node->entries)
      if (entry.key.kind == DocumentNode::Kind::String && entry.key.text == key) return &entry.value;
    return nullptr;
  }
  // An absent field and one of another kind look the same to the caller: an id written as a bare
  // number gives none if the reader does not make it a String.
  std::optional<std::string> text(std::string_view key) const {
    const DocumentNode* value = field(key);
    if (!value || value->kind != DocumentNode::Kind::String) return std::nullopt;
    return value->text;
  }
  std::vector<std::string> texts(std::string_view key) const {
    std::vector<std::string> values;
    if (const DocumentNode* list = field(key); list && list->kind == DocumentNode::Kind::Sequence)
      for (const DocumentNode& item : list->items)
        if (item.kind == DocumentNode::Kind::String) values.push_back(item.text);
    return values;
  }
};

// Required texts fall back to empty and optional ones stay unset, so an incomplete record still
// yields an entry instead of failing the whole report.
InstanceErrorReport instance_record(const RecordFields& r) {
  return {r.text("error_type").value_or(""), r.text("name").value_or(""), r.text("component"),
          r.text("schematic_component"), r.text("layout_component")};
}
NetErrorReport net_record(const RecordFields& r) { return {r.text("error_type").value_or(""), r.texts("ports")}; }
PortErrorReport port_record(const RecordFields& r) {
  return {r.text("error_type").value_or(""), r.text("name").value_or(""), r.text("instance_port"),
          r.text("schematic_port"), r.text("layout_port")};
}
OpenErrorReport open_record(const RecordFields& r) { return {r.texts("instance_ports")}; }
ShortErrorReport short_record(const RecordFields& r) {
  return {r.text("chain1").value_or(""), r.text("chain2").value_or(""), {}, r.texts("through_chains")};
}

// Reads the list under `key` into `target`, and each record's own id (or
// none) into `given`, in the order the ids are computed.
template <class Record, class Read>
Status read_list(const RecordFields& top, std::string_view key, std::vector<Record>& target, Read read,
                 std::vector<std::optional<std::string>>& given) {
  const DocumentNode* list = top.field(key);
  // An absent or null list counts as empty; only a value of another kind is an error.
  if (!list || list->kind == DocumentNode::Kind::Null) return success();
  if (list->kind != DocumentNode::Kind::Sequence) {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "'" + string.
    std::string message(1, '\'');
    message += key;
    message += "' is not a list";
    return baseline_error(std::move(message));
  }
  for (const DocumentNode& item : list->items) {
    if (item.kind != DocumentNode::Kind::Mapping)
      return baseline_error("an entry of '" + std::string(key) + "' is not a mapping");
    const RecordFields record{&item};
    // Both vectors grow together, one entry per record, which keeps an error and its given id at
    // matching positions across all five lists.
    target.push_back(read(record));
    given.push_back(record.text("id"));
  }
  return success();
}

}  // namespace

Result<BaselineIds> parse_baseline(std::string_view text) {
  auto document = netlist::parse_document(text, netlist::TextFormat::Yaml);
  if (!document) return baseline_error(document.error().message());
  // Only the presence of 'error_count' is tested; its value is neither read nor compared with the
  // lists.
  if (document->kind != DocumentNode::Kind::Mapping || !RecordFields{&*document}.field("error_count"))
    return baseline_error("not an LVS report (a mapping with 'error_count')");
  const RecordFields top{&*document};
  LvsReport report;
  std::vector<std::optional<std::string>> given;
  // A braced list is evaluated left to right, so `given` fills in this order. All five reads run
  // before the first status is looked at; the earliest failure is the one returned.
  for (Status status : {read_list(top, "instance_errors", report.instance_errors, instance_record, given),
                        read_list(top, "net_errors", report.net_errors, net_record, given),
                        read_list(top, "port_errors", report.port_errors, port_record, given),
                        read_list(top, "open_errors", report.open_errors, open_record, given),
                        read_list(top, "short_errors", report.short_errors, short_record, given)})
    if (!status) return std::move(status).error();
  const std::vector<std::string> computed = error_ids(error_identities(report));
  BaselineIds ids;
  // With given {"a1", none} and computed {"x", "y"} the set becomes {"a1", "y"}. Equal ids
  // collapse into one.
  for (std::size_t i = 0; i < computed.size(); ++i) ids.insert(given[i] ? *given[i] : computed[i]);
  return ids;
}

Result<BaselineIds> load_baseline(const std::string& path) {
  auto text = read_text_file(path);
  if (!text) {
    // The reader's own kind of error, naming the file.
    PloverError error = text.error();
    // Every alternative of the error variant must have a `message` member, or this visitor does
    // not compile.
    std::visit([&](auto& held) { held.message = "baseline '" + path + "': " + held.message; }, error.kind);
    return error;
  }
  auto ids = parse_baseline(*text);
  // parse_baseline knows no path, so the prefix is added here, around its message.
  if (!ids) return baseline_error("baseline '" + path + "': " + ids.error().message());
  return ids;
}

}  // namespace plover::lvs
