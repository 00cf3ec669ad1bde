"""Step chains: building on a component's event, the runner's call forms and the page refresh."""
import builtins
import importlib
import sys
import types

import pytest

from lumenkit.lk_core import stepseries
from lumenkit.lk_core.stepseries import StepSeries
from lumenkit.standin import testkit
from lk_core.main import getcm


@pytest.fixture
def client():
    testkit.reset()
    return testkit.new_client()


@pytest.fixture
def log():
    return []


def page_module(monkeypatch):
    """pagewire, or a stand-in module for it until it is built."""
    try:
        return importlib.import_module("pagewire")
    except ModuleNotFoundError:
        fake = types.ModuleType("pagewire")
        monkeypatch.setitem(sys.modules, "pagewire", fake)
        return fake


@pytest.fixture
def page(monkeypatch, log):
    """The page refresh lands in the log, between the steps."""
    monkeypatch.setattr(page_module(monkeypatch), "refresh", lambda: log.append("refresh"), raising=False)


def handle(handlers=None, **extra):
    """A registered record and the handle a component function would return for it."""
    record = getcm().add_component("vuetify", content={}, handlers=handlers)
    return types.SimpleNamespace(id=record["id"], record=record, **extra)


def fire(client, comp, event="click", value=None):
    testkit.deliver(client, comp.record, event, value)


def run(comp, event="click"):
    """Call the installed runner itself: the dispatcher would report its errors, not raise them."""
    comp.record["handlers"][event](types.SimpleNamespace(value=None))


# -- build and then ----------------------------------------------------------------------------

def test_first_step_builds_once(client):
    comp = handle()
    chain = StepSeries(comp)
    assert chain.then(print) is chain
    runner = comp.record["handlers"]["click"]
    assert runner.__qualname__ == "StepSeries.build.<locals>.handle_event"
    assert client.updates == [comp.id]
    chain.then(print)
    assert comp.record["handlers"]["click"] is runner and client.updates == [comp.id]


@pytest.mark.parametrize("args, kwargs, inputs, outputs", [
    ((), {}, None, None),
    (([1, 2], "ignored"), {}, [1, 2], None),
    (("pos",), {"inputs": "kw", "outputs": "o", "other": 1}, "kw", "o"),
])
def test_then_queues_step_dictionaries(client, args, kwargs, inputs, outputs):
    chain = StepSeries(handle()).then(print, *args, **kwargs)
    assert chain.queue == [{"func": print, "inputs": inputs, "outputs": outputs}]
    assert list(chain.queue[0]) == ["func", "inputs", "outputs"]


def test_build_without_a_record_prints_and_installs_nothing(client, capsys):
    comp = types.SimpleNamespace(id="nowhere")
    chain = StepSeries(comp, "change")
    assert chain.build() is comp
    assert capsys.readouterr().out == "[StepSeries.build] ERROR: component nowhere not found in cm\n"
    chain.then(print).then(print)
    assert client.updates == []


def test_build_returns_the_component_and_creates_handlers(client):
    comp = handle(handlers=None)
    assert StepSeries(comp, "change").build() is comp
    assert list(comp.record["handlers"]) == ["change"]


# -- the runner --------------------------------------------------------------------------------

def test_steps_pass_results_with_refreshes_between(client, page, log):
    comp = handle()

    def f():
        log.append("f")
        return 5

    StepSeries(comp).then(f).then(lambda x: log.append(("g", x)))
    fire(client, comp)
    assert log == ["f", "refresh", ("g", 5)]


@pytest.mark.parametrize("args, kwargs, called_with", [
    (([1, 2],), {}, (1, 2)),
    (((1, 2),), {}, ((1, 2),)),
    ((), {"inputs": "text"}, ("text",)),
    (([],), {}, ()),
])
def test_inputs_decide_the_arguments(client, log, args, kwargs, called_with):
    comp = handle()
    StepSeries(comp).then(lambda *a: log.append(a), *args, **kwargs)
    fire(client, comp)
    assert log == [called_with]


def test_previous_handler_runs_first_with_the_raw_event(client, log):
    comp = handle(handlers={"click": lambda e: log.append(("old", getattr(e, "event_data", None)))})
    StepSeries(comp, "click", {"row": 1}).then(lambda e: log.append(("step", e.event_data)))
    fire(client, comp)
    assert log == [("old", None), ("step", {"row": 1})]


