"""lk_ui.button: the button, its methods and step chains; the button group and the toggle."""
import gc
import html
import importlib
import inspect
import os
import subprocess
import sys
import weakref

import pytest

import lumenkit as lk
from lumenkit.standin.testkit import deliver

bmod = importlib.import_module("lumenkit.lk_ui.button")
vuetify = importlib.import_module("lumenkit.lk_core.vuetify").vuetify
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

PLAIN_DATA = {
    "label": "Go", "rightIcon": "", "icon": "", "iconSize": 14, "iconColor": "currentColor",
    "styleObject": {"cursor": "pointer", "user-select": "none", "width": "auto"},
}


def options_of(client, component):
    return client.record(component)["content"]["options"]


@pytest.fixture
def seen(monkeypatch):
    """What handle_event_data was given; it hands back a marked event of its own."""
    calls = []

    class Marked:
        def __init__(self, event, event_data):
            self.event, self.event_data, self.value = event, event_data, event.value

    def handle_event_data(event, event_data):
        calls.append(Marked(event, event_data))
        return calls[-1]
    monkeypatch.setattr(bmod, "handle_event_data", handle_event_data)
    return calls


def test_the_module_prints_its_line_once_under_both_names():
    code = "import lumenkit, lumenkit.lk_ui.button, lk_ui.button"
    out = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True, text=True,
                         env={**os.environ, "PYTHONPATH": f"{ROOT}:{ROOT}/lumenkit"}, check=True).stdout
    assert out.splitlines().count("this is module button") == 1


def test_lk_names_are_the_module_functions():
    assert (lk.button, lk.button_group, lk.button_toggle) == (bmod.button, bmod.button_group, bmod.button_toggle)


# ---- the record ------------------------------------------------------------------------------

def test_a_label_only_button(client):
    b = lk.button("Go")
    record = client.record(b)
    data = options_of(client, b)["data"]
    assert list(data) == [*PLAIN_DATA, "_css"] and {k: data[k] for k in PLAIN_DATA} == PLAIN_DATA
    assert record["handlers"] is None and record["type"] == "vuetify"
    assert ".mybutton.is-link:hover" in data["_css"] and "text-decoration: underline;" in data["_css"]
    assert "默认间距已移除，推荐使用父容器的 gap 属性或自定义 css_class" in data["_css"]
    with pytest.raises(TypeError, match="^'vuetify' object does not support the 'with' statement$"):
        with b:
            pass


def test_keywords_reach_the_data_in_kebab_case_and_the_component_base_unchanged(client, monkeypatch):
    given = []
    real = bmod.vuetify

    def spy(template, **kwargs):
        given.append(kwargs["data"])
        return real(template, **kwargs)
    monkeypatch.setattr(bmod, "vuetify", spy)
    # Keyword names made at run time take the same road as literal ones.
    b = lk.button("Go", type="primary", **{"".join(["css_", "class"]): "wide"}, loading_icon="Eleme",
                  **{"class" + "Name": "k"})
    # The button's own dictionary: kebab-case copies, no class keys (the base adds _css_class).
    assert list(given[0]) == [*PLAIN_DATA, "type", "loading-icon", "_css", "_css_class"]
    options = options_of(client, b)
    assert list(options) == ["data", "handlers", "with_context", "type", "loading_icon", "className", "visible"]
    # The component's copy also takes every keyword handed on.
    assert list(options["data"])[-3:] == ["_css_class", "loading_icon", "className"]
    assert options["data"]["_css_class"] == "wide"


@pytest.mark.parametrize("block, style, width, has_block", [
    (False, "", "auto", False),
    (True, "", "100%", True),
    (0, "", "auto", False),
    (True, "width: 50%", "50%", True),
])
def test_block_and_width(client, block, style, width, has_block):
    data = lk.button("Go", block, style=style).data
    assert data["styleObject"]["width"] == width and ("block" in data) == has_block
    if has_block:
        assert data["block"] is True and list(data).index("block") == list(data).index("styleObject") - 1


@pytest.mark.parametrize("style, added", [
    (" color : red ;; font-weight:bold ", {"color": "red", "font-weight": "bold"}),
    ("background: url(http://x/y.png)", {"background": "url(http://x/y.png)"}),
    ("no colon; top: 1px; top: 2px", {"top": "2px"}),
    ("cursor: default", {"cursor": "default"}),
])
def test_style_text_is_parsed_into_the_style_object(client, style, added):
    style_object = lk.button("Go", style=style).data["styleObject"]
    base = {"cursor": "pointer", "user-select": "none", "width": "auto"}
    assert style_object == {**base, **added} and list(style_object)[:3] == list(base)


