"""lk_ui.rowpager: the paginated table's record, its pagination bar, updateData and page events."""
import gc
import importlib
import inspect
import weakref
from datetime import date, time
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin import testkit
from lumenkit.standin.testkit import deliver

rmod = importlib.import_module("lumenkit.lk_ui.rowpager")
AutoUpdateDict = importlib.import_module("lumenkit.lk_core.vuetify").AutoUpdateDict
nan = float("nan")

BAR = {"total": 0, "page_size": 10, "current_page": 1, "page_sizes": [10, 20, 30, 50, 100],
       "layout": "prev, pager, next, jumper, ->, total, sizes", "background": False, "hide_on_single_page": True}


def auto(*keys):
    return [{"prop": k, "label": k.capitalize(), "sortable": False} for k in keys]


def rows3():
    return [{"a": 1, "b": None}, {"a": 2, "b": nan}, {"a": 3, "b": "x"}]


@pytest.mark.parametrize("hidden, flag", [((), True), (("pandas",), False)])
def test_the_import_line_and_the_pandas_flag(fresh_python, hidden, flag):
    code = (f"import sys\nfor name in {hidden!r}: sys.modules[name] = None\n"
            "import importlib, lumenkit, lk_ui.rowpager\nr = importlib.import_module('lumenkit.lk_ui.rowpager')\n"
            "print(r.PANDAS_AVAILABLE, hasattr(r, 'pd'), hasattr(r, 'NP_AVAILABLE'), r.testme is r.table)")
    out = fresh_python(code)
    assert out.count("this is module rowpager") == 1 and out[-1] == f"{flag} {flag} False True"


def test_lk_name_is_the_module_function():
    assert lk.rowpager is rmod.table and rmod.testme is rmod.table
    assert str(inspect.signature(rmod.table)) == "(table_data=None, **kwargs)"


def test_a_table_without_arguments(client):
    t = lk.rowpager()
    data = t.data
    assert type(data) is AutoUpdateDict and client.record(t)["content"]["options"]["data"] is data
    assert list(data) == ["options", "border", "row_class_name", "stripe", "tableData", "_css",
                          "show_overflow_tooltip", "show_selection", "height", "width", "highlight_current_row",
                          "fixed_columns", "testme", "table_layout", "pagination", "render_key", "style", "columns"]
    assert list(data["options"]) == list(data)[1:-1]
    assert all(data["options"][k] is data[k] for k in data["options"])
    assert (data["tableData"], data["border"], data["style"], data["render_key"], data["columns"]) == (
        [], False, "width: 100%", 0, [])
    assert data["pagination"] == BAR and list(data["pagination"]) == list(BAR)
    handlers = client.record(t)["handlers"]
    assert list(handlers) == ["onrowclick", "onpagechange"]
    assert [h.__qualname__ for h in handlers.values()] == ["table.<locals>.myonrowclick",
                                                            "table.<locals>.myonpagechange"]
    assert list(client.record(t)["content"]["options"]) == ["data", "handlers", "visible"]


def test_template_shape(client, elements):
    template = client.record(lk.rowpager())["content"]["template"]
    found = elements(template)
    assert found[0] == (0, "div", [])
    table = dict(found[1][2])
    assert found[1][1] == "el-table" and table[":border"] == "data.border" and ":empty-text" not in table
    assert table["\\@row-click"] == "(row, column, event) => onserver('onrowclick', row)"
    assert [e[1] for e in found[2:6]] == ["el-table-column", "el-table-column", "template", "mycell"]
    assert found[6:] == [
        (1, "div", [("style", "margin-top: 16px; display: flex; justify-content: flex-end;")]),
        (2, "el-pagination", [
            ("v-model:current-page", "data.pagination.current_page"),
            ("v-model:page-size", "data.pagination.page_size"),
            (":page-sizes", "data.pagination.page_sizes"), (":layout", "data.pagination.layout"),
            (":total", "data.pagination.total"), (":background", "data.pagination.background"),
            (":hide-on-single-page", "data.pagination.hide_on_single_page"),
            ("\\@size-change", "(size) => onserver('onpagechange', { type: 'size', value: size })"),
            ("\\@current-change", "(current) => onserver('onpagechange', { type: 'current', value: current })")]),
    ]
    assert "</el-table>\n    <!-- 分页组件 -->\n" in template
    # Everything but the outer div, the border binding, the empty text and the bar is the table's.
    table_template = client.record(lk.table())["content"]["template"]
    assert elements(table_template)[2:] == found[2:6]


