#pragma once
// Text-level filtering of lyrdb documents: item blocks are kept or dropped by
// their category path; everything else is copied byte for byte. The document
// is not parsed as XML and entities are not decoded, so a category written as
// a&amp;b is matched by the query text a&amp;b.
//
// Walking the item region, a kept block takes the text before it (its line
// break and indentation) along; a dropped block drops that text too.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plover::rdb {

// What a predicate says about one item.
enum class ItemDecision {
  keep,
  drop,
  stop,  // the predicate failed: call it no more and give no result
};

using ItemPredicate = std::function<ItemDecision(std::string_view category_path)>;

// Keeps the items whose category path matches one of the queries; an empty
// query list drops every item.
std::string include_from_rdb(std::string_view xml, const std::vector<std::string>& queries);
// Drops the items whose category path matches one of the queries; an empty
// query list keeps every item.
std::string exclude_from_rdb(std::string_view xml, const std::vector<std::string>& queries);
// Asks the predicate once per item, in document order. Empty when the
// predicate answered stop; the caller holds the reason.
std::optional<std::string> filter_rdb(std::string_view xml, const ItemPredicate& predicate);

// Dot-boundary prefix match: the query equals the path, or the path starts
// with the query followed by "." ("LVS.net" matches "LVS.net.x", not
// "LVS.network").
bool category_path_matches(std::string_view query, std::string_view path);

// The text between the first <tag> in the block and the first </tag> after
// it; nothing when either is missing (the filters then use the empty path).
std::optional<std::string_view> extract_inner_text(std::string_view block, std::string_view tag);

}  // namespace plover::rdb
