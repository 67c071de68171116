"""The LVS report as Python objects: typed error records and the report that holds them.

`LvsReport.from_dict` reads the mapping that the JSON (or YAML) report holds.
Each list ``<kind>_errors`` becomes a tuple of records of that kind; a field a
record type does not name is kept in the record's ``extra`` mapping, a list of
a kind it does not know becomes `OtherError` records, and any other top-level
key is kept in the report's ``extra``, so a report from a newer plover still
reads and `LvsReport.to_dict` gives every key back.
"""

from dataclasses import dataclass, field, fields
from typing import Any, ClassVar, Dict, Iterator, Mapping, Optional, Tuple, Type, Union

__all__ = [
    "InstanceError",
    "LvsError",
    "LvsReport",
    "NetError",
    "OpenError",
    "OtherError",
    "PortError",
    "ShortError",
]

Point = Tuple[float, float]
Polygon = Tuple[Point, ...]


@dataclass(frozen=True)
class InstanceError:
    """An instance missing on one side, or placed with another component.

    ``error_type`` is "missing_in_layout" or "missing_in_schematic" (with
    ``component``) or "component_mismatch" (with ``schematic_component`` and
    ``layout_component``).
    """

    kind: ClassVar[str] = "instance"
    error_type: str
    name: str
    component: Optional[str] = None
    schematic_component: Optional[str] = None
    layout_component: Optional[str] = None
    extra: Mapping[str, Any] = field(default_factory=dict)


@dataclass(frozen=True)
class NetError:
    """A connection drawn on one side only: "missing_in_layout" or "missing_in_schematic".

    ``ports`` are "instance,port" texts; ports the check takes as one are
    written "instance,{p1,p2}".
    """

    kind: ClassVar[str] = "net"
    error_type: str
    ports: Tuple[str, ...]
    extra: Mapping[str, Any] = field(default_factory=dict)


@dataclass(frozen=True)
class PortError:
    """A top-level port that differs.

    ``error_type`` is "missing_in_layout" or "missing_in_schematic" (with
    ``instance_port``) or "mismatch" (with ``schematic_port`` and ``layout_port``).
    """

    kind: ClassVar[str] = "port"
    error_type: str
    name: str
    instance_port: Optional[str] = None
    schematic_port: Optional[str] = None
    layout_port: Optional[str] = None
    extra: Mapping[str, Any] = field(default_factory=dict)


@dataclass(frozen=True)
class OpenError:
    """Ports left unconnected in the layout, as "instance,port" texts."""

    kind: ClassVar[str] = "open"
    instance_ports: Tuple[str, ...]
    extra: Mapping[str, Any] = field(default_factory=dict)


@dataclass(frozen=True)
class ShortError:
    """Two separately routed chains whose shapes overlap.

    ``overlap_polygons`` are the overlaps in micrometres, each its closed
    exterior ring of (x, y) points; ``through_chains`` the port-less chains a
    short that is not direct runs through.
    """

    kind: ClassVar[str] = "short"
    chain1: str
    chain2: str
    overlap_polygons: Tuple[Polygon, ...]
    through_chains: Tuple[str, ...] = ()
    extra: Mapping[str, Any] = field(default_factory=dict)


@dataclass(frozen=True)
class OtherError:
    """A record of a kind this version does not know: the list ``<kind>_errors``."""

    kind: str
    fields: Mapping[str, Any]


LvsError = Union[InstanceError, NetError, PortError, OpenError, ShortError, OtherError]

# The kinds of the report's lists, in report order, with their record types.
_KNOWN: Dict[str, Type[Any]] = {
    "instance": InstanceError,
    "net": NetError,
    "port": PortError,
    "open": OpenError,
    "short": ShortError,
}
_SUFFIX = "_errors"


def _tuples(value: Any) -> Any:
    """Lists as tuples, all the way down (the records are frozen)."""
    if isinstance(value, list):
        return tuple(_tuples(item) for item in value)
    return value


def _lists(value: Any) -> Any:
    if isinstance(value, tuple):
        return [_lists(item) for item in value]
    return value


def _record(record_type: Type[Any], data: Mapping[str, Any]) -> LvsError:
    names = {f.name for f in fields(record_type)} - {"extra"}
    known = {key: _tuples(value) for key, value in data.items() if key in names}
    extra = {key: value for key, value in data.items() if key not in names}
    try:
        record: LvsError = record_type(**known, extra=extra)
    except TypeError as missing:
        raise ValueError(f"a {record_type.kind} error lacks a field: {dict(data)!r}") from missing
    return record


def _record_dict(record: LvsError) -> Dict[str, Any]:
    if isinstance(record, OtherError):
        return dict(record.fields)
    out: Dict[str, Any] = {}
    for f in fields(record):
        value = getattr(record, f.name)
        if f.name == "extra" or value is None or (f.name == "through_chains" and not value):
            continue
        out[f.name] = _lists(value)
    out.update(record.extra)
    return out


@dataclass(frozen=True)
class LvsReport:
    """The outcome of one LVS check.

    ``ok`` is the verdict and ``error_count`` the number of errors;
    ``errors`` maps each kind ("instance", "net", "port", "open", "short",
    and any kind a newer report adds) to its records in report order.
    Iterating the report gives every error, kind by kind; ``str(report)`` is
    the verdict line the command line prints.
    """

    ok: bool
    error_count: int
    errors: Mapping[str, Tuple[LvsError, ...]]
    extra: Mapping[str, Any] = field(default_factory=dict)
    # Top-level keys in the order the report gave them, for to_dict().
    _keys: Tuple[str, ...] = field(default=(), repr=False, compare=False)

    @classmethod
    def from_dict(cls, data: Mapping[str, Any]) -> "LvsReport":
        """Reads the mapping of a YAML or JSON report."""
        if not isinstance(data, Mapping) or not isinstance(data.get("ok"), bool):
            raise ValueError("an LVS report is a mapping with a boolean 'ok'")
        errors: Dict[str, Tuple[LvsError, ...]] = {kind: () for kind in _KNOWN}
        extra: Dict[str, Any] = {}
        for key, value in data.items():
            if key in ("ok", "error_count"):
                continue
            if not (key.endswith(_SUFFIX) and isinstance(value, list)):
                extra[key] = value
                continue
            kind = key[: -len(_SUFFIX)]
            record_type = _KNOWN.get(kind)
            if record_type is None:
                errors[kind] = tuple(OtherError(kind, dict(item)) for item in value)
            else:
                errors[kind] = tuple(_record(record_type, item) for item in value)
        count = data.get("error_count")
        if not isinstance(count, int):
            count = sum(len(records) for records in errors.values())
        return cls(ok=data["ok"], error_count=count, errors=errors, extra=extra, _keys=tuple(data))

    def __iter__(self) -> Iterator[LvsError]:
        for records in self.errors.values():
            yield from records

    def __str__(self) -> str:
        if self.ok:
            return "LVS PASSED"
        counts = ", ".join(f"{len(self.errors.get(kind, ()))} {kind}" for kind in _KNOWN)
        return f"LVS FAILED: {self.error_count} error(s) ({counts})"

    def to_dict(self) -> Dict[str, Any]:
        """The report as the mapping its JSON form holds."""
        values: Dict[str, Any] = {"ok": self.ok, "error_count": self.error_count}
        for kind, records in self.errors.items():
            if records:
                values[kind + _SUFFIX] = [_record_dict(record) for record in records]
        values.update(self.extra)
        order = [key for key in self._keys if key in values]
        order += [key for key in values if key not in order]
        return {key: values[key] for key in order}
