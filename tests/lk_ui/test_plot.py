"""lk_ui.plot: the option layout of every builder, key by key, and how each reads its data."""
import importlib
import inspect

import numpy as np
import pytest

import lumenkit as lk

plot_module = importlib.import_module("lumenkit.lk_ui.plot")
plot = plot_module.plot

COMMON = {"title": {}, "legend": {"data": ["数据"], "bottom": "0"}, "grid": {"show": True}}
PALETTE = ["#4C72B0", "#DD8452", "#55A868"]


@pytest.fixture
def shown(client):
    """shown(handle): the option of the chart the builder registered."""
    return lambda handle: client.record(handle)["content"]["option"]


@pytest.fixture
def calls(monkeypatch):
    """The module's `echarts` replaced: every call's positional and keyword arguments."""
    seen = []

    def fake(*args, **kwargs):
        seen.append((args, kwargs))
        return "handle"
    monkeypatch.setattr(plot_module, "echarts", fake)
    return seen


def line_option(x, y, x_label=None, y_label=None, title=None, smooth=False, color=None, grid=True, legend=True):
    return {
        "title": {"text": title, "left": "center"} if title else {},
        "tooltip": {"trigger": "axis"},
        "legend": COMMON["legend"] if legend else {},
        "xAxis": {"type": "category", "data": x, "name": x_label},
        "yAxis": {"type": "value", "name": y_label},
        "grid": {"show": grid},
        "series": [{"name": "数据", "type": "line", "data": y, "smooth": smooth,
                    "lineStyle": {"color": color} if color else {}}],
    }