def test_rows_are_shown_as_given(client):
    rows = rows3()
    t = lk.rowpager(rows, style="color: red", width=300)
    assert t.data["tableData"] is rows and rows == rows3()[:0] + rows and rows[0]["b"] is None
    assert t.data["columns"] == auto("a", "b") and t.data["pagination"]["total"] == 3
    assert t.data["style"] == "color: red; width: 300px"
    assert lk.rowpager(tableData=rows, data=[]).data["tableData"] is rows


def test_a_dataframe_becomes_records_without_cleaning(client):
    df = pd.DataFrame({"a": [1.5, nan], "b": ["x", None], "t": pd.to_datetime(["2024-01-01", None])})
    data = lk.rowpager(df).data
    first, second = data["tableData"]
    # A date has no form on the send channel: it is shown as its text, NaT too.
    assert first == {"index": 0, "a": 1.5, "b": "x", "t": "2024-01-01 00:00:00"}
    assert np.isnan(second["a"]) and second["b"] is None and second["t"] == "NaT"
    assert data["columns"] == auto("index", "a", "b", "t") and data["pagination"]["total"] == 2
    named = lk.rowpager(pd.DataFrame({"id": [5], "v": [1]}).set_index("id")).data
    assert named["tableData"] == [{"id": 5, "v": 1}]
    empty = lk.rowpager(pd.DataFrame({"a": []})).data
    assert (empty["tableData"], empty["columns"], empty["pagination"]["total"]) == ([], [], 0)


def dated_frame():
    return pd.DataFrame({
        "at": pd.to_datetime(["2024-01-02 03:04:05.5", None]),
        "zoned": pd.to_datetime(["2024-01-01 12:00", None]).tz_localize("Europe/Oslo"),
        "day": [date(2024, 1, 2), None],
        "clock": [time(3, 4, 5), nan],
        "span": pd.to_timedelta(["90s", None]),
        "price": [Decimal("1.50"), None],
    })


@pytest.mark.parametrize("road", ["creation", "updateData"])
def test_dates_and_other_objects_in_a_frame_travel_as_their_text(client, road):
    if road == "creation":
        t = lk.rowpager(dated_frame())
    else:
        t = lk.rowpager()
        t.updateData(dated_frame())
    first, second = t.data["tableData"]
    assert first == {"index": 0, "at": "2024-01-02 03:04:05.500000", "zoned": "2024-01-01 12:00:00+01:00",
                     "day": "2024-01-02", "clock": "03:04:05", "span": "0 days 00:01:30", "price": "1.50"}
    # Nothing is cleaned: None and NaN stay; NaT has no form on the channel either.
    assert second["day"] is None and second["price"] is None and np.isnan(second["clock"])
    assert [second[k] for k in ("at", "zoned", "span")] == ["NaT", "NaT", "NaT"]
    rmod.send_message("call_method", {"rows": [first]})
    testkit.flush()
    assert client.frames()[-1]["data"]["rows"] == [first]


def test_without_pandas_no_value_is_a_frame(client, monkeypatch):
    monkeypatch.setattr(rmod, "PANDAS_AVAILABLE", False)
    monkeypatch.delattr(rmod, "pd")
    t = lk.rowpager(columns=[{"prop": "a"}])
    t.updateData([{"a": 1}])
    assert t.data["tableData"] == [{"a": 1}]


def test_the_pagination_option_keeps_its_seven_keys(client):
    option = {"page_size": 20, "extra": 1}
    bar = lk.rowpager(rows3(), pagination=option).data["pagination"]
    assert bar == {**BAR, "total": 3, "page_size": 20} and "extra" not in bar and bar is not option
    given = lk.rowpager(rows3(), pagination={"total": 95, "current_page": 2}).data["pagination"]
    assert (given["total"], given["current_page"]) == (95, 2)


