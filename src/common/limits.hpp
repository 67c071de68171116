#pragma once
// The limits against hostile input, in one place. Each turns a small file
// that asks for more than any machine holds (multiplying arrays and
// hierarchies, nested aliases) into a clear error instead of a crash, a
// hang or a runaway allocation; each says why it has its value.

#include <cstddef>
#include <cstdint>

namespace plover {

// Layout loading. Array elements one GDS file may expand to, over all its
// array references: an AREF of 32767 x 32767 would otherwise ask for about
// 10^9 instances (tens of gigabytes); 2^24 (16.7 million) leaves room for
// real arrays of millions while keeping the instance table near a gigabyte.
inline constexpr std::uint64_t kMaxGdsArrayElements = std::uint64_t{1} << 24;

// Extraction. Sub-instances that opening up flattened cells may visit:
// nested placements multiply (a cell placing two of a cell placing two of
// ...), so a small file could otherwise ask for more instances than memory
// holds; the same bound as the file's own array elements.
inline constexpr std::uint64_t kMaxFlattenedInstances = std::uint64_t{1} << 24;

// Extraction. Ports one extraction may place: arrays and many-ported cells
// multiply too; 2^26 (67 million, some 30 times a million-instance chip)
// keeps the port tables within a few gigabytes.
inline constexpr std::uint64_t kMaxPlacedPorts = std::uint64_t{1} << 26;

// Schematic reading. Elements the arrays of one schematic cell may have:
// each becomes an instance with its own name (tens of bytes and a table
// entry), so 10 million keeps a hostile cell within a few gigabytes, far
// above any real schematic.
inline constexpr std::uint64_t kMaxSchematicArrayElements = 10'000'000;

// Schematic flattening. Levels of hierarchy: flattening recurses once per
// level, and 512 is far deeper than any design while keeping the stack small.
inline constexpr std::size_t kMaxHierarchyDepth = 512;

// Schematic flattening. Instances plus nets of a flattened schematic: the
// product of nested cells grows geometrically; 10 million entries stay
// within a few gigabytes.
inline constexpr std::size_t kMaxFlattenedEntries = 10'000'000;

// Netlist documents (YAML and JSON). Nesting depth, checked while parsing,
// which bounds every later recursive walk of the tree and so the stack.
inline constexpr std::size_t kMaxDocumentDepth = 512;

// YAML documents. Nodes that aliases may expand to: aliases are expanded by
// copying, so a small file of nested aliases (each doubling the last) would
// otherwise expand into an enormous tree; 4 million nodes is far above any
// netlist's use of anchors.
inline constexpr std::size_t kMaxAliasExpansion = 4'000'000;

}  // namespace plover
