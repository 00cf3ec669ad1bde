"""lk_ui.markdown: text preparation and slot numbering, areas and `slot`, following a bound text,
`md` and the module's own `html`."""
import importlib
import inspect

import pandas as pd
import pytest

import lumenkit as lk
from lumenkit.lk_core.component import props

markdown_module = importlib.import_module("lumenkit.lk_ui.markdown")
markdown, md, html = markdown_module.markdown, markdown_module.md, markdown_module.html

ZWSP = "\u200b"


def span(slot_id, tip=None):
    tip = f' data-tip="{tip}"' if tip else ""
    return f'<span class="slot-container" id="{slot_id}"{tip}></span>'


def bare(slot_id):
    return f'<span id="{slot_id}"></span>'


def ids_of(handle):
    return [area.element_id for area in getattr(handle, "containers", [])]


class Valued:
    def __init__(self, value):
        self.value = value


CODE = "```\n{slot} {slot#c} <span id=\"y\"></span>\n```"


@pytest.mark.parametrize("given, text, ids", [
    (42, "42" + ZWSP, []),
    (None, "None" + ZWSP, []),
    ("plain *md*", "plain *md*", []),
    (Valued("from value {slot}"), "from value " + bare("slot_0"), ["slot_0"]),
    (Valued(7), "7" + ZWSP, []),
    ("a {slot} b {slot#x} c {slot##Note}",
     f"a {bare('slot_1')} b {span('x')} c {span('slot_0', 'Note')}", ["x", "slot_0", "slot_1"]),
    ("{slot#} and {slot#}", f"{span('slot_0')} and {span('slot_0')}", ["slot_0", "slot_1"]),
    ("{slot#x#}", "{slot#x#}", ["x"]),
    ("{slot#a#b#c} {slot#t#tip }", f"{span('a', 'b#c')} {span('t', 'tip ')}", ["a", "t"]),
    ("{slot#a\nb}", span("a\nb"), ["a\nb"]),
    ("{slot#a#b\nc}", "{slot#a#b\nc}", []),
    ("{slot#a{slot#b}", span("a{slot", "b"), ["a{slot"]),
    (CODE, CODE, ["y"]),
    ("{slot} ```x {slot}``` {slot#} {slot}", f"{bare('slot_0')} ```x {{slot}}``` {span('slot_1')} {bare('slot_2')}",
     ["slot_0", "slot_1", "slot_2"]),
    ("``` open {slot}", "``` open " + bare("slot_0"), ["slot_0"]),
    ("<span id='chart'></span> <span  id = \"n\" >\n</span> <span class='c' id='no'></span>",
     "<span id='chart'></span> <span  id = \"n\" >\n</span> <span class='c' id='no'></span>", ["chart", "n"]),
    ("{slot} <span id=\"slot_0\"></span> <span id='z'></span><span id='z'></span>",
     f"{bare('slot_0')} <span id=\"slot_0\"></span> <span id='z'></span><span id='z'></span>", ["slot_0", "z"]),
    ("{slot#x} {slot#x}", f"{span('x')} {span('x')}", ["x", "x"]),
    ('{slot#"><b>x</b>#<i>}', span('"><b>x</b>', "<i>"), ['"><b>x</b>']),
])
def test_text_preparation(client, given, text, ids):
    handle = markdown(given)
    assert client.record(handle)["content"]["markdown"] == text and ids_of(handle) == ids


def test_record_and_options(client):
    handlers = {"click": print}
    handle = markdown("t", handlers=handlers, style="x", className="wide")
    record = client.record(handle)
    assert record["type"] == "markdown" and record["handlers"] is None and type(handle) is props
    assert list(record["content"]) == ["markdown", "options"]
    assert list(record["content"]["options"].items()) == [("handlers", handlers), ("style", "x"), ("className", "wide")]


@pytest.mark.parametrize("class_name, options", [("", {}), (None, {}), (0, {}), ("c", {"className": "c"})])
def test_class_name_only_when_truthy(client, class_name, options):
    assert client.record(markdown("t", className=class_name))["content"]["options"] == options


def test_areas_are_made_per_slot_in_order(client):
    handle = markdown("{slot#x} {slot} {slot#x}")
    record_id = client.record(handle)["id"]
    assert [(a.parent_id, a.key, a.element_id, a.owner) for a in handle.containers] == [
        (record_id, i, i, "markdown") for i in ("x", "x", "slot_0")]
    first_x, last_x, _ = handle.containers
    assert first_x is not last_x and handle.slot("x") is last_x and handle.slot(index=0) is first_x


def test_text_without_slots(client):
    handle = markdown("no slots")
    assert not hasattr(handle, "containers")
    with pytest.raises(ValueError, match=r"^No available containers$"):
        handle.slot()
    with pytest.raises(IndexError, match=r"^Slot index out of range$"):
        handle.slot(index=0)


