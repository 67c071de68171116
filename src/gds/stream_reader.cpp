#include "gds/stream_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace plover::gds {

namespace {

// Record types (the second header byte).
enum RecordType : std::uint8_t {
  HEADER = 0x00, BGNLIB = 0x01, LIBNAME = 0x02, UNITS = 0x03, ENDLIB = 0x04, BGNSTR = 0x05,
  STRNAME = 0x06, ENDSTR = 0x07, BOUNDARY = 0x08, PATH = 0x09, SREF = 0x0A, AREF = 0x0B,
  TEXT = 0x0C, LAYER = 0x0D, DATATYPE = 0x0E, WIDTH = 0x0F, XY = 0x10, ENDEL = 0x11,
  SNAME = 0x12, COLROW = 0x13, TEXTNODE = 0x14, NODE = 0x15, TEXTTYPE = 0x16, PRESENTATION = 0x17,
  STRING = 0x19, STRANS = 0x1A, MAG = 0x1B, ANGLE = 0x1C, PATHTYPE = 0x21, NODETYPE = 0x2A,
  PROPATTR = 0x2B, PROPVALUE = 0x2C, BOX = 0x2D, BOXTYPE = 0x2E,
};

// Data types (the third header byte).
enum DataType : std::uint8_t {
  NO_DATA = 0, BIT_ARRAY = 1, INT16 = 2, INT32 = 3, REAL4 = 4, REAL8 = 5, ASCII = 6,
};

const char* record_name(std::uint8_t type) {
  static const char* const names[] = {
      "HEADER",   "BGNLIB",   "LIBNAME",   "UNITS",      "ENDLIB",       "BGNSTR",    "STRNAME",   "ENDSTR",
      "BOUNDARY", "PATH",     "SREF",      "AREF",       "TEXT",         "LAYER",     "DATATYPE",  "WIDTH",
      "XY",       "ENDEL",    "SNAME",     "COLROW",     "TEXTNODE",     "NODE",      "TEXTTYPE",  "PRESENTATION",
      "SPACING",  "STRING",   "STRANS",    "MAG",        "ANGLE",        "UINTEGER",  "USTRING",   "REFLIBS",
      "FONTS",    "PATHTYPE", "GENERATIONS", "ATTRTABLE", "STYPTABLE",   "STRTYPE",   "ELFLAGS",   "ELKEY",
      "LINKTYPE", "LINKKEYS", "NODETYPE",  "PROPATTR",   "PROPVALUE",    "BOX",       "BOXTYPE",   "PLEX",
      "BGNEXTN",  "ENDEXTN",  "TAPENUM",   "TAPECODE",   "STRCLASS",     "RESERVED",  "FORMAT",    "MASK",
      "ENDMASKS", "LIBDIRSIZE", "SRFNAME", "LIBSECUR",
  };
  return type < std::size(names) ? names[type] : "unknown";
}

const char* data_type_name(std::uint8_t type) {
  switch (type) {
    case NO_DATA: return "no data";
    case BIT_ARRAY: return "bit array";
    case INT16: return "2-byte integer";
    case INT32: return "4-byte integer";
    case REAL4: return "4-byte real";
    case REAL8: return "8-byte real";
    case ASCII: return "string";
    default: return "unknown data type";
  }
}

bool is_element_header(std::uint8_t type) {
  return type == BOUNDARY || type == PATH || type == SREF || type == AREF || type == TEXT || type == NODE ||
         type == BOX;
}

// Records that open or close a library, structure or element: meeting one
// where it does not belong means the stream is broken, not merely unusual.
bool is_structural(std::uint8_t type) {
  return type == HEADER || type == BGNLIB || type == LIBNAME || type == UNITS || type == ENDLIB || type == BGNSTR ||
         type == STRNAME || type == ENDSTR || type == ENDEL || is_element_header(type);
}

std::int16_t be_i16(const unsigned char* p) { return static_cast<std::int16_t>((p[0] << 8) | p[1]); }

std::int32_t be_i32(const unsigned char* p) {
  return static_cast<std::int32_t>((std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                   (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]});
}

struct Record {
  std::uint8_t type = 0;
  std::uint8_t data_type = 0;
  const unsigned char* payload = nullptr;
  std::uint32_t size = 0;   // payload bytes
  std::uint64_t offset = 0;  // of the record header
};

std::string at_byte(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

class Parser {
 public:
  explicit Parser(const FileImage& image)
      : data_(reinterpret_cast<const unsigned char*>(image.data())), size_(image.size()) {}

  Result<GdsLibrary> parse(std::shared_ptr<const FileImage> image) {
    GdsLibrary library;
    library.image = std::move(image);
    if (!parse_library(library)) return PloverError{GdsError{std::move(error_)}};
    return library;
  }

 private:
  const unsigned char* data_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::string error_;

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool next(Record& record) {
    const std::uint64_t offset = position_;
    if (size_ - offset < 4) {
      if (offset == size_) return fail("truncated file: no ENDLIB record before the end" + at_byte(offset));
      return fail("truncated record header" + at_byte(offset));
    }
    const unsigned char* header = data_ + offset;
    const std::uint32_t length = (std::uint32_t{header[0]} << 8) | header[1];
    if (length < 4) return fail("invalid record length " + std::to_string(length) + at_byte(offset));
    if (length % 2 != 0) return fail("odd record length " + std::to_string(length) + at_byte(offset));
    if (length > size_ - offset)
      return fail(std::string(record_name(header[2])) + " record of " + std::to_string(length) +
                  " bytes runs past the end of the file" + at_byte(offset));
    record.type = header[2];
    record.data_type = header[3];
    record.payload = header + 4;
    record.size = length - 4;
    record.offset = offset;
    position_ = offset + length;
    return true;
  }

  // Checks a record's data type and payload size (a multiple of `unit`, at
  // least `minimum` bytes; exactly `minimum` when `exact`).
  bool expect(const Record& record, DataType type, std::uint32_t unit, std::uint32_t minimum, bool exact = false) {
    if (record.data_type != type)
      return fail("bad data type for " + std::string(record_name(record.type)) + " record (" +
                  data_type_name(record.data_type) + ", expected " + data_type_name(type) + ")" +
                  at_byte(record.offset));
    if (record.size < minimum || (exact && record.size != minimum) || record.size % unit != 0)
      return fail("bad payload size " + std::to_string(record.size) + " for " + record_name(record.type) +
                  " record" + at_byte(record.offset));
    return true;
  }

  static std::string_view text_of(const Record& record) {
    std::uint32_t size = record.size;
    while (size > 0 && record.payload[size - 1] == 0) --size;  // NUL padding to even length
    return {reinterpret_cast<const char*>(record.payload), size};
  }

  bool parse_library(GdsLibrary& library) {
    Record record;
    if (size_ == 0) return fail("empty file: no HEADER record at byte 0");
    if (!next(record) || record.type != HEADER || record.data_type != INT16)
      return fail("not a GDSII file: no HEADER record at byte 0");
    if (!next(record)) return false;
    if (record.type != BGNLIB) return fail("expected BGNLIB record after HEADER" + at_byte(record.offset));
    bool have_units = false;
    for (;;) {
      if (!next(record)) return false;
      switch (record.type) {
        case LIBNAME:
          if (!expect(record, ASCII, 1, 0)) return false;
          library.name = text_of(record);
          break;
        case UNITS:
          if (!expect(record, REAL8, 16, 16, true)) return false;
          library.units = {gds_real8(record.payload), gds_real8(record.payload + 8)};
          have_units = true;
          break;
        case BGNSTR:
          if (!have_units) return fail("no UNITS record before the first structure" + at_byte(record.offset));
          if (!parse_structure(library, record.offset)) return false;
          break;
        case ENDLIB:
          if (!have_units) return fail("no UNITS record in the library" + at_byte(record.offset));
          return true;
        default:
          if (is_structural(record.type))
            return fail("unexpected " + std::string(record_name(record.type)) + " record outside a structure" +
                        at_byte(record.offset));
          break;  // REFLIBS, FONTS, ATTRTABLE, GENERATIONS, FORMAT, ...: not needed
      }
    }
  }

  bool parse_structure(GdsLibrary& library, std::uint64_t offset) {
    GdsStructure structure;
    structure.offset = offset;
    Record record;
    if (!next(record)) return false;
    if (record.type != STRNAME) return fail("expected STRNAME record after BGNSTR" + at_byte(record.offset));
    if (!expect(record, ASCII, 1, 0)) return false;
    structure.name = text_of(record);
    for (;;) {
      if (!next(record)) return false;
      if (record.type == ENDSTR) break;
      if (is_element_header(record.type)) {
        if (!parse_element(library, structure, record)) return false;
        continue;
      }
      if (is_structural(record.type))
        return fail("unexpected " + std::string(record_name(record.type)) + " record in structure '" +
                    std::string(structure.name) + "' (no ENDSTR)" + at_byte(record.offset));
      // STRCLASS and properties of the structure itself carry nothing we use.
    }
    library.structures.push_back(std::move(structure));
    return true;
  }

  // What an element's records say, before it is filed by kind.
  struct ElementRecords {
    std::optional<std::int16_t> layer;
    std::int16_t datatype = 0;
    std::int32_t width = 0;
    std::optional<std::string_view> sname;
    std::optional<std::string_view> string;
    std::optional<Record> xy;
    std::optional<Record> colrow;
    GdsTransform transform;
    std::uint32_t first_property = 0;
    bool pending_attribute = false;
    std::int16_t attribute = 0;
  };

  bool parse_element(GdsLibrary& library, GdsStructure& structure, const Record& start) {
    ElementRecords element;
    element.first_property = static_cast<std::uint32_t>(library.properties.size());
    Record record;
    for (;;) {
      if (!next(record)) return false;
      if (record.type == ENDEL) break;
      switch (record.type) {
        case LAYER:
          if (!expect(record, INT16, 2, 2, true)) return false;
          element.layer = be_i16(record.payload);
          break;
        case DATATYPE:
        case TEXTTYPE:
        case BOXTYPE:
        case NODETYPE:
          if (!expect(record, INT16, 2, 2, true)) return false;
          element.datatype = be_i16(record.payload);
          break;
        case WIDTH:
          if (!expect(record, INT32, 4, 4, true)) return false;
          element.width = be_i32(record.payload);
          break;
        case SNAME:
          if (!expect(record, ASCII, 1, 0)) return false;
          element.sname = text_of(record);
          break;
        case STRING:
          if (!expect(record, ASCII, 1, 0)) return false;
          element.string = text_of(record);
          break;
        case STRANS:
          if (!expect(record, BIT_ARRAY, 2, 2, true)) return false;
          element.transform.reflected = (record.payload[0] & 0x80) != 0;
          break;
        case MAG:
          if (!expect(record, REAL8, 8, 8, true)) return false;
          element.transform.magnification = gds_real8(record.payload);
          break;
        case ANGLE:
          if (!expect(record, REAL8, 8, 8, true)) return false;
          element.transform.angle = gds_real8(record.payload);
          break;
        case COLROW:
          if (!expect(record, INT16, 2, 4, true)) return false;
          element.colrow = record;
          break;
        case XY:
          if (!expect(record, INT32, 8, 8)) return false;
          element.xy = record;
          break;
        case PROPATTR:
          if (!expect(record, INT16, 2, 2, true)) return false;
          element.attribute = be_i16(record.payload);
          element.pending_attribute = true;
          break;
        case PROPVALUE:
          if (!expect(record, ASCII, 1, 0)) return false;
          if (!element.pending_attribute) return fail("PROPVALUE record without PROPATTR" + at_byte(record.offset));
          if (library.properties.size() >= std::numeric_limits<std::uint32_t>::max())
            return fail("too many properties" + at_byte(record.offset));
          library.properties.push_back({element.attribute, text_of(record)});
          element.pending_attribute = false;
          break;
        default:
          if (is_structural(record.type))
            return fail("unexpected " + std::string(record_name(record.type)) + " record inside " +
                        record_name(start.type) + " element (no ENDEL)" + at_byte(record.offset));
          break;  // ELFLAGS, PLEX, PATHTYPE, BGNEXTN, ENDEXTN, PRESENTATION, ...
      }
    }
    return file_element(library, structure, start, element);
  }

  bool missing(const Record& start, const char* what) {
    return fail(std::string(record_name(start.type)) + " element without " + what + " record" +
                at_byte(start.offset));
  }

  bool file_element(GdsLibrary& library, GdsStructure& structure, const Record& start, ElementRecords& element) {
    if (structure.elements.size() >= std::numeric_limits<std::uint32_t>::max())
      return fail("too many elements in structure" + at_byte(start.offset));
    if (!element.xy) return missing(start, "XY");
    const Record& xy = *element.xy;
    const auto point = [&](std::uint32_t i) {
      return GdsPoint{be_i32(xy.payload + 8 * i), be_i32(xy.payload + 8 * i + 4)};
    };
    const std::uint32_t point_count = xy.size / 8;

    if (start.type == SREF || start.type == AREF) {
      if (!element.sname) return missing(start, "SNAME");
      GdsReference reference;
      reference.cell = *element.sname;
      reference.transform = element.transform;
      reference.first_property = element.first_property;
      reference.property_count = static_cast<std::uint32_t>(library.properties.size()) - element.first_property;
      reference.offset = start.offset;
      reference.origin = point(0);
      if (start.type == SREF) {
        if (point_count != 1) return fail("SREF element needs 1 XY point, has " + std::to_string(point_count) +
                                          at_byte(xy.offset));
      } else {
        if (!element.colrow) return missing(start, "COLROW");
        if (point_count != 3) return fail("AREF element needs 3 XY points, has " + std::to_string(point_count) +
                                          at_byte(xy.offset));
        reference.is_array = true;
        reference.columns = be_i16(element.colrow->payload);
        reference.rows = be_i16(element.colrow->payload + 2);
        reference.column_corner = point(1);
        reference.row_corner = point(2);
      }
      structure.elements.push_back({ElementKind::Reference, static_cast<std::uint32_t>(structure.references.size())});
      structure.references.push_back(reference);
      return true;
    }
    // Properties of other elements are not kept.
    library.properties.resize(element.first_property);
    if (start.type == TEXT) {
      if (!element.layer) return missing(start, "LAYER");
      if (!element.string) return missing(start, "STRING");
      if (point_count != 1)
        return fail("TEXT element needs 1 XY point, has " + std::to_string(point_count) + at_byte(xy.offset));
      structure.elements.push_back({ElementKind::Text, static_cast<std::uint32_t>(structure.texts.size())});
      structure.texts.push_back({*element.string, *element.layer, element.datatype, point(0)});
      return true;
    }
    if (!element.layer) return missing(start, "LAYER");
    GdsShape shape;
    shape.kind = start.type == BOUNDARY ? ShapeKind::Boundary
                 : start.type == PATH   ? ShapeKind::Path
                 : start.type == BOX    ? ShapeKind::Box
                                        : ShapeKind::Node;
    shape.layer = *element.layer;
    shape.datatype = element.datatype;
    shape.width = element.width;
    shape.point_count = point_count;
    shape.points_offset = xy.offset + 4;
    structure.elements.push_back({ElementKind::Shape, static_cast<std::uint32_t>(structure.shapes.size())});
    structure.shapes.push_back(shape);
    return true;
  }
};

std::string system_message(int error) { return std::strerror(error); }

}  // namespace

double gds_real8(const unsigned char* bytes) {
  std::uint64_t mantissa = 0;
  for (int i = 1; i < 8; ++i) mantissa = (mantissa << 8) | bytes[i];
  const int exponent = (bytes[0] & 0x7F) - 64;
  // value = mantissa / 2^56 * 16^exponent
  const double value = std::ldexp(static_cast<double>(mantissa), 4 * exponent - 56);
  return (bytes[0] & 0x80) ? -value : value;
}

std::vector<GdsPoint> GdsLibrary::points(const GdsShape& shape) const {
  std::vector<GdsPoint> result(shape.point_count);
  const auto* payload = reinterpret_cast<const unsigned char*>(image->data()) + shape.points_offset;
  for (std::uint32_t i = 0; i < shape.point_count; ++i)
    result[i] = {be_i32(payload + 8 * i), be_i32(payload + 8 * i + 4)};
  return result;
}

std::vector<GdsPolygon> GdsLibrary::boundaries(const GdsStructure& structure, std::optional<LayerFilter> only) const {
  std::vector<GdsPolygon> polygons;
  for (const GdsShape& shape : structure.shapes) {
    if (shape.kind != ShapeKind::Boundary) continue;
    if (only && (shape.layer != only->layer || shape.datatype != only->datatype)) continue;
    polygons.push_back({shape.layer, shape.datatype, points(shape)});
  }
  return polygons;
}

Result<GdsLibrary> read_gds_image(std::shared_ptr<const FileImage> image) {
  Parser parser(*image);
  return parser.parse(std::move(image));
}

Result<GdsLibrary> read_gds_file(const std::string& path) {
  const auto error = [](std::string message) { return PloverError{GdsError{std::move(message)}}; };
  if (path.find('\0') != std::string::npos) return error("path contains a NUL byte");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return error("cannot open '" + path + "': " + system_message(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return error("cannot read '" + path + "': " + system_message(errno));
  if (S_ISDIR(info.st_mode)) return error("cannot read '" + path + "': it is a directory");
  if (!S_ISREG(info.st_mode)) return error("cannot read '" + path + "': not a regular file");

  auto image = std::make_shared<FileImage>();
  try {
    image->resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return error("cannot read '" + path + "': file of " + std::to_string(info.st_size) +
                 " bytes does not fit in memory");
  }
  std::size_t filled = 0;
  while (filled < image->size()) {
    const ssize_t got = ::read(fd, image->data() + filled, image->size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return error("cannot read '" + path + "': " + system_message(errno));
    }
    if (got == 0) break;  // the file shrank while we read it
    filled += static_cast<std::size_t>(got);
  }
  image->resize(filled);
  return read_gds_image(std::move(image));
}

}  // namespace plover::gds
