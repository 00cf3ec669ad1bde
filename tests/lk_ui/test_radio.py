"""lk_ui.radio: the option list from the first positional argument, the value from the second."""
import importlib

import pytest

from lumenkit.standin.testkit import deliver

radio = importlib.import_module("lumenkit.lk_ui.radio").radio

TEMPLATE = """
    <el-radio-group v-model="data.value" :options="data.options"
        :border = "data.border"
        :disabled = "data.disabled"
        :size = "data.size"
        \\@change="(value) => onserver('onchange', value)" />
    """


def test_record(client):
    r = radio(["a", "b"], border=True, size="small")
    assert client.record(r)["content"]["template"] == TEMPLATE
    assert list(r._data.items()) == [
        ("options", [{"value": "a", "label": "a"}, {"value": "b", "label": "b"}]),
        ("value", ""), ("border", True), ("disabled", False), ("size", "small")]


class Text(str):
    pass


@pytest.mark.parametrize("args, options", [
    ((["a", 1, None],), [{"value": "a", "label": "a"}, {"value": 1, "label": 1}, {"value": None, "label": None}]),
    (([Text("t")],), [{"value": "t", "label": "t"}]),
    ((("a", "b"),), []),
    (({"a": 1},), []),
    (("ab",), []),
    ((), []),
])
def test_option_list(client, args, options):
    assert radio(*args)._data["options"] == options


@pytest.mark.parametrize("given", [[{"value": 1, "label": "One"}], [], [1, "a"]])
def test_other_lists_are_kept_as_given(client, given):
    assert radio(given)._data["options"] is given


def test_an_options_keyword_is_not_read(client):
    assert radio(options=["a"])._data["options"] == []


@pytest.mark.parametrize("args, kwargs, value", [
    ((["a"],), {}, ""),
    ((["a"], "a"), {}, "a"),
    ((["a"], "a", "extra"), {}, "a"),
    ((["a"], "a"), {"value": "b"}, "b"),
    ((["a"], "a"), {"value": None}, None),
])
def test_value(client, args, kwargs, value):
    assert radio(*args, **kwargs)._data["value"] == value


def test_the_callback_gets_the_event_with_its_event_data(client, calls):
    onchange = calls(lambda e: (e.value, getattr(e, "event_data", None)))
    r = radio(["a", "b"], onchange=onchange, eventData={"row": 3})
    deliver(client, r, "onchange", "b")
    assert onchange == [("b", {"row": 3})] and r.value == "b"
