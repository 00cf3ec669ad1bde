"""lk_ui.write: the pieces of the first pass, joining, the tag road, and following bound values
through a combined state."""
import importlib
import inspect

import pytest

import lumenkit as lk
from lumenkit.lk_core.reactive import State

write_module = importlib.import_module("lumenkit.lk_ui.write")
write = write_module.write

ZWSP = "\u200b"


def shown(client, handle):
    record = client.record(handle)
    return record["content"]["markdown"] if record["type"] == "markdown" else record["content"]["text"]


class Text(str):
    pass


class Custom:
    def __str__(self):
        return "    custom"


class Valued:
    """Has `value` but is no binding: shown through str() at first."""

    def __init__(self, value):
        self.value = value

    def __str__(self):
        return "valued"


@pytest.mark.parametrize("args, text", [
    ((), ""),
    (("a", 1, [1, 2]), " a 1 [1, 2]"),
    (("    x\n    y",), " x\ny"),
    (({"k": 1},), " {'k': 1}" + ZWSP),
    (((1, "a"), True, 2.5, None), " (1, 'a') True 2.5 None"),
    ((Text("  t"), Custom(), Valued(3)), " t custom valued"),
    (("  \n  a\n   b",), " \na\n b"),
])
def test_pieces_and_joining(client, args, text):
    handle = write(*args)
    assert client.record(handle)["type"] == "markdown" and shown(client, handle) == text


def test_keywords_go_to_markdown_without_tag(client):
    for tag in ("", None, 0):
        record = client.record(write("x", tag=tag, className="c", style="s"))
        assert record["type"] == "markdown" and record["content"]["options"] == {"className": "c", "style": "s"}
    assert client.record(write("x"))["content"]["options"] == {}


def test_a_tag_goes_to_the_runtime_text(client):
    record = client.record(write("Title", 2, tag="h1", style="s"))
    assert record["type"] == "text"
    assert record["content"] == {"text": " Title 2", "tag": "h1", "options": {"style": "s"}}


def test_components_are_reached_through_the_module_globals(client, monkeypatch):
    seen = []
    monkeypatch.setattr(write_module, "markdown", lambda *a, **k: seen.append(("markdown", a, k)) or "m")
    monkeypatch.setattr(write_module, "text", lambda *a, **k: seen.append(("text", a, k)) or "t")
    assert write("a", x=1) == "m" and write("b", tag="p", x=2) == "t"
    assert seen == [("markdown", (" a",), {"x": 1}), ("text", (" b",), {"tag": "p", "x": 2})]


def test_module_imports(client):
    assert write_module.markdown is importlib.import_module("lumenkit.lk_ui.markdown").markdown
    assert write_module.text is lk.lk_ui.text and write_module.dedent is importlib.import_module("textwrap").dedent
    assert lk.write is write and str(inspect.signature(write)) == "(*args, **kwargs)"


# ---- bound values -----------------------------------------------------------------------------

def test_bound_value_is_followed(client):
    state = State(total="5")
    handle = write("Total:", state.total, {"d": 1})
    record = client.record(handle)
    assert record["content"]["markdown"] == " Total: 5 {'d': 1}" + ZWSP
    client.clear()
    state.total = "6"
    assert record["content"]["markdown"] == " Total: 6 {'d': 1}" and client.updates == [handle.id]


def test_combined_state_is_a_state_of_the_first_binding_s_class(client, monkeypatch):
    class Mine(State):
        pass

    made = []
    monkeypatch.setattr(write_module, "markdown", lambda content, **k: made.append(content))
    first, second = Mine(a="1"), State(b="2")
    write(first.a, second.b)
    (binding,) = made
    assert type(binding._state) is Mine and binding._attr_name == "combined_text" and binding.value == " 1 2"
    second.b = "3"
    assert binding.value == " 1 3"


def test_two_bindings_of_one_value_recompute_twice(client, monkeypatch):
    state = State(v="a")
    handle = write(state.v, state.v)
    combined = []
    recompute = write_module.dedent
    monkeypatch.setattr(write_module, "dedent", lambda text: combined.append(text) or recompute(text))
    client.clear()
    state.v = "b"
    assert shown(client, handle) == " b b" and combined == ["b", "b", "b", "b"]
    assert client.updates == [handle.id]


def test_recompute_reads_every_value_and_drops_the_marker(client):
    state = State(n=1)
    handle = write(state.n, Valued("later"), {"k": 2}, [3])
    assert shown(client, handle) == " 1 valued {'k': 2}" + ZWSP + " [3]"
    state.n = {"x": 1}
    assert shown(client, handle) == " {'x': 1} later {'k': 2} [3]"


def test_bound_value_that_is_no_string_is_not_dedented(client):
    class Indented:
        def __str__(self):
            return "  kept"

    state = State(v=Indented())
    handle = write(state.v)
    assert shown(client, handle) == "   kept"
    state.v = "  dedented"
    assert shown(client, handle) == " dedented"


def test_tagged_write_follows_through_the_text_component(client):
    state = State(v="1")
    handle = write("n =", state.v, tag="h2")
    assert shown(client, handle) == " n = 1"
    state.v = "2"
    assert shown(client, handle) == " n = 2" and client.record(handle)["content"]["tag"] == "h2"


class Loose:
    """A binding by attributes whose state has no `watch` and takes combined_text."""

    def __init__(self, value, state):
        self.value, self._state, self._attr_name = value, state, "x"


class Plain:
    def __init__(self, **values):
        self.__dict__.update(values)


def test_state_without_watch_gets_no_callback(client, monkeypatch):
    made = []
    monkeypatch.setattr(write_module, "markdown", lambda content, **k: made.append(content))
    write("a", Loose("b", Plain()))
    assert made == [" a b"]


def test_errors_of_building_the_combined_state_pass(client):
    with pytest.raises(TypeError, match=r"^object\(\) takes no arguments$"):
        write(Loose("v", object()))
    assert client.manager.components == {}


def test_path_binding_is_followed(client):
    state = State(items=["a", "b"])
    handle = write("first:", state.items[0])
    assert shown(client, handle) == " first: a"
    state.items = ["z", "b"]
    assert shown(client, handle) == " first: z"
