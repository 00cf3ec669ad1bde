"""Coroutine callbacks: wherever a component wraps the page script's callback in a handler of its
own, an `async def` (or a plain callable handing back a coroutine) runs to its end inside the
dispatcher's handling of the event, after the component's own work, and its failure is reported
as a plain callback's."""
import asyncio
import functools
import importlib
import inspect
import sys
import types

import pytest

import lumenkit as lk
from lumenkit.standin import testkit

menu = importlib.import_module("lumenkit.lk_modules.menu")
echarts = importlib.import_module("lumenkit.lk_ui.echarts").echarts
dispatch = importlib.import_module("lumenkit.lk_modules.serialhooks").handle_component_event


def delivered(client, component, event, value=None, front_data=None, seen=(), timeout=10.0):
    """One browser event through the dispatcher; what `seen` held the moment it was done."""
    async def event_done():
        await dispatch(client.session_state, component.id, event, value, front_data, None)
        return list(seen)

    testkit.use(client)
    with testkit.running_loop() as loop:
        at_the_end = loop.run(event_done(), timeout)
    testkit.flush()
    return at_the_end


def value_input(name, key, value):
    """A value input's case: the browser's value is written back before the callback runs."""
    return (lambda cb: getattr(lk, name)(onchange=cb), "onchange", value, None,
            lambda arg, c: (arg.value, c._data[key]), (value, value))


def chart(cb):
    handle = echarts()
    handle.on_click(cb)
    return handle


# name: (make(callback) -> component, event, value, front_data, what the callback saw, expected)
CASES = {
    "button": (lambda cb: lk.button("Go", onclick=cb), "click", "V", None,
               lambda arg, c: arg.value, "V"),
    "button_toggle": (lambda cb: lk.button_toggle(onchange=cb), "change", "primary", None,
                      lambda arg, c: arg.value, "primary"),
    "radio": value_input("radio", "value", 3),
    "countfield": value_input("countfield", "value", 4),
    "switch": value_input("switch", "value", True),
    "rate": value_input("rate", "value", 2),
    "huewell": value_input("huewell", "color", "#ff0000"),
    "checkbox": (lambda cb: lk.checkbox("Agree", onchange=cb), "onchange", True, None,
                 lambda arg, c: (arg.value, c._data["checked"]), (True, True)),
    "checkboxes": (lambda cb: lk.checkboxes(["a", "b"], onchange=cb), "onchange", ["b"], None,
                   lambda arg, c: (arg.value, c._data["model_value"]), (["b"], ["b"])),
    "picklist": (lambda cb: lk.picklist([("Bean", "b")], onchange=cb), "onchange", "b", None,
                 lambda arg, c: (arg.value, c._data["value"]), ("b", "b")),
    "choicerows": (lambda cb: lk.choicerows([{"text": "Inbox"}, {"text": "Sent"}], onchange=cb), "mychange",
                   {"id": 1}, None, lambda arg, c: (arg.value, arg.index, c.value), ("Sent", 1, "Sent")),
    "tag onclick": (lambda cb: lk.tag("x", onclick=cb), "onclick", {"k": 1}, None,
                    lambda arg, c: arg.value, {"k": 1}),
    "tag onclose": (lambda cb: lk.tag("x", onclose=cb), "onclose", {"k": 2}, None,
                    lambda arg, c: arg.value, {"k": 2}),
    "table onrowclick": (lambda cb: lk.table(onrowclick=cb), "onrowclick", {"a": 1}, None,
                         lambda arg, c: arg.value, {"a": 1}),
    "rowpager onrowclick": (lambda cb: lk.rowpager(onrowclick=cb), "onrowclick", {"a": 2}, None,
                            lambda arg, c: arg.value, {"a": 2}),
    "rowpager onpagechange": (lambda cb: lk.rowpager(onpagechange=cb), "onpagechange", {"type": "size", "value": 20}, None,
                              lambda arg, c: arg, {"type": "size", "value": 20}),
    "upload": (lambda cb: lk.upload(onsuccess=cb), "on_uploaded", {"name": "a.txt"}, None,
               lambda arg, c: arg.value, {"name": "a.txt"}),
    "sidebar row": (lambda cb: menu.list_item("A", onclick=cb, eventData={"route": "a"}), "onclick", None,
                    {"x": 1}, lambda arg, c: (arg.data, c.data["style"] != ""), ({"x": 1, "route": "a"}, True)),
    # Registered as they are: the dispatcher's own rules already run these.
    "autocomplete": (lambda cb: lk.autocomplete({"items": []}, onselect=cb), "onSelect", {"value": "v"}, None,
                     lambda arg, c: arg.value, {"value": "v"}),
    "chart": (chart, "click", {"name": "bar"}, None, lambda arg, c: arg.value, {"name": "bar"}),
}

@pytest.fixture
def notices(client):
    return lambda: [f["data"] for f in client.frames() if f.get("func") == "notify"]


