"""The event dispatcher: lookup, page switch, call forms, the Event, failures."""
import asyncio
import functools
import gc
import importlib
import inspect
import os
import subprocess
import sys
import types
import weakref

import pytest

import lk_core
from lk_core.base import Event
from lk_core.main import getcm
from lumenkit.lk_modules import serialhooks
from lumenkit.standin import testkit
from lumenkit.standin.testkit import deliver, dispatch, new_client

ROOT = __file__.rsplit("/tests/", 1)[0]




@pytest.fixture
def client(loop):
    return new_client()


def component(handlers, page="second_orders", content=None):
    record = getcm().add_component("vuetify", {"options": {}} if content is None else content, handlers)
    record["page"] = page
    return record


def notifications(client):
    return [f["data"] for f in client.frames() if f["func"] == "notify"]


def current_page():
    return lk_core.get_context_var(lk_core.context_page), lk_core.config.cp


# ---- which events reach a handler ------------------------------------------------------------

@pytest.mark.parametrize("handlers, target", [
    ({"click": print}, "no-such-id"),
    (None, None),
    ({}, None),
])
def test_unknown_component_or_no_handlers_changes_nothing(client, loop, handlers, target):
    record = component(handlers)
    result = loop.run(serialhooks.handle_component_event(
        client.session_state, target or record["id"], "click", 1, None, None))
    assert result is None
    assert "cid" not in client.session_state
    assert current_page() == ("main", "main")


@pytest.mark.parametrize("handlers", [{"other": print}, {"click": None}])
def test_missing_or_none_handler_switches_the_page_only(client, handlers):
    record = component(handlers, page="second_shop___cart")
    dispatch(client, record, "click")
    assert current_page() == ("second_shop___cart", "second_shop___cart")
    assert "cid" not in client.session_state
    assert client.frames() == []


@pytest.mark.parametrize("page, switched", [
    ("second_system_custom_header", False),
    ("second_system_custom_footer", False),
    ("header_bar", True),
    ("second_system_custom_headers", True),
])
def test_custom_header_and_footer_keep_the_current_page(client, page, switched):
    calls = []
    record = component({"click": lambda: calls.append(current_page())}, page=page)
    deliver(client, record, "click")
    assert calls and client.session_state["cid"] == record["id"]
    assert current_page() == ((page, page) if switched else ("main", "main"))


@pytest.mark.parametrize("key", ["page", "handlers"])
def test_record_without_page_raises_to_the_runtime_unreported(client, loop, capsys, key):
    record = component({"click": print})
    del record[key]
    with pytest.raises(KeyError, match=key):
        dispatch(client, record, "click")
    loop.flush()
    assert client.frames() == [] and capsys.readouterr().out == ""


def test_reaches_the_runtime_only_through_pagewire(client, loop, monkeypatch):
    calls = []
    real = serialhooks.lk
    fake = types.SimpleNamespace(
        get_active_components=lambda *args: calls.append(("components", args)) or real.get_active_components(*args),
        set_context_var=lambda var, value: calls.append(("set", var, value)),
        context_page="the-page-var", config=types.SimpleNamespace(cp=None), Event=Event, notify=real.notify)
    monkeypatch.setattr(serialhooks, "lk", fake)
    record = component({"click": lambda: calls.append("handler")}, page="second_p")
    loop.run(serialhooks.handle_component_event(client.session_state, record["id"], "click", 1, None, None))
    assert calls == [("components", (client.session_state,)), ("set", "the-page-var", "second_p"), "handler"]
    assert fake.config.cp == "second_p" and current_page() == ("main", "main")


# ---- how a handler is called -----------------------------------------------------------------

class Page:
    """A page script's class whose methods are handlers."""

    def __init__(self):
        self.got = []

    def on_click(self, event):
        self.got.append(event)

    def refresh(self):
        self.got.append("no args")

    def on_change(self, session_state, value):
        self.got.append((session_state, value))

    async def on_load(self, event):
        await asyncio.sleep(0)
        self.got.append(event)

    def __call__(self, event):
        self.got.append(event)


