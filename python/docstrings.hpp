/*
 * Holds the help text for the Python module and its functions as compile-time strings. The method
 * table in python/module.cpp finds each one by name, pasting the function's name after docs::, so
 * a constant and its function must share one name; the module's own text goes into the module
 * definition instead. Python keeps pointers to these strings, which works because they last as
 * long as the program.
 */
#pragma once
// Docstrings of the module's functions. The first line is the text signature
// that inspect.signature() reads; "--" and a blank line end it.

namespace plover::python::docs {

// The default is written as "..." because the signature must parse as Python, and Ellipsis does so
// without repeating a number here. The module exports the number itself as DEFAULT_TOLERANCE_NM.
inline constexpr const char* extract_netlist =
    "extract_netlist(gds_path, format=\"yaml\", tolerance_nm=...)\n--\n\n"
    "Extract a netlist from a GDS file.\n\n"
    "Ports of placed instances that coincide within tolerance_nm nanometres and face\n"
    "each other are joined into nets. Returns the netlist as YAML or JSON text.";

inline constexpr const char* extract_ports =
    "extract_ports(gds_path, format=\"yaml\")\n--\n\n"
    "Extract component port table from a GDS file.\n\n"
    "Returns a mapping from component name to its port names, as YAML or JSON text.";

// Adjacent literals join with nothing between them, so the space after "short_layers=None," is
// part of the signature, which stays on one line up to "--".
inline constexpr const char* lvs =
    "lvs(layout_path, schematic_json, format=\"yaml\", tolerance_nm=None, short_layers=None, "
    "connected_layers=None, equivalent_ports=None, use_pins=None, top_cell=None)\n--\n\n"
    "Run LVS comparison between a schematic and layout.\n\n"
    "Returns the report as YAML, JSON or lyrdb text; a failing check is reported, not raised.";

// New options go into the dict, which leaves this signature and that of lvs unchanged. As on the
// command line, giving a radius turns explain on by itself.
inline constexpr const char* lvs_report =
    "lvs_report(layout_path, schematic_json, options=None)\n--\n\n"
    "Run LVS comparison between a schematic and layout, with options by name.\n\n"
    "options is a dict whose keys are those of lvs after schematic_json (format,\n"
    "tolerance_nm, short_layers, connected_layers, equivalent_ports, use_pins,\n"
    "top_cell) and the options that lvs does not take; None means not given:\n"
    "explain (bool: why each open port and missing connection failed),\n"
    "explain_radius_um (float: the nearest-port search radius; implies explain),\n"
    "check_joints (bool: warn about connected ports that differ), strict (bool:\n"
    "the warnings fail the check) and check_settings (bool: compare instance\n"
    "settings with the layout cells'), rules (str: \"tilewright\", the framework's own\n"
    "rules preset), threads (int: worker threads; None: PLOVER_THREADS, else every\n"
    "core).\n"
    "format may also be \"html\" (a self-contained error map) or \"junit\" (JUnit XML);\n"
    "baseline names an earlier JSON report whose errors are known, waivers a YAML\n"
    "file of waivers: each error then gains id and status fields.\n"
    "An unknown key is a TypeError. Returns the report text in the format asked for.";

// By its signature only the tolerance can be set here; a check that needs layer or port options
// has to go through lvs or lvs_report.
inline constexpr const char* lvs_ok =
    "lvs_ok(layout_path, schematic_json, tolerance_nm=None)\n--\n\n"
    "Check if LVS passes between a schematic and layout.";

// The default here is JSON, while the command-line convert defaults to YAML.
inline constexpr const char* convert =
    "convert(netlist_json, format=\"json\")\n--\n\n"
    "Convert a Tilewright netlist to plover-netlist format.";

// remove_twoports has no default, so a call without it is a TypeError.
inline constexpr const char* simplify =
    "simplify(netlist_json, remove_twoports, format=\"json\", output_format=\"keep\", flatten=False)\n--\n\n"
    "Simplify a netlist by removing 2-port routing instances.";

// The "name:file" form belongs to this function; the command-line convert takes its input as a
// plain path and never splits it.
inline constexpr const char* load_schematics =
    "load_schematics(paths)\n--\n\n"
    "Load one or more schematic files (.pic.yml) and return the merged Tilewright\n"
    "netlist as a JSON string.\n\n"
    "Each path is \"file\" or \"name:file\".";

// Complement of exclude_from_rdb: for the same xml and paths, an item kept by one is dropped by
// the other.
inline constexpr const char* include_from_rdb =
    "include_from_rdb(xml, paths)\n--\n\n"
    "Return a new lyrdb XML with only those `<item>` blocks whose category path\n"
    "matches one of `paths`.";

inline constexpr const char* exclude_from_rdb =
    "exclude_from_rdb(xml, paths)\n--\n\n"
    "Return a new lyrdb XML with `<item>` blocks whose category path matches one\n"
    "of `paths` removed.";

// Truthiness follows Python, so a predicate that returns None, 0 or an empty string drops the
// item.
inline constexpr const char* filter_rdb =
    "filter_rdb(xml, predicate)\n--\n\n"
    "Return a new lyrdb XML keeping only `<item>` blocks for which\n"
    "`predicate(category_path)` returns a truthy value.";

// Parsing starts after args[0], so ["plover", "--version"] prints the version, and a list holding
// only the program path prints the help to stderr with status 2. An interrupted run has a status
// of its own, 130.
inline constexpr const char* cli =
    "cli(args)\n--\n\n"
    "Run the plover CLI with the given arguments.\n\n"
    "args[0] is the program path, as in sys.argv. Returns None once a subcommand has\n"
    "succeeded; help and version raise SystemExit(0), an error or a failed check\n"
    "SystemExit(1) and a usage error SystemExit(2), after the tool's output is flushed.";

inline constexpr const char* module =
    "Plover: layout-versus-schematic checking for Tilewright layouts.";

}  // namespace plover::python::docs
