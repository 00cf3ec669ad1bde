"""What the five value inputs share: the handler map, keyword-only calls, the caller's data,
and the browser value written back before the page script's callback runs."""
import gc
import importlib
import inspect
import weakref

import pytest

import lumenkit as lk
from lumenkit.standin.testkit import deliver

MEMBERS = {name: importlib.import_module(f"lumenkit.lk_ui.{name}")
           for name in ("radio", "countfield", "switch", "rate", "huewell")}
KEY = {"radio": "value", "countfield": "value", "switch": "value", "rate": "value", "huewell": "color"}
KEYWORD_ONLY = ["countfield", "switch", "rate", "huewell"]


def make(name, **kwargs):
    return getattr(MEMBERS[name], name)(**kwargs)


@pytest.mark.parametrize("name", MEMBERS)
def test_module_holds_the_one_function_and_its_imports(name):
    module = MEMBERS[name]
    own = {k for k in vars(module) if not k.startswith("__")}
    expected = {name, "vuetify"} | ({"handle_event_data"} if name == "radio" else set())
    assert own == expected
    assert module.vuetify is lk.vuetify
    assert getattr(lk, name) is getattr(module, name)


@pytest.mark.parametrize("name, first_line", [
    ("radio", "创建一个单选框组件"), ("rate", "创建评分组件"), ("huewell", "创建一个颜色选择器组件"),
    ("countfield", "创建一个数字输入框组件（带加减按钮）"), ("switch", "创建一个开关组件"),
])
def test_docstrings(name, first_line):
    doc = getattr(MEMBERS[name], name).__doc__
    assert (doc.splitlines()[0] if doc else None) == first_line


@pytest.mark.parametrize("name", MEMBERS)
def test_one_handler_taking_the_event(client, name):
    handlers = client.record(make(name))["handlers"]
    assert list(handlers) == ["onchange"]
    handler = handlers["onchange"]
    assert handler.__name__ == "myonchange" and handler.__qualname__ == f"{name}.<locals>.myonchange"
    assert list(inspect.signature(handler).parameters) == ["event"]


@pytest.mark.parametrize("name", KEYWORD_ONLY)
def test_positional_arguments_are_refused_before_anything_is_registered(client, name):
    with pytest.raises(TypeError, match=rf"^{name}\(\) takes 0 positional arguments but 1 was given$"):
        getattr(MEMBERS[name], name)(1)
    assert client.manager.components == {}


@pytest.mark.parametrize("name", MEMBERS)
def test_the_callers_data_is_filled_in_place(client, name):
    given = {"mine": 1, KEY[name]: "old"}
    c = make(name, data=given, **{KEY[name]: "new"})
    assert given["mine"] == 1 and given[KEY[name]] == "new"
    assert list(given)[:2] == ["mine", KEY[name]]
    assert c._data == given and c._data is not given
    given["later"] = 2
    assert "later" not in c._data


@pytest.mark.parametrize("name", MEMBERS)
def test_a_data_option_that_is_not_a_mapping_fails_first(client, name):
    with pytest.raises(TypeError):
        make(name, data=(1, 2))
    assert client.manager.components == {}


@pytest.mark.parametrize("name", MEMBERS)
def test_unread_options_change_nothing(client, name):
    c = make(name, style="color: red", css_class="x", with_context=False, visible=False,
             **({} if name == "radio" else {"eventData": {"k": 1}}))
    options = client.record(c)["content"]["options"]
    assert list(options) == ["data", "handlers"] + (["style"] if name == "switch" else []) + ["visible"]
    assert options["visible"] is True and "_css_class" not in c._data
    with c:
        pass


@pytest.mark.parametrize("name", MEMBERS)
def test_change_writes_back_then_calls(client, calls, name):
    c = None
    onchange = calls(lambda e: (c._data[KEY[name]], e.value))
    c = make(name, onchange=onchange)
    deliver(client, c, "onchange", "#ff0000" if name == "huewell" else 3)
    expected = "#ff0000" if name == "huewell" else 3
    assert onchange == [(expected, expected)]
    assert getattr(c, KEY[name]) == expected


@pytest.mark.parametrize("name", MEMBERS)
def test_change_without_callback_still_writes_back(client, name):
    c = make(name)
    deliver(client, c, "onchange", 4)
    assert c._data[KEY[name]] == 4


@pytest.mark.parametrize("name", MEMBERS)
def test_a_failing_callback_leaves_the_write_back(client, notices, name):
    def onchange(event):
        raise RuntimeError("callback broke")

    c = make(name, onchange=onchange)
    deliver(client, c, "onchange", 5)
    assert c._data[KEY[name]] == 5
    assert notices()[-1]["title"] == "App Error" and "callback broke" in notices()[-1]["msg"]


@pytest.mark.parametrize("name, pushes_first", [
    ("countfield", True), ("radio", False), ("switch", False), ("rate", False), ("huewell", False),
])
def test_the_write_back_road(client, name, pushes_first):
    # countfield writes through `data`, which first sends what is pending; the others write the
    # data dictionary straight, and the value goes out with the next push.
    c = make(name)
    client.updates.clear()
    deliver(client, c, "onchange", 6)
    assert client.updates == ([c.id] if pushes_first else [])
    assert c._data._needs_update is True


@pytest.mark.parametrize("name", MEMBERS)
def test_a_bound_state_receives_the_value(client, name):
    state = lk.State(v="start")
    c = make(name, **{KEY[name]: state.v})
    assert c._data[KEY[name]] == "start"
    deliver(client, c, "onchange", "end")
    assert state.v.value == "end"
    state.v = "again"
    assert c._data[KEY[name]] == "again"


@pytest.mark.parametrize("name", ["countfield", "switch", "rate", "huewell"])
def test_the_callback_gets_the_event_unchanged(client, calls, name):
    onchange = calls()
    c = make(name, onchange=onchange, eventData={"k": 1})
    deliver(client, c, "onchange", 1, front_data={"f": 2})
    (event,) = onchange
    assert event.data == {"f": 2} and not hasattr(event, "event_data")


@pytest.mark.parametrize("name", MEMBERS)
def test_a_dropped_component_is_collected(client, calls, name):
    # record -> handlers -> myonchange -> component -> record: a cycle the collector must see.
    c = make(name, onchange=calls())
    ref = weakref.ref(c)
    client.manager.components.clear()
    del c
    gc.collect()
    assert ref() is None
