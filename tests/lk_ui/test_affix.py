"""lk_ui.affix: content pinned while the page scrolls; its children are trusted markup, written
into the template as given."""
import importlib
import inspect
import os

import pytest

import lumenkit as lk
from lumenkit.standin import vuecheck

affix = importlib.import_module("lumenkit.lk_ui.affix").affix

OPEN = ('<el-affix :offset="data.offset" :position="data.position" :z-index="data.z_index" '
        ':target="data.target">')
BUTTON = "<el-button type='primary'>固定在顶部</el-button>"


def test_defaults(client):
    a = affix()
    record = client.record(a)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == OPEN + BUTTON + "</el-affix>"
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(a.data.items()) == [("offset", 0), ("position", "top"), ("z_index", 100), ("target", "")]
    vuecheck.assert_compiles(record["content"]["template"])


class Markup(str):
    pass


@pytest.mark.parametrize("children, inserted", [
    ("<span>{{ data.position }}</span>", "<span>{{ data.position }}</span>"),
    ("{ not: 'an interpolation' } <b>bold</b>", "{ not: 'an interpolation' } <b>bold</b>"),
    ("", ""),
    (42, "42"),
    (Markup("<i>run-time</i>"), "<i>run-time</i>"),
    (os.fsdecode(b"<b>caf\xe9</b>"), "<b>caf\udce9</b>"),       # a lone surrogate, as given
])
def test_children_are_inserted_verbatim(client, children, inserted):
    a = affix(children=children, offset=20, position="bottom", z_index=5, target=".box")
    template = client.record(a)["content"]["template"]
    assert template == OPEN + inserted + "</el-affix>"
    assert [a.data[k] for k in ["offset", "position", "z_index", "target"]] == [20, "bottom", 5, ".box"]
    vuecheck.assert_compiles(template)


def test_docstring_says_children_are_trusted_markup():
    assert "可信" in affix.__doc__ and "不转义" in affix.__doc__


def test_component_level_keywords_are_ignored(client):
    a = affix(visible=False, css_class="x", handlers={"e": print}, eventData={"k": 1}, with_context=False, other=1)
    record = client.record(a)
    assert list(record["content"]["options"]) == ["data", "visible"] and record["content"]["options"]["visible"]
    assert record["handlers"] is None and list(a.data) == ["offset", "position", "z_index", "target"]
    with a:
        inside = lk.text("x")
    assert client.children(a)[0]["id"] == inside.id


def test_callers_data_is_filled_in_place(client, logged_dict):
    given = logged_dict(own=1, offset=7)
    a = affix(data=given)
    assert given.log == ["offset", "position", "z_index", "target"]
    assert list(given) == ["own", "offset", "position", "z_index", "target"] and given["offset"] == 0
    assert a.data["own"] == 1


def test_failures_register_nothing(client):
    with pytest.raises(TypeError, match="^'NoneType' object does not support item assignment$"):
        affix(data=None)
    with pytest.raises(TypeError):
        affix("x")
    assert client.manager.components == {}


def test_signature(client):
    assert str(inspect.signature(affix)) == "(**kwargs)" and lk.affix is affix
