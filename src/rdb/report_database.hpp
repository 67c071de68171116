#pragma once
// The report database: an in-memory lyrdb document (description, category
// tree, cells and findings). A plain value tree filled through chaining
// builders; it never reads XML and never fails. lyrdb_writer.hpp renders it.
//
// Builders come in two forms: on an lvalue they change it in place and return
// it, on a temporary they return the changed value, so both
//   Item item("LVS.open", "top"); item.with_text("x");
// and
//   db.add_item(Item("LVS.open", "top").with_text("x").with_point(1, 2));
// read naturally.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace plover::rdb {

struct Tag {
  std::string name;
  std::optional<std::string> description;
};

// One node of the category tree; `name` is one path component ("LVS",
// "missing_in_layout"). Items refer to categories by the dotted path of
// names from the root down.
struct Category {
  std::string name;
  std::optional<std::string> description;
  std::vector<Category> subcategories;

  explicit Category(std::string name);

  // Replaces any previous description.
  Category& with_description(std::string text) &;
  Category with_description(std::string text) &&;
  // Appends a child category.
  Category& with_subcategory(Category child) &;
  Category with_subcategory(Category child) &&;
};

struct Cell {
  std::string name;
  std::optional<std::string> variant;
};

struct Point {
  double x = 0;
  double y = 0;
};

struct TextValue {
  std::string text;
};
// First corner, then the opposite corner.
struct BoxValue {
  double x1, y1, x2, y2;
};
struct PolygonValue {
  std::vector<Point> points;
};
// Start point, then end point.
struct EdgeValue {
  double x1, y1, x2, y2;
};
// Written as a small square marker around the point.
struct PointValue {
  double x, y;
};

using Value = std::variant<TextValue, BoxValue, PolygonValue, EdgeValue, PointValue>;

// One finding. `category` is the full dotted category path as supplied; the
// model does not check it against the category tree.
struct Item {
  std::string category;
  std::string cell;
  std::vector<Value> values;
  std::optional<std::string> tags;
  bool visited = false;
  std::optional<std::uint32_t> multiplicity;
  std::optional<std::string> comment;

  Item(std::string category_path, std::string cell_name);

  // Each appends one value, so values are written in call order.
  Item& with_text(std::string text) &;
  Item with_text(std::string text) &&;
  Item& with_box(double x1, double y1, double x2, double y2) &;
  Item with_box(double x1, double y1, double x2, double y2) &&;
  Item& with_polygon(std::vector<Point> points) &;
  Item with_polygon(std::vector<Point> points) &&;
  Item& with_edge(double x1, double y1, double x2, double y2) &;
  Item with_edge(double x1, double y1, double x2, double y2) &&;
  Item& with_point(double x, double y) &;
  Item with_point(double x, double y) &&;
  // Replaces any previous comment.
  Item& with_comment(std::string text) &;
  Item with_comment(std::string text) &&;
};

struct ReportDatabase {
  std::string description;
  std::string original_file;  // never set: the database is not read from a file
  std::string generator = "plover";
  std::string top_cell;
  std::vector<Tag> tags;
  std::vector<Category> categories;  // top level
  std::vector<Cell> cells;
  std::vector<Item> items;

  explicit ReportDatabase(std::string description);

  // Replaces the top cell name.
  ReportDatabase& with_top_cell(std::string name) &;
  ReportDatabase with_top_cell(std::string name) &&;

  // Appends a cell without variant; the same name added twice is written twice.
  void add_cell(std::string name);
  void add_category(Category category);
  void add_item(Item item);
};

}  // namespace plover::rdb
