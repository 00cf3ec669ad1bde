"""lk_ui.columns: a bordered row of columns on the 24-span grid, one area handle per column."""
import html
import importlib
import re

import numpy as np
import pytest

import lumenkit as lk

columns_module = importlib.import_module("lumenkit.lk_ui.columns")
columns = columns_module.columns

ROW_BORDER = "border: 1px solid #dcdfe6; border-radius: 4px; padding: 16px;"
DIVIDER = "<div class='column-divider' style='width: 1px; background-color: #dcdfe6;'></div>"


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(columns_module)


def row_of(client):
    (record,) = client.manager.components.values()
    return record


def spans(template):
    return [int(s) for s in re.findall(r":span='(-?\d+)'", template)]


# ---- the span rule ----------------------------------------------------------------------------

@pytest.mark.parametrize("cols, expected", [
    (2, [12, 12]),
    (3, [8, 8, 8]),
    (5, [5, 5, 5, 5, 4]),
    (7, [4, 4, 4, 3, 3, 3, 3]),
    (30, [1] * 24 + [0] * 6),
    (True, [24]),
    (-3, []),
    ([1, 2], [8, 16]),
    ([4, 6], [9, 15]),
    ([2, 1], [16, 8]),
    ((1, 1, 1, 1, 1), [4, 4, 4, 4, 8]),
    ([1, 2, 3], [4, 8, 12]),
    ([0.5, 0.5], [12, 12]),
    ([0], [24]),
    ([7], [24]),
    ([], []),
    ([3, -1], [36, -12]),
])
def test_span_rule(client, cols, expected):
    handles = columns(cols)
    assert spans(row_of(client)["content"]["template"]) == expected
    assert len(handles) == len(expected)


@pytest.mark.parametrize("cols, error", [
    (0, ZeroDivisionError),
    ([1, -1], ZeroDivisionError),
    (2.0, TypeError),
    (None, TypeError),
    ((n for n in [1, 2]), TypeError),
    (["a", "b"], TypeError),
])
def test_span_rule_failures_register_nothing(client, uuids, cols, error):
    with pytest.raises(error):
        columns(cols)
    assert client.manager.components == {} and uuids.drawn == 0


# Both twins compile the shared span rule: each is run down the same roads.
TWINS = ["columns", "panes"]


def test_widths_are_read_from_a_snapshot_of_the_list(fresh_python, monkeypatch):
    # A width whose own arithmetic clears or grows the caller's list used to leave the rule
    # reading freed memory: a crash, so in a process of its own, with the allocator's checks on.
    monkeypatch.setenv("PYTHONMALLOC", "debug")
    out = fresh_python("""
import re
from lumenkit.standin import testkit
from lumenkit.lk_ui.columns import columns
from lumenkit.lk_ui.panes import panes

class Width:
    def __init__(self, n, cols, on):
        self.n, self.cols, self.on = n, cols, on
    def __radd__(self, other):
        if self.on == "add": self.cols.extend(range(100))
        return other + self.n
    def __truediv__(self, other):
        if self.on == "divide": self.cols.clear()
        return self.n / other

for twin in (columns, panes):
    for on in ("add", "divide"):
        testkit.reset(); client = testkit.new_client()
        cols = []
        cols += [Width(n, cols, on) for n in (1, 2, 3)]
        handles = twin(cols)
        (record,) = client.manager.components.values()
        print(twin.__name__, on, len(handles), re.findall(r":span='([^']*)'", record["content"]["template"]))
""")
    assert out[-4:] == [f"{twin} {on} 3 ['4', '8', '12']" for twin in TWINS for on in ("add", "divide")]


class Int(int):
    def __str__(self):
        return "1); alert(2"


class Code:
    """A `24 // cols` result with arithmetic of its own, whose text is code."""

    def __str__(self):
        return "1); alert(2"

    def __add__(self, other):
        return self


