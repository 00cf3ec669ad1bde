"""lk_ui.table: the record, the row and column rules, the table dictionary, updateData, row
clicks and the selection commands."""
import gc
import importlib
import inspect
import warnings
import weakref
from datetime import date, datetime, time, timedelta, timezone
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin import testkit
from lumenkit.standin.testkit import deliver

tmod = importlib.import_module("lumenkit.lk_ui.table")
AutoUpdateDict = importlib.import_module("lumenkit.lk_core.vuetify").AutoUpdateDict
nan, inf = float("nan"), float("inf")


def auto(*keys):
    return [{"prop": k, "label": k.capitalize(), "sortable": False} for k in keys]


@pytest.fixture
def sent(monkeypatch):
    """The (func, data) pairs handed to the module's send_message."""
    calls = []
    monkeypatch.setattr(tmod, "send_message", lambda func, data: calls.append((func, data)))
    return calls


# ---- the module ------------------------------------------------------------------------------

# Each library hidden from the import system as it would be on a machine without it.
@pytest.mark.parametrize("hidden, flags, nan_cell", [
    ((), (True, True), ""),
    (("pandas",), (False, True), ""),          # NumPy alone still tests floats
    (("pandas", "numpy"), (False, False), "nan"),
])
def test_the_import_line_and_the_library_flags(fresh_python, hidden, flags, nan_cell):
    code = (f"import sys\nfor name in {hidden!r}: sys.modules[name] = None\n"
            "import importlib, lumenkit, lk_ui.table\nt = importlib.import_module('lumenkit.lk_ui.table')\n"
            "from lumenkit.standin import testkit\ntestkit.new_client()\n"
            "rows = t.table([{'x': float('nan'), 'y': None}]).data['tableData']\n"
            "print(t.PANDAS_AVAILABLE, t.NP_AVAILABLE, hasattr(t, 'pd'), hasattr(t, 'np'), rows[0]['x'], repr(rows[0]['y']))")
    out = fresh_python(code)
    assert out.count("this is module table") == 1
    assert out[-1] == f"{flags[0]} {flags[1]} {flags[0]} {flags[1]} {nan_cell} ''"


def test_lk_name_is_the_module_function():
    assert lk.table is tmod.table
    assert str(inspect.signature(tmod.table)) == "(table_data=None, **kwargs)"


# ---- the record --------------------------------------------------------------------------------

DATA_KEYS = ["options", "border", "_border", "row_class_name", "stripe", "tableData", "_css",
             "show_overflow_tooltip", "show_selection", "height", "width", "highlight_current_row",
             "fixed_columns", "empty_text", "testme", "table_layout", "render_key", "style", "columns"]
DEFAULTS = {"border": False, "row_class_name": "", "stripe": False, "tableData": [], "_css": "",
            "show_overflow_tooltip": False, "show_selection": False, "height": "", "width": "",
            "highlight_current_row": False, "fixed_columns": [], "empty_text": "No Data", "testme": "",
            "table_layout": "auto", "render_key": 0, "style": "width: 100%"}


def test_a_table_without_arguments(client):
    t = lk.table()
    record = client.record(t)
    options = record["content"]["options"]
    assert list(options) == ["data", "handlers", "visible"] and options["visible"] is True
    data = t.data
    assert options["data"] is data and list(data) == DATA_KEYS
    # Every key but "_border" and "columns" has its copy, the same object, under "options".
    assert list(data["options"].items()) == list(DEFAULTS.items())
    assert all(data["options"][k] is data[k] for k in DEFAULTS)
    assert (data["_border"], data["columns"]) == (False, [])
    assert list(record["handlers"]) == ["onrowclick"]
    handler = record["handlers"]["onrowclick"]
    assert handler.__qualname__ == "table.<locals>.myonrowclick" and str(inspect.signature(handler)) == "(event)"
    with t:   # the component base's defaults: a container
        pass