def test_slot_attributes(client):
    handle = markdown("{slot}")
    assert handle.container is handle.slot and handle.slot.__qualname__ == "markdown.<locals>.slot"
    assert str(inspect.signature(handle.slot)) == "(id=None, index=None)"
    assert str(inspect.signature(handle.__getitem__)) == "(key)"


def test_index_and_id_hand_out_the_same_area(client):
    handle = markdown("{slot#a} {slot#b} {slot}")
    for i, slot_id in enumerate(["a", "b", "slot_0"]):
        assert handle.slot(index=i) is handle.slot(slot_id) is handle.slot(index=i) is handle.containers[i]


def test_first_free_area_skips_what_was_handed_out(client):
    handle = markdown("{slot#a} {slot#b} {slot#c} {slot#d}")
    a, b, c, d = handle.containers
    assert handle.slot("b") is b and handle.slot(index=0) is a
    assert handle.slot() is c and handle.slot(None, None) is d
    assert handle._used_containers == {"a", "b", "c", "d"}
    with pytest.raises(ValueError, match=r"^No available containers$"):
        handle.slot("")


class Index(int):
    """An int subclass whose comparisons would say otherwise: the value counts."""

    def __lt__(self, other):
        return True

    def __ge__(self, other):
        return True


@pytest.mark.parametrize("index, found", [(1, 1), (True, 1), (False, 0), (Index(1), 1), (-1, None), (2, None),
                                          (2 ** 80, None), (-(2 ** 80), None)])
def test_slot_index(client, index, found):
    handle = markdown("{slot} {slot}")
    if found is None:
        with pytest.raises(IndexError, match=r"^Slot index out of range$"):
            handle.slot("ignored", index)
        return
    assert handle.slot("ignored", index) is handle.containers[found]
    assert handle._used_containers == {f"slot_{found}"}


def test_an_index_past_the_ids_of_a_grown_containers_list(fresh_python, monkeypatch):
    # The index is checked against the public list, the id read from the component's own: once
    # the public list had grown, that read went past its end (a crash, so in a process of its own).
    monkeypatch.setenv("PYTHONMALLOC", "debug")
    out = fresh_python("""
from lumenkit.standin import testkit
testkit.reset(); testkit.new_client()
from lumenkit.lk_ui.markdown import markdown
for grow in ("append", "+=", "extend"):
    handle = markdown("{slot} {slot}")
    first, extra = handle.containers[1], object()
    if grow == "append": handle.containers.append(extra)
    if grow == "+=": handle.containers += [extra]
    if grow == "extend": handle.containers.extend([extra, extra])
    try:
        handle.slot(index=2)
    except IndexError as e:
        print(grow, "IndexError", e, handle.slot(index=1) is first, sorted(handle._used_containers))
""")
    assert out[-3:] == [f"{grow} IndexError list index out of range True ['slot_1']" for grow in ("append", "+=", "extend")]


def test_an_index_that_is_no_int_leaves_the_id_to_decide(client):
    handle = markdown("{slot} {slot}")
    assert handle.slot("slot_1", index="0") is handle.containers[1]
    assert handle.slot(index=1.0) is handle.containers[0]


def test_unknown_id_makes_a_new_area_outside_containers(client):
    handle = markdown("{slot}")
    record_id = client.record(handle)["id"]
    made = handle.slot("later")
    assert (made.parent_id, made.key, made.element_id, made.owner) == (record_id, "later", "later", "markdown")
    assert handle.slot("later") is made and ids_of(handle) == ["slot_0"]
    assert handle.slot() is handle.containers[0]
    with pytest.raises(ValueError):
        handle.slot()


def test_subscript_function_takes_the_key_as_an_id(client):
    handle = markdown("{slot} {slot}")
    assert handle.__getitem__(0) is handle.containers[0]
    one = handle.__getitem__(1)
    assert one.element_id == 1 and one not in handle.containers
    assert handle.__getitem__("slot_1") is handle.containers[1]
    with pytest.raises(TypeError):
        handle.__getitem__(["unhashable"])


def test_components_created_in_a_slot_land_there(client):
    handle = markdown("Chart: {slot#chart}")
    with handle.slot("chart") as area:
        inside = lk.text("x")
    assert [r["id"] for r in client.children(area)] == [inside.id]


# ---- a bound text -----------------------------------------------------------------------------

def test_bound_text_follows_the_state(client):
    state = lk.State(body="a {slot}")
    handle = markdown(state.body)
    record = client.record(handle)
    assert record["content"]["markdown"] == "a " + bare("slot_0")
    client.clear()
    state.body = "b {slot}"
    assert record["content"]["markdown"] == "b {slot}" and client.updates == [handle.id]
    assert ids_of(handle) == ["slot_0"]
    state.body = 5
    assert record["content"]["markdown"] == "5" and client.updates == [handle.id] * 2
    state.body = 5
    assert client.updates == [handle.id] * 2


