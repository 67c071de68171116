#include "gds/stream_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "common/cancellation.hpp"
#include "common/prefault.hpp"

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

// What a record type is to the parser; a table so that the hot loops test a
// type with one load.
enum RecordRole : std::uint8_t {
  ELEMENT_HEADER = 1,  // opens an element
  STRUCTURAL = 2,      // opens or closes a library, structure or element
};

constexpr std::array<std::uint8_t, 256> kRecordRoles = [] {
  std::array<std::uint8_t, 256> roles{};
  for (const std::uint8_t type : {BOUNDARY, PATH, SREF, AREF, TEXT, NODE, BOX})
    roles[type] = ELEMENT_HEADER | STRUCTURAL;
  for (const std::uint8_t type : {HEADER, BGNLIB, LIBNAME, UNITS, ENDLIB, BGNSTR, STRNAME, ENDSTR, ENDEL})
    roles[type] |= STRUCTURAL;
  return roles;
}();

inline bool is_element_header(std::uint8_t type) { return (kRecordRoles[type] & ELEMENT_HEADER) != 0; }

// Meeting a structural record where it does not belong means the stream is
// broken, not merely unusual.
inline bool is_structural(std::uint8_t type) { return (kRecordRoles[type] & STRUCTURAL) != 0; }

inline std::uint16_t be_u16(const unsigned char* p) {
  std::uint16_t value;
  std::memcpy(&value, p, sizeof value);
  return __builtin_bswap16(value);
}

inline std::int16_t be_i16(const unsigned char* p) { return static_cast<std::int16_t>(be_u16(p)); }

inline std::int32_t be_i32(const unsigned char* p) {
  std::uint32_t value;
  std::memcpy(&value, p, sizeof value);
  return static_cast<std::int32_t>(__builtin_bswap32(value));
}

struct Record {
  std::uint8_t type = 0;
  std::uint8_t data_type = 0;
  const unsigned char* payload = nullptr;
  std::uint32_t size = 0;   // payload bytes
  std::uint64_t offset = 0;  // of the record header
};

std::string at_byte(std::uint64_t offset) { return " at byte " + std::to_string(offset); }

// The record counts of a file, so that the parse can size its lists once:
// growing lists of hundreds of megabytes would copy them and fault in about
// twice the memory.
struct StreamCounts {
  std::vector<ExpectedCounts> structures;  // in file order
  std::uint64_t properties = 0;
};

// Record types of one structure, by number.
using RecordHistogram = std::array<std::uint64_t, 256>;

// Estimates from the record types of one structure. Every element the parse
// keeps has its header, an XY record and an ENDEL, so capping by the XY and
// ENDEL counts keeps a hostile file of bare headers from reserving more than
// a valid file of its size fills.
ExpectedCounts expected_counts(const RecordHistogram& types, std::uint64_t array_elements) {
  const std::uint64_t complete = std::min(types[XY], types[ENDEL]);
  const auto capped = [complete](std::uint64_t count) { return std::min(count, complete); };
  return {capped(types[SREF] + types[AREF]), capped(types[TEXT]),
          capped(types[BOUNDARY] + types[PATH] + types[BOX] + types[NODE]), array_elements,
          capped(types[SREF]) + array_elements};
}