def test_the_table_dictionary_is_a_class_of_its_own_per_table(client):
    first, second = lk.table(), lk.table()
    cls = type(first.data)
    assert cls is not type(second.data) and cls.__bases__ == (AutoUpdateDict,)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (
        "TableAutoUpdateDict", "table.<locals>.TableAutoUpdateDict", "lumenkit.lk_ui.table")
    assert {"__setattr__", "__setitem__"} <= set(vars(cls)) and "__init__" not in vars(cls)
    assert first.prop is first.data and first.data._update_callback is None


def test_template_shape(client, elements):
    template = client.record(lk.table())["content"]["template"]
    assert elements(template) == [
        (0, "div", [("style", "margin-bottom: 15px;")]),
        (1, "el-table", [
            (":key", "data.render_key"), (":data", "data.tableData"), (":style", "data.style"),
            ("ref", "myTableRef"),
            (":border", "(!data.tableData || data.tableData.length === 0) ? true : data._border"),
            (":highlight-current-row", "data.highlight_current_row"), (":table-layout", "data.table_layout"),
            (":row-class-name", "(row, rowIndex) =>{{{{ return invoke_js('row_class_name', row, rowIndex) }}}}"),
            (":stripe", "data.stripe"), (":height", "data.height"),
            (":show-overflow-tooltip", "data.show_overflow_tooltip"), (":show-selection", "data.show_selection"),
            (":empty-text", "data.empty_text"),
            ("\\@row-click", "(row, column, event) => onserver('onrowclick', row)")]),
        (2, "el-table-column", [("v-if", "data.show_selection"), ("type", "selection"), ("width", "55")]),
        (2, "el-table-column", [
            ("v-for", "col in data.columns"), (":key", "col.prop"), (":prop", "col.prop"), (":label", "col.label"),
            (":width", "col.width || ''"), (":fixed", "col.fixed || false"),
            (":show-overflow-tooltip", "col.showOverflowTooltip || data.show_overflow_tooltip"),
            (":sortable", "col.sortable || false")]),
        (3, "template", [("#default", "scope"), ("v-if", "col.customTemplate")]),
        (4, "mycell", [(":item", "scope.row"), (":code", "col.customTemplate")]),
    ]
    assert 'width="55" />' in template and "></mycell>" in template


def test_options_are_read_with_get_and_other_keywords_are_ignored(client):
    t = lk.table(border=None, stripe=True, height=300, table_layout="fixed", testme="t", _css=".x{}",
                 highlight_current_row=True, fixed_columns=["a"], show_selection=True,
                 visible=False, eventData={"k": 1}, css_class="c", handlers={"x": print})
    data = t.data
    assert (data["border"], data["_border"], data["options"]["border"]) == (None, None, None)
    assert (data["stripe"], data["height"], data["table_layout"], data["testme"], data["_css"]) == (
        True, 300, "fixed", "t", ".x{}")
    assert (data["highlight_current_row"], data["fixed_columns"], data["show_selection"]) == (True, ["a"], True)
    options = client.record(t)["content"]["options"]
    assert list(options) == ["data", "handlers", "visible"] and options["visible"] is True
    assert list(client.record(t)["handlers"]) == ["onrowclick"] and "_css_class" not in data


@pytest.mark.parametrize("kwargs, shown", [
    ({}, "No Data"),
    ({"empty_text": "空"}, "空"),
    ({"empty-text": "无数据", "empty_text": "空"}, "无数据"),
    ({"empty-text": None}, None),
])
def test_empty_text(client, kwargs, shown):
    assert lk.table(**kwargs).data["empty_text"] == shown


@pytest.mark.parametrize("style, width, stored", [
    (None, None, "width: 100%"),
    (None, 300, "width: 300px"),
    (None, "50%", "width: 50%"),
    ("color: red", "20em", "color: red; width: 20em"),
    ("max-width: 90%", 300, "max-width: 90%"),
    (None, "2rem", "width: 2rem"),
    (None, "auto", "width: autopx"),
    ("color: red", None, "color: red"),
    (None, 0, "width: 100%"),
    ("", 12.5, "width: 12.5px"),
])
def test_style_rule(client, style, width, stored):
    kwargs = {k: v for k, v in (("style", style), ("width", width)) if v is not None}
    data = lk.table(**kwargs).data
    assert data["style"] == stored and data["options"]["style"] == stored