def recorder(kind):
    """A handler of the given form, and the list of the argument tuples it got."""
    got = []

    def keep(*args):
        got.append(args)

    forms = {
        "none": lambda: keep(),
        "varargs": lambda *args: keep(*args),
        "one": lambda e: keep(e),
        "one default": lambda e=None: keep(e),
        "positional-only": eval("lambda e, /: keep(e)", {"keep": keep}),
        "keyword-only": lambda *, k=1: keep(),
        "one and the rest": lambda e, *args, **kwargs: keep(e, *args),
        "two": lambda a, b: keep(a, b),
        "two and a default": lambda a, b, c=1: keep(a, b),
        "partial": functools.partial(lambda x, e: keep(e), "bound"),
    }
    return forms[kind], got


@pytest.mark.parametrize("kind, expected", [
    ("none", "nothing"), ("varargs", "nothing"), ("keyword-only", "nothing"),
    ("one", "event"), ("one default", "event"), ("positional-only", "event"),
    ("one and the rest", "event"), ("partial", "event"),
    ("two", "state and value"), ("two and a default", "state and value"),
])
def test_call_form_follows_the_positional_parameters(client, kind, expected):
    handler, got = recorder(kind)
    record = component({"click": handler})
    deliver(client, record, "click", value=7, front_data={"f": 1}, binary=b"zz")
    assert len(got) == 1
    if expected == "nothing":
        assert got[0] == ()
    elif expected == "event":
        (event,) = got[0]
        assert isinstance(event, Event) and (event.value, event.data, event.bytes_len) == (7, {"f": 1}, 2)
    else:
        assert got[0] == (client.session_state, 7)
    assert notifications(client) == []


@pytest.fixture(params=["inspect", "inspect replaced"])
def inspect_either_way(request, monkeypatch):
    """The dispatcher's own reading of plain functions, and inspect's, must count alike."""
    if request.param == "inspect replaced":
        monkeypatch.setattr(serialhooks, "inspect", types.SimpleNamespace(**vars(inspect)))


@pytest.mark.usefixtures("inspect_either_way")
@pytest.mark.parametrize("method, expected", [
    ("on_click", "event"),          # self is bound: the call takes the event
    ("on_load", "event"),
    ("refresh", "nothing"),
    ("on_change", "state and value"),
    (None, "event"),                # the instance itself: __call__(self, event)
])
def test_bound_methods_count_what_the_call_takes(client, method, expected):
    page = Page()
    record = component({"click": getattr(page, method) if method else page})
    deliver(client, record, "click", value="v")
    assert notifications(client) == []
    (got,) = page.got
    if expected == "event":
        assert isinstance(got, Event) and got.value == "v"
    elif expected == "nothing":
        assert got == "no args"
    else:
        assert got == (client.session_state, "v")


class Rest:
    """Methods that also take *args: the declared count, self included, still fits the call."""

    def __init__(self):
        self.got = []

    def any(self, *args):
        self.got.append(args)

    def first_and_rest(self, first, *rest):
        self.got.append((first, *rest))

    def __call__(self, *args):
        self.got.append(args)


@pytest.mark.usefixtures("inspect_either_way")
@pytest.mark.parametrize("method, expected", [
    ("any", "event"),
    ("first_and_rest", "state and value"),
    (None, "event"),
])
def test_bound_methods_with_rest_get_what_the_declared_count_gives(client, method, expected):
    rest = Rest()
    deliver(client, component({"click": getattr(rest, method) if method else rest}), "click", value="v")
    assert notifications(client) == []
    (got,) = rest.got
    if expected == "event":
        assert len(got) == 1 and isinstance(got[0], Event) and got[0].value == "v"
    else:
        assert got == (client.session_state, "v")


def test_a_declared_signature_is_what_counts(client):
    # As a decorator that keeps the wrapped function's signature presents it.
    got = []

    def on_click(event):
        got.append(event)

    @functools.wraps(on_click)
    def wrapper(*args, **kwargs):
        return on_click(*args, **kwargs)

    wrapper.__signature__ = inspect.signature(on_click)
    deliver(client, component({"click": wrapper}), "click", value=3)
    assert [e.value for e in got] == [3]


