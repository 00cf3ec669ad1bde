"""lk_ui.checkbox: the single check box that hands its keywords on, and the check-box group."""
import gc
import importlib
import inspect
import weakref

import pytest

import lumenkit as lk
from lumenkit.standin.testkit import deliver

mod = importlib.import_module("lumenkit.lk_ui.checkbox")
checkbox, checkboxes = mod.checkbox, mod.checkboxes

CHECKBOX = """
<el-checkbox
    :label="data.label"
    v-model="data.checked"
    :disabled="data.disabled"
    :border="data.border"
    :indeterminate="data.indeterminate"
    \\@change="(value) => onserver('onchange', value)"
/>
"""

CHECKBOXES = """
<el-checkbox-group
    v-model="data.model_value"
    :disabled="data.disabled"
    :min="data.min"
    :max="data.max"
    \\@change="(value) => onserver('onchange', value)"
>
    <el-checkbox
        v-for="(option, index) in data.options_list"
        :key="index"
        :label="option.label"
        :value="option.value"
        :disabled="option.disabled || data.disabled"
    />
</el-checkbox-group>
"""


class Bind:
    def __init__(self):
        self.value = None
        self.bound = []

    def bind(self, component):
        self.bound.append(component)


@pytest.mark.parametrize("make, template", [(checkbox, CHECKBOX), (checkboxes, CHECKBOXES)])
def test_records(client, make, template):
    c = make()
    record = client.record(c)
    assert record["content"]["template"] == template
    assert list(record["handlers"]) == ["onchange"]
    handler = record["handlers"]["onchange"]
    assert handler.__qualname__ == f"{make.__name__}.<locals>.handle_change"
    assert list(inspect.signature(handler).parameters) == ["event"]


# ---- checkbox --------------------------------------------------------------------------------

def test_checkbox_defaults(client):
    c = checkbox()
    assert list(c._data.items()) == [("label", ""), ("checked", False), ("disabled", False),
                                     ("border", False), ("indeterminate", False)]
    assert list(client.record(c)["content"]["options"]) == ["data", "handlers", "visible"]


def test_checkbox_hands_every_keyword_on(client):
    given = {"keep": 1}
    bind = Bind()
    c = checkbox("Agree", True, data=given, disabled=True, style="margin: 0", css_class="big",
                 bind=bind, eventData={"k": 1})
    # The caller's dictionary is filled in place (the component base adds the class to it).
    assert given == {"keep": 1, "label": "Agree", "checked": True, "disabled": True,
                     "border": False, "indeterminate": False, "_css_class": "big"}
    options = client.record(c)["content"]["options"]
    assert list(options) == ["data", "handlers", "disabled", "style", "bind", "eventData", "visible"]
    assert options["style"] == "margin: 0" and options["eventData"] == {"k": 1}
    assert c._data["_css_class"] == "big" and c._data["style"] == "margin: 0"
    assert bind.bound == [c]


def test_checkbox_with_context_reaches_the_component_base(client):
    with pytest.raises(TypeError, match="does not support the 'with' statement"):
        with checkbox(with_context=False):
            pass


def test_checkbox_handlers_keyword_is_refused_before_registering(client):
    given = {}
    with pytest.raises(TypeError, match="got multiple values for keyword argument 'handlers'"):
        checkbox("x", data=given, handlers={})
    assert client.manager.components == {}
    assert list(given) == ["label", "checked", "disabled", "border", "indeterminate"]


def test_checkbox_takes_at_most_two_positional_arguments(client):
    with pytest.raises(TypeError, match=r"^checkbox\(\) takes from 0 to 2 positional arguments but 3 were given$"):
        checkbox("a", True, 3)
    assert client.manager.components == {}


def test_checkbox_change_writes_the_raw_value_first(client, calls):
    c = None
    onchange = calls(lambda e: (c._data["checked"], e.value, getattr(e, "event_data", None)))
    c = checkbox("Agree", onchange=onchange, eventData={"k": 1})
    deliver(client, c, "onchange", True)
    assert onchange == [(True, True, {"k": 1})]
    deliver(client, c, "onchange", False)
    assert c._data["checked"] is False and len(onchange) == 2