def test_bound_path_follows_its_own_part(client):
    state = lk.State(parts={"a": "first", "b": "other"})
    handle = markdown(state.parts["a"])
    assert client.record(handle)["content"]["markdown"] == "first"
    state.parts = {"a": "second", "b": "other"}
    assert client.record(handle)["content"]["markdown"] == "second"


def test_bound_dataframe_follows_the_state(client):
    first, second = pd.DataFrame({"n": [1]}), pd.DataFrame({"n": [2]})
    state = lk.State(frame=first)
    handle = markdown(state.frame)
    assert client.record(handle)["content"]["markdown"] == str(first) + ZWSP
    state.frame = second
    assert client.record(handle)["content"]["markdown"] == str(second) and client.updates == [handle.id]


class Binding:
    """A binding by its attributes alone, whose state may lack `watch`."""

    def __init__(self, state, value):
        self._state, self._attr_name, self.value = state, "name", value


class Watching:
    def __init__(self, error=None):
        self.watched, self.error = [], error

    def watch(self, name):
        if self.error:
            raise self.error
        return lambda callback: self.watched.append((name, callback))


def test_binding_is_recognised_by_its_attributes(client):
    state = Watching()
    handle = markdown(Binding(state, "v"))
    ((name, callback),) = state.watched
    assert name == "name" and callback.__qualname__ == "markdown.<locals>._on_change"
    assert callback(["new"]) is None
    assert client.record(handle)["content"]["markdown"] == "['new']" and client.updates == [handle.id]


def test_no_watch_no_callback_and_watch_errors_pass(client):
    assert client.record(markdown(Binding(object(), "v")))["content"]["markdown"] == "v"
    with pytest.raises(LookupError, match="nope"):
        markdown(Binding(Watching(LookupError("nope")), "v"))


def test_update_when_the_record_is_gone_changes_nothing(client):
    state = Watching()
    handle = markdown(Binding(state, "v"))
    record = client.record(handle)
    del record["content"]
    state.watched[0][1]("new")
    assert client.updates == [] and "content" not in record


# ---- md and html ------------------------------------------------------------------------------

def test_md_is_markdown_under_another_first_name(client):
    handle = md("x {slot}", className="c")
    record = client.record(handle)
    assert record["content"]["markdown"] == "x " + bare("slot_0") and record["content"]["options"] == {"className": "c"}
    assert client.record(md(html="y"))["content"]["markdown"] == "y"
    assert str(inspect.signature(md)) == "(html, **kwargs)" and lk.md is md and lk.markdown is markdown


def test_md_goes_through_the_module_s_markdown(client, monkeypatch):
    seen = []
    monkeypatch.setattr(markdown_module, "markdown", lambda *a, **k: seen.append((a, k)) or "made")
    assert md("t", style="s") == "made" and seen == [(("t",), {"style": "s"})]


def test_html_registers_an_html_record(client):
    handlers = {"click": print}
    handle = html("<b>bold</b>", False, handlers, True)
    record = client.record(handle)
    assert type(handle) is props and record["type"] == "html" and record["handlers"] is handlers
    assert list(record["content"].items()) == [("html", "<b>bold</b>"), ("visible", False), ("is_root_style", True)]
    defaults = client.record(html(html_content="x"))
    assert list(defaults["content"].values()) == ["x", True, False] and defaults["handlers"] is None


@pytest.mark.parametrize("function", [markdown, md, html])
def test_markup_is_kept_verbatim_and_said_to_be_trusted(client, function):
    markup = "<script>alert(1)</script><b onclick='x()'>{{ data }}</b>"
    content = client.record(function(markup))["content"]
    assert markup in content.values() and "可信" in function.__doc__


@pytest.mark.parametrize("call, message", [
    (lambda: markdown(), r"^markdown\(\) missing 1 required positional argument: 'markdown_text'$"),
    (lambda: markdown("a", "b"), r"^markdown\(\) takes 1 positional argument but 2 were given$"),
    (lambda: md("a", markdown_text="b"), r"^markdown\(\) got multiple values for argument 'markdown_text'$"),
    (lambda: html(), r"^html\(\) missing 1 required positional argument: 'html_content'$"),
    (lambda: html(1, 2, 3, 4, 5), r"^html\(\) takes from 1 to 4 positional arguments but 5 were given$"),
])
def test_argument_errors_register_nothing(client, call, message):
    with pytest.raises(TypeError, match=message):
        call()
    assert client.manager.components == {}


def test_argument_errors_of_the_handle_functions(client):
    handle = markdown("{slot}")
    with pytest.raises(TypeError, match=r"takes from 0 to 2 positional arguments but 3 were given$"):
        handle.slot(1, 2, 3)
    with pytest.raises(TypeError, match=r"missing 1 required positional argument: 'key'$"):
        handle.__getitem__()