def ordered(value):
    """Dictionaries as lists of items, all the way down, so that key order is compared too."""
    if isinstance(value, dict):
        return [(k, ordered(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [ordered(v) for v in value]
    return value


def test_module_object_and_lk_name():
    assert isinstance(plot, plot_module.Plot) and lk.plot is plot
    assert type(plot).__qualname__ == "Plot" and type(plot).__module__ == "lumenkit.lk_ui.plot"
    assert plot_module.echarts is importlib.import_module("lumenkit.lk_ui.echarts").echarts


@pytest.mark.parametrize("method, signature", [
    ("line", "(self, x=None, y=None, data=None, x_label=None, y_label=None, title=None, color=None, "
             "width='800px', height='400px', smooth=False, grid=True, legend=True)"),
    ("bar", "(self, x=None, y=None, data=None, x_label=None, y_label=None, title=None, color=None, "
            "width='800px', height='400px', grid=True, legend=True)"),
    ("scatter", "(self, x=None, y=None, data=None, x_label=None, y_label=None, title=None, color=None, "
                "width='800px', height='400px', grid=True, legend=True, hue=None, hue_data=None)"),
    ("pie", "(self, data=None, labels=None, values=None, title=None, width='800px', height='400px', legend=True)"),
])
def test_signatures(method, signature):
    assert str(inspect.signature(getattr(plot_module.Plot, method))) == signature


@pytest.mark.parametrize("method", ["line", "bar", "scatter", "pie"])
def test_echarts_gets_option_width_and_height_alone(calls, method):
    assert getattr(plot, method)(width="1px", height="2px") == "handle"
    ((args, kwargs),) = calls
    assert args == () and list(kwargs) == ["option", "width", "height"]
    assert (kwargs["width"], kwargs["height"]) == ("1px", "2px")


def test_chart_is_registered_with_the_default_border(client):
    record = client.record(plot.bar([1], [2]))
    assert record["type"] == "echarts" and record["handlers"] is None
    assert list(record["content"])[1:] == ["width", "height", "border"]
    assert list(record["content"].values())[1:] == ["800px", "400px", True]


# ---- line and bar -------------------------------------------------------------------------------

PAIRS_BOX = [[1, 2], 3]


@pytest.mark.parametrize("kwargs, x, y", [
    ({"data": {"a": 1, "b": 2}}, ["a", "b"], [1, 2]),
    ({"data": [[1, 10], (2, 20)]}, [1, 2], [10, 20]),
    ({"data": ([1, 10],)}, [1], [10]),
    ({"data": [5, 7, 9]}, [0, 1, 2], [5, 7, 9]),
    ({"data": [[1, 2], 3]}, [0, 1], [[1, 2], 3]),
    ({"data": [[1, 2, 3]]}, [0], [[1, 2, 3]]),
    ({"data": []}, [], []),
    ({"x": ["m"], "y": [4]}, ["m"], [4]),
    ({}, None, None),
    ({"x": "kept", "y": "too", "data": {1, 2}}, "kept", "too"),
    ({"x": "kept", "y": "too", "data": "ab"}, "kept", "too"),
])
def test_line_values(shown, kwargs, x, y):
    option = shown(plot.line(**kwargs))
    assert option["xAxis"]["data"] == x and option["series"][0]["data"] == y


def test_line_keeps_the_passed_objects(shown):
    x, y, unpaired = ["a"], [1], [4, 5]
    option = shown(plot.line(x, y))
    assert option["xAxis"]["data"] is x and option["series"][0]["data"] is y
    assert shown(plot.line(data=unpaired))["series"][0]["data"] is unpaired


class Pair(tuple):
    """A tuple subclass whose own length and items say what a plain tuple would."""

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return ("first", "second")[i]


class Rows(list):
    pass


def test_subclasses_take_the_same_road(shown):
    got = shown(plot.line(data=Rows([Pair((1, 2, 3))])))
    assert got["xAxis"]["data"] == ["first"] and got["series"][0]["data"] == ["second"]
    assert shown(plot.line(data=Rows([[1, 2]]))) == shown(plot.line(data=[[1, 2]]))


@pytest.mark.parametrize("kwargs, changes", [
    ({}, {}),
    ({"title": "T", "x_label": "day", "y_label": "n", "smooth": True, "color": "red"},
     {"title": "T", "x_label": "day", "y_label": "n", "smooth": True, "color": "red"}),
    ({"title": "", "color": "", "legend": False, "grid": 0}, {"legend": False, "grid": 0}),
    ({"smooth": "yes", "grid": "dotted"}, {"smooth": "yes", "grid": "dotted"}),
])
def test_line_option_layout(shown, kwargs, changes):
    option = shown(plot.line([1], [2], **kwargs))
    assert ordered(option) == ordered(line_option([1], [2], **changes))


def test_bar_option_layout(shown):
    expected = line_option(["a"], [3], title="B", color="#fff")
    expected["series"] = [{"name": "数据", "type": "bar", "data": [3], "itemStyle": {"color": "#fff"}}]
    assert ordered(shown(plot.bar(data={"a": 3}, title="B", color="#fff"))) == ordered(expected)
    assert shown(plot.bar(data=[1], color=None))["series"][0]["itemStyle"] == {}


# ---- scatter ----------------------------------------------------------------------------------

def scatter_option(series, legend=COMMON["legend"], x_label=None, y_label=None):
    return {
        "title": {},
        "tooltip": {"trigger": "item"},
        "legend": legend,
        "xAxis": {"type": "value", "name": x_label, "nameLocation": "middle", "nameGap": 30, "scale": True,
                  "boundaryGap": False},
        "yAxis": {"type": "value", "name": y_label, "nameLocation": "middle", "nameGap": 40, "nameRotate": 90,
                  "axisLabel": {"rotate": 0}, "scale": True, "boundaryGap": False},
        "grid": {"show": True},
        "series": series,
    }


@pytest.mark.parametrize("kwargs, points", [
    ({"x": [1, 2, 3], "y": [4, 5]}, [[1, 4], [2, 5]]),
    ({"x": (1,), "y": "ab"}, [[1, "a"]]),
    ({"data": {"a": 1}}, [["a", 1]]),
    ({"data": [7, 8]}, [[0, 7], [1, 8]]),
    ({"data": [(1, 2), [3, 4]]}, [[1, 2], [3, 4]]),
    ({"data": [[1, 2], [3]]}, [[0, [1, 2]], [1, [3]]]),
    ({"data": 5, "x": [1], "y": [2]}, []),
    ({"x": [1]}, []),
    ({}, []),
])
def test_scatter_points(shown, kwargs, points):
    (series,) = shown(plot.scatter(**kwargs))["series"]
    assert series == {"name": "数据", "type": "scatter", "data": points, "itemStyle": {}}


def test_scatter_pairs_become_new_lists(shown):
    pair = [1, 2]
    (point,) = shown(plot.scatter(data=[pair]))["series"][0]["data"]
    assert point == pair and point is not pair and type(point) is list


def test_scatter_option_layout(shown):
    option = shown(plot.scatter([1], [2], x_label="a", y_label="b", color="c"))
    series = [{"name": "数据", "type": "scatter", "data": [[1, 2]], "itemStyle": {"color": "c"}}]
    assert ordered(option) == ordered(scatter_option(series, x_label="a", y_label="b"))
    assert all(type(v) is int for v in (option["xAxis"]["nameGap"], option["yAxis"]["nameRotate"]))


@pytest.mark.parametrize("hue_data, names, legend, members", [
    (["a", "b"], ["a", "b"], ["a", "b"], [[0], [1]]),
    ([1, 2, 1], ["1", "2"], [1, 2], [[0, 2], [1]]),
    (["w", "x", "y", "z"], ["w", "x", "y", "z"], ["w", "x", "y", "z"], [[0], [1], [2], [3]]),
    (("b", "a", "b", "a"), ["b", "a"], ["b", "a"], [[0, 2], [1, 3]]),
])
def test_scatter_hue_groups(shown, hue_data, names, legend, members):
    points = [[i, i * 10] for i in range(len(hue_data))]
    option = shown(plot.scatter(data=points, hue_data=hue_data, color="ignored"))
    assert [s["name"] for s in option["series"]] == names
    assert [s["itemStyle"] for s in option["series"]] == [{"color": PALETTE[k % 3]} for k in range(len(names))]
    assert [s["data"] for s in option["series"]] == [[points[i] for i in group] for group in members]
    assert option["legend"] == {"data": legend, "bottom": "0"}
    assert [list(s) for s in option["series"]] == [["name", "type", "data", "itemStyle"]] * len(names)


def test_scatter_hue_legend_off_and_hue_ignored(shown):
    grouped = shown(plot.scatter(data=[[1, 2]], hue_data=["g"], legend=False))
    assert grouped["legend"] == {} and grouped["series"][0]["name"] == "g"
    assert shown(plot.scatter(data=[[1, 2]], hue="kind")) == shown(plot.scatter(data=[[1, 2]]))


@pytest.mark.parametrize("hue_data", [["a"], ["a", "b", "c"], []])
def test_scatter_hue_of_another_length_is_one_series(shown, hue_data):
    (series,) = shown(plot.scatter(data=[[1, 2], [3, 4]], hue_data=hue_data))["series"]
    assert series["name"] == "数据"


def test_scatter_with_numpy_arrays(shown):
    x, y, hue = np.array([1.5, 2.5, 3.5]), np.array([4, 5, 6]), np.array(["a", "b", "a"])
    option = shown(plot.scatter(x, y, hue_data=hue))
    assert [s["name"] for s in option["series"]] == ["a", "b"]
    assert option["series"][0]["data"] == [[1.5, 4], [3.5, 6]]


@pytest.mark.parametrize("call, message", [
    (lambda: plot.scatter(x=1, y=[2]), "object of type 'int' has no len()"),
    (lambda: plot.scatter(data=[[1, 2]], hue_data=[["unhashable"]]), "unhashable type: 'list'"),
    (lambda: plot.scatter(data=[[1, 2]], hue_data=5), "object of type 'int' has no len()"),
    (lambda: plot.pie(labels=["a"], values=3), "'int' object is not iterable"),
])
def test_interpreter_errors_register_nothing(client, call, message):
    with pytest.raises(TypeError) as e:
        call()
    assert str(e.value) == message and client.manager.components == {}


# ---- pie --------------------------------------------------------------------------------------

def test_pie_option_layout(shown):
    option = shown(plot.pie({"A": 1, "B": 2}, title="P"))
    assert ordered(option) == ordered({
        "title": {"text": "P", "left": "center"},
        "tooltip": {"trigger": "item", "formatter": "{a} <br/>{b}: {c} ({d}%)"},
        "legend": {"orient": "vertical", "left": "left"},
        "series": [{"name": "数据", "type": "pie", "radius": "55%", "center": ["50%", "60%"],
                    "data": [{"name": "A", "value": 1}, {"name": "B", "value": 2}]}],
    })
    assert shown(plot.pie(legend=0))["legend"] == {}


def test_pie_items_from_a_list(shown):
    full = {"name": "a", "value": 1, "color": "red"}
    items = shown(plot.pie([full, {"name": "b"}, 5, ("name", "value")], labels=["x"], values=[1]))
    assert items["series"][0]["data"] == [full] and items["series"][0]["data"][0] is full


@pytest.mark.parametrize("kwargs, items", [
    ({"labels": ["A", "B", "C"], "values": [1, 2]}, [{"name": "A", "value": 1}, {"name": "B", "value": 2}]),
    ({"labels": ("A",), "values": iter([9])}, [{"name": "A", "value": 9}]),
    ({"labels": [], "values": [1]}, []),
    ({"data": {}, "labels": ["A"], "values": [1]}, []),
    ({"data": "text", "labels": ["A"], "values": [1]}, []),
    ({}, []),
])
def test_pie_items(shown, kwargs, items):
    assert shown(plot.pie(**kwargs))["series"][0]["data"] == items


def test_another_plot_instance_builds_the_same(shown):
    assert shown(plot_module.Plot().line(data=[1])) == shown(plot.line(data=[1]))