# ---- rows and columns --------------------------------------------------------------------------

def test_which_rows_are_shown(client):
    rows, other, b = [{"a": 1}], [{"b": 2}], [{"c": 3}]
    assert lk.table(rows, tableData=other, data=b).data["tableData"] is rows
    assert lk.table(tableData=other, data=b).data["tableData"] is other
    assert lk.table(data=b).data["tableData"] is b
    assert lk.table(None, data=b).data["tableData"] is b


def test_columns_given_or_from_the_first_row(client):
    rows = [{"firstName": "a", "ID": 1, "x": 2}, {"other": 3}]
    assert lk.table(rows).data["columns"] == [
        {"prop": "firstName", "label": "Firstname", "sortable": False},
        {"prop": "ID", "label": "Id", "sortable": False}, {"prop": "x", "label": "X", "sortable": False}]
    given = [{"prop": "x", "label": "The x", "customTemplate": "<b>{{ item.x }}</b>"}]
    assert lk.table(rows, columns=given).data["columns"] is given
    assert lk.table([], columns=[]).data["columns"] == []


@pytest.mark.parametrize("rows, error, message", [
    ([{1: "a"}], AttributeError, "'int' object has no attribute 'capitalize'"),
    ([["a", "b"]], AttributeError, "'list' object has no attribute 'keys'"),
    (["text"], AttributeError, "'str' object has no attribute 'keys'"),
    ({"a": 1}, KeyError, "0"),
])
def test_automatic_columns_fail_before_registering(client, rows, error, message):
    with pytest.raises(error) as raised:
        lk.table(rows)
    assert str(raised.value) == message and client.manager.components == {}


def frame():
    return pd.DataFrame({"name": ["a", None, "c"], "score": [1.5, nan, -inf],
                         "when": pd.to_datetime(["2024-01-01", None, "2024-01-03"]), "n": [1, 2, 3]})


FRAME_ROWS = [
    {"index": 0, "name": "a", "score": 1.5, "when": "2024-01-01 00:00:00", "n": 1},
    {"index": 1, "name": "", "score": "", "when": "", "n": 2},
    {"index": 2, "name": "c", "score": "", "when": "2024-01-03 00:00:00", "n": 3},
]


def test_a_dataframe_becomes_cleaned_records(client):
    data = lk.table(frame()).data
    assert data["tableData"] == FRAME_ROWS
    assert data["columns"] == auto("index", "name", "score", "when", "n")
    assert data["options"]["tableData"] is data["tableData"]


def test_a_named_index_leads_and_an_empty_frame_gives_no_rows(client):
    named = lk.table(pd.DataFrame({"id": [7, 8], "v": ["x", "y"]}).set_index("id")).data
    assert named["tableData"] == [{"id": 7, "v": "x"}, {"id": 8, "v": "y"}]
    assert named["columns"][0] == {"prop": "id", "label": "Id", "sortable": False}
    empty = lk.table(pd.DataFrame({"a": []})).data
    assert (empty["tableData"], empty["columns"]) == ([], [])
    # No columns but rows: still empty, so no index rows either.
    assert lk.table(pd.DataFrame(index=[1, 2])).data["tableData"] == []


@pytest.mark.parametrize("make, message", [
    (lambda: pd.DataFrame({"name": [1]}).rename_axis("name"), "cannot insert name, already exists"),
    (lambda: pd.DataFrame({"pair": [[1, 2]]}), "The truth value of an array with more than one element"),
])
def test_pandas_errors_pass_through_and_register_nothing(client, make, message):
    with pytest.raises(ValueError, match=message):
        lk.table(make())
    assert client.manager.components == {}


class FloatSub(float):
    pass


class IntSub(int):
    pass


class StrSub(str):
    pass


