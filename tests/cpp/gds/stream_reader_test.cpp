/*
 * Runs the GDSII reader over in-memory images and checks either the loaded library or the exact
 * error text. Most malformed cases start from one good fixture: find_record walks its record
 * headers to an offset, the test cuts a copy or overwrites bytes there, and read_error turns the
 * outcome into one comparable string. Each case copies the untouched image, so the cases do not
 * affect each other. Failures to open a path at all go through read_gds_file instead.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "gds/stream_reader.hpp"

namespace plover::gds {
namespace {

// The path is built from __FILE__, so the sources must still be where the compiler saw them. A
// fixture that cannot be opened gives an empty image here, not an error.
FileImage fixture_image(const char* name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fixtures" / name, std::ios::binary);
  return FileImage(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A successful load yields a marker instead of a message, so a stream wrongly accepted shows up as
// a plain string mismatch.
std::string read_error(FileImage image) {
  Result<GdsLibrary> library = read_gds_image(std::make_shared<const FileImage>(std::move(image)));
  return library.ok() ? std::string("<loaded>") : library.error().message();
}

// Offset of the first record of a type.
std::size_t find_record(const FileImage& image, std::uint8_t type) {
  std::size_t offset = 0;
  while (offset + 4 <= image.size()) {
    // The length is big-endian and counts its own four header bytes: 0x00 0x14 is 20, so the next
    // record starts 20 bytes on.
    const std::size_t length =
        (static_cast<unsigned char>(image[offset]) << 8) | static_cast<unsigned char>(image[offset + 1]);
    if (static_cast<unsigned char>(image[offset + 2]) == type) return offset;
    // A length below 4 cannot step past its own header, and 0 would loop forever.
    if (length < 4) break;
    offset += length;
  }
  ADD_FAILURE() << "no record of type " << int(type);
  return 0;
}

TEST(StreamReader, Real8) {
  const struct {
    unsigned char bytes[8];
    double value;
  } cases[] = {
      {{0x41, 0x10, 0, 0, 0, 0, 0, 0}, 1.0},
      {{0xC1, 0x10, 0, 0, 0, 0, 0, 0}, -1.0},
      {{0x42, 0x5A, 0, 0, 0, 0, 0, 0}, 90.0},
      {{0x00, 0, 0, 0, 0, 0, 0, 0}, 0.0},
      {{0x3E, 0x41, 0x89, 0x37, 0x4B, 0xC6, 0xA7, 0xF0}, 1e-3},
      {{0x39, 0x44, 0xB8, 0x2F, 0xA0, 0x9B, 0x5A, 0x54}, 1e-9},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(gds_real8(c.bytes), c.value);
}

TEST(StreamReader, ReadsFixture) {
  Result<GdsLibrary> library = read_gds_image(std::make_shared<const FileImage>(fixture_image("single.gds")));
  ASSERT_TRUE(library.ok()) << library.error().message();
  EXPECT_EQ(library->name, "LIB");
  EXPECT_DOUBLE_EQ(library->units.user_units_per_dbu, 1.0);
  EXPECT_DOUBLE_EQ(library->units.meters_per_dbu, 1e-9);
  // Must stop the test on a mismatch, since the indexing below is unchecked.
  ASSERT_EQ(library->structures.size(), 2u);
  EXPECT_EQ(library->structures[1].name, "$$$CONTEXT_INFO$$$");
  const GdsReference& reference = library->structures[1].references.at(0);
  EXPECT_EQ(reference.cell, "only");
  ASSERT_EQ(reference.property_count, 2u);
  EXPECT_EQ(library->properties_begin(reference)->attribute, 1);
}

TEST(StreamReader, MalformedStreams) {
  const FileImage good = fixture_image("single.gds");
  ASSERT_GT(good.size(), 100u);
  const std::size_t units = find_record(good, 0x03);
  const std::size_t sref = find_record(good, 0x0A);
  const std::size_t endlib = find_record(good, 0x04);

  EXPECT_EQ(read_error({}), "empty file: no HEADER record at byte 0");
  EXPECT_EQ(read_error(FileImage{'h', 'e', 'l', 'l', 'o', '!'}), "not a GDSII file: no HEADER record at byte 0");
  EXPECT_EQ(read_error(FileImage{0, 1}), "not a GDSII file: no HEADER record at byte 0");

  FileImage truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(endlib));
  EXPECT_EQ(read_error(truncated), "truncated file: no ENDLIB record before the end at byte " + std::to_string(endlib));

  // Keeps the 4-byte header and 6 of the 16 data bytes, so the length is readable but the data is
  // short.
  FileImage cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(units + 10));
  EXPECT_EQ(read_error(cut), "UNITS record of 20 bytes runs past the end of the file at byte " + std::to_string(units));

  FileImage odd = good;
  odd[units + 1] = 19;
  EXPECT_EQ(read_error(odd), "odd record length 19 at byte " + std::to_string(units));

  FileImage tiny = good;
  // 2 is even, so this reaches the minimum-length error and not the odd-length one.
  tiny[units] = 0;
  tiny[units + 1] = 2;
  EXPECT_EQ(read_error(tiny), "invalid record length 2 at byte " + std::to_string(units));

  FileImage bad_type = good;
  bad_type[units + 3] = 3;  // UNITS as 4-byte integers
  EXPECT_EQ(read_error(bad_type), "bad data type for UNITS record (4-byte integer, expected 8-byte real) at byte " +
                                      std::to_string(units));

  FileImage no_endel = good;
  const std::size_t sref_end = find_record(good, 0x11);  // the first ENDEL closes the SREF
  ASSERT_GT(sref_end, sref);
  // Only the type byte changes; the length still leads to the next record.
  no_endel[sref_end + 2] = 0x07;  // ENDEL -> ENDSTR
  EXPECT_EQ(read_error(no_endel),
            "unexpected ENDSTR record inside SREF element (no ENDEL) at byte " + std::to_string(sref_end));

  // Trailing padding after ENDLIB is ignored.
  FileImage padded = good;
  padded.resize(padded.size() + 2048, 0);
  EXPECT_EQ(read_error(padded), "<loaded>");
}

TEST(StreamReader, FileErrors) {
  Result<GdsLibrary> missing = read_gds_file("/nonexistent/dir/x.gds");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(),
            "GDS file error: cannot open '/nonexistent/dir/x.gds': No such file or directory");
  Result<GdsLibrary> directory = read_gds_file(std::filesystem::temp_directory_path().string());
  ASSERT_FALSE(directory.ok());
  EXPECT_NE(directory.error().message().find("is a directory"), std::string::npos);
  // The explicit length 3 keeps the embedded null; a plain literal would end at "a".
  EXPECT_FALSE(read_gds_file(std::string("a\0b", 3)).ok());
}

}  // namespace
}  // namespace plover::gds
