/*
 * Filters the items of a lyrdb text by cutting it at literal tags. filter_rdb finds the items
 * region, cuts it into item blocks and asks a predicate about each block's category path;
 * include_from_rdb and exclude_from_rdb supply predicates that are each other's opposite over the
 * same QuerySet. The parts handed around are views into the caller's text, and only the result is
 * a new string.
 */
#include "rdb/rdb_filter.hpp"

#include <unordered_set>

namespace plover::rdb {

namespace {

constexpr std::string_view kItemsOpen = "<items>";
constexpr std::string_view kItemsClose = "</items>";
constexpr std::string_view kItemOpen = "<item>";
constexpr std::string_view kItemClose = "</item>";

// The queries as a hash set: a path matches when the set holds the path
// itself or one of its prefixes that end right before a ".", which makes a
// lookup cost the path's length rather than the number of queries.
class QuerySet {
 public:
  // The set holds views into the caller's strings, so the queries must outlive it and stay
  // unchanged meanwhile.
  explicit QuerySet(const std::vector<std::string>& queries) : queries_(queries.begin(), queries.end()) {}

  bool matches(std::string_view path) const {
    if (queries_.empty()) return false;
    if (queries_.contains(path)) return true;
    // Tries the prefixes from short to long: LVS.net.x is looked up whole, then as LVS, then as
    // LVS.net, while LVS.network never yields LVS.net.
    for (std::size_t dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
      if (queries_.contains(path.substr(0, dot))) return true;
    }
    return false;
  }

 private:
  std::unordered_set<std::string_view> queries_;
};

std::string_view category_path_of(std::string_view block) {
  return extract_inner_text(block, "category").value_or(std::string_view{});
}

}  // namespace

bool category_path_matches(std::string_view query, std::string_view path) {
  if (path == query) return true;
  // The size test comes first because it keeps the index query.size() inside the path.
  return query.size() < path.size() && path.starts_with(query) && path[query.size()] == '.';
}

std::optional<std::string_view> extract_inner_text(std::string_view block, std::string_view tag) {
  std::string open;
  open.reserve(tag.size() + 2);
  open += '<';
  open += tag;
  open += '>';
  std::string close = "</";
  close += tag;
  close += '>';
  // The closing bracket is part of the search, so asking for category does not stop at a
  // categories tag; a tag with attributes is not found either.
  const std::size_t open_at = block.find(open);
  if (open_at == std::string_view::npos) return std::nullopt;
  const std::size_t inner_begin = open_at + open.size();
  const std::size_t close_at = block.find(close, inner_begin);
  if (close_at == std::string_view::npos) return std::nullopt;
  return block.substr(inner_begin, close_at - inner_begin);
}

std::optional<std::string> filter_rdb(std::string_view xml, const ItemPredicate& predicate) {
  const std::size_t items_open = xml.find(kItemsOpen);
  // Without a complete items region there is nothing to decide, so the text is returned unchanged
  // and the predicate is not called.
  if (items_open == std::string_view::npos) return std::string(xml);
  const std::size_t body_begin = items_open + kItemsOpen.size();
  const std::size_t body_end = xml.find(kItemsClose, body_begin);
  if (body_end == std::string_view::npos) return std::string(xml);

  const std::string_view body = xml.substr(body_begin, body_end - body_begin);
  std::string out;
  out.reserve(xml.size());
  out.append(xml.substr(0, body_begin));

  std::size_t cursor = 0;
  while (true) {
    const std::size_t item_open = body.find(kItemOpen, cursor);
    if (item_open == std::string_view::npos) break;
    const std::size_t item_close = body.find(kItemClose, item_open + kItemOpen.size());
    // An item that is never closed ends the walk and is copied with the rest of the body below.
    if (item_close == std::string_view::npos) break;
    const std::size_t block_end = item_close + kItemClose.size();
    const std::string_view block = body.substr(item_open, block_end - item_open);
    switch (predicate(category_path_of(block))) {
      case ItemDecision::keep: out.append(body.substr(cursor, block_end - cursor)); break;
      case ItemDecision::drop: break;
      // What has been collected so far is discarded.
      case ItemDecision::stop: return std::nullopt;
    }
    // Moves on for dropped blocks too; since nothing was appended for them, their leading text
    // disappears with them.
    cursor = block_end;
  }
  out.append(body.substr(cursor));
  out.append(xml.substr(body_end));
  return out;
}

std::string include_from_rdb(std::string_view xml, const std::vector<std::string>& queries) {
  const QuerySet set(queries);
  // The dereference relies on this predicate answering only keep or drop, as filter_rdb returns no
  // value only on stop.
  return *filter_rdb(xml, [&set](std::string_view path) {
    return set.matches(path) ? ItemDecision::keep : ItemDecision::drop;
  });
}

std::string exclude_from_rdb(std::string_view xml, const std::vector<std::string>& queries) {
  const QuerySet set(queries);
  return *filter_rdb(xml, [&set](std::string_view path) {
    return set.matches(path) ? ItemDecision::drop : ItemDecision::keep;
  });
}

}  // namespace plover::rdb