// A quick pass over the record headers alone, counting record types per
// structure; one increment per record keeps it free of hard-to-predict
// branches. It only sizes lists, so it stops quietly at the first broken
// record and leaves the messages to the parse.
StreamCounts count_records(const unsigned char* data, std::uint64_t size) {
  // Record types that need more than their count: structure bounds and the
  // column and row counts of arrays.
  static constexpr std::array<bool, 256> kNoted = [] {
    std::array<bool, 256> noted{};
    for (const std::uint8_t type : {BGNSTR, ENDSTR, ENDLIB, COLROW}) noted[type] = true;
    return noted;
  }();
  StreamCounts counts;
  RecordHistogram types{};
  std::uint64_t array_elements = 0;
  bool in_structure = false;
  std::uint64_t position = 0;
  while (size - position >= 4) {
    const unsigned char* header = data + position;
    const std::uint32_t length = be_u16(header);
    // One test for a length below 4, odd, or past the end.
    const std::uint64_t misfit = (std::uint64_t{length} - 4) | (std::uint64_t{length & 1} << 63);
    if (misfit > size - position - 4) break;
    position += length;
    const std::uint8_t type = header[2];
    ++types[type];
    if (!kNoted[type])
      continue;
    if (type == COLROW) {
      if (length == 8) {
        const std::int16_t columns = be_i16(header + 4), rows = be_i16(header + 6);
        if (columns >= 1 && rows >= 1) array_elements += static_cast<std::uint64_t>(columns) * rows;
      }
      continue;
    }
    if (in_structure && types[STRNAME] > 0) {
      counts.structures.push_back(expected_counts(types, array_elements));
      counts.properties += std::min(types[PROPVALUE], types[PROPATTR]);
    }
    in_structure = type == BGNSTR;
    types = {};
    array_elements = 0;
    if (type == ENDLIB) break;
  }
  return counts;
}

class Parser {
 public:
  Parser(const FileImage& image, StructureListener* listener)
      : data_(reinterpret_cast<const unsigned char*>(image.data())), size_(image.size()), listener_(listener) {}

  Result<GdsLibrary> parse(std::shared_ptr<const FileImage> image) {
    GdsLibrary library;
    library.image = std::move(image);
    counts_ = count_records(data_, size_);
    library.structures.reserve(counts_.structures.size());
    library.properties.reserve(counts_.properties);
    prefault_capacity(library.properties);
    if (!parse_library(library)) return PloverError{GdsError{std::move(error_)}};
    return library;
  }

 private:
  const unsigned char* data_;
  std::uint64_t size_;
  std::uint64_t position_ = 0;
  std::string error_;
  StreamCounts counts_;
  StructureListener* listener_;  // may be null
  bool keep_element_properties_ = false;  // in the structure being read

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool next(Record& record) {
    const std::uint64_t offset = position_;
    if (size_ - offset >= 4) {
      const unsigned char* header = data_ + offset;
      const std::uint32_t length = be_u16(header);
      if (length >= 4 && length % 2 == 0 && length <= size_ - offset) {
        record.type = header[2];
        record.data_type = header[3];
        record.payload = header + 4;
        record.size = length - 4;
        record.offset = offset;
        position_ = offset + length;
        return true;
      }
    }
    return bad_header(offset);
  }

  bool bad_header(std::uint64_t offset) {
    if (size_ - offset < 4) {
      if (offset == size_) return fail("truncated file: no ENDLIB record before the end" + at_byte(offset));
      return fail("truncated record header" + at_byte(offset));
    }
    const unsigned char* header = data_ + offset;
    const std::uint32_t length = be_u16(header);
    if (length < 4) return fail("invalid record length " + std::to_string(length) + at_byte(offset));
    if (length % 2 != 0) return fail("odd record length " + std::to_string(length) + at_byte(offset));
    return fail(std::string(record_name(header[2])) + " record of " + std::to_string(length) +
                " bytes runs past the end of the file" + at_byte(offset));
  }

  // Checks a record's data type and payload size (a multiple of `unit`, at
  // least `minimum` bytes; exactly `minimum` when `exact`).
  static bool fits(const Record& record, DataType type, std::uint32_t unit,
                                          std::uint32_t minimum, bool exact = false) {
    return record.data_type == type && record.size >= minimum && (!exact || record.size == minimum) &&
           record.size % unit == 0;
  }

  bool expect(const Record& record, DataType type, std::uint32_t unit, std::uint32_t minimum,
                                     bool exact = false) {
    if (fits(record, type, unit, minimum, exact))
      return true;
    return bad_record(record, type);
  }

