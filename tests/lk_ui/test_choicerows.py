"""lk_ui.choicerows: selectable rows, the selection written back, the more-actions click."""
import gc
import importlib
import weakref

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin.testkit import deliver, dispatch

cmod = importlib.import_module("lumenkit.lk_ui.choicerows")


def rows():
    return [{"text": "Inbox", "icon": "mdi-inbox"}, {"text": "Sent", "icon": "mdi-send"},
            {"text": "Drafts", "icon": "mdi-file"}]


@pytest.fixture
def seen(monkeypatch):
    """The (event, eventData) pairs handed to handle_event_data, which passes the event on."""
    calls = []

    def handle_event_data(event, event_data):
        calls.append((event, event_data))
        return event
    monkeypatch.setattr(cmod, "handle_event_data", handle_event_data)
    return calls


def test_lk_name_is_the_module_function():
    assert lk.choicerows is cmod.choicerows


def test_three_rows_and_no_keywords(client):
    items = rows()
    c = lk.choicerows(items, css_class="ignored", style="ignored")
    record = client.record(c)
    options = record["content"]["options"]
    assert list(options) == ["data", "eventData", "handlers", "visible"] and options["eventData"] is None
    # The component's data also takes the eventData handed to the component base.
    assert dict(options["data"]) == {"items": items, "label": "", "selected": 0, "border": True, "width": 200,
                                     "moreActions": False, "eventData": None}
    assert options["data"]["items"] is items
    handlers = record["handlers"]
    assert list(handlers) == ["mychange", "myaction"] and handlers["myaction"] is None
    assert handlers["mychange"].__qualname__ == "choicerows.<locals>.wrap_change"
    with c:   # the component base's default: a container
        pass


def test_keywords(client):
    def onaction(event): pass
    c = lk.choicerows(rows(), "Mail", border=False, width=300, more=True, eventData={"k": 1}, onaction=onaction)
    data = c.data
    assert (data["label"], data["border"], data["width"], data["moreActions"]) == ("Mail", False, 300, True)
    assert client.record(c)["content"]["options"]["eventData"] == {"k": 1}
    assert client.record(c)["handlers"]["myaction"] is onaction


def test_template_shape(client, elements):
    template = client.record(lk.choicerows(rows()))["content"]["template"]
    select = "(e) => {data.selected = e.id; onserver('mychange', e)}"
    action = "(e) => {data.selected = e.id; onserver('myaction', e)}"
    assert elements(template) == [
        (0, "v-sheet", [(":width", "data.width"), (":border", "data.border")]),
        (1, "v-list", [("@click:select", select), ("density", "compact")]),
        (2, "v-list-subheader", [("v-if", "data.label")]),
        (3, "#text", "{{data.label}}"),
        (2, "v-list-item", [("v-for", "(item, i) in data.items"), (":key", "i"), (":value", "i"),
                            ("color", "primary"), (":active", "data.selected == i"),
                            ("@mouseenter.native", "item.isHovered = true"),
                            ("@mouseleave.native", "item.isHovered = false")]),
        (3, "template", [("v-slot:prepend", None)]),
        (4, "v-icon", [(":icon", "item.icon")]),
        (3, "template", [("v-slot:append", None), ("v-if", "data.moreActions && item.isHovered")]),
        (4, "v-btn", [("color", "grey-lighten-1"), ("icon", "mdi-dots-horizontal"), ("variant", "text"),
                      ("density", "compact"), ("@click.native.stop", action)]),
        (3, "v-list-item-title", [("v-text", "item.text")]),
    ]
    assert ":width=data.width :border=data.border" in template and "v-if=data.label>" in template
    assert ' density = "compact"' in template and "\\@" not in template


@pytest.mark.parametrize("event_data", [None, {"k": 1}])
def test_selecting_a_row(client, seen, event_data):
    got = []
    c = lk.choicerows(rows(), onchange=got.append, eventData=event_data)
    c.data
    client.updates.clear()
    deliver(client, c, "mychange", value={"id": 2, "value": 2})
    (event,) = got
    assert (type(event), event.value, event.index) == (Event, "Drafts", 2)
    assert seen == [(event, event_data)]
    assert (c.data["value"], c.data["index"], c.data["selected"]) == ("Drafts", 2, 2)
    assert client.updates == [c.id, c.id]   # each of the two attribute writes is sent at once