def test_state_bindings_stay_bound(client):
    state = lk.State(label="Go", kind="primary")
    b = lk.button(state.label, type=state.kind)
    assert (b.data["label"], b.data["type"]) == ("Go", "primary")
    state.label = "Stop"
    assert b.data["label"] == "Stop"


def test_template_shape(client, elements):
    found = elements(client.record(lk.button("Go"))["content"]["template"])
    depth, tag, attrs = found[0]
    assert (depth, tag) == (0, "el-button")
    names = ["type", "size", "plain", "text", "bg", "link", "round", "circle", "dashed", "color", "dark",
             "disabled", "loading"]
    assert attrs == [(":" + n, "data." + n) for n in names] + [
        (":class", "['mybutton', data._unique_class, data._css_class, {'is-active': data.active}]"),
        (":style", "data.styleObject"),
        ("\\@click", "onserver('click', $event)"),
    ]
    left = "{'margin-right': (data.label || data.rightIcon) ? '5px' : '0px', 'font-size': data.iconSize + 'px', 'color': data.iconColor}"
    right = "{'margin-left': data.label ? '5px' : '0px', 'font-size': data.iconSize + 'px', 'color': data.iconColor}"
    assert found[1:] == [
        (1, "template", [("v-if", "data.icon")]),
        (2, "template", [("v-if", "data.icon.startsWith('bi-')")]),
        (3, "i", [(":class", "data.icon"), (":style", left)]),
        (2, "template", [("v-else", None)]),
        (3, "el-icon", [(":style", left)]),
        (4, "component", [(":is", "data.icon")]),
        (1, "span", [("v-if", "data.label"), ("style", "pointer-events: none;")]),
        (2, "#text", "{{ data.label }}"),
        (1, "template", [("v-if", "data.rightIcon")]),
        (2, "template", [("v-if", "data.rightIcon.startsWith('bi-')")]),
        (3, "i", [(":class", "data.rightIcon"), ("class", "el-icon--right"), (":style", right)]),
        (2, "template", [("v-else", None)]),
        (3, "el-icon", [("class", "el-icon--right"), (":style", right)]),
        (4, "component", [(":is", "data.rightIcon")]),
    ]


@pytest.mark.parametrize("kwargs", [
    {"data": {}}, {"handlers": {}}, {"with_context": True},
    {"".join(["da", "ta"]): {}},   # a name made at run time, not the interned literal
])
def test_component_base_keywords_clash_before_anything_is_registered(client, kwargs):
    name = next(iter(kwargs))
    with pytest.raises(TypeError) as want:
        vuetify("t", data={}, handlers=None, with_context=False, **kwargs)
    client.manager.components.clear()
    with pytest.raises(TypeError) as got:
        lk.button("Go", **kwargs)
    assert str(got.value) == str(want.value) and f"'{name}'" in str(got.value)
    assert client.manager.components == {}


def python_button(label, block=False, **kwargs): pass
def python_group(**kwargs): pass
def python_toggle(items=None, value=0, onchange=None, **kwargs): pass