  bool bad_record(const Record& record, DataType type) {
    if (record.data_type != type)
      return fail("bad data type for " + std::string(record_name(record.type)) + " record (" +
                  data_type_name(record.data_type) + ", expected " + data_type_name(type) + ")" +
                  at_byte(record.offset));
    return fail("bad payload size " + std::to_string(record.size) + " for " + record_name(record.type) +
                " record" + at_byte(record.offset));
  }

  // `where` may hold a structure name, and with it any byte, NUL included.
  bool unexpected(const Record& record, std::string_view where) {
    return fail("unexpected " + std::string(record_name(record.type)) + " record " + std::string(where) +
                at_byte(record.offset));
  }

  bool bad_units(double meters_per_dbu, std::uint64_t offset) {
    char size[32];
    std::snprintf(size, sizeof size, "%g", meters_per_dbu);
    return fail(std::string("invalid UNITS record: a database unit of ") + size +
                " m (it must be positive and finite)" + at_byte(offset));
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
          // Every coordinate is scaled by the database unit: a zero or
          // negative one would fold all ports onto one point (or mirror
          // them) and make nets that the layout does not have.
          if (!(library.units.meters_per_dbu > 0.0) || !std::isfinite(library.units.meters_per_dbu))
            return bad_units(library.units.meters_per_dbu, record.offset);
          have_units = true;
          break;
        case BGNSTR:
          if (!have_units) return fail("no UNITS record before the first structure" + at_byte(record.offset));
          if (cancel_requested()) return fail(cancelled_error().message());
          if (!parse_structure(library, record.offset)) return false;
          break;
        case ENDLIB:
          if (!have_units) return fail("no UNITS record in the library" + at_byte(record.offset));
          return true;
        default:
          if (is_structural(record.type)) return unexpected(record, "outside a structure");
          break;  // REFLIBS, FONTS, ATTRTABLE, GENERATIONS, FORMAT, ...: not needed
      }
    }
  }

  bool parse_structure(GdsLibrary& library, std::uint64_t offset) {
    GdsStructure structure;
    structure.offset = offset;
    const std::size_t index = library.structures.size();
    if (index < counts_.structures.size()) {
      const ExpectedCounts& counts = counts_.structures[index];
      structure.references.reserve(counts.references);
      structure.texts.reserve(counts.texts);
      structure.shapes.reserve(counts.shapes);
      structure.elements.reserve(counts.references + counts.texts + counts.shapes);
      prefault_capacity(structure.references);
      prefault_capacity(structure.texts);
      prefault_capacity(structure.shapes);
      prefault_capacity(structure.elements);
    }
    Record record;
    if (!next(record)) return false;
    if (record.type != STRNAME) return fail("expected STRNAME record after BGNSTR" + at_byte(record.offset));
    if (!expect(record, ASCII, 1, 0)) return false;
    structure.name = text_of(record);
    keep_element_properties_ = structure.name == kContextInfoCell;
    if (listener_)
      listener_->begin_structure(structure, index < counts_.structures.size() ? counts_.structures[index]
                                                                             : ExpectedCounts{});
    for (;;) {
      if (!next(record)) return false;
      if (record.type == ENDSTR) break;
      if (is_element_header(record.type)) {
        if (!parse_element(library, structure, record)) return false;
        continue;
      }
      if (is_structural(record.type))
        return unexpected(record, "in structure '" + std::string(structure.name) + "' (no ENDSTR)");
      // STRCLASS and properties of the structure itself carry nothing we use.
    }
    if (listener_) listener_->end_structure(structure);
    library.structures.push_back(std::move(structure));
    return true;
  }

  // What an element's records say, before it is filed by kind. A later
  // record of a kind replaces an earlier one.
  struct ElementRecords {
    const unsigned char* xy = nullptr;  // payload of the XY record; null without one
    std::uint32_t xy_size = 0;
    std::uint64_t xy_offset = 0;
    const unsigned char* colrow = nullptr;  // payload of the COLROW record
    std::string_view sname;
    std::string_view string;
    bool has_layer = false;
    bool has_sname = false;
    bool has_string = false;
    bool pending_attribute = false;
    std::int16_t layer = 0;
    std::int16_t datatype = 0;
    std::int16_t attribute = 0;
    std::int32_t width = 0;
    std::uint32_t first_property = 0;
    // The transformation as plain values: cheaper to carry than optionals.
    bool reflected = false;
    bool has_magnification = false;
    bool has_angle = false;
    double magnification = 0.0;
    double angle = 0.0;
  };

  // Where an element stands after one of its records.
  enum class Step : std::uint8_t { Next, Done, Failed };

  Step failed(std::string message) {
    fail(std::move(message));
    return Step::Failed;
  }

  // What a checked record of a structure reference holds, stored once for
  // both the usual-order path of parse_element and the general take.
  static void store_sname(ElementRecords& element, const Record& record) {
    element.sname = text_of(record);
    element.has_sname = true;
  }
  static void store_strans(ElementRecords& element, const Record& record) {
    element.reflected = (record.payload[0] & 0x80) != 0;
  }
  static void store_angle(ElementRecords& element, const Record& record) {
    element.angle = gds_real8(record.payload);
    element.has_angle = true;
  }
  static void store_xy(ElementRecords& element, const Record& record) {
    element.xy = record.payload;
    element.xy_size = record.size;
    element.xy_offset = record.offset;
  }

  // Takes one record of an element, in any order; a later record of a kind
  // replaces an earlier one.
  Step take(GdsLibrary& library, const Record& start, ElementRecords& element, const Record& record) {
    switch (record.type) {
      case ENDEL:
        return Step::Done;
      case LAYER:
        if (!expect(record, INT16, 2, 2, true)) return Step::Failed;
        element.layer = be_i16(record.payload);
        element.has_layer = true;
        return Step::Next;
      case DATATYPE:
      case TEXTTYPE:
      case BOXTYPE:
      case NODETYPE:
        if (!expect(record, INT16, 2, 2, true)) return Step::Failed;
        element.datatype = be_i16(record.payload);
        return Step::Next;
      case WIDTH:
        if (!expect(record, INT32, 4, 4, true)) return Step::Failed;
        element.width = be_i32(record.payload);
        return Step::Next;
      case SNAME:
        if (!expect(record, ASCII, 1, 0)) return Step::Failed;
        store_sname(element, record);
        return Step::Next;
      case STRING:
        if (!expect(record, ASCII, 1, 0)) return Step::Failed;
        element.string = text_of(record);
        element.has_string = true;
        return Step::Next;
      case STRANS:
        if (!expect(record, BIT_ARRAY, 2, 2, true)) return Step::Failed;
        store_strans(element, record);
        return Step::Next;
      case MAG:
        if (!expect(record, REAL8, 8, 8, true)) return Step::Failed;
        element.magnification = gds_real8(record.payload);
        element.has_magnification = true;
        return Step::Next;
      case ANGLE:
        if (!expect(record, REAL8, 8, 8, true)) return Step::Failed;
        store_angle(element, record);
        return Step::Next;
      case COLROW:
        if (!expect(record, INT16, 2, 4, true)) return Step::Failed;
        element.colrow = record.payload;
        return Step::Next;
      case XY:
        if (!expect(record, INT32, 8, 8)) return Step::Failed;
        store_xy(element, record);
        return Step::Next;
      case PROPATTR:
        if (!expect(record, INT16, 2, 2, true)) return Step::Failed;
        element.attribute = be_i16(record.payload);
        element.pending_attribute = true;
        return Step::Next;
      case PROPVALUE:
        if (!expect(record, ASCII, 1, 0)) return Step::Failed;
        if (!element.pending_attribute) return failed("PROPVALUE record without PROPATTR" + at_byte(record.offset));
        if (library.properties.size() >= std::numeric_limits<std::uint32_t>::max())
          return failed("too many properties" + at_byte(record.offset));
        library.properties.push_back({element.attribute, text_of(record)});
        element.pending_attribute = false;
        return Step::Next;
      default:
        if (is_structural(record.type)) {
          unexpected(record, "inside " + std::string(record_name(start.type)) + " element (no ENDEL)");
          return Step::Failed;
        }
        return Step::Next;  // ELFLAGS, PLEX, PATHTYPE, BGNEXTN, ENDEXTN, PRESENTATION, ...
    }
  }

  bool parse_element(GdsLibrary& library, GdsStructure& structure, const Record& start) {
    ElementRecords element;
    element.first_property = static_cast<std::uint32_t>(library.properties.size());
    Record record;
    if (!next(record)) return false;
    // Structure references, by far the most common elements, nearly always
    // come in one order: SNAME, STRANS with ANGLE, XY, properties, ENDEL.
    // Following that order with plain tests spares a jump through the record
    // switch, hard to predict, per record. Whatever differs, a bad record
    // included, goes on to the general steps below.
    if (start.type == SREF) {
      if (record.type == SNAME && fits(record, ASCII, 1, 0)) {
        store_sname(element, record);
        if (!next(record)) return false;
      }
      if (record.type == STRANS && fits(record, BIT_ARRAY, 2, 2, true)) {
        store_strans(element, record);
        if (!next(record)) return false;
        if (record.type == ANGLE && fits(record, REAL8, 8, 8, true)) {
          store_angle(element, record);
          if (!next(record)) return false;
        }
      }
      if (record.type == XY && fits(record, INT32, 8, 8)) {
        store_xy(element, record);
        if (!next(record)) return false;
      }
      if (record.type == ENDEL) return file_element(library, structure, start, element);
    }
    for (;;) {
      const Step step = take(library, start, element, record);
      if (step == Step::Done) return file_element(library, structure, start, element);
      if (step == Step::Failed) return false;
      if (!next(record)) return false;
    }
  }

  bool missing(const Record& start, const char* what) {
    return fail(std::string(record_name(start.type)) + " element without " + what + " record" +
                at_byte(start.offset));
  }

  bool wrong_point_count(const char* kind, std::uint32_t expected, std::uint32_t count,
                                                      std::uint64_t offset) {
    return fail(std::string(kind) + " element needs " + std::to_string(expected) + " XY point" +
                (expected == 1 ? "" : "s") + ", has " + std::to_string(count) + at_byte(offset));
  }

  // A structure reference or an array reference, with its checked XY.
  bool file_reference(GdsLibrary& library, GdsStructure& structure, const Record& start,
                                             ElementRecords& element) {
    const unsigned char* xy = element.xy;
    const auto point = [xy](std::uint32_t i) { return GdsPoint{be_i32(xy + 8 * i), be_i32(xy + 8 * i + 4)}; };
    const std::uint32_t point_count = element.xy_size / 8;
    if (!element.has_sname) return missing(start, "SNAME");
    const std::uint32_t property_count =
        static_cast<std::uint32_t>(library.properties.size()) - element.first_property;
    bool is_array = false;
    std::int16_t columns = 1, rows = 1;
    GdsPoint column_corner, row_corner;
    if (start.type == SREF) {
      if (point_count != 1) return wrong_point_count("SREF", 1, point_count, element.xy_offset);
      ++structure.placements;
    } else {
      if (!element.colrow) return missing(start, "COLROW");
      if (point_count != 3) return wrong_point_count("AREF", 3, point_count, element.xy_offset);
      is_array = true;
      columns = be_i16(element.colrow);
      rows = be_i16(element.colrow + 2);
      column_corner = point(1);
      row_corner = point(2);
      if (columns >= 1 && rows >= 1) {
        const std::uint64_t count = static_cast<std::uint64_t>(columns) * static_cast<std::uint64_t>(rows);
        structure.array_elements += count;
        structure.placements += count;
      }
    }
    structure.elements.push_back({ElementKind::Reference, static_cast<std::uint32_t>(structure.references.size())});
    // Constructed in place, member by member: composing it elsewhere and
    // copying it in would stall on reading back the parts just stored.
    // (Assigned after a default construction: not every compiler builds an
    // aggregate from parentheses.)
    GdsReference& reference = structure.references.emplace_back();
    reference.cell = element.sname;
    reference.is_array = is_array;
    reference.columns = columns;
    reference.rows = rows;
    reference.origin = point(0);
    reference.column_corner = column_corner;
    reference.row_corner = row_corner;
    reference.first_property = element.first_property;
    reference.property_count = property_count;
    reference.offset = start.offset;
    reference.transform.reflected = element.reflected;
    if (element.has_magnification) reference.transform.magnification = element.magnification;
    if (element.has_angle) reference.transform.angle = element.angle;
    if (listener_) listener_->reference(library, reference);
    return true;
  }

  bool file_element(GdsLibrary& library, GdsStructure& structure, const Record& start, ElementRecords& element) {
    if (structure.elements.size() >= std::numeric_limits<std::uint32_t>::max())
      return fail("too many elements in structure" + at_byte(start.offset));
    if (!element.xy) return missing(start, "XY");
    const unsigned char* xy = element.xy;
    const auto point = [xy](std::uint32_t i) { return GdsPoint{be_i32(xy + 8 * i), be_i32(xy + 8 * i + 4)}; };
    const std::uint32_t point_count = element.xy_size / 8;

    if (start.type == SREF || start.type == AREF) return file_reference(library, structure, start, element);
    // Properties of other elements are kept in the context info only.
    if (keep_element_properties_)
      structure.element_properties.insert(structure.element_properties.end(),
                                          library.properties.begin() + element.first_property,
                                          library.properties.end());
    library.properties.resize(element.first_property);
    if (start.type == TEXT) {
      if (!element.has_layer) return missing(start, "LAYER");
      if (!element.has_string) return missing(start, "STRING");
      if (point_count != 1) return wrong_point_count("TEXT", 1, point_count, element.xy_offset);
      structure.elements.push_back({ElementKind::Text, static_cast<std::uint32_t>(structure.texts.size())});
      GdsText& text = structure.texts.emplace_back();
      text.text = element.string;
      text.layer = element.layer;
      text.text_type = element.datatype;
      text.position = point(0);
      if (listener_) listener_->text(text);
      return true;
    }
    if (!element.has_layer) return missing(start, "LAYER");
    GdsShape shape;
    shape.kind = start.type == BOUNDARY ? ShapeKind::Boundary
                 : start.type == PATH   ? ShapeKind::Path
                 : start.type == BOX    ? ShapeKind::Box
                                        : ShapeKind::Node;
    shape.layer = element.layer;
    shape.datatype = element.datatype;
    shape.width = element.width;
    shape.point_count = point_count;
    shape.points_offset = element.xy_offset + 4;
    structure.elements.push_back({ElementKind::Shape, static_cast<std::uint32_t>(structure.shapes.size())});
    structure.shapes.push_back(shape);
    return true;
  }
};