@pytest.mark.parametrize("kwargs, error", [
    ({"pagination": [("page_size", 20)]}, AttributeError),
    ({"pagination": None}, AttributeError),
    ({"table_data": 5, "pagination": {"total": 1}}, TypeError),    # len() is taken all the same
    ({"table_data": [["a"]]}, AttributeError),
])
def test_bad_options_raise_before_registering(client, kwargs, error):
    with pytest.raises(error):
        lk.rowpager(**kwargs)
    assert client.manager.components == {}


# ---- updateData ----------------------------------------------------------------------------------

@pytest.fixture
def shown(client):
    """A paginated table showing three rows with its own columns, on page 2."""
    t = lk.rowpager(rows3(), columns=[{"prop": "a", "label": "A!"}], pagination={"current_page": 2})
    return t


@pytest.mark.parametrize("args, rows, columns, total, page", [
    (([],), [], [], 0, 2),
    (([], 95, 3), [], [], 0, 2),                           # empty data: total and page not applied
    ((None,), [], [], 0, 2),
    ((pd.DataFrame({"a": []}),), [], [], 0, 2),
    (([{"x": 1, "y": None}], 95, 3), [{"x": 1, "y": None}], auto("x", "y"), 95, 3),
    (([{"x": 1}, {"x": 2}],), [{"x": 1}, {"x": 2}], auto("x"), 2, 2),
    ((("p", "q"),), ("p", "q"), [], 2, 2),
    ((pd.DataFrame({"x": [nan]}), None, 1), [{"index": 0, "x": nan}], auto("index", "x"), 1, 1),
])
def test_update_data(shown, args, rows, columns, total, page):
    assert shown.updateData(*args) is None
    data = shown.data
    if isinstance(rows, list) and rows and "index" in rows[0]:
        assert len(data["tableData"]) == 1 and np.isnan(data["tableData"][0]["x"])
    else:
        assert data["tableData"] == rows
    assert (data["columns"], data["render_key"]) == (columns, 1)
    assert (data["pagination"]["total"], data["pagination"]["current_page"]) == (total, page)
    assert data["options"]["pagination"] is data["pagination"]


def test_testme_is_update_data_with_rows_alone(shown):
    shown.testme([{"x": 1}])
    assert shown.data["tableData"] == [{"x": 1}] and shown.data["pagination"]["total"] == 1
    assert shown.data["render_key"] == 1 and shown.data["pagination"]["current_page"] == 2


def test_the_bar_changes_in_place_and_travels_with_the_next_push(client, shown):
    shown.data
    client.updates.clear()
    shown.updateData([{"x": 1}], 40, 4)
    assert client.updates == [shown.id] * 3      # each read of `data` sends what the last write left
    shown.data
    assert client.updates == [shown.id] * 3      # the bar's own writes set no flag
    bar = client.record(shown)["content"]["options"]["data"]["pagination"]
    assert (bar["total"], bar["current_page"]) == (40, 4)


def test_rows_without_a_length_fail_after_rows_columns_and_key(shown):
    with pytest.raises(TypeError, match="has no len"):
        shown.updateData(7)
    data = shown.data
    assert (data["tableData"], data["columns"], data["render_key"], data["pagination"]["total"]) == (7, [], 1, 3)


def test_a_vanished_bar_ends_an_emptying_update_quietly(shown):
    del shown.data["pagination"]
    shown.updateData([])
    assert shown.data["render_key"] == 1 and "pagination" not in shown.data


@pytest.mark.parametrize("write", [
    lambda t, rows: t.data.__setitem__("tableData", rows),
    lambda t, rows: setattr(t, "tableData", rows),
])
def test_later_writes_store_rows_as_they_are(shown, write):
    rows = [{"z": None}]
    write(shown, rows)
    data = shown.data
    assert data["tableData"] is rows and rows == [{"z": None}]
    assert (data["columns"], data["render_key"], data["pagination"]["total"]) == (
        [{"prop": "a", "label": "A!"}], 0, 3)