# Exact str, int, bool, None and float cells, Timestamps and NaT are answered in C++; the rest go
# to pandas and NumPy.
CELLS = [None, "", "text", StrSub("sub"), 0, 7, 2 ** 70, IntSub(3), True, False, 1.5, -0.0, nan, inf, -inf,
         FloatSub(nan), FloatSub(-inf), FloatSub(2.5), np.float64(nan), np.float64(inf), np.float64(1.0),
         np.int64(4), np.bool_(True), pd.NaT, pd.NA, pd.Timestamp("2024-01-01"), Decimal("NaN"),
         Decimal("1.5"), [1], [None], {"k": None}, b"", object(), pd.Timestamp("2024-01-02 03:04:05.000006789"),
         pd.Timestamp("2024-01-02", tz="Europe/Oslo"), datetime(2024, 1, 2, 3, 4, tzinfo=timezone.utc),
         date(2024, 1, 2), time(3, 4, 5), timedelta(days=1), pd.Timedelta("90s"), np.datetime64("2024-01-02"),
         np.datetime64("NaT"), (None,)]


def rule(value, pandas, numpy):
    """The cell rule, written plainly."""
    if pandas and pd.isna(value):
        return ""
    if numpy and isinstance(value, float) and (np.isinf(value) or np.isnan(value)):
        return ""
    if value is None:
        return ""
    if not isinstance(value, (str, int, float, bool, type(None), list, tuple, dict)):
        return str(value)
    return value


def same(got, want):
    return got is want or (type(got) is str and type(want) is str and got == want)


@pytest.mark.parametrize("pandas, numpy", [(True, True), (True, False), (False, True), (False, False)])
@pytest.mark.parametrize("road", ["creation", "write", "updateData"])
def test_every_cell_follows_the_rule_under_every_flag(client, monkeypatch, pandas, numpy, road):
    monkeypatch.setattr(tmod, "PANDAS_AVAILABLE", pandas)
    monkeypatch.setattr(tmod, "NP_AVAILABLE", numpy)
    row = {f"c{i}": cell for i, cell in enumerate(CELLS)}
    want = [rule(cell, pandas, numpy) for cell in CELLS]
    if road == "creation":
        t = lk.table([row])
        assert t.data["tableData"][0] is row
    else:
        t = lk.table()
        if road == "write":
            t.data["tableData"] = [row]
        else:
            t.updateData([row])
        assert t.data["tableData"][0] is not row and list(row.values()) == CELLS
    got = list(t.data["tableData"][0].values())
    assert [k for k, g, w in zip(row, got, want) if not same(g, w)] == []


def test_pandas_own_option_decides_an_infinity_without_numpy(client, monkeypatch):
    monkeypatch.setattr(tmod, "NP_AVAILABLE", False)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FutureWarning)    # the option is deprecated in pandas 2
        with pd.option_context("mode.use_inf_as_na", True):
            counted = lk.table([{"a": inf, "b": FloatSub(-inf), "c": 1.0}]).data["tableData"][0]
    assert counted == {"a": "", "b": "", "c": 1.0}
    assert lk.table([{"a": inf}]).data["tableData"][0]["a"] == inf


def test_the_flags_are_read_at_each_use(client, monkeypatch):
    monkeypatch.delattr(tmod, "pd")
    monkeypatch.setattr(tmod, "PANDAS_AVAILABLE", False)
    assert lk.table([{"a": pd.NaT, "b": nan}]).data["tableData"] == [{"a": "NaT", "b": ""}]
    monkeypatch.setattr(tmod, "PANDAS_AVAILABLE", True)
    with pytest.raises(NameError, match="name 'pd' is not defined"):
        lk.table([{"a": 1}])


def dated_frame():
    return pd.DataFrame({
        "at": pd.to_datetime(["2024-01-02 03:04:05", None]),
        "zoned": pd.to_datetime(["2024-07-01 12:00", None]).tz_localize("Europe/Oslo"),
        "day": [date(2024, 1, 2), None],
        "clock": [time(3, 4, 5), pd.NaT],
        "span": pd.to_timedelta(["1 days 02:00:00", None]),
        "price": [Decimal("1.50"), pd.NA],
    })