std::string system_message(int error) { return std::strerror(error); }

}  // namespace

double gds_real8(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  word = __builtin_bswap64(word);
  const std::uint64_t mantissa = word & 0x00FF'FFFF'FFFF'FFFFu;
  const int exponent = static_cast<int>((word >> 56) & 0x7F) - 64;
  // value = mantissa / 2^56 * 16^exponent. The power of two lies within
  // 2^-312 .. 2^196, a normal double, so scaling by it is exact (as ldexp).
  const int power = 4 * exponent - 56;
  const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(power + 1023) << 52);
  const double value = static_cast<double>(mantissa) * scale;
  return (word >> 63) ? -value : value;
}

std::vector<GdsPoint> GdsLibrary::points(const GdsShape& shape) const {
  std::vector<GdsPoint> result(shape.point_count);
  const auto* payload = reinterpret_cast<const unsigned char*>(image->data()) + shape.points_offset;
  for (std::uint32_t i = 0; i < shape.point_count; ++i)
    result[i] = {be_i32(payload + 8 * i), be_i32(payload + 8 * i + 4)};
  return result;
}

std::vector<GdsGeometryElement> GdsLibrary::geometry(const GdsStructure& structure,
                                                     std::span<const GdsLayer> layers) const {
  std::vector<GdsGeometryElement> elements;
  for (const GdsElement& element : structure.elements) {
    if (element.kind == ElementKind::Reference) {
      elements.emplace_back(&structure.references[element.index]);
      continue;
    }
    if (element.kind != ElementKind::Shape) continue;
    const GdsShape& shape = structure.shapes[element.index];
    if (shape.kind != ShapeKind::Boundary || shape.point_count < 3) continue;
    if (std::find(layers.begin(), layers.end(), GdsLayer{shape.layer, shape.datatype}) == layers.end()) continue;
    elements.emplace_back(GdsPolygon{shape.layer, shape.datatype, points(shape)});
  }
  return elements;
}