@pytest.fixture
def pushes(client, monkeypatch):
    """What the data held at each push: ("selected", "value", "index") as the record was sent."""
    vuetify_module = importlib.import_module("lumenkit.lk_core.vuetify")
    sent = []
    push = vuetify_module.update_cm

    def update_cm(component_id):
        data = client.manager.components[component_id]["content"]["options"]["data"]
        sent.append((data.get("selected"), data.get("value"), data.get("index")))
        push(component_id)
    monkeypatch.setattr(vuetify_module, "update_cm", update_cm)
    return sent


def test_every_push_carries_the_chosen_row_as_highlighted(client, pushes):
    c = lk.choicerows(rows())
    deliver(client, c, "mychange", value={"id": 2})
    deliver(client, c, "mychange", value={"id": 1})
    # The highlight is written before the first push of each selection, and adds none of its own.
    assert pushes == [(2, "Drafts", None), (2, "Drafts", 2), (1, "Sent", 2), (1, "Sent", 1)]
    assert client.updates == [c.id] * 4


def test_selecting_without_onchange_still_writes_back(client):
    c = lk.choicerows(rows())
    deliver(client, c, "mychange", value={"id": 1})
    assert (c.data["value"], c.data["index"]) == ("Sent", 1) and client.frames() == []


def test_onchange_is_compared_with_none_not_tested_for_truth(client):
    class Falsy:
        calls = []

        def __bool__(self):
            return False

        def __call__(self, event):
            self.calls.append(event.value)
    deliver(client, lk.choicerows(rows(), onchange=Falsy()), "mychange", value={"id": 0})
    assert Falsy.calls == ["Inbox"]


# The rows are the component's data as it is at the selection, however the page replaced them.
@pytest.mark.parametrize("replace", [
    lambda c, new: c.data.__setitem__("items", new),
    lambda c, new: setattr(c, "items", new),
    lambda c, new: setattr(c, "data", {**c.data, "items": new}),
    lambda c, new: c.data["items"].__setitem__(0, new[0]),
])
def test_rows_are_looked_up_in_the_current_data(client, replace):
    got = []
    c = lk.choicerows(rows(), onchange=lambda e: got.append(e.value))
    replace(c, [{"text": "Replaced", "icon": "mdi-x"}])
    deliver(client, c, "mychange", value={"id": 0})
    assert got == ["Replaced"] and c.value == "Replaced"


@pytest.mark.parametrize("value, error", [
    ({"index": 1}, KeyError),
    ({"id": 3}, IndexError),
    ("not a payload", TypeError),
    ({"id": "0"}, TypeError),
])
def test_bad_selections_write_nothing(client, value, error):
    c = lk.choicerows(rows(), onchange=lambda e: pytest.fail("called"))
    event = Event()
    event.value = value
    with pytest.raises(error):
        client.record(c)["handlers"]["mychange"](event)
    assert "value" not in c.data and "index" not in c.data and not hasattr(event, "index")
    deliver(client, c, "mychange", value=value)
    assert client.frames()[-1]["data"]["title"] == "App Error"


def test_a_row_without_text(client):
    c = lk.choicerows([{"icon": "mdi-x"}])
    deliver(client, c, "mychange", value={"id": 0})
    assert client.frames()[-1]["data"]["msg"] == "'text'" and "value" not in c.data


@pytest.mark.parametrize("make, called", [
    (lambda got: lambda: got.append("bare"), ["bare"]),
    (lambda got: lambda event: got.append(event.value), [{"id": 1}]),
    (lambda got: lambda state, value: got.append(value), [{"id": 1}]),
])
def test_more_actions_go_to_onaction_by_the_dispatcher_s_rule(client, make, called):
    got = []
    onaction = make(got)
    c = lk.choicerows(rows(), more=True, onaction=onaction)
    assert client.record(c)["handlers"]["myaction"] is onaction
    deliver(client, c, "myaction", value={"id": 1})
    assert got == called and "value" not in c.data


def test_without_onaction_the_click_is_ignored(client):
    c = lk.choicerows(rows())
    dispatch(client, c, "myaction", value={"id": 1})
    assert client.frames() == [] and "value" not in c.data


def python_choicerows(items, label="", **kwargs): pass


@pytest.mark.parametrize("args", [(), (1, 2, 3)])
def test_argument_errors_are_cpython_s(client, args):
    with pytest.raises(TypeError) as want:
        python_choicerows(*args)
    with pytest.raises(TypeError) as got:
        lk.choicerows(*args)
    assert str(got.value) == str(want.value).replace("python_choicerows", "choicerows")
    assert client.manager.components == {}


def test_a_dropped_component_is_collected(client):
    c = lk.choicerows(rows(), onchange=lambda e: c)
    ref = weakref.ref(c)
    client.manager.components.clear()
    del c
    gc.collect()
    assert ref() is None
