"""lk_ui.panes: a row of framed columns with optional label tabs, one area handle per column."""
import html
import importlib
import inspect
import os
import re

import pytest

import lumenkit as lk

panes_module = importlib.import_module("lumenkit.lk_ui.panes")
panes = panes_module.panes

LABEL_STYLE = ("position: absolute; top: 0; left: 10px; background: transparent; border: 1px solid #dcdfe6; "
               "border-left: none; border-top: none; border-radius: 0 0 4px 0; padding: 2px 8px; "
               "font-weight: normal; font-size: smaller; color: #606266; z-index: 1;")
FRAMED = "padding:16px 16px 16px 16px; border:1px solid #dcdfe6; border-radius:4px; height:100%; position: relative;"
LABELLED = "padding:32px 16px 16px 16px; border:1px solid #dcdfe6; border-radius:4px; height:100%; position: relative;"
BARE = "padding:0;  height:100%; position: relative;"


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(panes_module)


def row_of(client):
    (record,) = client.manager.components.values()
    return record


def template_of(client):
    return row_of(client)["content"]["template"]


def areas(template):
    """(label or None, area style) per column, in order."""
    found = []
    for col in template.split("<el-col ")[1:]:
        label = re.search(r"<div class='pane-label' style='([^']*)'>(.*?)</div>", col)
        if label:
            assert label.group(1) == LABEL_STYLE
        found.append((label and label.group(2), re.search(r"class='col-container' data-align='[^']*' style='([^']*)'",
                                                           col).group(1)))
    return found


@pytest.mark.parametrize("cols, expected", [(5, [5, 5, 5, 5, 4]), ([1, 1, 1, 1, 1], [4, 4, 4, 4, 8]),
                                            ([4, 6], [9, 15]), (-1, []), ([], [])])
def test_span_rule(client, cols, expected):
    handles = panes(cols)
    assert [int(s) for s in re.findall(r":span='(-?\d+)'", template_of(client))] == expected
    assert len(handles) == len(expected)


def test_defaults_record_template_and_handles(client, uuids):
    handles = panes()
    record = row_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    data = record["content"]["options"]["data"]
    assert list(data) == ["align", "css_class", "_css"] and (data["align"], data["css_class"]) == ("top", "")
    column = ("<el-col :span='12' :xs='24' class='is-guttered' style='min-width:0; position: relative;'>"
              f"<div id='00000001-column-{{}}' class='col-container' data-align='top' style='{FRAMED}'>"
              "</div></el-col>")
    assert record["content"]["template"] == (
        '<div :class="[\'panes-container\', data.css_class]" style="margin-bottom: 16px;">\n'
        f'  <el-row type="flex" justify="start" :gutter="20">{column.format(0)}{column.format(1)}</el-row>\n'
        '</div>')
    assert [(h.parent_id, h.key, h.element_id) for h in handles] == [
        (record["id"], f"00000001-column-{i}", f"00000001-column-{i}") for i in range(2)]
    assert uuids.drawn == 1


def test_style_sheet(client, css_rules):
    panes()
    css = row_of(client)["content"]["options"]["data"]["_css"]
    plain, media = css.split("@media", 1)
    assert css_rules(plain) == [
        (".panes-container .el-col", ["display: flex", "flex-direction: column"]),
        (".panes-container .col-container", ["flex: 1"]),
        ('.panes-container .col-container[data-align="middle"]', ["display: flex", "flex-direction: column",
                                                                  "justify-content: center"]),
        ('.panes-container .col-container[data-align="bottom"]', ["display: flex", "flex-direction: column",
                                                                  "justify-content: flex-end"]),
        ("* > .panes-container:last-child", ["margin-bottom: 0 !important"]),
    ]
    query, body = media.split("{", 1)
    assert query.strip() == "only screen and (max-width: 767px)"
    assert css_rules(body) == [
        (".panes-container .el-col-xs-24.is-guttered", ["margin-bottom: 16px !important",
                                                       "display: block !important", "height:100px !important"]),
        (".panes-container .el-col-xs-24.is-guttered:last-child", ["margin-bottom: 0 !important"]),
    ]