@pytest.mark.usefixtures("inspect_either_way")
@pytest.mark.parametrize("declared", [None, "(state, value)"])
def test_kit_handlers_of_any_module_count_by_their_signature(client, declared):
    # A component's own handler (event) reads the event; one given a two-parameter signature
    # is handed the state and the value, which its own parameters then refuse.
    switch = importlib.import_module("lumenkit.lk_ui.switch").switch()
    handler = switch.resource["handlers"]["onchange"]
    if declared:
        handler.__signature__ = inspect.signature(lambda state, value: None)
    deliver(client, switch.id, "onchange", value="on")
    if declared:
        assert "takes 1 positional argument but 2 were given" in notifications(client)[0]["msg"]
        assert switch._data["value"] is False
    else:
        assert notifications(client) == [] and switch._data["value"] == "on"


def test_wrapped_chains_are_not_followed(client):
    got = []

    def on_click(event=None):
        got.append(event)

    @functools.wraps(on_click)
    def wrapper(*args, **kwargs):
        return on_click(*args, **kwargs)

    deliver(client, component({"click": wrapper}), "click", value=3)
    assert got == [None]


@pytest.mark.parametrize("make", [
    lambda done: done,                                        # async def, awaited in place
    lambda done: lambda e: done(e),                           # a plain callable handing back a coroutine
    lambda done: functools.partial(done),
])
def test_coroutines_are_awaited(client, make):
    finished = []

    async def done(event):
        await asyncio.sleep(0)
        finished.append(event.value)
        lk_core.send_message("notify", {"from": "coroutine"})

    deliver(client, component({"click": make(done)}), "click", value=1)
    assert finished == [1]
    assert [f["data"] for f in client.frames()] == [{"from": "coroutine"}]


def test_a_thread_handler_is_not_waited_for(client):
    import threading
    import pagewire
    release, finished = threading.Event(), threading.Event()

    @pagewire.thread
    def slow(event):
        release.wait(10)
        finished.set()

    deliver(client, component({"click": slow}), "click", value=1)
    assert not finished.is_set()  # the dispatch ended while the job still runs
    release.set()
    assert finished.wait(10)


async def awaits_nothing():
    await asyncio.sleep(0)
    lk_core.send_message("done", {"args": 0})


async def awaits_state_and_value(session_state, value):
    await asyncio.sleep(0)
    lk_core.send_message("done", {"args": 2, "value": value})


@pytest.mark.parametrize("handler, data", [
    (awaits_nothing, {"args": 0}),
    (awaits_state_and_value, {"args": 2, "value": 5}),
])
def test_coroutines_of_any_count_are_awaited(client, handler, data):
    deliver(client, component({"click": handler}), "click", value=5)
    assert [(f["func"], f["data"]) for f in client.frames()] == [("done", data)]


@pytest.mark.parametrize("handler", [lambda: 42, lambda e: "ignored", lambda a, b: [a, b]])
def test_the_handlers_result_is_dropped(client, loop, handler):
    record = component({"click": handler})
    assert loop.run(serialhooks.handle_component_event(
        client.session_state, record["id"], "click", 1, None, None)) is None


def test_a_waiting_handler_lets_other_events_through(client, loop):
    opened = asyncio.Event()
    order = []

    async def waits():
        await opened.wait()
        order.append("waited")

    def opens():
        opened.set()
        order.append("opened")

    first, second = component({"click": waits}), component({"click": opens})

    async def both():
        await asyncio.gather(
            serialhooks.handle_component_event(client.session_state, first["id"], "click", None, None, None),
            serialhooks.handle_component_event(client.session_state, second["id"], "click", None, None, None))

    loop.run(both(), timeout=2)
    assert order == ["opened", "waited"]


async def python_dispatch(session_state, target_id, type, value, front_data, binary_data):
    """The dispatcher's Python twin for one-argument coroutine handlers."""
    await lk_core.get_active_components(session_state)[target_id]["handlers"][type](None)