def test_event_data_is_taken_at_build(client, log):
    comp = handle()
    chain = StepSeries(comp, "click", "first")
    chain.then(lambda e: log.append(e.event_data))
    chain.event_data = "later"
    fire(client, comp)
    assert log == ["first"]


def test_empty_queue_runs_only_the_previous_handler(client, log):
    comp = handle(handlers={"click": lambda e: log.append("old")})
    chain = StepSeries(comp)
    chain.build()
    fire(client, comp)
    assert log == ["old"]


def test_queue_is_read_at_event_time(client, page, log):
    comp = handle()
    chain = StepSeries(comp).then(lambda: log.append(1))
    chain.queue.append({"func": lambda: log.append(2), "inputs": None, "outputs": None})
    fire(client, comp)
    assert log == [1, "refresh", 2]


def test_none_result_falls_back_to_the_parameter_count(client, log):
    comp = handle()
    StepSeries(comp).then(lambda: None).then(lambda e: log.append(type(e).__name__))
    fire(client, comp, value=3)
    assert log == ["Event"]


class Widget:
    def __init__(self, log):
        self.log = log

    def on(self, event):
        self.log.append(("method", event.value))


class Unreadable:
    """A callable whose signature cannot be read: the call form is found by trying."""

    __signature__ = "not a signature"

    def __init__(self, log):
        self.log = log

    def __call__(self, *args):
        self.log.append(args)
        if not args:
            raise TypeError("wants the event")


def test_bound_method_gets_the_event(client, log):
    comp = handle()
    StepSeries(comp).then(Widget(log).on)
    fire(client, comp, value="v")
    assert log == [("method", "v")]


def test_unreadable_signature_is_tried_without_arguments_first(client, log):
    comp = handle()
    StepSeries(comp).then(Unreadable(log))
    fire(client, comp, value="v")
    assert len(log) == 2 and log[0] == () and log[1][0].value == "v"


def test_two_parameters_without_inputs_fail(client):
    comp = handle()
    StepSeries(comp).then(lambda a, b: None)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'b'"):
        run(comp)


def test_previous_result_that_does_not_fit_calls_without_arguments(client, log):
    comp = handle()
    StepSeries(comp).then(lambda: "result").then(lambda: log.append("no args"))
    fire(client, comp)
    assert log == ["no args"]


@pytest.mark.parametrize("first", [lambda: "result", None])
def test_type_error_inside_a_step_runs_its_body_once(client, log, first):
    comp = handle()

    def step(*args):
        log.append(args)
        raise TypeError("inside")

    def two(a=None, b=None):        # binds with no arguments: called so, once
        step(a, b)

    chain = StepSeries(comp)
    if first:
        chain.then(first).then(step)      # previous-result form
    else:
        chain.then(two)                  # two parameters, no inputs, no previous result
    with pytest.raises(TypeError, match="inside"):
        run(comp)
    assert len(log) == 1


def test_other_errors_stop_the_chain(client, log):
    comp = handle()
    StepSeries(comp).then(lambda: 1 / 0).then(lambda: log.append("never"))
    with pytest.raises(ZeroDivisionError):
        run(comp)
    assert log == []


@pytest.mark.parametrize("func", [None, 42])
def test_step_that_is_not_callable_fails(client, func):
    comp = handle()
    StepSeries(comp).then(func)
    with pytest.raises(TypeError):
        run(comp)


def refuse_page_import(monkeypatch):
    real_import = builtins.__import__

    def guarded(name, *args, **kwargs):
        if name == "pagewire":
            raise ImportError("no page module")
        return real_import(name, *args, **kwargs)

    monkeypatch.setattr(builtins, "__import__", guarded)


@pytest.mark.parametrize("broken", ["refresh", "import"])
def test_refresh_failures_are_ignored(client, monkeypatch, log, broken):
    if broken == "refresh":
        monkeypatch.setattr(page_module(monkeypatch), "refresh", lambda: 1 / 0, raising=False)
    else:
        refuse_page_import(monkeypatch)
    comp = handle()
    StepSeries(comp).then(lambda: log.append(1)).then(lambda: log.append(2))
    fire(client, comp)
    assert log == [1, 2]


def test_runtime_names_are_looked_up_when_used(client, monkeypatch, log):
    comp = handle()
    monkeypatch.setattr(stepseries, "update_cm", lambda cid: log.append(("pushed", cid)))
    monkeypatch.setattr(stepseries, "handle_event_data", lambda event, data: "handled")
    StepSeries(comp).then(lambda e: log.append(e))
    fire(client, comp)
    assert log == [("pushed", comp.id), "handled"]