@pytest.mark.parametrize("made, twin, args, kwargs", [
    ("button", python_button, (), {}),
    ("button", python_button, ("a", True, 3), {}),
    ("button", python_button, ("a",), {"label": "b"}),
    ("button_group", python_group, (1,), {}),
    ("button_toggle", python_toggle, (1, 2, 3, 4), {}),
    ("button_toggle", python_toggle, ([],), {"items": []}),
])
def test_argument_errors_are_cpython_s(client, made, twin, args, kwargs):
    with pytest.raises(TypeError) as want:
        twin(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        getattr(bmod, made)(*args, **kwargs)
    assert str(got.value) == str(want.value).replace("python_group", "button_group").replace(
        "python_toggle", "button_toggle").replace("python_button", "button")
    assert client.manager.components == {}


# ---- clicks ----------------------------------------------------------------------------------

class Clicks:
    def __init__(self):
        self.calls = []

    def only_self(self):
        self.calls.append("self")

    def self_and_event(self, event=None):
        self.calls.append(("self", event))


class Opaque:
    """A callable whose parameters inspect cannot read."""
    __signature__ = "not a signature"

    def __init__(self, calls):
        self.calls = calls

    def __call__(self, *args):
        if not args:
            raise TypeError("wants the event")
        self.calls.append(args)


def make_callbacks(calls):
    def none():
        calls.append(())

    def one(event):
        calls.append((event,))

    def two(a, b):
        calls.append((a, b))

    def declared_one(*args):
        calls.append(args)
    declared_one.__signature__ = inspect.signature(one)
    return {"none": none, "one": one, "star": lambda *args: calls.append(args), "two": two,
            "opaque": Opaque(calls), "declared": declared_one}


@pytest.mark.parametrize("name, count, got", [
    ("none", 0, [()]),
    ("one", 1, [("E",)]),
    ("star", 0, [()]),
    ("two", 2, "TypeError"),
    ("opaque", -1, [("E",)]),
    ("declared", 1, [("E",)]),  # a declared signature counts, not the code
])
def test_click_calls_the_callback_by_its_parameter_count(client, seen, name, count, got):
    calls = []
    onclick = make_callbacks(calls)[name]
    assert (len(inspect.getfullargspec(onclick).args) if count >= 0 else -1) == count
    b = lk.button("Go", onclick=onclick, eventData={"k": 1})
    assert client.record(b)["handlers"]["click"].__qualname__ == "button.<locals>.wrapped_click"
    assert "eventData" not in options_of(client, b)
    deliver(client, b, "click", value="V")
    assert [(m.value, m.event_data) for m in seen] == [("V", {"k": 1})]
    if got == "TypeError":
        assert calls == [] and client.frames()[-1]["data"]["title"] == "App Error"
    else:
        assert calls == [tuple(seen[0] if a == "E" else a for a in c) for c in got]


@pytest.mark.parametrize("method, calls, error", [
    ("only_self", [], True),              # counts 1: called with the event, which it refuses
    ("self_and_event", [("self", None)], False),  # counts 2: no argument works at once
])
def test_bound_methods_count_their_self(client, method, calls, error):
    clicks = Clicks()
    deliver(client, lk.button("Go", onclick=getattr(clicks, method)), "click")
    assert clicks.calls == calls
    assert (client.frames()[-1]["data"]["title"] == "App Error") if error else client.frames() == []


@pytest.mark.parametrize("onclick", ["", 0, None])
def test_a_falsy_onclick_registers_nothing(client, onclick):
    assert client.record(lk.button("Go", onclick=onclick))["handlers"] is None


def test_each_click_goes_through_handle_event_data_even_without_event_data(client, seen):
    got = []
    b = lk.button("Go", onclick=got.append)
    deliver(client, b, "click", value=1)
    deliver(client, b, "click", value=2)
    assert [(m.value, m.event_data) for m in seen] == [(1, None), (2, None)] and got == seen


# ---- the handle's methods --------------------------------------------------------------------

@pytest.mark.parametrize("steps, label, loading, saved", [
    ([(True,), (True,), (False,)], "Go", False, False),
    ([(False,)], "Go", False, False),
    ([("⌛ 处理中...",)], "⌛ 处理中...", True, True),
    ([(True, "加载中...")], "加载中...", True, True),
    ([(True,)], "Go", True, True),
    ([(0,)], "Go", True, True),
    ([(None,)], "Go", True, True),
    ([("",)], "", True, True),
    ([("",), (False,)], "Go", False, False),
    ([("a",), ("b",), (False,)], "Go", False, False),
])
def test_loading_states(client, steps, label, loading, saved):
    b = lk.button("Go")
    for args in steps:
        assert b.loading(*args) is b
    assert (b.prop["label"], b.prop["loading"]) == (label, loading)
    assert hasattr(b, "_original_label") == saved


def test_loading_false_on_a_fresh_button_writes_only_loading(client):
    b = lk.button("Go")
    before = dict(b.data)
    b.loading(False)
    assert dict(b.data) == {**before, "loading": False}


def test_caption_while_loading_gives_way_to_the_saved_label(client):
    b = lk.button("Go")
    b.loading(True).caption("Other")
    assert b.prop.label == "Other"
    b.loading(False)
    assert b.prop.label == "Go"


@pytest.mark.parametrize("calls, disabled", [
    ([("disabled",)], True),
    ([("disabled", False)], False),
    ([("disabled", "yes")], "yes"),
    ([("disabled",), ("enabled",)], False),
])
def test_disabled_and_enabled(client, calls, disabled):
    b = lk.button("Go")
    for name, *args in calls:
        assert getattr(b, name)(*args) is b
    assert b.prop["disabled"] == disabled


@pytest.mark.parametrize("call", [
    lambda b: b.loading(),
    lambda b: b.loading(True),
    lambda b: b.loading(False),
    lambda b: b.loading("x").loading(False),
    lambda b: b.caption("New"),
    lambda b: b.disabled(),
    lambda b: b.enabled(),
])
def test_methods_end_with_the_push(client, call):
    b = lk.button("Go")
    b.data
    client.updates.clear()
    call(b)
    assert client.updates and client.updates[-1] == b.id
    pushed = len(client.updates)
    b.data  # nothing left pending: reading pushes nothing more
    assert len(client.updates) == pushed


def test_methods_are_the_handle_s_own_bound_methods(client):
    b, other = lk.button("Go"), lk.button("Other")
    for name in ("loading", "caption", "disabled", "enabled", "click"):
        method = getattr(b, name)
        assert method.__self__ is b and name in vars(b) and getattr(other, name).__self__ is other
    assert str(inspect.signature(b.loading)) == "(value=True, loading_text=None)"
    assert [str(inspect.signature(getattr(b, n))) for n in ("caption", "disabled", "enabled", "click")] == [
        "(new_caption)", "(value=True)", "()", "(handler=None, **kwargs)"]
    b.caption("Next").disabled()
    assert (b.prop.label, b.prop.disabled) == ("Next", True)
    assert "loading" not in b.prop and "caption" not in b.prop


# ---- step chains ------------------------------------------------------------------------------

def test_click_without_a_function_changes_nothing_until_then(client):
    b = lk.button("Go", eventData={"e": 1})
    chain = b.click()
    assert type(chain).__name__ == "StepSeries" and chain.component is b
    assert (chain.event_type, chain.event_data, chain.queue) == ("click", {"e": 1}, [])
    assert client.record(b)["handlers"] is None
    got = []
    assert chain.then(lambda event: got.append(event.value)) is chain
    deliver(client, b, "click", value=7)
    assert got == [7]


def test_onclick_then_chains_in_the_order_attached(client):
    order = []
    b = lk.button("Go", onclick=lambda: order.append("onclick"))
    b.click(lambda: order.append("first")).then(lambda: order.append("then"))
    b.click(lambda: order.append("second"))
    deliver(client, b, "click")
    assert order == ["onclick", "first", "then", "second"]


def test_click_keywords(client):
    got = []
    b = lk.button("Go")
    chain = b.click(lambda: got.append("ignored"), fn=lambda x, y: got.append((x, y)), inputs=[1, 2],
                    outputs=["o"], other=5)
    assert [(s["inputs"], s["outputs"]) for s in chain.queue] == [([1, 2], ["o"])]
    deliver(client, b, "click")
    assert got == [(1, 2)]


def test_click_with_fn_none_queues_nothing(client):
    b = lk.button("Go")
    assert b.click(lambda: None, fn=None).queue == [] and client.record(b)["handlers"] is None


# ---- life ------------------------------------------------------------------------------------

def test_a_dropped_button_is_collected(client):
    b = lk.button("Go", onclick=lambda e: b.caption("x"))
    b.click(lambda: None)
    ref = weakref.ref(b)
    client.manager.components.clear()
    del b
    gc.collect()
    assert ref() is None


# ---- button group ------------------------------------------------------------------------------

@pytest.mark.parametrize("kwargs, data", [
    ({}, {"visible": True, "direction": "horizontal"}),
    ({"direction": "vertical", "visible": False}, {"visible": False, "direction": "vertical"}),
    ({"data": {"direction": "vertical"}}, {"direction": "vertical", "visible": True}),
    ({"css_class": "x", "style": "y", "handlers": {"click": print}}, {"visible": True, "direction": "horizontal"}),
])
def test_button_group_data(client, kwargs, data):
    group = lk.button_group(**kwargs)
    options = options_of(client, group)
    assert dict(options["data"]) == data and list(options["data"]) == list(data)
    assert list(options) == ["data", "with_context", "visible"] and client.record(group)["handlers"] is None
    if "data" in kwargs:
        assert kwargs["data"] == data   # written into, not copied


def test_button_group_holds_its_buttons(client, elements):
    group = lk.button_group()
    with group:
        inside = lk.button("In")
    outside = lk.button("Out")
    assert [r["id"] for r in client.children(group)] == [inside.id]
    assert client.record(outside)["parent"] is None
    assert elements(client.record(group)["content"]["template"]) == [
        (0, "el-button-group", [(":direction", "data.direction"), ("v-show", "data.visible")])]


# ---- toggle --------------------------------------------------------------------------------------

def toggle_template(color="lightgray", rounded="0", density="compact", multiple="false", pairs=(
        ("Default", "default"), ("Primary", "primary"))):
    return [(0, "v-btn-toggle", [("v-model", "data.text"), ("color", color), ("rounded", rounded),
                                 ("density", density), ("group", None), (":multiple", multiple),
                                 ("\\@update:modelValue", "onserver('change', $event)")])] + [
        x for label, value in pairs
        for x in ((1, "v-btn", [("class", "text-grey-darken-1"), ("value", value)]), (2, "#text", label))]


def test_toggle_defaults(client, elements):
    toggle = lk.button_toggle()
    record = client.record(toggle)
    assert elements(record["content"]["template"]) == toggle_template()
    assert dict(record["content"]["options"]["data"]) == {
        "text": 0, "items": [("Default", "default"), ("Primary", "primary")]}
    assert list(record["content"]["options"]) == ["data", "handlers", "with_context", "visible"]
    assert record["handlers"] is None
    with pytest.raises(TypeError, match="does not support the 'with' statement"):
        with toggle:
            pass


@pytest.mark.parametrize("kwargs, template", [
    ({"items": ["a", ("B", "b"), ["C", 3]]}, {"pairs": (("a", "a"), ("B", "b"), ("C", "3"))}),
    ({"multiple": True, "value": ["a"]}, {"multiple": "true"}),
    ({"color": "primary", "rounded": 8, "density": "comfortable"},
     {"color": "primary", "rounded": "8", "density": "comfortable"}),
    ({"items": []}, {"pairs": ()}),
])
def test_toggle_options(client, elements, kwargs, template):
    toggle = lk.button_toggle(**kwargs)
    assert elements(client.record(toggle)["content"]["template"]) == toggle_template(**template)
    if "items" in kwargs:
        assert toggle.data["items"] == [(i, i) if isinstance(i, str) else i for i in kwargs["items"]]


PASTED = '<b onclick="x()">{{ secret }}</b> & \'q\''


@pytest.mark.parametrize("kwargs", [
    {"items": [PASTED]},
    {"items": [("Label", PASTED)]},
    {"color": PASTED}, {"rounded": PASTED}, {"density": PASTED},
])
def test_pasted_text_is_escaped(client, elements, kwargs):
    template = client.record(lk.button_toggle(**kwargs))["content"]["template"]
    assert "{{" not in template and "<b" not in template and "x()\"" not in template
    shown = [html.unescape(v) for _, tag, attrs in elements(template)
             for v in ([attrs] if tag == "#text" else [v for _, v in attrs if v])]
    assert PASTED in shown


def test_a_file_name_with_a_lone_surrogate_pastes_as_a_reference(client):
    name = os.fsdecode(b"caf\xe9.txt")
    toggle = lk.button_toggle(items=[name, ("Q", name)])
    template = client.record(toggle)["content"]["template"]
    assert template.count(">caf&#56553;.txt</v-btn>") == 1 and template.count('value="caf&#56553;.txt"') == 2
    assert toggle.data["items"] == [(name, name), ("Q", name)]


# `:multiple` is an expression in the browser: only a bool's or a number's own text goes in.
@pytest.mark.parametrize("multiple, text", [
    (True, "true"), (False, "false"), (1, "1"), (0, "0"), (0.5, "0.5"),
    (None, "false"), ("", "false"), ("yes", "true"), ("alert(1)", "true"), (PASTED, "true"),
    (float("nan"), "true"),
])
def test_multiple_is_written_as_a_literal(client, elements, multiple, text):
    template = client.record(lk.button_toggle(multiple=multiple))["content"]["template"]
    assert dict(elements(template)[0][2])[":multiple"] == text


@pytest.mark.parametrize("item, error, message", [
    (5, TypeError, "cannot unpack non-iterable int object"),
    (("a",), ValueError, r"not enough values to unpack \(expected 2, got 1\)"),
    (("a", "b", "c"), ValueError, r"too many values to unpack \(expected 2"),
])
def test_toggle_items_that_do_not_pair(client, item, error, message):
    with pytest.raises(error, match=message):
        lk.button_toggle(items=["ok", item])
    assert client.manager.components == {}


def test_toggle_change_hands_the_event_on_unchanged(client, seen):
    got = []
    given = {}
    toggle = lk.button_toggle(onchange=got.append, data=given, eventData={"x": 1})
    handler = client.record(toggle)["handlers"]["change"]
    assert handler.__qualname__ == "button_toggle.<locals>.wrapped_change"
    assert list(inspect.signature(handler).parameters) == ["event"]
    deliver(client, toggle, "change", value=["default"])
    assert [e.value for e in got] == [["default"]] and type(got[0]).__name__ == "Event"
    assert seen == [] and toggle.data["text"] == 0
    assert list(given) == ["text", "items"]


def test_toggle_change_errors_reach_the_dispatcher(client):
    def fail(event):
        raise RuntimeError("toggle broke")
    deliver(client, lk.button_toggle(onchange=fail), "change", value="primary")
    assert client.frames()[-1]["data"]["msg"] == "toggle broke"