DATED_ROWS = [
    {"index": 0, "at": "2024-01-02 03:04:05", "zoned": "2024-07-01 12:00:00+02:00", "day": "2024-01-02",
     "clock": "03:04:05", "span": "1 days 02:00:00", "price": "1.50"},
    {"index": 1, "at": "", "zoned": "", "day": "", "clock": "", "span": "", "price": ""},
]


@pytest.mark.parametrize("road", ["creation", "write", "updateData"])
def test_dates_and_other_objects_travel_as_their_text(client, road):
    if road == "creation":
        t = lk.table(dated_frame())
    else:
        t = lk.table()
        if road == "write":
            t.data["tableData"] = dated_frame()
        else:
            t.updateData(dated_frame())
    assert t.data["tableData"] == DATED_ROWS
    # The socket carries the text, where an object would arrive as true.
    tmod.send_message("call_method", {"rows": t.data["tableData"]})
    testkit.flush()
    assert client.frames()[-1]["data"]["rows"] == DATED_ROWS


def test_the_creation_form_cleans_the_page_script_s_own_rows(client):
    first, second = {"a": None, "b": 1}, {"a": 2, "b": nan}
    rows = [first, "a note", second, None]
    t = lk.table(rows)
    assert t.data["tableData"] is rows and rows[0] is first and rows[1:] == ["a note", second, None]
    assert (first, second) == ({"a": "", "b": 1}, {"a": 2, "b": ""})
    t.data["tableData"] = rows          # a later write of the same list makes new dictionaries
    stored = t.data["tableData"]
    assert stored is not rows and stored[0] is not first and stored == rows


class Row(dict):
    """A row that records its own item writes."""

    def __init__(self, *args):
        super().__init__(*args)
        self.writes = []

    def __setitem__(self, key, value):
        self.writes.append(key)
        super().__setitem__(key, value)


class Rows(list):
    pass


def test_subclassed_rows_take_their_own_item_writes(client):
    row = Row({"a": None, "b": 1, "c": FloatSub(nan)})
    rows = Rows([row])
    t = lk.table(rows)
    assert t.data["tableData"] is rows and rows[0] is row
    assert dict(row) == {"a": "", "b": 1, "c": ""} and row.writes == ["a", "c"]
    t.updateData(Rows([Row({"a": None, "b": 2})]))
    (copied,) = t.data["tableData"]
    assert type(t.data["tableData"]) is list and type(copied) is dict and copied == {"a": "", "b": 2}


# ---- later writes of the rows ----------------------------------------------------------------------

def write_item(t, key, value):
    t.data[key] = value


def write_attribute(t, key, value):
    setattr(t.data, key, value)


def write_on_component(t, key, value):
    setattr(t, key, value)


ROUTES = [write_item, write_attribute, write_on_component]


@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("key", ["tableData", "".join(["table", "Data"])])   # interned, and made now
def test_a_written_list_is_copied_cleaned_and_gets_columns(client, route, key):
    t = lk.table([{"x": 1}], columns=[{"prop": "x", "label": "X!"}])
    given = [{"a": None, "b": 2}, "other"]
    route(t, key, given)
    data = t.data
    assert data["tableData"] == [{"a": "", "b": 2}, "other"] and data["tableData"] is not given
    assert given[0] == {"a": None, "b": 2}
    assert data["columns"] == auto("a", "b") and data["render_key"] == 1
    assert data["options"]["tableData"] == [{"x": 1}] and data["options"]["render_key"] == 0


@pytest.mark.parametrize("route", ROUTES)
@pytest.mark.parametrize("value, stored", [
    ([], []),
    (None, None),
    (("x",), ("x",)),
    ({"a": 1}, {"a": 1}),
    (pd.DataFrame({"a": []}), [{"x": 1}]),        # an empty frame is not stored at all
])
def test_other_written_values_leave_columns_and_render_key(client, route, value, stored):
    t = lk.table([{"x": 1}])
    route(t, "tableData", value)
    data = t.data
    assert data["tableData"] == stored and data["columns"] == auto("x") and data["render_key"] == 0


