"""lk_ui.splitter: resizable panels in a row or a column, one area handle per panel."""
import html
import importlib
import inspect
import os
import re

import numpy as np
import pytest

import lumenkit as lk

splitter_module = importlib.import_module("lumenkit.lk_ui.splitter")
splitter = splitter_module.splitter

OUTER = "height: {}; margin:10px; box-shadow: 0 0 10px #e4e7ed;"


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(splitter_module)


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def opening_tags(client):
    return re.findall(r"<el-splitter-panel[^>]*>", record_of(client)["content"]["template"])


def test_defaults_record_template_and_handles(client, uuids):
    handles = splitter()
    record = record_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert dict(record["content"]["options"]["data"]) == {}
    panel = ("<el-splitter-panel  ><div id='00000001-panel-{0}' index='{0}' style='margin:10px'></div>"
             "</el-splitter-panel>")
    assert record["content"]["template"] == (
        f'<div style="{OUTER.format("200px")}">\n'
        f"  <el-splitter :layout=\"'horizontal'\">{panel.format(0)}{panel.format(1)}</el-splitter>\n"
        "</div>")
    assert [(h.parent_id, h.key, h.element_id) for h in handles] == [
        (record["id"], f"00000001-panel-{i}", f"00000001-panel-{i}") for i in range(2)]


@pytest.mark.parametrize("args, kwargs, tags", [
    ((3,), {"panel_sizes": ["30%", "20%"]},
     ["<el-splitter-panel size='30%'  >", "<el-splitter-panel size='20%'  >", "<el-splitter-panel  >"]),
    ((2,), {"panel_sizes": []}, ["<el-splitter-panel  >"] * 2),
    ((2, "vertical", None, [100, 50]), {},
     ["<el-splitter-panel :min='100'  >", "<el-splitter-panel :min='50'  >"]),
    ((1,), {"panel_sizes": ("40%",), "panel_mins": [10.5], "panel_maxs": [90, 95]},
     ["<el-splitter-panel size='40%' :min='10.5' :max='90'  >"]),
    ((2,), {"panel_maxs": [80]}, ["<el-splitter-panel :max='80'  >", "<el-splitter-panel  >"]),
    ((2,), {"resizable": False}, ["<el-splitter-panel :resizable=false >"] * 2),
    ((2,), {"collapsible": True}, ["<el-splitter-panel  :collapsible=true>"] * 2),
    ((1,), {"resizable": 0, "collapsible": "yes", "panel_sizes": [5]},
     ["<el-splitter-panel size='5' :resizable=false :collapsible=true>"]),
])
def test_panel_attributes(client, args, kwargs, tags):
    handles = splitter(*args, **kwargs)
    assert opening_tags(client) == tags and len(handles) == len(tags)


@pytest.mark.parametrize("kwargs, outer, layout", [
    ({}, OUTER.format("200px"), "'horizontal'"),
    ({"height": 300, "layout": "vertical"}, OUTER.format(300), "'vertical'"),
    ({"height": "50vh"}, OUTER.format("50vh"), "'horizontal'"),
])
def test_outer_box_and_layout(client, kwargs, outer, layout):
    splitter(**kwargs)
    template = record_of(client)["content"]["template"]
    assert template.startswith(f'<div style="{outer}">')
    assert f'<el-splitter :layout="{layout}">' in template


@pytest.mark.parametrize("panels", [0, -2])
def test_no_panels_still_registers(client, panels):
    assert splitter(panels) == [] and opening_tags(client) == []


@pytest.mark.parametrize("kwargs, error", [
    ({"panels": 2.0}, TypeError), ({"panels": "2"}, TypeError), ({"panels": None}, TypeError),
    ({"panel_sizes": (s for s in ["1"])}, TypeError), ({"panel_mins": {1, 2}}, TypeError),
])
def test_failures_register_nothing(client, kwargs, error):
    with pytest.raises(error):
        splitter(**kwargs)
    assert client.manager.components == {}


def test_unread_keywords_do_not_reach_the_component(client):
    splitter(visible=False, css_class="x", eventData={"a": 1}, handlers={"e": print})
    record = record_of(client)
    assert list(record["content"]["options"]) == ["data", "visible"] and record["content"]["options"]["visible"]
    assert record["handlers"] is None and dict(record["content"]["options"]["data"]) == {}