@pytest.mark.parametrize("cols, kwargs, expected", [
    (2, {"labels": ["A"]}, [("A", LABELLED), (None, FRAMED)]),
    (1, {"labels": ["A"], "border": False}, [("A", BARE)]),
    (1, {"border": 0}, [(None, BARE)]),
    (3, {"labels": (0, "0", "")}, [(None, FRAMED), ("0", LABELLED), (None, FRAMED)]),
    (1, {"labels": ["A", "B", "C"]}, [("A", LABELLED)]),
    (1, {"labels": [7]}, [("7", LABELLED)]),
])
def test_labels_padding_and_border(client, cols, kwargs, expected):
    panes(cols, **kwargs)
    assert areas(template_of(client)) == expected


def test_handles_carry_their_pane_label(client):
    handles = panes(3, labels=["A", "B"])
    assert [h.label for h in handles] == ["A", "B", ""]
    handles[0].label = "changed"       # the handle takes the write; the pane keeps its tab
    assert areas(template_of(client))[0][0] == "A"


@pytest.mark.parametrize("kwargs, row_style", [
    ({}, "margin-bottom: 16px;"),
    ({"background_color": "#eee"}, "margin-bottom: 16px; background-color: #eee;"),
    ({"style": "color: red", "border": False}, "margin-bottom: 16px;  color: red"),
])
def test_row_style(client, kwargs, row_style):
    panes(1, **kwargs)
    assert re.search(r'data\.css_class\]" style="([^"]*)"', template_of(client)).group(1) == row_style


def test_css_class_goes_through_the_data(client):
    panes(2, css_class="wide")
    assert row_of(client)["content"]["options"]["data"]["css_class"] == "wide"
    assert ":class=\"['panes-container', data.css_class]\"" in template_of(client)


def test_no_dividers_and_unread_keywords_ignored(client):
    panes(3, show_divider=True, visible=False, eventData={"a": 1}, className="k")
    record = row_of(client)
    assert "column-divider" not in record["content"]["template"]
    assert list(record["content"]["options"]) == ["data", "visible"] and record["content"]["options"]["visible"]
    assert list(record["content"]["options"]["data"]) == ["align", "css_class", "_css"]


def test_labels_without_length_fail_before_registering(client, uuids):
    with pytest.raises(TypeError):
        panes(2, labels=None)
    assert client.manager.components == {}
    assert panes([], labels=None) == [] and len(client.manager.components) == 1


def test_components_created_in_an_area_land_in_its_column(client):
    first, second = lk.panes(2, labels=["a", "b"])
    with second:
        inside = lk.text("x")
    assert [r["id"] for r in client.children(second)] == [inside.id] and client.children(first) == []


# ---- mended: pasted text is escaped, the gutter is a number -----------------------------------

HOSTILE = "x' onclick='alert(1)\" <b>{{ data }}</b>"


@pytest.mark.parametrize("kwargs", [
    {"labels": [HOSTILE]}, {"align": HOSTILE}, {"justify": HOSTILE}, {"style": HOSTILE},
    {"background_color": HOSTILE},
])
def test_pasted_text_adds_no_markup_or_template_syntax(client, kwargs):
    panes(1, **kwargs)
    template = template_of(client)
    assert "<b>" not in template and "{{" not in template and "onclick='" not in template
    assert HOSTILE in html.unescape(template)


def test_a_label_with_a_lone_surrogate_pastes_as_a_reference(client):
    panes(2, labels=[os.fsdecode(b"caf\xe9.txt"), "\ud83d\ude00"])
    assert [label for label, _ in areas(template_of(client))] == ["caf&#56553;.txt", "&#55357;&#56832;"]


def test_a_label_built_at_run_time_shows_as_given(client):
    label = "".join(["Q", "&", "A"])
    panes(1, labels=[label])
    assert areas(template_of(client))[0][0] == "Q&amp;A"


@pytest.mark.parametrize("gutter", ["20", None, False, float("nan")])
def test_gutter_that_is_no_number_is_refused_before_registering(client, uuids, gutter):
    with pytest.raises(ValueError, match="^gutter必须是数字$"):
        panes(2, gutter=gutter)
    assert client.manager.components == {} and uuids.drawn == 0


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(panes)) == "(cols=2, **kwargs)"
    with pytest.raises(TypeError, match=r"^panes\(\) takes from 0 to 1 positional arguments but 2 were given$"):
        panes(1, 2)
    assert lk.panes is panes