@pytest.mark.parametrize("route", ROUTES)
def test_a_written_frame_becomes_records(client, route):
    t = lk.table()
    route(t, "tableData", frame())
    assert t.data["tableData"][1] == {"index": 1, "name": "", "score": "", "when": "", "n": 2}
    assert t.data["columns"] == auto("index", "name", "score", "when", "n") and t.data["render_key"] == 1


def test_other_writes_are_the_base_class_s(client):
    t = lk.table()
    t.data["stripe"] = True
    assert (t.data["stripe"], t.data["options"]["stripe"]) == (True, False)
    t.data.height = 200                           # an attribute write also updates the copy
    assert (t.data["height"], t.data["options"]["height"]) == (200, 200)
    t.data._note = "private"
    assert "_note" not in t.data and t.data._note == "private"


def test_a_write_on_the_component_is_sent_at_once(client):
    t = lk.table()
    client.updates.clear()
    t.tableData = [{"a": 1}]
    assert client.updates == [t.id]
    assert client.record(t)["content"]["options"]["data"]["tableData"] == [{"a": 1}]


def test_a_failing_column_rule_leaves_the_rows_stored(client):
    t = lk.table([{"x": 1}])
    with pytest.raises(AttributeError):
        t.data["tableData"] = [{3: "a"}]
    assert t.data["tableData"] == [{3: "a"}] and t.data["columns"] == auto("x") and t.data["render_key"] == 0


# ---- updateData ----------------------------------------------------------------------------------

@pytest.mark.parametrize("given, rows, columns, advance", [
    ([], [], [], 1),
    (None, [], [], 1),
    (0, [], [], 1),
    ({}, [], [], 1),
    (pd.DataFrame({"a": []}), [], [], 1),
    ([{"a": None, "b": 1}], [{"a": "", "b": 1}], auto("a", "b"), 2),
    (frame(), FRAME_ROWS, auto("index", "name", "score", "when", "n"), 2),
    (("x", "y"), ("x", "y"), [], 1),
    ({"k": 1}, {"k": 1}, [], 1),
])
@pytest.mark.parametrize("method", ["updateData", "testme"])
def test_update_data(client, given, rows, columns, advance, method):
    t = lk.table([{"x": 1}], columns=[{"prop": "x", "label": "custom"}])
    assert getattr(t, method)(given) is None
    assert t.data["tableData"] == rows and t.data["columns"] == columns and t.data["render_key"] == advance


def test_update_data_writes_each_step_through_the_data_property(client):
    t = lk.table()
    t.data                                          # what creation left pending goes out
    client.updates.clear()
    t.updateData([{"a": 1}])
    assert client.updates == [t.id, t.id]          # each step sends what the previous one left
    t.data
    assert client.updates == [t.id] * 3
    client.updates.clear()
    t.updateData([])
    assert client.updates == [t.id, t.id]


class CountingWrites:
    """Mixed into a table dictionary class: counts its item writes, then does the class's own."""

    def __setitem__(self, key, value):
        type(self).writes.append(key)
        super().__setitem__(key, value)


@pytest.mark.parametrize("given", [frame, lambda: [{"a": None, "b": FloatSub(inf)}, "x"]])
def test_update_data_through_an_overridden_item_write_gives_the_same_rows(client, given):
    plain, other = lk.table(), lk.table()
    table_class = type(other.data)
    counting = type("Counting", (CountingWrites, table_class), {"writes": []})
    type(other).data.fset(other, counting(None, dict(other.data)))
    plain.updateData(given())
    other.updateData(given())
    assert counting.writes == ["tableData", "columns", "render_key"]   # the rule's own go to the base
    for key in ("tableData", "columns", "render_key"):
        assert other.data[key] == plain.data[key]


def test_update_data_of_a_frame_without_pandas_is_a_plain_value(client, monkeypatch):
    t = lk.table()
    monkeypatch.setattr(tmod, "PANDAS_AVAILABLE", False)
    with pytest.raises(ValueError, match="truth value of a DataFrame is ambiguous"):
        t.updateData(frame())


