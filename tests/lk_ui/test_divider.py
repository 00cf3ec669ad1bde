"""lk_ui.divider: a divider line whose border style rides in its style text; its keywords are
handed on to the component."""
import importlib
import inspect

import pytest

import lumenkit as lk
from lumenkit.standin import vuecheck

divider = importlib.import_module("lumenkit.lk_ui.divider").divider

TEMPLATE = '<el-divider :style="data.style" :direction="data.direction"></el-divider>'
SPAN = "margin:10px -20px !important; width:auto"


def test_defaults(client):
    d = divider()
    record = client.record(d)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == TEMPLATE
    options = record["content"]["options"]
    assert list(options) == ["data", "visible"]
    assert dict(options["data"]) == {"style": "height:1px; --el-border-style: solid", "direction": "horizontal"}
    vuecheck.assert_compiles(TEMPLATE)


# The dict the function fills keeps the style text; the component's data, like its options,
# takes every keyword handed on (the base copies options into the data).
@pytest.mark.parametrize("kwargs, built, option", [
    ({"style": "height:2px", "border_style": "dashed"}, "height:2px; --el-border-style: dashed", "height:2px"),
    ({"border_style": 3}, "height:1px; --el-border-style: 3", None),
    ({"span_across": True}, SPAN, SPAN),
    ({"span_across": 1, "style": "height:9px", "border_style": "dotted"}, SPAN, SPAN),
    ({"span_across": 0, "style": "x"}, "x; --el-border-style: solid", "x"),
])
def test_style_text(client, kwargs, built, option):
    given = {}
    d = divider(data=given, **kwargs)
    assert list(given) == ["style", "direction"] and given["style"] == built
    options = client.record(d)["content"]["options"]
    assert options.get("style") == option
    assert d.data["style"] == (built if option is None else option)


def test_keywords_reach_the_component(client):
    onclick = print
    d = divider(direction="vertical", visible=False, css_class="thin", eventData={"k": 1},
                handlers={"click": onclick}, with_context=False, extra=5)
    record = client.record(d)
    options = record["content"]["options"]
    assert list(options) == ["data", "direction", "visible", "eventData", "handlers", "with_context", "extra"]
    assert options["visible"] is False and record["handlers"] == {"click": onclick}
    assert dict(d.data) == {"style": "height:1px; --el-border-style: solid", "direction": "vertical",
                            "_css_class": "thin", "eventData": {"k": 1}, "extra": 5}
    with pytest.raises(TypeError, match="'vuetify' object does not support the 'with' statement"):
        with d:
            pass


def test_callers_data_is_filled_in_place_and_not_handed_on(client):
    given = {"own": 1, "style": "old"}
    d = divider(data=given)
    assert given == {"own": 1, "style": "height:1px; --el-border-style: solid", "direction": "horizontal"}
    assert client.record(d)["content"]["options"]["data"] is not given and d.data["own"] == 1


def test_other_road_subclass_data_and_run_time_names(client, logged_dict):
    given = logged_dict()
    d = divider(data=given, **{"span" + "_across": True, "direc" + "tion": "vertical"})
    assert given.log == ["style", "direction"] and given["style"] == SPAN
    assert client.record(d)["content"]["options"]["style"] == SPAN and given["direction"] == "vertical"


@pytest.mark.parametrize("kwargs, message", [
    ({"style": 5}, "unsupported operand type(s) for +: 'int' and 'str'"),
    ({"style": {"height": "1px"}}, "unsupported operand type(s) for +: 'dict' and 'str'"),
    ({"data": None}, "'NoneType' object does not support item assignment"),
    ({"data": (1,)}, "'tuple' object does not support item assignment"),
])
def test_failures_register_nothing(client, kwargs, message):
    with pytest.raises(TypeError) as e:
        divider(**kwargs)
    assert str(e.value) == message and client.manager.components == {}


def test_a_style_that_takes_no_text_is_fine_when_spanning(client):
    d = divider(style=5, span_across=True)
    assert d.data["style"] == SPAN


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(divider)) == "(**kwargs)" and lk.divider is divider
    with pytest.raises(TypeError, match=r"^divider\(\) takes 0 positional arguments but 1 was given$"):
        divider("x")
    assert client.manager.components == {}
