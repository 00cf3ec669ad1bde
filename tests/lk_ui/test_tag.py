"""lk_ui.tag: a label as a tag or a check tag; clicks and closes reach the callbacks given."""
import importlib
import inspect

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin import vuecheck
from lumenkit.standin.testkit import deliver, dispatch

tag = importlib.import_module("lumenkit.lk_ui.tag").tag

ELEMENT = ("<{0} v-bind=\"data.options\" :class=\"['mytag', data.css_name]\" :style=\"data.style ? data.style : {{}}\" "
           "\\@click=\"onserver('onclick', $event)\" \\@close=\"onserver('onclose', $event)\">{{{{ data.label }}}}</{0}>")
TAG, CHECK_TAG = ELEMENT.format("el-tag"), ELEMENT.format("el-check-tag")
OPTIONS = {"type": "", "closable": False, "disable-transitions": False, "hit": False, "color": "", "size": "",
           "effect": "light", "round": False, "checked": False}


def test_label_only(client):
    t = tag("新")
    record = client.record(t)
    assert record["content"]["template"] == TAG and record["handlers"] == {}
    assert list(record["content"]["options"]) == ["data", "handlers", "visible"]
    assert list(t.data) == ["options", "label", "css_name", "style"]
    assert list(t.data["options"].items()) == list(OPTIONS.items())
    assert (t.data["label"], t.data["css_name"], t.data["style"]) == ("新", "", "")
    for template in (TAG, CHECK_TAG):
        vuecheck.assert_compiles(template)


@pytest.mark.parametrize("kwargs, template, options", [
    ({"checked": True}, CHECK_TAG, {"checked": True}),
    ({"checked": "yes"}, CHECK_TAG, {"checked": True}),
    ({"checked": 0}, TAG, {"checked": False}),
    ({"closable": 1, "hit": [0], "round": "", "disable_transitions": 2.5},
     TAG, {"closable": True, "hit": True, "round": False, "disable-transitions": True}),
    ({"color": None, "type": "danger", "size": "small", "effect": "dark"},
     TAG, {"color": None, "type": "danger", "size": "small", "effect": "dark"}),
])
def test_options_and_template(client, kwargs, template, options):
    t = tag("x", **kwargs)
    assert client.record(t)["content"]["template"] == template
    assert t.data["options"] == {**OPTIONS, **options} and list(t.data["options"]) == list(OPTIONS)


@pytest.mark.parametrize("kwargs, css_name", [
    ({"className": "a"}, "a"), ({"className": "a", "css_name": "b"}, "b"), ({"css_name": "b"}, "b"),
    ({"css_name": None, "className": "a"}, None),
])
def test_css_name(client, kwargs, css_name):
    assert tag("x", **kwargs).data["css_name"] == css_name


def test_unread_keywords_do_not_reach_the_component(client):
    t = tag("x", data={"a": 1}, eventData={"k": 1}, visible=False, handlers={"e": print}, css_class="c", other=1,
            style="color: red")
    record = client.record(t)
    assert record["content"]["options"]["visible"] is True and record["handlers"] == {}
    assert list(t.data) == ["options", "label", "css_name", "style"] and t.data["style"] == "color: red"


def test_a_bound_label_follows_its_state(client):
    state = lk.State(label="one")
    t = tag(state.label)
    assert t.data["label"] == "one"
    state.label.value = "two"
    assert client.record(t)["content"]["options"]["data"]["label"] == "two"


@pytest.mark.parametrize("onclick, onclose, names", [
    (None, None, []), (0, "", []), (print, None, ["onclick"]), (None, print, ["onclose"]),
    (print, print, ["onclick", "onclose"]),
])
def test_handler_map_holds_only_the_callbacks_given(client, onclick, onclose, names):
    handlers = client.record(tag("x", onclick=onclick, onclose=onclose))["handlers"]
    assert list(handlers) == names
    assert [h.__qualname__ for h in handlers.values()] == [f"tag.<locals>.my{n}" for n in names]
    assert all(str(inspect.signature(h)) == "(event)" for h in handlers.values())


class Recorder:
    """A callable object (not a function): called with the event, whatever it returns is dropped."""

    def __init__(self):
        self.events = []

    def __call__(self, *args):
        self.events.append(args)
        return "ignored"


@pytest.mark.parametrize("event", ["onclick", "onclose"])
def test_events_reach_their_callback_with_the_event_unchanged(client, event):
    clicks, closes = Recorder(), Recorder()
    t = tag("x", onclick=clicks, onclose=closes, closable=True)
    payload = {"isTrusted": True, "type": event}
    deliver(client, t, event, value=payload)
    got, other = (clicks, closes) if event == "onclick" else (closes, clicks)
    ((received,),) = got.events
    assert type(received) is Event and received.value == payload and other.events == []
    assert client.frames() == []


def test_only_onclose_given_a_click_reaches_nothing(client):
    closes = Recorder()
    t = tag("x", onclose=closes)
    dispatch(client, t, "onclick", value={})
    assert closes.events == [] and client.frames() == []


@pytest.mark.parametrize("onclick, message", [
    (lambda event: 1 / 0, "division by zero"),
    (lambda: None, "<lambda>() takes 0 positional arguments but 1 was given"),
])
def test_callback_failures_are_reported_by_the_dispatcher(client, onclick, message):
    deliver(client, tag("x", onclick=onclick), "onclick", value={})
    (frame,) = client.frames()
    assert (frame["data"]["title"], frame["data"]["msg"], frame["data"]["type"]) == ("App Error", message, "error")


def test_other_road_names_made_at_run_time(client):
    recorder = Recorder()
    t = tag("x", **{"clos" + "able": 1, "che" + "cked": 1, "on" + "click": recorder, "class" + "Name": "n"})
    assert t.data["options"]["closable"] is True and t.data["css_name"] == "n"
    assert client.record(t)["content"]["template"] == CHECK_TAG
    deliver(client, t, "onclick", value=1)
    assert len(recorder.events) == 1


def python_tag(label, **kwargs): pass


@pytest.mark.parametrize("args, kwargs", [((), {}), (("a", "b"), {}), ((), {"type": "x"})])
def test_argument_errors_are_cpython_s(client, args, kwargs):
    with pytest.raises(TypeError) as want:
        python_tag(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        tag(*args, **kwargs)
    assert str(got.value) == str(want.value).replace("python_tag", "tag")
    assert client.manager.components == {}


def test_signature_and_docstring():
    assert str(inspect.signature(tag)) == "(label, **kwargs)" and lk.tag is tag
    assert tag.__doc__.startswith("创建标签组件")
    assert tag(label="by keyword").data["label"] == "by keyword"