# ---- events and commands ----------------------------------------------------------------------

def test_a_row_click_reaches_onrowclick_with_the_event(client):
    got = []
    t = lk.table([{"a": 1}], onrowclick=lambda event: got.append(event) or "ignored")
    deliver(client, t, "onrowclick", value={"a": 1})
    (event,) = got
    assert type(event) is Event and event.value == {"a": 1} and client.frames() == []


@pytest.mark.parametrize("onrowclick", [None, 0, ""])
def test_a_row_click_without_a_true_onrowclick_is_ignored(client, onrowclick):
    t = lk.table([{"a": 1}], onrowclick=onrowclick)
    deliver(client, t, "onrowclick", value={"a": 1})
    assert client.frames() == []


def test_onrowclick_always_gets_one_argument(client):
    t = lk.table([{"a": 1}], onrowclick=lambda: None)
    deliver(client, t, "onrowclick", value={"a": 1})
    assert client.frames()[-1]["data"]["title"] == "App Error"


@pytest.mark.parametrize("call, args, script", [
    ("setCurrent", (2,), "inner_refs.myTableRef.setCurrentRow(inner_refs.myTableRef.$props.data[rowIndex]);"),
    ("clearSelection", (), "inner_refs.myTableRef.clearSelection();"),
    ("toggleAllSelection", (), "inner_refs.myTableRef.toggleAllSelection();"),
])
def test_selection_commands(client, sent, call, args, script):
    t = lk.table()
    method = getattr(t, call)
    assert method.__qualname__ == f"table.<locals>.{call}" and call in vars(t)
    assert method(*args) is None
    assert sent == [("call_method", {"cid": t.id, "method": "eval_js",
                                     "args": {"rowIndex": 2} if args else {}, "script": script})]
    assert list(sent[0][1]) == ["cid", "method", "args", "script"]


def test_selection_commands_reach_the_socket(client):
    t = lk.table()
    t.setCurrent("3")
    testkit.flush()
    assert client.frames() == [{"type": "server_command", "func": "call_method", "data": {
        "cid": t.id, "method": "eval_js", "args": {"rowIndex": "3"},
        "script": "inner_refs.myTableRef.setCurrentRow(inner_refs.myTableRef.$props.data[rowIndex]);"}}]


def python_table(table_data=None, **kwargs): pass
def python_method(rowIndex): pass
def python_none(): pass
def python_update(new_data): pass


@pytest.mark.parametrize("name, model, args", [
    (None, python_table, (1, 2)),
    ("setCurrent", python_method, ()),
    ("clearSelection", python_none, (1,)),
    ("toggleAllSelection", python_none, (1,)),
    ("updateData", python_update, ()),
    ("testme", python_update, (1, 2)),
])
def test_argument_errors_are_cpython_s(client, name, model, args):
    with pytest.raises(TypeError) as want:
        model(*args)
    target = lk.table if name is None else getattr(lk.table(), name)
    before = dict(client.manager.components)
    with pytest.raises(TypeError) as got:
        target(*args)
    assert str(got.value) == str(want.value).replace(model.__qualname__, target.__qualname__)
    assert client.manager.components == before


def test_a_dropped_table_is_collected(client):
    t = lk.table([{"a": 1}], onrowclick=lambda e: t)
    refs = [weakref.ref(t), weakref.ref(type(t.data))]
    client.manager.components.clear()
    del t
    gc.collect()
    assert [r() for r in refs] == [None, None]


def test_headless_example_clicks_a_row_of_a_dataframe_table(headless_output):
    out = headless_output
    section = out.split("== table rows\n", 1)[1]
    assert "{'index': 1, 'name': 'Grace', 'score': ''}" in section.splitlines()[0]
    after = section.split("== table after the row click (render_key 2)\n", 1)[1]
    assert after.startswith("[{'index': 1, 'name': 'Grace', 'score': ''}]\n")
    assert '"msg": "Grace picked"' in after