@pytest.mark.parametrize("name", CASES)
def test_an_async_callback_runs_to_its_end_within_the_event(client, notices, name):
    make, event, value, front_data, look, expected = CASES[name]
    seen, c = [], None

    async def callback(arg):
        await asyncio.sleep(0)
        seen.append(look(arg, c))

    c = make(callback)
    assert delivered(client, c, event, value, front_data, seen) == [expected]
    assert notices() == []


@pytest.mark.parametrize("name", CASES)
def test_a_failing_async_callback_is_reported_once(client, notices, capsys, name):
    make, event, value, front_data, _, _ = CASES[name]

    async def callback(arg):
        await asyncio.sleep(0)
        raise RuntimeError(f"{name} broke")

    delivered(client, make(callback), event, value, front_data)
    assert [(n["title"], n["msg"], n["type"]) for n in notices()] == [("App Error", f"{name} broke", "error")]
    err = capsys.readouterr().err
    assert "Traceback (most recent call last)" in err and f"RuntimeError: {name} broke" in err


async def record(seen, tag, arg):
    await asyncio.sleep(0)
    seen.append((tag, arg.value))


@pytest.mark.parametrize("make", [
    pytest.param(lambda seen: functools.partial(record, seen, "partial"), id="partial of an async function"),
    pytest.param(lambda seen: lambda e: record(seen, "lambda", e), id="lambda returning a coroutine"),
])
@pytest.mark.parametrize("component", ["button", "radio"])
def test_callables_handing_back_a_coroutine(client, make, component):
    seen = []
    callback = make(seen)
    c = lk.button("Go", onclick=callback) if component == "button" else lk.radio(onchange=callback)
    (got,) = delivered(client, c, "click" if component == "button" else "onchange", 7, seen=seen)
    assert got[1] == 7


async def _coroutine_code(event):
    pass


class FutureGiver:
    """A coroutine function as inspect tells it (function-like, an async function's code) whose call
    gives a future, settled on the loop's next round."""
    __name__ = "later"
    __code__ = _coroutine_code.__code__
    __defaults__ = __kwdefaults__ = None
    __annotations__ = {}

    def __init__(self, seen):
        self.seen = seen

    def __call__(self, event):
        loop = asyncio.get_running_loop()
        settled = loop.create_future()
        loop.call_soon(lambda: (self.seen.append(event.value), settled.set_result(None)))
        return settled


@pytest.mark.parametrize("component", ["button", "radio"])
def test_an_awaitable_from_a_coroutine_function_is_awaited(client, component):
    seen = []
    giver = FutureGiver(seen)
    assert inspect.iscoroutinefunction(giver)
    c = lk.button("Go", onclick=giver) if component == "button" else lk.radio(onchange=giver)
    assert delivered(client, c, "click" if component == "button" else "onchange", 8, seen=seen) == [8]


def test_a_plain_callbacks_future_is_not_awaited(client, notices):
    # A `thread` callback hands back its job's future and the job goes on by itself.
    with testkit.running_loop() as loop:
        pending = loop.loop.create_future()
    c = lk.button("Go", onclick=lambda e: pending)
    delivered(client, c, "click", timeout=2.0)
    assert not pending.done() and notices() == []


# ---- step chains -----------------------------------------------------------------------------

@pytest.fixture
def log(monkeypatch):
    """The page refresh between steps lands in the log with the steps."""
    log = []
    try:
        page = importlib.import_module("pagewire")
    except ModuleNotFoundError:
        page = types.ModuleType("pagewire")
        monkeypatch.setitem(sys.modules, "pagewire", page)
    monkeypatch.setattr(page, "refresh", lambda: log.append("refresh"), raising=False)
    return log


async def slow_step(log, x):
    log.append(("started", x))
    await asyncio.sleep(0)
    log.append("ended")
    return x + 1


def test_a_coroutine_step_ends_before_the_next_step_starts(client, log, notices):
    async def onclick(event):
        await asyncio.sleep(0)
        log.append(("onclick", event.value))

    b = lk.button("Go", onclick=onclick)
    b.click(lambda: log.append("one") or 1).then(functools.partial(slow_step, log)).then(
        lambda x: log.append(("three", x)))
    at_the_end = delivered(client, b, "click", "V", seen=log)
    assert at_the_end == [("onclick", "V"), "one", "refresh", ("started", 1), "ended", "refresh", ("three", 2)]
    assert notices() == []


def test_a_failing_coroutine_step_stops_the_chain(client, log, notices, capsys):
    async def failing():
        await asyncio.sleep(0)
        raise ValueError("step broke")

    b = lk.button("Go")
    b.click(lambda: log.append("one")).then(failing).then(lambda: log.append("never"))
    assert delivered(client, b, "click", seen=log) == ["one", "refresh"]
    assert [n["msg"] for n in notices()] == ["step broke"]
    assert "ValueError: step broke" in capsys.readouterr().err