const GdsStructure* GdsLibrary::first_structure(std::string_view name) const {
  for (const GdsStructure& structure : structures)
    if (structure.name == name) return &structure;
  return nullptr;
}

namespace {

Result<GdsLibrary> read_image(std::shared_ptr<const FileImage> image, StructureListener* listener) {
  Parser parser(*image, listener);
  return parser.parse(std::move(image));
}

Result<GdsLibrary> read_file(const std::string& path, StructureListener* listener) {
  const auto error = [](std::string message) { return PloverError{GdsError{std::move(message)}}; };
  if (path.find('\0') != std::string::npos) return error("path contains a NUL byte");
  // Not blocking on open: a FIFO without a writer would wait forever (it is
  // refused below, as anything but a regular file is).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return error("cannot open '" + path + "': " + system_message(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return error("cannot read '" + path + "': " + system_message(errno));
  if (S_ISDIR(info.st_mode)) return error("cannot read '" + path + "': it is a directory");
  if (!S_ISREG(info.st_mode)) return error("cannot read '" + path + "': not a regular file");

  // A file that does not open with a HEADER record is refused before it is
  // read whole: a damaged or sparse file of gigabytes must not be loaded
  // into memory only to fail at its first bytes.
  if (info.st_size >= 4) {
    unsigned char first[4];
    if (::pread(fd, first, sizeof first, 0) == static_cast<ssize_t>(sizeof first) &&
        (first[2] != HEADER || first[3] != INT16 || be_u16(first) < 4 || be_u16(first) % 2 != 0))
      return error("not a GDSII file: no HEADER record at byte 0");
  }

  auto image = std::make_shared<FileImage>();
  try {
    image->resize(static_cast<std::size_t>(info.st_size));
  } catch (const std::bad_alloc&) {
    return error("cannot read '" + path + "': file of " + std::to_string(info.st_size) +
                 " bytes does not fit in memory");
  }
  prefault_for_writing(image->data(), image->size());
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
  return read_image(std::move(image), listener);
}

}  // namespace

Result<GdsLibrary> read_gds_image(std::shared_ptr<const FileImage> image) { return read_image(std::move(image), nullptr); }

Result<GdsLibrary> read_gds_image(std::shared_ptr<const FileImage> image, StructureListener& listener) {
  return read_image(std::move(image), &listener);
}

Result<GdsLibrary> read_gds_file(const std::string& path) { return read_file(path, nullptr); }

Result<GdsLibrary> read_gds_file(const std::string& path, StructureListener& listener) {
  return read_file(path, &listener);
}

}  // namespace plover::gds
