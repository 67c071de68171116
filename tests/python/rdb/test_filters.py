"""include_from_rdb, exclude_from_rdb and filter_rdb on lyrdb text."""

import inspect

import numpy as np
import pytest

import _plover
from _plover import exclude_from_rdb, filter_rdb, include_from_rdb

HEAD = """<?xml version="1.0" encoding="utf-8"?>
<report-database>
 <description>LVS.net results &amp; more</description>
 <original-file></original-file>
 <generator>plover</generator>
 <top-cell>chip</top-cell>
 <tags>
 </tags>
 <categories>
  <category>
   <name>LVS.net</name>
  </category>
 </categories>
 <cells>
  <cell><name>chip</name></cell>
 </cells>
 <items>"""
TAIL = """
 </items>
</report-database>
"""


def item(path: str, text: str = "x") -> str:
    return f"""
  <item>
   <category>{path}</category>
   <cell>chip</cell>
   <values>
    <value>text: {text}</value>
   </values>
  </item>"""


def document(*items: str) -> str:
    return HEAD + "".join(items) + TAIL


NET = item("LVS.net.missing_in_layout", "'Net a,o1 &lt;-&gt; b,o2 \u00e9'")
NETWORK = item("LVS.network")
SHORT = item("LVS.short")
DOC = document(NET, NETWORK, SHORT)


@pytest.mark.parametrize(
    "function, queries, kept",
    [
        (include_from_rdb, ["LVS.net"], [NET]),
        (exclude_from_rdb, ["LVS.net"], [NETWORK, SHORT]),
        (include_from_rdb, ["LVS.network"], [NETWORK]),
        (include_from_rdb, ["LVS.net.missing_in_layout", "LVS.short"], [NET, SHORT]),
        (include_from_rdb, ["LVS"], [NET, NETWORK, SHORT]),
        (exclude_from_rdb, ["LVS"], []),
        (include_from_rdb, ["LVS.net.missing"], []),
        (include_from_rdb, ["net", "missing_in_layout", "LVS."], []),
        (include_from_rdb, [], []),
        (exclude_from_rdb, [], [NET, NETWORK, SHORT]),
        (exclude_from_rdb, ("LVS.short",), [NET, NETWORK]),
    ],
)
def test_query_filters_keep_blocks_with_their_leading_text(function, queries, kept):
    assert function(DOC, queries) == document(*kept)


def test_empty_include_leaves_an_empty_region_and_outside_text_untouched():
    # The description and category tree mention LVS.net but are never touched.
    assert include_from_rdb(DOC, []) == HEAD + "\n </items>\n</report-database>\n"
    assert exclude_from_rdb(xml=DOC, paths=[]) == DOC


def test_categories_are_matched_as_written_without_entity_decoding():
    escaped = item("a&amp;b.c")
    doc = document(escaped, SHORT)
    assert include_from_rdb(doc, ["a&b"]) == document()
    assert include_from_rdb(doc, ["a&amp;b"]) == document(escaped)
    # No trimming either.
    spaced = item(" LVS.short")
    assert include_from_rdb(document(spaced), ["LVS.short"]) == document()


def test_item_without_category_has_the_empty_path():
    bare = "\n  <item>\n   <cell>chip</cell>\n  </item>"
    unclosed = "\n  <item>\n   <category>LVS.x\n  </item>"
    dotted = item(".hidden")
    doc = document(bare, unclosed, dotted, SHORT)
    assert include_from_rdb(doc, [""]) == document(bare, unclosed, dotted)
    assert exclude_from_rdb(doc, [""]) == document(SHORT)
    seen = []
    filter_rdb(doc, lambda path: seen.append(path) or True)
    assert seen == ["", "", ".hidden", "LVS.short"]


@pytest.mark.parametrize(
    "xml",
    [
        "",
        "<report-database>\n <item><category>LVS</category></item>\n</report-database>\n",
        HEAD + item("LVS.short") + "\n</report-database>\n",  # no </items>
        DOC.replace(" <items>", " <items/>"),
    ],
)
def test_documents_without_an_item_region_come_back_unchanged(xml):
    assert include_from_rdb(xml, []) == xml
    assert exclude_from_rdb(xml, ["LVS"]) == xml
    calls = []
    assert filter_rdb(xml, lambda path: calls.append(path) or False) == xml
    assert calls == []


