/*
 * Fills the report's value tree through chaining setters. The work is done in the overloads for
 * lvalues, which change the object and return a reference to it; the overloads for temporaries
 * call those and move the result out. Strings, points and children are taken by value and moved
 * into place, so a caller that passes a temporary pays for no deep copy.
 */
#include "rdb/report_database.hpp"

#include <utility>

namespace plover::rdb {

Category::Category(std::string name) : name(std::move(name)) {}

Category& Category::with_description(std::string text) & {
  description = std::move(text);
  return *this;
}
// Inside this function the object is an lvalue, so the call picks the other overload and does not
// recurse. The outer move matters: without it the returned reference would be copied, along with
// the whole subtree.
Category Category::with_description(std::string text) && { return std::move(with_description(std::move(text))); }

Category& Category::with_subcategory(Category child) & {
  subcategories.push_back(std::move(child));
  return *this;
}
Category Category::with_subcategory(Category child) && { return std::move(with_subcategory(std::move(child))); }

Item::Item(std::string category_path, std::string cell_name)
    : category(std::move(category_path)), cell(std::move(cell_name)) {}

Item& Item::with_text(std::string text) & {
  // Naming the type selects the variant's alternative; BoxValue and EdgeValue hold the same four
  // doubles and differ only by it.
  values.emplace_back(TextValue{std::move(text)});
  return *this;
}
Item Item::with_text(std::string text) && { return std::move(with_text(std::move(text))); }

Item& Item::with_box(double x1, double y1, double x2, double y2) & {
  // The corners are stored as given, without sorting them.
  values.emplace_back(BoxValue{x1, y1, x2, y2});
  return *this;
}
Item Item::with_box(double x1, double y1, double x2, double y2) && { return std::move(with_box(x1, y1, x2, y2)); }

Item& Item::with_polygon(std::vector<Point> points) & {
  values.emplace_back(PolygonValue{std::move(points)});
  return *this;
}
Item Item::with_polygon(std::vector<Point> points) && { return std::move(with_polygon(std::move(points))); }

Item& Item::with_edge(double x1, double y1, double x2, double y2) & {
  values.emplace_back(EdgeValue{x1, y1, x2, y2});
  return *this;
}
Item Item::with_edge(double x1, double y1, double x2, double y2) && { return std::move(with_edge(x1, y1, x2, y2)); }

Item& Item::with_point(double x, double y) & {
  values.emplace_back(PointValue{x, y});
  return *this;
}
Item Item::with_point(double x, double y) && { return std::move(with_point(x, y)); }

Item& Item::with_comment(std::string text) & {
  comment = std::move(text);
  return *this;
}
Item Item::with_comment(std::string text) && { return std::move(with_comment(std::move(text))); }

ReportDatabase::ReportDatabase(std::string description) : description(std::move(description)) {}

ReportDatabase& ReportDatabase::with_top_cell(std::string name) & {
  top_cell = std::move(name);
  return *this;
}
ReportDatabase ReportDatabase::with_top_cell(std::string name) && {
  return std::move(with_top_cell(std::move(name)));
}

// The vector may reallocate on growth, so references to earlier cells do not survive this call;
// the same goes for categories and items below.
void ReportDatabase::add_cell(std::string name) { cells.push_back(Cell{std::move(name), std::nullopt}); }
void ReportDatabase::add_category(Category category) { categories.push_back(std::move(category)); }
void ReportDatabase::add_item(Item item) { items.push_back(std::move(item)); }

}  // namespace plover::rdb