@pytest.mark.parametrize("dispatch", [serialhooks.handle_component_event, python_dispatch])
def test_a_dropped_task_over_a_handler_that_waits_forever_is_collected(client, loop, dispatch):
    class Held:
        pass
    held = []

    async def waits_forever(event):
        kept = Held()
        held.append(weakref.ref(kept))
        await asyncio.get_running_loop().create_future()
    record = component({"click": waits_forever})

    async def start():
        task = asyncio.ensure_future(dispatch(client.session_state, record["id"], "click", None, None, None))
        for _ in range(3):
            await asyncio.sleep(0)
        assert not task.done() and held
        return weakref.ref(task)
    task = loop.run(start())
    gc.collect()
    assert task() is None and held[0]() is None


def test_arguments_by_keyword(client, loop):
    got = []
    record = component({"click": lambda a, b: got.append(b)})
    loop.run(serialhooks.handle_component_event(
        binary_data=None, front_data=None, value="kw", type="click", target_id=record["id"],
        session_state=client.session_state))
    assert got == ["kw"]
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'binary_data'"):
        serialhooks.handle_component_event(client.session_state, record["id"], "click", 1, None)


# ---- the Event -------------------------------------------------------------------------------

def event_of(client, content=None, value=None, front_data=None, binary=None):
    got = []
    record = component({"click": got.append}, content=content)
    deliver(client, record, "click", value=value, front_data=front_data, binary=binary)
    (event,) = got
    return event


@pytest.mark.parametrize("binary, length, stream", [
    (b"abc", 3, b"abc"), (bytearray(b"xy"), 2, b"xy"), (None, 0, b""), (b"", 0, b""),
])
def test_binary_data_as_a_stream(client, binary, length, stream):
    event = event_of(client, binary=binary)
    assert event.bytes_len == length and event.bytes_io.read() == stream


@pytest.mark.parametrize("front, event_data, data", [
    ({"a": 1}, {"route": "x"}, {"a": 1, "route": "x"}),
    ({"a": 1, "b": 2}, {"a": 9}, {"a": 9, "b": 2}),
    ("text", {"k": 1}, {"frontend_data": "text", "component_data": {"k": 1}}),
    (None, {"k": 1}, {"frontend_data": None, "component_data": {"k": 1}}),
    ({"a": 1}, "tag", {"frontend_data": {"a": 1}, "component_data": "tag"}),
])
def test_front_data_merged_with_event_data(client, front, event_data, data):
    sent = front.copy() if isinstance(front, dict) else front
    event = event_of(client, {"options": {"eventData": event_data}}, value="v", front_data=sent)
    assert list(event.data.items()) == list(data.items())
    assert sent == front and event.data is not sent and event.value == "v"


@pytest.mark.parametrize("content", [
    {"options": {"eventData": None}},
    {"options": {}},
    {"option": {"series": []}, "width": "100%"},     # a chart: no options at all
])
def test_front_data_passes_unchanged_without_event_data(client, content):
    front = {"a": 1}
    assert event_of(client, content, front_data=front).data is front


# ---- failures --------------------------------------------------------------------------------

def raises_value_error():
    raise ValueError("bad")


async def fails_later(event):
    await asyncio.sleep(0)
    raise ValueError("bad")


class NotCallable:
    pass


class NoParameters:
    def on_click():   # noqa: N805 - a method that forgot its self
        pass


@pytest.mark.parametrize("handler, content, message", [
    (raises_value_error, None, "bad"),
    (fails_later, None, "bad"),
    (lambda e: fails_later(e), None, "bad"),      # the coroutine a plain callable hands back
    (lambda e: {}["gone"], None, "'gone'"),
    (lambda e: None, "no content", "'content'"),
    (NotCallable(), None, "unsupported callable"),
    (lambda a, b, c: None, None, "<lambda>() missing 1 required positional argument: 'c'"),
    (NoParameters().on_click, None, "NoParameters.on_click() takes 0 positional arguments but 1 was given"),
])
def test_a_failing_handler_is_reported_and_the_next_event_runs(client, capsys, handler, content, message):
    record = component({"click": handler, "next": lambda: lk_core.send_message("next", {})})
    if content == "no content":
        del record["content"]
    deliver(client, record, "click")
    out, err = capsys.readouterr()
    assert out == f"\n\nAn error occurred in event handler: {message}\n\n\n"
    assert err.rstrip().endswith(message)
    assert client.session_state["cid"] == record["id"]
    assert notifications(client) == [{
        "title": "App Error", "msg": message, "type": "error",
        "duration": 4500, "position": "top-right", "dangerouslyUseHTMLString": False}]

    deliver(client, record, "next")
    assert client.frames()[-1]["func"] == "next"


