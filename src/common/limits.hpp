#pragma once
// The limits against hostile input, in one place. Each turns a small file
// that asks for more than any machine holds (multiplying arrays and
// hierarchies, nested aliases) into a clear error instead of a crash, a
// hang or a runaway allocation; each says why it has its value.

#include <cstddef>
#include <cstdint>

namespace plover {

// The fuzz targets' build divides the limits on amounts of work (not those
// on nesting or file sizes) by this: every limit is still reached and
// passed, at a cost an instrumented build can pay many times a second (a
// layout at the port-comparison limit took 11 s under the sanitizers,
// 0.5 s in a release build).
#ifdef PLOVER_FUZZ_LIMITS
inline constexpr std::uint64_t kWorkLimitDivisor = 64;
#else
inline constexpr std::uint64_t kWorkLimitDivisor = 1;
#endif

// Layout loading. Array elements one GDS file may expand to, over all its
// array references. Each element is an instance, about 85 bytes in the layout
// and some 230 bytes by the end of an extraction: an AREF of a few hundred
// bytes asking for 32767 x 32767 (10^9) would demand hundreds of gigabytes,
// and even 4000 x 4000 needed over 5 GB. 2^21 (2.1 million) keeps a file's
// arrays under 200 MB in the layout and about 500 MB through extraction, and
// still admits real arrays of a million elements.
inline constexpr std::uint64_t kMaxGdsArrayElements = (std::uint64_t{1} << 21) / kWorkLimitDivisor;

// Extraction. Sub-instances that opening up flattened cells may visit:
// nested placements multiply (a cell placing two of a cell placing two of
// ...), so a small file could otherwise ask for more instances than memory
// holds. At some 250 bytes per entered instance (name, position, netlist
// entry), 2^22 (4.2 million) keeps that under about 1 GB.
inline constexpr std::uint64_t kMaxFlattenedInstances = (std::uint64_t{1} << 22) / kWorkLimitDivisor;

// Extraction. Ports one extraction may place: arrays and many-ported cells
// multiply too. Each placed port costs about 90 bytes (some 250 with the port
// geometry that LVS keeps), so 2^23 (8.4 million, eight ports on each
// instance of a million-instance chip) keeps the port tables under about
// 0.8 GB (2 GB with geometry).
inline constexpr std::uint64_t kMaxPlacedPorts = (std::uint64_t{1} << 23) / kWorkLimitDivisor;

// Extraction. Nets port matching may find: every pair of facing ports on
// one spot is a net, so n ports piled on n others (an array with zero steps)
// give n^2 nets. A sane layout has about one net per two ports, so the nets
// may number 2^20 plus four per placed port, and never more than 2^22 (4.2
// million, some 0.5 GB of pairs and net texts, half the placed-port limit):
// time and memory stay linear in the placed ports.
inline constexpr std::uint64_t kBaseConnections = (std::uint64_t{1} << 20) / kWorkLimitDivisor;
inline constexpr std::uint64_t kConnectionsPerPort = 4;
inline constexpr std::uint64_t kMaxConnections = (std::uint64_t{1} << 22) / kWorkLimitDivisor;

// Extraction. Port comparisons matching may make: a port is compared with
// the ports of its neighbourhood, a handful in a sane layout, but thousands
// piled on one spot that do not connect (crossing cross-sections) would be
// compared pairwise. 2^24 plus 16 per placed port, never more than 2^27 (134
// million, a few seconds; 16 per port at the placed-port limit).
inline constexpr std::uint64_t kBasePortComparisons = (std::uint64_t{1} << 24) / kWorkLimitDivisor;
inline constexpr std::uint64_t kPortComparisonsPerPort = 16;
inline constexpr std::uint64_t kMaxPortComparisons = (std::uint64_t{1} << 27) / kWorkLimitDivisor;

// Schematic reading. Elements the arrays of one schematic cell may have:
// each becomes an instance of some 240 bytes by the time it is written (name,
// table entry, text), so 2^21 (2.1 million) keeps a few-line file under about
// 500 MB, far above any real schematic.
inline constexpr std::uint64_t kMaxSchematicArrayElements = (std::uint64_t{1} << 21) / kWorkLimitDivisor;

// Schematic flattening. Levels of hierarchy: flattening recurses once per
// level, and 512 is far deeper than any design while keeping the stack small.
inline constexpr std::size_t kMaxHierarchyDepth = 512;

// Schematic flattening. Instances plus nets of a flattened schematic: the
// product of nested cells grows geometrically. At some 240 bytes per entry,
// 2^21 (2.1 million) keeps what a small file can ask for under about 500 MB
// (ten million took 2.2 GB and most of a minute from a 160-byte file).
inline constexpr std::size_t kMaxFlattenedEntries = (std::size_t{1} << 21) / kWorkLimitDivisor;

// Netlist documents (YAML and JSON). Nesting depth, checked while parsing,
// which bounds every later recursive walk of the tree and so the stack.
inline constexpr std::size_t kMaxDocumentDepth = 512;

// YAML documents. Nodes that aliases may expand to: aliases are expanded by
// copying, so a small file of nested aliases (each doubling the last) would
// otherwise expand into an enormous tree. A node and what the netlist
// readers make of it take some 180 bytes, so 2^20 (a million) nodes keep an
// alias bomb under about 200 MB, far above any netlist's use of anchors.
inline constexpr std::size_t kMaxAliasExpansion = (std::size_t{1} << 20) / kWorkLimitDivisor;

// Layout metadata. Nesting depth of one variant text in "$$$CONTEXT_INFO$$$"
// (lists and mappings inside each other): the reader recurses once per
// level, and the library's settings nest two or three levels, so 256 is far
// above any real cell while keeping the stack small.
inline constexpr std::size_t kMaxVariantDepth = 256;

// Short detection. Polygon points one run may place: in the cell cache (a
// cell's entry holds everything its references place) and in the chain
// geometry together. Nested references multiply (a cell placing ten of a
// cell placing ten of ...), so a small file could otherwise ask for more
// points than any memory holds. 2^26 points (67 million, about a gigabyte of
// coordinates) is some hundred times the routing layer of a chip with a
// hundred thousand routes; a polygon is counted by its points, so this also
// bounds the number of placed polygons (to a third of it).
inline constexpr std::uint64_t kMaxPlacedPolygonPoints = (std::uint64_t{1} << 26) / kWorkLimitDivisor;

// Short detection. Times one polygon may cross itself: the boolean engine's
// time grows with the square of the crossings (a 1,001-point star, some
// 250,000 crossings, took 81 s). Layout polygons cross themselves rarely
// and a few times at most; 4,096 crossings take the engine well under a
// second even on an outline of 8,191 points.
inline constexpr std::uint64_t kMaxPolygonSelfCrossings = std::uint64_t{1} << 12;

// Short detection. Pairs of shapes on the checked layers whose bounding
// boxes overlap, over the run: each pair is kept (8 bytes) and grouped by
// chain pair (some 100 bytes more for a new pair of chains), and n copies
// of a shape on one spot make n^2 / 2 pairs (a 1000 x 1000 array of a
// polygon on one spot, 760 bytes, asked for 5 x 10^11 and ran out of
// memory). Routes meet a few neighbours each: 2^22 (4.2 million, under
// about 0.5 GB) is some ten pairs per chain of a million-instance chip.
inline constexpr std::uint64_t kMaxOverlappingBoxPairs = (std::uint64_t{1} << 22) / kWorkLimitDivisor;

// Short detection. Box comparisons the pairing sweep (along x) may make: it
// compares each box with those whose x ranges it meets, so a column of n
// shapes apart only in y (58,000 boxes) takes n^2 / 2 comparisons without a
// single pair. The bench chips make some 30 per shape (7.3 million at
// 100,000 instances); 2^27 plus 256 per shape is seconds at most.
inline constexpr std::uint64_t kBaseBoxComparisons = (std::uint64_t{1} << 27) / kWorkLimitDivisor;
inline constexpr std::uint64_t kBoxComparisonsPerShape = 256;

// Short detection. Polygon points handed to the boolean engine to compute
// overlaps, summed over the pairs of chains whose shapes' boxes overlap:
// each pair's computation reads both chains' shapes, so 300 copies of an
// 8,190-point polygon on one spot (75 kB) asked for 45,000 computations of
// 16,000 points (41 s, 3.3 GB). A chip's routes meet a few neighbours: the
// bench chips hand the engine 1.7 points per placed point (10.5 million at
// 100,000 instances). 2^24 plus 4 per placed point keeps that with room to
// spare and refuses the pile within seconds.
inline constexpr std::uint64_t kBaseOverlapPoints = (std::uint64_t{1} << 24) / kWorkLimitDivisor;
inline constexpr std::uint64_t kOverlapPointsPerPlacedPoint = 4;

// Geometry-derived equivalent ports. Edge pairs that joining one run's cell
// shapes may test (two shapes of a and b points take up to a x b tests):
// 2^31 is a few seconds; real cells join a few shapes of tens of points.
inline constexpr std::uint64_t kMaxShapeEdgeTests = (std::uint64_t{1} << 31) / kWorkLimitDivisor;

// Project configuration. Bytes of a plover.toml or pyproject.toml: a
// configuration is a few hundred bytes and the largest pyproject.toml files
// are tens of kilobytes, while a sparse file or a link to /dev/zero would
// otherwise be read whole (4 GiB took 10 s before memory ran out). A file
// over 1 MiB is passed over with its reason.
inline constexpr std::uint64_t kMaxConfigFileBytes = std::uint64_t{1} << 20;

// Project configuration. Levels of tables that a configuration file's keys,
// table headers and inline values may nest: the TOML parser recurses once
// per part of a dotted key, and a header of 40,000 parts (80 kB) overflowed
// the stack. 256 is the parser's own limit for nested inline values and far
// deeper than any configuration.
inline constexpr std::size_t kMaxConfigDepth = 256;

// Waiver files. Each waiver is matched against every error, with glob
// patterns whose matching can backtrack: 4096 waivers of at most 1024 bytes
// each are far more than a team keeps, and keep the matching of a chip's
// tens of thousands of errors within seconds.
inline constexpr std::size_t kMaxWaivers = 4096;
inline constexpr std::size_t kMaxWaiverPatternBytes = 1024;
// Explanations. Port pairs the nearest-port search for open ports may
// compare: a search radius far beyond a chip's port spacing, or ports piled
// on one spot, would pair every open port with every port. 2^28 (268
// million) is some seconds of work, a thousand times what the open ports of
// a chip of a million instances need at the default radius.
inline constexpr std::uint64_t kMaxNearestPortComparisons = std::uint64_t{1} << 28;

// Explanations. The largest search radius for an open port's nearest port,
// in micrometres: a millimetre is far beyond any near miss.
inline constexpr double kMaxExplainRadiusUm = 1000.0;

// Warnings. Names longer than this get no "did you mean" suggestion: the
// edit distance takes the product of two lengths, and no typo of a real
// instance or key name is this long.
inline constexpr std::size_t kMaxSuggestedNameBytes = 256;

// Warnings. Schematic references to instances a cell lacks that are told one
// by one (each looks for the closest name among the cell's instances); the
// rest are counted in one line.
inline constexpr std::size_t kMaxToldUnknownInstances = 20;

// Threads. The most worker threads a call may ask for (--threads,
// PLOVER_THREADS): far above any machine's cores, low enough that a typo
// such as 80000 is refused rather than met with as many stacks.
inline constexpr int kMaxThreads = 1024;

}  // namespace plover