class Cols(int):
    """An int whose reflected `//` gives what `quotient` makes of the true quotient."""

    def __new__(cls, n, quotient):
        made = super().__new__(cls, n)
        made.quotient = quotient
        return made

    def __rfloordiv__(self, other):
        return self.quotient(other // int(self))


@pytest.mark.parametrize("twin", TWINS)
@pytest.mark.parametrize("cols, expected", [
    (Cols(2, Int), ["12", "12"]),
    (Cols(5, float), ["5.0", "5.0", "5.0", "5.0", "4.0"]),
    ([Int(1), Int(2)], ["8", "16"]),
])
def test_spans_are_written_from_their_values(client, twin, cols, expected):
    module = importlib.import_module(f"lumenkit.lk_ui.{twin}")
    getattr(module, twin)(cols)
    assert re.findall(r":span='([^']*)'", row_of(client)["content"]["template"]) == expected


@pytest.mark.parametrize("twin", TWINS)
def test_a_span_that_is_no_number_is_refused_before_registering(client, counting_uuid, twin):
    module = importlib.import_module(f"lumenkit.lk_ui.{twin}")
    drawn = counting_uuid(module)
    with pytest.raises(ValueError, match="^cols必须是整数或数字序列$"):
        getattr(module, twin)(Cols(2, lambda q: Code()))
    assert client.manager.components == {} and drawn.drawn == 0


# ---- the record -------------------------------------------------------------------------------

def test_defaults_record_template_and_handles(client, uuids):
    handles = columns()
    record = row_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    options = record["content"]["options"]
    assert list(options) == ["data", "visible"]
    data = options["data"]
    assert list(data) == ["align", "justify", "show_divider", "border", "_css"]
    assert [data[k] for k in ["align", "justify", "show_divider", "border"]] == ["top", "start", False, True]
    column = ("<el-col :span='12' :xs='24' class='mycol is-guttered' style='min-width:0; position: relative;'>"
              "<div id='00000001-column-{}' class='col-container' data-align='top' "
              "style='height:100%; position: relative;'></div></el-col>")
    assert record["content"]["template"] == (
        '<div class="column-container" data-show-divider="false" data-border="true" '
        f'style="{ROW_BORDER}">\n'
        f'  <el-row type="flex" justify="start" :gutter="20">{column.format(0)}{column.format(1)}</el-row>\n'
        '</div>')
    assert [(h.parent_id, h.key, h.element_id) for h in handles] == [
        (record["id"], "00000001-column-0", "00000001-column-0"),
        (record["id"], "00000001-column-1", "00000001-column-1")]
    assert uuids.drawn == 1


def test_style_sheet(client, css_rules):
    columns()
    assert css_rules(row_of(client)["content"]["options"]["data"]["_css"]) == [
        (".column-container", ["width: 100%", "box-sizing: border-box", "overflow: hidden"]),
        (".column-container > .el-row", ["display: flex", "align-items: stretch"]),
        (".column-container .el-col", ["box-sizing: border-box", "position: relative", "display: flex",
                                       "flex-direction: column"]),
        (".column-container .mycol", ["position: relative", "min-height: 1px", "flex: 1", "display: flex",
                                      "flex-direction: column"]),
        (".column-container .mycol > .col-container", ["flex: 1"]),
        (".column-container .column-divider", ["width: 1px"]),
        (".column-container .col-container", ["box-sizing: border-box", "width: 100%", "flex: 1",
                                              "position: relative"]),
        ('.column-container .col-container[data-align="middle"]', ["display: flex", "flex-direction: column",
                                                                   "justify-content: center"]),
        ('.column-container .col-container[data-align="bottom"]', ["display: flex", "flex-direction: column",
                                                                   "justify-content: flex-end"]),
    ]


@pytest.mark.parametrize("kwargs, row_style", [
    ({}, ROW_BORDER),
    ({"border": False, "style": "color: red"}, "color: red"),
    ({"border": 0, "background_color": "#fff"}, "background-color: #fff;"),
    ({"background_color": "", "style": "  margin: 0  "}, ROW_BORDER + "    margin: 0"),
    ({"background_color": "red", "style": "x: 1"}, ROW_BORDER + " background-color: red; x: 1"),
])
def test_row_style(client, kwargs, row_style):
    columns(1, **kwargs)
    template = row_of(client)["content"]["template"]
    assert re.search(r'class="column-container"[^>]* style="([^"]*)"', template).group(1) == row_style


@pytest.mark.parametrize("kwargs, attrs", [
    ({}, ('data-show-divider="false"', 'data-border="true"')),
    ({"show_divider": 1, "border": []}, ('data-show-divider="true"', 'data-border="false"')),
])
def test_divider_and_border_flags(client, kwargs, attrs):
    columns(**kwargs)
    assert all(a in row_of(client)["content"]["template"] for a in attrs)


@pytest.mark.parametrize("cols, show_divider, order", [
    (3, True, ["col", "divider", "col", "divider", "col"]),
    (3, False, ["col", "col", "col"]),
    (1, True, ["col"]),
])
def test_a_divider_before_every_column_but_the_first(client, cols, show_divider, order):
    columns(cols, show_divider=show_divider)
    template = row_of(client)["content"]["template"]
    found = re.findall(r"<el-col |<div class='column-divider'[^>]*>", template)
    assert [("col" if f == "<el-col " else f) for f in found] == [("col" if o == "col" else DIVIDER[:-6])
                                                                  for o in order]
    assert template.count(DIVIDER) == order.count("divider")


def test_options_reach_the_template_and_data(client):
    columns(2, align="middle", justify="space-between", gutter=8, show_divider=True)
    record = row_of(client)
    template, data = record["content"]["template"], record["content"]["options"]["data"]
    assert template.count("data-align='middle'") == 2
    assert 'justify="space-between" :gutter="8"' in template
    assert (data["align"], data["justify"], data["show_divider"]) == ("middle", "space-between", True)


def test_unread_keywords_do_not_reach_the_component(client):
    columns(2, visible=False, eventData={"a": 1}, css_class="big", handlers={"x": print}, with_context=False)
    record = row_of(client)
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert record["content"]["options"]["visible"] is True and record["handlers"] is None
    assert list(record["content"]["options"]["data"]) == ["align", "justify", "show_divider", "border", "_css"]


def test_the_real_uuid_gives_one_prefix_per_call(client):
    first, second = columns(3), columns(2)
    prefixes = {h.element_id.split("-column-")[0] for h in first}
    assert len(prefixes) == 1 and re.fullmatch(r"[0-9a-f]{8}", prefixes.pop())
    assert [h.element_id[8:] for h in first] == ["-column-0", "-column-1", "-column-2"]
    assert first[0].element_id[:8] != second[0].element_id[:8]


# ---- the areas --------------------------------------------------------------------------------

def test_components_created_in_an_area_land_in_its_column(client):
    left, right = lk.columns(2)
    with right:
        inside = lk.text("right")
    with left:
        first = lk.text("left")
    after = lk.text("after")
    assert [r["id"] for r in client.children(left)] == [first.id]
    assert [r["id"] for r in client.children(right)] == [inside.id]
    assert client.record(after)["parent"] is None


def test_the_row_lands_in_the_open_container(client):
    with lk.row() as outer:
        columns(2)
    assert [r["type"] for r in client.children(outer)] == ["vuetify"]


def test_handles_come_from_the_module_inner_context_once_the_row_is_registered(client, monkeypatch):
    calls = []

    def spy(*args, **kwargs):
        calls.append((args, kwargs, args[0] in client.manager.components))
        return ("area", args)

    monkeypatch.setattr(columns_module, "inner_context", spy)
    handles = columns(2)
    row_id = row_of(client)["id"]
    assert [(c[0][0], c[1], c[2]) for c in calls] == [(row_id, {}, True)] * 2
    assert handles == [("area", c[0]) for c in calls]


# ---- mended: pasted text is escaped, the gutter is a number -----------------------------------

@pytest.mark.parametrize("option", ["align", "justify", "style", "background_color"])
def test_pasted_text_adds_no_markup_or_template_syntax(client, option):
    hostile = "x' onclick='alert(1)\" <b>{{ data }}</b>"
    columns(2, **{option: hostile})
    template = row_of(client)["content"]["template"]
    assert "<b>" not in template and "{{" not in template and "onclick='" not in template
    assert 'onclick="' not in template and hostile in html.unescape(template)


class Index:
    def __index__(self):
        return 9


@pytest.mark.parametrize("gutter, text", [(0, "0"), (12, "12"), (7.5, "7.5"), (-4, "-4"), (np.int64(16), "16"),
                                          (np.uint8(255), "255"), (np.float64(2.5), "2.5"), (Index(), "9")])
def test_gutter_numbers(client, gutter, text):
    columns(2, gutter=gutter)
    assert f':gutter="{text}"' in row_of(client)["content"]["template"]


class Float(float):
    def __repr__(self):
        return "alert(3)"


@pytest.mark.parametrize("gutter, text", [(Int(16), "16"), (Float(2.5), "2.5")])
def test_gutter_subclasses_are_written_by_value(client, gutter, text):
    columns(2, gutter=gutter)
    assert f':gutter="{text}"' in row_of(client)["content"]["template"]


@pytest.mark.parametrize("gutter", ["20", "1; alert(1)", None, True, float("nan"), float("inf"), [20]])
def test_gutter_that_is_no_number_is_refused_before_registering(client, uuids, gutter):
    with pytest.raises(ValueError) as e:
        columns(2, gutter=gutter)
    assert str(e.value) == "gutter必须是数字"
    assert client.manager.components == {}


# ---- signature ----------------------------------------------------------------------------------

def test_signature_and_argument_errors(client):
    import inspect
    assert str(inspect.signature(columns)) == "(cols=2, **kwargs)"
    with pytest.raises(TypeError) as e:
        columns(2, 3)
    assert str(e.value) == "columns() takes from 0 to 1 positional arguments but 2 were given"
    assert client.manager.components == {}
    assert lk.columns is columns and columns.__module__ == "lumenkit.lk_ui.columns"