def test_prefix_is_shared_by_the_call_and_fresh_per_call(client):
    first, second = splitter(3), splitter(1)
    prefix = first[0].element_id[:8]
    assert re.fullmatch(r"[0-9a-f]{8}", prefix) and second[0].element_id[:8] != prefix
    assert [h.element_id for h in first] == [f"{prefix}-panel-{i}" for i in range(3)]


def test_components_created_in_a_panel_land_there(client):
    left, right = lk.splitter()
    with left:
        inside = lk.text("x")
    assert [r["id"] for r in client.children(left)] == [inside.id] and client.children(right) == []


# ---- mended: pasted text is escaped, :min and :max are numbers --------------------------------

HOSTILE = "x' onclick='alert(1)\" <b>{{ data }}</b>"


@pytest.mark.parametrize("kwargs", [{"panel_sizes": [HOSTILE]}, {"height": HOSTILE}])
def test_pasted_text_adds_no_markup_or_template_syntax(client, kwargs):
    splitter(1, **kwargs)
    template = record_of(client)["content"]["template"]
    assert "<b>" not in template and "{{" not in template and "onclick='" not in template
    assert HOSTILE in html.unescape(template)


@pytest.mark.parametrize("layout, expression", [
    ("horizontal", "'horizontal'"),
    ("x' + alert(1) + '", r"'x\' + alert(1) + \''"),
    ("a\\' b", r"'a\\\' b'"),
    ("two\nlines </el-splitter>", r"'two\nlines </el-splitter>'"),
])
def test_layout_stays_one_string_literal(client, layout, expression):
    splitter(1, layout)
    template = record_of(client)["content"]["template"]
    written = re.search(r'<el-splitter :layout="([^"]*)">', template).group(1)
    assert html.unescape(written) == expression and "<" not in written


class Int(int):
    def __str__(self):
        return "alert(1)"


@pytest.mark.parametrize("mins, maxs, tag", [
    ([Int(5)], [7.25], "<el-splitter-panel :min='5' :max='7.25'  >"),
    ([-1], [1e+21], "<el-splitter-panel :min='-1' :max='1e+21'  >"),
    ([np.int64(5)], [np.uint16(90)], "<el-splitter-panel :min='5' :max='90'  >"),
])
def test_min_and_max_are_written_by_value(client, mins, maxs, tag):
    splitter(1, panel_mins=mins, panel_maxs=maxs)
    assert opening_tags(client) == [tag]


@pytest.mark.parametrize("kwargs, message", [
    ({"panel_mins": ["100"]}, "panel_mins必须是数字数组"),
    ({"panel_mins": [10, "1); alert(1"]}, "panel_mins必须是数字数组"),
    ({"panel_maxs": [None]}, "panel_maxs必须是数字数组"),
    ({"panel_maxs": [True]}, "panel_maxs必须是数字数组"),
    ({"panel_maxs": [float("inf")]}, "panel_maxs必须是数字数组"),
])
def test_min_or_max_that_is_no_number_is_refused_before_registering(client, kwargs, message):
    with pytest.raises(ValueError) as e:
        splitter(2, **kwargs)
    assert str(e.value) == message and client.manager.components == {}


# A file name that is no valid UTF-8 (a lone surrogate from os.fsdecode) pastes as a reference.
@pytest.mark.parametrize("args, kwargs, written", [
    ((1, os.fsdecode(b"caf\xe9")), {}, ":layout=\"'caf&#56553;'\""),
    ((1,), {"panel_sizes": [os.fsdecode(b"\xff%")]}, "size='&#56575;%'"),
])
def test_lone_surrogates_paste_as_references(client, args, kwargs, written):
    splitter(*args, **kwargs)
    assert written in record_of(client)["content"]["template"]


def test_entries_beyond_the_panels_are_not_read(client):
    splitter(1, panel_mins=[5, "ignored"])
    assert opening_tags(client) == ["<el-splitter-panel :min='5'  >"]


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(splitter)) == (
        "(panels=2, layout='horizontal', panel_sizes=None, panel_mins=None, panel_maxs=None, "
        "height='200px', **kwargs)")
    with pytest.raises(TypeError, match=r"^splitter\(\) takes from 0 to 6 positional arguments but 7 were given$"):
        splitter(1, "horizontal", None, None, None, "1px", 7)
    assert client.manager.components == {} and lk.splitter is splitter