# ---- events --------------------------------------------------------------------------------------

def test_a_page_size_change_reaches_onpagechange(client):
    got = []
    t = lk.rowpager(rows3(), onpagechange=lambda info: got.append(info) or "ignored")
    deliver(client, t, "onpagechange", value={"type": "size", "value": 20})
    assert got == [{"type": "size", "value": 20}] and client.frames() == []
    deliver(client, lk.rowpager(), "onpagechange", value={"type": "current", "value": 2})
    assert client.frames() == []


class WithData:
    def __init__(self, held):
        self._data = held
        self.value = "never read"


class Plain:
    def __init__(self, **attrs):
        vars(self).update(attrs)


@pytest.mark.parametrize("event, info", [
    (WithData({"value": {"type": "size", "value": 5}}), {"type": "size", "value": 5}),
    (WithData({"value": 0, "data": {"page": 2}}), {"page": 2}),
    (WithData({"value": None, "data": []}), {}),
    (WithData({}), {}),
    (Plain(value={"type": "current", "value": 3}), {"type": "current", "value": 3}),
    (Plain(value=0, data={"d": 1}), {"d": 1}),
    (Plain(value="", data=""), {}),
    (Plain(), {}),
    ({"type": "size", "value": 7}, {"type": "size", "value": 7}),
    ({}, {}),
])
def test_page_information_rules(client, event, info):
    got = []
    t = lk.rowpager(onpagechange=got.append)
    client.record(t)["handlers"]["onpagechange"](event)
    assert got == [info]


@pytest.mark.parametrize("onpagechange", [None, 0, ""])
def test_a_false_onpagechange_ignores_the_event(client, onpagechange):
    t = lk.rowpager(onpagechange=onpagechange)
    assert client.record(t)["handlers"]["onpagechange"]({"type": "size"}) is None


def test_a_row_click_reaches_onrowclick(client):
    got = []
    t = lk.rowpager(rows3(), onrowclick=got.append)
    deliver(client, t, "onrowclick", value={"a": 2})
    assert type(got[0]) is Event and got[0].value == {"a": 2}


def test_selection_commands(client, monkeypatch):
    sent = []
    monkeypatch.setattr(rmod, "send_message", lambda func, data: sent.append((func, data)))
    t = lk.rowpager()
    t.setCurrent(1), t.clearSelection(), t.toggleAllSelection()
    assert [(f, d["cid"], d["method"], d["args"]) for f, d in sent] == [
        ("call_method", t.id, "eval_js", {"rowIndex": 1}), ("call_method", t.id, "eval_js", {}),
        ("call_method", t.id, "eval_js", {})]
    assert [d["script"] for _, d in sent] == [
        "inner_refs.myTableRef.setCurrentRow(inner_refs.myTableRef.$props.data[rowIndex]);",
        "inner_refs.myTableRef.clearSelection();", "inner_refs.myTableRef.toggleAllSelection();"]


def python_update(new_data, total=None, current_page=None): pass
def python_testme(new_data): pass


@pytest.mark.parametrize("name, model, args", [
    ("updateData", python_update, ()),
    ("updateData", python_update, (1, 2, 3, 4)),
    ("testme", python_testme, (1, 2)),
])
def test_argument_errors_are_cpython_s(client, name, model, args):
    target = getattr(lk.rowpager(), name)
    with pytest.raises(TypeError) as want:
        model(*args)
    with pytest.raises(TypeError) as got:
        target(*args)
    assert str(got.value) == str(want.value).replace(model.__qualname__, target.__qualname__)
    with pytest.raises(TypeError, match=r"takes from 0 to 1 positional arguments but 2 were given"):
        lk.rowpager(1, 2)


def test_a_dropped_table_is_collected(client):
    t = lk.rowpager(rows3(), onrowclick=lambda e: t, onpagechange=lambda info: t)
    ref = weakref.ref(t)
    client.manager.components.clear()
    del t
    gc.collect()
    assert ref() is None