def test_item_without_closing_tag_stops_the_scan():
    unterminated = "\n  <item>\n   <category>LVS.net</category>\n   <values>\n   </values>"
    doc = document(NETWORK, NET, unterminated)
    # NET is dropped, the unterminated rest stays verbatim.
    assert exclude_from_rdb(doc, ["LVS.net"]) == document(NETWORK, unterminated)
    assert include_from_rdb(doc, ["LVS.net"]) == document(NET, unterminated)


def test_text_between_blocks_goes_with_the_following_block():
    doc = HEAD + "\n<!-- a -->" + item("A") + "\n<!-- b -->" + item("B") + "\n<!-- end -->" + TAIL
    assert include_from_rdb(doc, ["B"]) == HEAD + "\n<!-- b -->" + item("B") + "\n<!-- end -->" + TAIL
    assert include_from_rdb(doc, ["A"]) == HEAD + "\n<!-- a -->" + item("A") + "\n<!-- end -->" + TAIL


def test_filter_rdb_calls_predicate_in_document_order():
    seen = []

    def keep_shorts(path):
        seen.append(path)
        return path.endswith("short")

    assert filter_rdb(DOC, keep_shorts) == document(SHORT)
    assert seen == ["LVS.net.missing_in_layout", "LVS.network", "LVS.short"]
    assert filter_rdb(xml=DOC, predicate=lambda p: p != "LVS.network") == document(NET, SHORT)


def test_filter_rdb_accepts_numpy_bools():
    assert filter_rdb(DOC, lambda p: np.bool_(p == "LVS.network")) == document(NETWORK)
    wanted = np.array(["LVS.short", "LVS.net.missing_in_layout"])
    assert filter_rdb(DOC, lambda p: np.any(wanted == p)) == document(NET, SHORT)
    # A one-element array is not a bool: only the scalar type is accepted.
    with pytest.raises(TypeError):
        filter_rdb(DOC, lambda p: np.array([True]))


def test_filter_rdb_exception_stops_further_calls_and_propagates():
    calls = []

    class Boom(Exception):
        pass

    def predicate(path):
        calls.append(path)
        if len(calls) == 2:
            raise Boom("second item")
        return True

    with pytest.raises(Boom, match="second item"):
        filter_rdb(DOC, predicate)
    assert calls == ["LVS.net.missing_in_layout", "LVS.network"]


@pytest.mark.parametrize("answer", [1, 0, None, "yes", [True]])
def test_filter_rdb_non_bool_result_is_a_conversion_error(answer):
    calls = []

    def predicate(path):
        calls.append(path)
        return answer

    with pytest.raises(TypeError, match=f"predicate must return a bool, not {type(answer).__name__}"):
        filter_rdb(DOC, predicate)
    assert calls == ["LVS.net.missing_in_layout"]


def test_argument_kinds():
    with pytest.raises(TypeError, match="'xml'"):
        include_from_rdb(b"<items></items>", [])
    with pytest.raises(TypeError, match="'paths'"):
        include_from_rdb(DOC, "LVS")
    with pytest.raises(TypeError, match="'paths'"):
        exclude_from_rdb(DOC, ["LVS", 1])
    with pytest.raises(TypeError, match="not callable"):
        filter_rdb(DOC, 42)
    assert filter_rdb(document(), 42) == document()  # never called without items
    with pytest.raises(TypeError):
        filter_rdb(DOC)


def test_signatures_and_table_order():
    assert str(inspect.signature(include_from_rdb)) == "(xml, paths)"
    assert str(inspect.signature(exclude_from_rdb)) == "(xml, paths)"
    assert str(inspect.signature(filter_rdb)) == "(xml, predicate)"
    names = [n for n in vars(_plover) if not n.startswith("_")]
    assert names.index("include_from_rdb") < names.index("exclude_from_rdb") < names.index("filter_rdb")