def test_checkbox_checked_state_reaches_its_state(client):
    state = lk.State(agreed=False)
    c = checkbox("Agree", state.agreed)
    deliver(client, c, "onchange", True)
    assert state.agreed.value is True


# ---- checkboxes ------------------------------------------------------------------------------

class Tag(str):
    pass


def test_checkboxes_judge_each_element_by_itself(client):
    c = checkboxes([1, "b", ("Cee", "c"), {"value": "d"}, None, True, Tag("t"),
                    {"label": 7, "value": 8, "disabled": True}, {}, ["l"], (1, 2, 3)])
    assert c._data["options_list"] == [
        {"value": 1, "label": "1", "disabled": False},
        {"value": "b", "label": "b", "disabled": False},
        {"value": "c", "label": "Cee", "disabled": False},
        {"value": "d", "label": "d", "disabled": False},
        {"value": "None", "label": "None", "disabled": False},
        {"value": True, "label": "True", "disabled": False},
        {"value": "t", "label": "t", "disabled": False},
        {"value": 8, "label": 7, "disabled": True},
        {"value": "", "label": "", "disabled": False},
        {"value": "['l']", "label": "['l']", "disabled": False},
        {"value": "(1, 2, 3)", "label": "(1, 2, 3)", "disabled": False},
    ]
    assert all(list(entry) == ["value", "label", "disabled"] for entry in c._data["options_list"])


@pytest.mark.parametrize("args, kwargs, data", [
    ((), {}, {"options_list": [], "model_value": [], "disabled": False, "min": 0, "max": 0}),
    ((), {"model_value": None}, {"options_list": [], "model_value": [], "disabled": False, "min": 0, "max": 0}),
    ((["a", "b", "c"],), {}, {"model_value": [], "disabled": False, "min": 0, "max": 3}),
    ((["a", "b", "c"],), {"min": 1, "max": 2, "model_value": ["a"], "disabled": True},
     {"model_value": ["a"], "disabled": True, "min": 1, "max": 2}),
    ((["a"], ["ignored"]), {"options_list": ["z", "y"]}, {"max": 1}),
    ((), {"options_list": ["z", "y"]}, {"max": 2}),
])
def test_checkboxes_data(client, args, kwargs, data):
    got = checkboxes(*args, **kwargs)._data
    assert list(got) == ["options_list", "model_value", "disabled", "min", "max"]
    assert {k: got[k] for k in data} == data


def test_checkboxes_pass_only_data_handlers_and_bind(client):
    bind = Bind()
    c = checkboxes(["a"], bind=bind, style="x", css_class="y", eventData=1, visible=False, with_context=False)
    assert list(client.record(c)["content"]["options"]) == ["data", "handlers", "bind", "visible"]
    assert client.record(c)["content"]["options"]["visible"] is True
    assert "_css_class" not in c._data and bind.bound == [c]
    with c:
        pass


def test_checkboxes_change_stores_writes_bind_then_calls(client, calls):
    bind, c = Bind(), None
    onchange = calls(lambda e: (c._data["model_value"], bind.value, e.value, getattr(e, "event_data", None)))
    c = checkboxes(["a", "b"], onchange=onchange, bind=bind, eventData={"k": 2})
    deliver(client, c, "onchange", ["b"])
    assert onchange == [(["b"], ["b"], ["b"], {"k": 2})]


@pytest.mark.parametrize("bind", [None, object()])
def test_checkboxes_skip_a_bind_without_value(client, bind):
    c = checkboxes(["a"], bind=bind)
    deliver(client, c, "onchange", ["a"])
    assert c._data["model_value"] == ["a"]


def test_checkboxes_selection_reaches_a_bound_state(client):
    state = lk.State(picked=["a"])
    c = checkboxes(["a", "b"], model_value=state.picked)
    assert c._data["model_value"] == ["a"]
    deliver(client, c, "onchange", ["a", "b"])
    assert state.picked.value == ["a", "b"]


@pytest.mark.parametrize("make", [checkbox, checkboxes])
def test_a_dropped_component_is_collected(client, calls, make):
    c = make(onchange=calls(), bind=Bind())
    ref = weakref.ref(c)
    client.manager.components.clear()
    del c
    gc.collect()
    assert ref() is None