def test_a_report_the_console_cannot_take_is_escaped_and_still_notifies(client, strict_console):
    def fails():
        raise ValueError("bad \udcff")
    with strict_console:
        deliver(client, component({"click": fails}), "click")
    out, err = strict_console.out, strict_console.err
    assert out == "\n\nAn error occurred in event handler: bad \\udcff\n\n\n"
    assert "in fails" in err and err.endswith("ValueError: bad \\udcff\n")
    assert [(n["title"], n["msg"]) for n in notifications(client)] == [("App Error", "bad \udcff")]


@pytest.mark.parametrize("handler, frame", [(raises_value_error, "raises_value_error"), (fails_later, "fails_later")])
def test_traceback_shows_the_handlers_frame(client, capsys, handler, frame):
    deliver(client, component({"click": handler}), "click")
    err = capsys.readouterr().err
    assert err.startswith("Traceback (most recent call last):")
    assert f"in {frame}" in err and err.rstrip().endswith("ValueError: bad")


class Stop(BaseException):
    pass


def test_base_exceptions_pass_through_unreported(client, capsys):
    def stop():
        raise Stop()

    with pytest.raises(Stop):
        deliver(client, component({"click": stop}), "click")
    testkit.flush()
    assert notifications(client) == [] and capsys.readouterr().out == ""


def test_no_socket_drops_the_notification(loop, capsys):
    client = new_client(socket=False)
    deliver(client, component({"click": raises_value_error}), "click")
    assert testkit.printed()[-1] == "[pagewire] WebSocket连接无效，无法发送"


# ---- the module ------------------------------------------------------------------------------

def test_media_handlers_do_nothing(loop):
    assert inspect.iscoroutinefunction(serialhooks.media_handler)
    assert str(inspect.signature(serialhooks.media_handler2)) == "(scope, receive, send, **kwargs)"
    assert loop.run(serialhooks.media_handler(object())) is None
    assert loop.run(serialhooks.media_handler2(1, 2, 3, extra=4)) is None


def test_import_prints_its_line_then_takes_pagewire():
    code = ("import lk_modules.serialhooks as s, pagewire, sys, lumenkit.lk_modules.serialhooks as full\n"
            "print(s.lk is pagewire, s is full, s.BytesIO.__name__, s.inspect.__name__, s.traceback.__name__)")
    out = subprocess.run([sys.executable, "-c", code], cwd="/", capture_output=True, text=True, check=True,
                         env=dict(os.environ, PYTHONPATH=f"{ROOT}:{ROOT}/lumenkit")).stdout
    # Its line comes before pagewire's import, which brings the components' own import lines.
    lines = out.splitlines()
    assert lines[0] == "this is module handlers" and lines[-1] == "True True BytesIO inspect traceback"
    assert lines.count("this is module handlers") == 1


def test_headless_example_drives_one_click_to_its_frames(headless_output):
    out = headless_output
    frames = out.split("== frames on the socket\n", 1)[1]
    assert '"func": "notify"' in frames and '"msg": "count is now 1"' in frames
    assert '"func": "message"' in frames and '"msg": "Saved /counter"' in frames
    assert "{'label': 'Clicks', 'count': 1," in out
    order = out.split("== the order page\n", 1)[1]
    assert "state.fruit is 'pear', value label {'value': 'pear', 'label': 'Pear'}" in order
    assert "onchange: pear\nstep 1: checking stock of pear\nstep 2: ordered pear\n" in order
    assert "button label: 'Ordered pear'" in order


def test_headless_example_shows_a_line_chart_and_a_slot_holding_a_button(headless_output):
    out = headless_output
    report = out.split("== line chart record\n", 1)[1]
    assert '"type": "echarts"' in report and '"type": "line"' in report and '"smooth": true' in report
    assert 'id=\\"approve\\"' in report and "== placed in the slot 'approve'\n[('c" in report
    assert "'vuetify')]" in report and '"msg": "Tue: 5"' in report.split("== frames after a click on the chart", 1)[1]
