#pragma once
// Our GDSII stream reader. It reads the file whole once and keeps that image:
// the records cells need (references, arrays, texts, properties) are decoded
// into small structs whose strings are views into the image, while
// boundaries, paths, boxes and nodes are only indexed (kind, layer, datatype,
// offset of their XY record) so that geometry code decodes the layers it asks
// for, when it asks. Nothing is copied per record.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.hpp"

namespace plover::gds {

// Leaves the elements that a resize adds uninitialised: a file image is read
// over at once, so zeroing it first would be one more pass over memory.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}

  template <class U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <class U, class... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

// The file image; every string_view of a GdsLibrary points into it.
using FileImage = std::vector<char, UninitializedAllocator<char>>;

struct GdsUnits {
  double user_units_per_dbu = 0.0;
  double meters_per_dbu = 0.0;
};

struct GdsPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct GdsProperty {
  std::int16_t attribute = 0;
  std::string_view value;  // trailing NUL padding removed
};

// STRANS with its optional MAG and ANGLE.
struct GdsTransform {
  bool reflected = false;
  std::optional<double> magnification;
  std::optional<double> angle;  // degrees, counter-clockwise
};

// An SREF, or an AREF when `is_array` is set.
struct GdsReference {
  std::string_view cell;
  bool is_array = false;
  std::int16_t columns = 1;  // AREF only
  std::int16_t rows = 1;     // AREF only
  GdsPoint origin;
  GdsPoint column_corner;  // AREF only: origin + columns * column step
  GdsPoint row_corner;     // AREF only: origin + rows * row step
  GdsTransform transform;
  std::uint32_t first_property = 0;  // range in GdsLibrary::properties
  std::uint32_t property_count = 0;
  std::uint64_t offset = 0;  // byte offset of the SREF/AREF record, for messages
};

struct GdsText {
  std::string_view text;
  std::int16_t layer = 0;
  std::int16_t text_type = 0;
  GdsPoint position;
};

// Element kinds whose points are left in the image until asked for.
enum class ShapeKind : std::uint8_t {
  Boundary,  // closed polygon
  Path,      // centre line with a width
  Box,       // five-point outline
  Node,      // electrical net points
};

struct GdsShape {
  ShapeKind kind = ShapeKind::Boundary;
  std::int16_t layer = 0;
  std::int16_t datatype = 0;    // BOXTYPE for boxes, NODETYPE for nodes
  std::int32_t width = 0;       // PATH only
  std::uint32_t point_count = 0;
  std::uint64_t points_offset = 0;  // first byte of the XY payload in the image
};

enum class ElementKind : std::uint8_t {
  Reference,  // index into GdsStructure::references (SREF or AREF)
  Text,       // index into GdsStructure::texts
  Shape,      // index into GdsStructure::shapes
};

// One element in file order.
struct GdsElement {
  ElementKind kind = ElementKind::Shape;
  std::uint32_t index = 0;
};

// Name of the structure that carries the layout library's metadata instead
// of geometry.
inline constexpr std::string_view kContextInfoCell = "$$$CONTEXT_INFO$$$";

struct GdsStructure {
  std::string_view name;
  std::uint64_t offset = 0;  // byte offset of the BGNSTR record
  std::vector<GdsElement> elements;
  std::vector<GdsReference> references;
  std::vector<GdsText> texts;
  std::vector<GdsShape> shapes;
  // Of "$$$CONTEXT_INFO$$$" alone: the properties of its elements other than
  // references (boundaries and the like, where the library writes the
  // entries that concern the whole file), in file order. Elsewhere those
  // properties are not kept.
  std::vector<GdsProperty> element_properties;
  // Instances the references expand to: one per structure reference, columns
  // x rows per array reference (none when a count is below 1); and the part
  // of that count which array references contribute.
  std::uint64_t placements = 0;
  std::uint64_t array_elements = 0;
};

struct GdsPolygon {
  std::int16_t layer = 0;
  std::int16_t datatype = 0;
  std::vector<GdsPoint> points;
};

// A (layer, datatype) whose boundaries polygon extraction asks for.
struct GdsLayer {
  std::int16_t layer = 0;
  std::int16_t datatype = 0;

  bool operator==(const GdsLayer&) const = default;
};

// One element of a structure as polygon extraction walks it: a boundary
// with its points decoded, or a reference.
using GdsGeometryElement = std::variant<GdsPolygon, const GdsReference*>;

struct GdsLibrary {
  std::shared_ptr<const FileImage> image;  // shared so copies keep their views valid
  std::string_view name;
  GdsUnits units;
  std::vector<GdsStructure> structures;  // file order
  std::vector<GdsProperty> properties;   // of all references, in file order

  // The properties of one reference, in file order.
  const GdsProperty* properties_begin(const GdsReference& reference) const {
    return properties.data() + reference.first_property;
  }
  const GdsProperty* properties_end(const GdsReference& reference) const {
    return properties_begin(reference) + reference.property_count;
  }

  // Decodes a shape's points from the image.
  std::vector<GdsPoint> points(const GdsShape& shape) const;

  // What polygon extraction reads of a structure, in file order: the
  // boundaries on any of `layers` and every reference, in place, to be
  // opened where it stands. Boundaries of fewer than three points enclose
  // nothing and are left out.
  std::vector<GdsGeometryElement> geometry(const GdsStructure& structure, std::span<const GdsLayer> layers) const;

  // The first structure of a name in file order (a later one of the same
  // name does not replace it here), or nullptr. A linear search: callers
  // that look up many names index them once.
  const GdsStructure* first_structure(std::string_view name) const;
};

// What a quick pass over the record headers expects one structure to hold:
// exact for a well-formed file, an estimate for a broken one.
struct ExpectedCounts {
  std::uint64_t references = 0;
  std::uint64_t texts = 0;
  std::uint64_t shapes = 0;
  std::uint64_t array_elements = 0;  // columns x rows of its arrays, counts below 1 adding none
  std::uint64_t placements = 0;      // its structure references plus array_elements
};

// Sees each structure's references and texts as the reader files them, while
// they are still in the cache, so that a consumer builds its own lists from
// them without walking every structure a second time. The views it is handed
// stay valid for the library's life; the references to structures and
// elements only during the call.
class StructureListener {
 public:
  virtual ~StructureListener() = default;
  // After the structure's name, before its elements.
  virtual void begin_structure(const GdsStructure& structure, const ExpectedCounts& expected) = 0;
  virtual void reference(const GdsLibrary& library, const GdsReference& reference) = 0;
  virtual void text(const GdsText& text) = 0;
  virtual void end_structure(const GdsStructure& structure) = 0;
};

// Reads and indexes a GDSII file. Every failure is a GdsError naming what is
// wrong and, for malformed content, the byte offset ("... at byte 1234").
Result<GdsLibrary> read_gds_file(const std::string& path);
Result<GdsLibrary> read_gds_file(const std::string& path, StructureListener& listener);

// The same for a file image already in memory.
Result<GdsLibrary> read_gds_image(std::shared_ptr<const FileImage> image);
Result<GdsLibrary> read_gds_image(std::shared_ptr<const FileImage> image, StructureListener& listener);

// GDSII 8-byte real (excess-64, base 16) to double.
double gds_real8(const unsigned char* bytes);

}  // namespace plover::gds
