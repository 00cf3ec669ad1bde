"""The C++ kit, watched from Python through the test-only module kitprobe."""
import asyncio
import importlib
import sys
import copy
import functools
import gc
import inspect
import os
import subprocess
import textwrap
import types
import weakref

import pytest

from lumenkit.standin import vuecheck

kitprobe = pytest.importorskip("kitprobe")

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


# Python twins of the probe's functions: same names, same signatures.
def button(label, block=False, **kwargs): pass
def kwonly(*, a, b=1): pass
def mixed(a, b, /, c, d=4, *args, e, f=6, **kw): pass
def nothing(): pass
def three(x, y, z): pass


def outcome(fn, args, kwargs):
    try:
        return ("ok", fn(*args, **kwargs))
    except TypeError as e:
        return ("TypeError", str(e))


CALLS = [
    ("button", (), {}),
    ("button", ("x",), {}),
    ("button", ("x", True, 3), {}),
    ("button", ("x",), {"label": "y"}),
    ("button", (), {"block": 1}),
    ("button", (), {"lable": 1}),
    ("kwonly", (1,), {}),
    ("kwonly", (), {}),
    ("kwonly", (1,), {"a": 1}),
    ("kwonly", (), {"a": 1, "c": 2}),
    ("kwonly", (), {"bb": 1, "a": 1}),
    ("mixed", (1,), {}),
    ("mixed", (1, 2), {"a": 1, "e": 0}),
    ("mixed", (1, 2, 3), {}),
    ("mixed", (1, 2, 3, 4, 5, 6), {"e": 0, "z": 1}),
    ("nothing", (1,), {}),
    ("nothing", (1, 2), {}),
    ("nothing", (), {"x": 1}),
    ("three", (), {}),
    ("three", (1,), {}),
    ("three", (1, 2, 3, 4), {}),
    ("three", (1, 2), {"x": 1}),
    ("three", (1, 2, 3), {"\ud800": 1}),
    ("kwonly", (), {"a": 1, "\udcff\u00e9": 2}),
]


@pytest.mark.parametrize("name, args, kwargs", CALLS)
def test_argument_binding_matches_cpython(name, args, kwargs):
    twin = globals()[name]
    got = outcome(getattr(kitprobe, name), args, kwargs)
    want = outcome(twin, args, kwargs)
    assert got[0] == want[0]
    if want[0] == "TypeError":
        assert got[1] == want[1]
    else:
        bound = inspect.signature(twin).bind(*args, **kwargs)
        bound.apply_defaults()
        assert got[1] == {k: (tuple(v) if isinstance(v, tuple) else v) for k, v in bound.arguments.items()}


@pytest.mark.parametrize("name", ["button", "kwonly", "mixed", "nothing", "three"])
def test_signature_and_identity(name):
    fn, twin = getattr(kitprobe, name), globals()[name]
    assert inspect.signature(fn) == inspect.signature(twin)
    assert inspect.getfullargspec(fn) == inspect.getfullargspec(twin)
    assert fn.__text_signature__ == str(inspect.signature(twin))
    assert (fn.__name__, fn.__qualname__, fn.__module__, fn.__doc__) == (name, name, "kitprobe", "探针")


def test_a_qualified_name_of_any_text_reaches_call_errors_and_repr(monkeypatch):
    got = []
    for fn in (kitprobe.nothing, nothing):
        monkeypatch.setattr(fn, "__qualname__", "C.\ud800\u00e9")
        got.append((outcome(fn, (1,), {}), repr(fn).split(" at ")[0]))
    assert got[0] == got[1] == (("TypeError", "C.\ud800\u00e9() takes 0 positional arguments but 1 was given"),
                                "<function C.\ud800\u00e9")


@pytest.mark.parametrize("kind, error", [("bad_alloc", MemoryError), ("length_error", MemoryError),
                                         ("overflow_error", OverflowError), ("runtime_error", RuntimeError)])
def test_cpp_exceptions_become_the_interpreter_s_kind(kind, error):
    with pytest.raises(error) as caught:
        kitprobe.throw_cpp(kind)
    assert type(caught.value) is error


def test_functions_bind_as_methods_and_count_self():
    cls = type("C", (), {"three": kitprobe.three})
    obj = cls()
    assert obj.three(1, 2) == {"x": obj, "y": 1, "z": 2}
    assert inspect.getfullargspec(obj.three).args == ["x", "y", "z"]
    assert list(inspect.signature(obj.three).parameters) == ["y", "z"]


def test_functools_wraps_and_copies_keep_the_function():
    import functools

    def user(a, b): pass
    w = functools.wraps(user)(kitprobe.make_handler(None))
    assert (w.__name__, w.__wrapped__) == ("user", user)
    w.__signature__ = inspect.signature(user)
    assert inspect.getfullargspec(w).args == ["a", "b"]
    assert copy.deepcopy({"h": w})["h"] is w


@pytest.mark.parametrize("read", [
    inspect.signature,
    lambda f: inspect.signature(f, follow_wrapped=False),
    inspect.getfullargspec,
    lambda f: hasattr(f, "__signature__"),
])
def test_functools_wraps_without_a_signature_reports_as_on_a_python_function(read):
    def user(a, b=2, *, c): pass
    def wrapped_click(event): pass
    kit = functools.wraps(user)(kitprobe.make_handler(None))
    python = functools.wraps(user)(wrapped_click)
    assert read(kit) == read(python)


def test_handler_cycle_is_collectable():
    class Component:
        pass
    c = Component()
    handler = kitprobe.make_handler(c)
    assert handler.__qualname__ == "make_handler.<locals>.wrapped_click"
    assert handler("ev") == (c, "ev")
    c.record = {"handlers": {"click": handler}}
    alive = weakref.ref(c)
    del c, handler
    gc.collect()
    assert alive() is None


def test_local_subclass_of_a_runtime_class():
    class props:
        def update_cm(self): return "pushed"
    rec = {"data": 1}
    a, b = kitprobe.local_subclass(props, rec), kitprobe.local_subclass(props, rec)
    assert isinstance(a, props) and type(a) is not type(b)
    assert type(a).__qualname__ == "local_subclass.<locals>.myprops"
    assert a.data == 1 and a.update_cm() == "pushed"
    a.data = 5
    assert rec["data"] == 5 and b.data == 5


def test_dict_subclass_is_a_real_dict():
    import json
    d = kitprobe.TrackDict(a=1)
    assert isinstance(d, dict) and not hasattr(d, "_changed")
    d["b"] = 2
    assert d._changed is True and "_changed" not in d
    assert json.dumps(d) == '{"a": 1, "b": 2}'
    class Sub(kitprobe.TrackDict):
        pass
    s = Sub()
    kitprobe.TrackDict.__setitem__(s, "c", 3)  # a subclass instance is a fitting self
    assert s == {"c": 3} and s._changed is True


def dict_classes():
    import importlib
    found = [kitprobe.TrackDict]
    for module, name in [("lumenkit.lk_core.vuetify", "AutoUpdateDict"), ("lumenkit.lk_core.template", "AutoUpdateDict"),
                         ("lumenkit.pagewire", "ObservableDict")]:
        try:
            found.append(getattr(importlib.import_module(module), name))
        except ImportError:
            pass
    return found


def dict_error(name, bad):
    """What dict's own method of that name says for a non-dict `self` (slot wording for the others)."""
    if name in vars(dict):
        with pytest.raises(TypeError) as caught:
            getattr(dict, name)(bad)
        return str(caught.value)
    if name.startswith("__") and name.endswith("__"):
        return f"descriptor '{name}' requires a 'dict' object but received a '{type(bad).__name__}'"
    return f"descriptor '{name}' for 'dict' objects doesn't apply to a '{type(bad).__name__}' object"


@pytest.mark.parametrize("cls", dict_classes(), ids=lambda c: f"{c.__module__}.{c.__name__}")
def test_methods_of_a_dict_class_refuse_another_self_as_dict_does(cls):
    kit_function = type(kitprobe.noop)  # each module has its own copy of the type
    methods = {name: f for name, f in vars(cls).items()
               if (type(f).__module__, type(f).__name__) == (kit_function.__module__, kit_function.__name__)}
    assert "__setitem__" in methods
    for name, method in methods.items():
        for bad in (5, "text", object()):
            with pytest.raises(TypeError) as caught:
                method(bad, "a", 1)
            assert str(caught.value) == dict_error(name, bad), name
    with pytest.raises(TypeError, match=r"^descriptor '__setitem__' requires a 'dict' object but received a 'int'$"):
        methods["__setitem__"](self=5, key="a", value=1)


def test_methods_of_an_object_class_take_any_self():
    class props:
        pass
    handle = kitprobe.local_subclass(props, {"data": 1})
    init = vars(type(handle))["__init__"]
    stranger = props()
    init(stranger, {"data": 2})
    assert stranger._record == {"data": 2}


class TestCoroutines:
    def test_marked_and_run_by_asyncio(self):
        assert asyncio.iscoroutinefunction(kitprobe.add_later)
        assert asyncio.run(kitprobe.add_later(2, 3)) == 5

        async def main():
            task = asyncio.create_task(kitprobe.add_later("a", "b"))
            return await task
        assert asyncio.run(main()) == "ab"

    def test_inspect_sees_a_coroutine_function_with_its_own_signature(self):
        import inspect
        assert inspect.iscoroutinefunction(kitprobe.add_later)
        assert not inspect.iscoroutinefunction(kitprobe.three)
        assert str(inspect.signature(kitprobe.add_later)) == "(a, b)"
        assert inspect.getfullargspec(kitprobe.add_later).args == ["a", "b"]

    def test_awaits_futures_and_python_coroutines(self):
        async def inner():
            await asyncio.sleep(0)
            return 7

        async def main():
            fut = asyncio.get_running_loop().create_future()
            asyncio.get_running_loop().call_later(0.01, fut.set_result, "x")
            return await kitprobe.await_value(fut), await kitprobe.await_value(inner())
        assert asyncio.run(main()) == (("got", "x"), ("got", 7))

    def test_errors_reach_the_body_and_the_awaiter(self):
        async def bad():
            raise KeyError("k")
        assert asyncio.run(kitprobe.catch_error(bad())) == "caught 'k'"
        with pytest.raises(ValueError, match="boom"):
            asyncio.run(kitprobe.fail_now())

    def test_cancellation_is_not_an_ordinary_error(self):
        async def main():
            never = asyncio.get_running_loop().create_future()
            task = asyncio.create_task(kitprobe.catch_error(never))
            await asyncio.sleep(0)
            task.cancel()
            with pytest.raises(asyncio.CancelledError):
                await task
        asyncio.run(main())

    def test_protocol_edges(self):
        coro = kitprobe.add_later(1, 2)
        coro.close()
        with pytest.raises(RuntimeError):
            coro.send(None)
        coro = kitprobe.add_later(1, 2)
        with pytest.raises(KeyError):
            coro.throw(KeyError("early"))
        coro = kitprobe.add_later(1, 2)
        assert coro.send(None) is None  # asyncio.sleep(0) yields once
        with pytest.raises(StopIteration) as stop:
            coro.send(None)
        assert stop.value.value == 3

    @pytest.mark.parametrize("path", ["local", "awaited", "argument"])
    def test_a_suspended_coroutine_in_a_cycle_is_collected(self, path):
        class Node:
            def __await__(self):
                while True:
                    yield
        nodes = []

        def make():
            node = Node()
            nodes.append(weakref.ref(node))
            return node
        coro = kitprobe.hold_and_wait(make, make)
        assert coro.send(None) is None
        closing = {"local": nodes[0](), "awaited": nodes[1](), "argument": make}[path]
        closing.coro = coro
        alive = weakref.ref(closing)
        del coro, closing, make
        gc.collect()
        assert alive() is None and [r() for r in nodes] == [None, None]

    def test_a_dropped_suspended_body_sees_generator_exit_as_python_s_does(self):
        def twin(log):
            log.append("enter")
            try:
                yield "inside"
            except GeneratorExit:
                log.append("exit")
                raise
        logs = []
        for generator_function in (kitprobe.guarded.__wrapped__, twin):
            log = []
            gen = generator_function(log)
            assert next(gen) == "inside"
            del gen
            logs.append(log)
        assert logs[0] == logs[1] == ["enter", "exit"]

    def test_yield_makes_a_contextmanager_generator(self):
        assert not asyncio.iscoroutinefunction(kitprobe.guarded.__wrapped__)
        log = []
        with kitprobe.guarded(log) as value:
            assert (value, log) == ("inside", ["enter"])
        assert log == ["enter", "exit"]
        log.clear()
        with pytest.raises(KeyError) as caught:
            with kitprobe.guarded(log):
                raise KeyError("in block")
        assert log == ["enter", "exit"] and caught.value.args == ("in block",)


# ---- names and classes ---------------------------------------------------------------------------

def test_a_name_is_one_interned_str_per_literal():
    name = kitprobe.probe_name()
    assert name == "probe_name" and name is kitprobe.probe_name()
    assert name is sys.intern("".join(["probe", "_name"]))   # a str built at run time


def test_class_builder_names_the_class_once():
    Counter = kitprobe.Counter
    assert (Counter.__name__, Counter.__qualname__, Counter.__module__) == ("Counter", "Counter", "kitprobe")
    assert Counter.__doc__ == "计数器。"
    assert Counter.bump.__qualname__ == "Counter.bump" and Counter.count.fget.__qualname__ == "Counter.count"
    assert Counter.count.fset.__qualname__ == "Counter.count"
    assert str(inspect.signature(Counter.bump)) == "(self, by=1)"
    c = Counter()
    assert c.bump().bump(by=4).count == 5
    c.count = 9
    assert c.count == 10 - 1 and Counter().count == 0


def _sub_rule():
    class SubRule(kitprobe.Rule):
        pass
    return SubRule()


def _overriding_rule():
    class Overriding(kitprobe.Rule):
        def __getattr__(self, name):
            if name == "own":
                return "mine"
            return super().__getattr__(name)
    return Overriding()


# the class's own instances take the type's slot; subclasses go through __getattr__: same answers
@pytest.mark.parametrize("make", [kitprobe.Rule, _sub_rule, _overriding_rule])
def test_attribute_rule_answers_alike_on_every_road(make):
    obj = make()
    cls_name = type(obj).__name__
    assert obj.dyn_x == "DYN_X" and getattr(obj, "".join(["dyn_", "y"])) == "DYN_Y"
    assert getattr(obj, "missing", None) is None and not hasattr(obj, "missing")
    with pytest.raises(AttributeError) as err:
        obj.missing
    assert str(err.value) == f"'{cls_name}' object has no attribute 'missing'"
    with pytest.raises(KeyError):
        getattr(obj, "boom", None)          # only AttributeError means "missing"
    assert type(obj).__getattr__(obj, "dyn_z") == "DYN_Z"
    obj.__dict__["dyn_x"] = "own"
    assert obj.dyn_x == "own"               # the ordinary lookup comes first


def test_attribute_rule_follows_the_class():
    cls = type("Renamed", (kitprobe.Rule,), {})
    obj = cls()
    getattr(obj, "a", None)
    cls.__name__ = "Other"
    with pytest.raises(AttributeError, match="'Other' object has no attribute 'a'"):
        obj.a
    cls.__getattr__ = lambda self, name: "replaced"
    assert obj.a == "replaced"


# ---- the component shape -------------------------------------------------------------------------

@pytest.fixture
def component_runtime(monkeypatch):
    """kitprobe's runtime globals as a component module binds them, and a current client."""
    from lumenkit.standin import testkit
    vmod = importlib.import_module("lumenkit.lk_core.vuetify")
    main = importlib.import_module("lumenkit.lk_core.main")
    utils = importlib.import_module("lumenkit.lk_core.utils")
    for name, value in [("vuetify", vmod.vuetify), ("loadvue", vmod.loadvue), ("getcm", main.getcm),
                        ("handle_event_data", utils.handle_event_data)]:
        monkeypatch.setattr(kitprobe, name, value, raising=False)
    return testkit.new_client()


def record(client, component):
    return client.manager.components[component.id]


def tagging_event_data(event, event_data):
    event.event_data = event_data
    event.value = "tagged"
    return event


# road: (pushes during the event, write still pending after it)
ROADS = {"own_data": (0, True), "data": (1, True), "attribute": (1, False)}


@pytest.mark.parametrize("into", list(ROADS))
@pytest.mark.parametrize("through, written, handed", [
    ("none", 5, 5),                 # the event unchanged
    ("after_write", 5, "tagged"),   # the raw value written, the callback gets the helper's event
    ("before_write", "tagged", "tagged"),
])
def test_write_back_then_callback(component_runtime, monkeypatch, into, through, written, handed):
    from lumenkit.standin import testkit
    monkeypatch.setattr(kitprobe, "handle_event_data", tagging_event_data)
    seen = []
    given = {"kept": 1}
    c = kitprobe.probe_input(data=given, value=3, into=into, through=through, eventData={"row": 1},
                             onchange=lambda e: seen.append((c._data["value"], e.value, getattr(e, "event_data", None))))
    assert given == {"kept": 1, "value": 3}                  # the caller's data, filled in place
    handler = record(component_runtime, c)["handlers"]["onchange"]
    assert inspect.getfullargspec(handler).args == ["event"]
    assert handler.__qualname__ == "probe_input.<locals>.myonchange"
    testkit.deliver(component_runtime, c, "onchange", value=5)
    assert seen == [(written, handed, None if through == "none" else {"row": 1})]
    pushes, pending = ROADS[into]
    assert len(component_runtime.updates) == pushes and c._data._needs_update is pending


def test_write_back_without_callback_still_writes(component_runtime):
    from lumenkit.standin import testkit
    c = kitprobe.probe_input()
    assert isinstance(record(component_runtime, c)["content"]["options"]["data"], dict)
    testkit.deliver(component_runtime, c, "onchange", value="x")
    assert c.value == "x"


def test_duplicate_keyword_raises_before_anything_is_registered(component_runtime):
    before = dict(component_runtime.manager.components)
    with pytest.raises(TypeError) as err:
        kitprobe.probe_input(handlers={})
    assert str(err.value) == "lumenkit.lk_core.vuetify.vuetify() got multiple values for keyword argument 'handlers'"
    assert component_runtime.manager.components == before


def test_keywords_handed_on_follow_the_components_own(component_runtime):
    c = kitprobe.probe_input(size="small", css_class="big")
    options = record(component_runtime, c)["content"]["options"]
    assert list(options)[:3] == ["data", "handlers", "size"]
    assert c._data["size"] == "small" and c._data["_css_class"] == "big"


@pytest.mark.parametrize("label, shown", [
    ("Go", "Go"),
    ("abc123", "abc123"),
    ("<b>x</b>", "&lt;b&gt;x&lt;/b&gt;"),
    ("{{ data.secret }}", "&#123;&#123; data.secret &#125;&#125;"),
    ("a\"b'c&d", "a&quot;b&#39;c&amp;d"),
    ("a \\@click", "a &#92;@click"),
    (42, "42"),
    ("caf\udce9", "caf&#56553;"),                 # lone surrogates: references to their code points
    ("\ud800\udfff", "&#55296;&#57343;"),
])
def test_text_pasted_into_a_template_is_escaped(component_runtime, label, shown):
    c = kitprobe.probe_input(label=label)
    template = record(component_runtime, c)["content"]["template"]
    assert template == f'<el-input v-model="data.value" label="{shown}">{shown}</el-input>'
    assert "{{" not in template and "<b>" not in template
    assert kitprobe.escaped(label) == shown


# One case per escaping rule, as Vue's compiler reads the template: the pasted text shows as
# given in the attribute and the text, and is neither markup nor evaluated.
@pytest.mark.parametrize("label", [
    "lk_pasted &lt;i&gt; &#123;&#123; &amp;",
    "<lk_pasted @click=\"lk_pasted()\">",
    "lk_pasted --> >",
    "\" @click=\"lk_pasted()",
    "' @click='lk_pasted()",
    "{{ lk_pasted }}",
    "lk_pasted }}",
    "lk_pasted \\@click=\"lk_pasted()\"",
], ids=["&", "<", ">", '"', "'", "{", "}", "\\"])
def test_each_escaping_rule_holds_for_vue(component_runtime, label):
    c = kitprobe.probe_input(label=label)
    vuecheck.assert_inert(record(component_runtime, c)["content"]["template"], shown=label)


@pytest.mark.parametrize("payload", vuecheck.PAYLOADS)
def test_escaped_payloads_are_inert(payload):
    template = "<b title=\"{0}\">{0}</b>".format(kitprobe.escaped(payload))
    vuecheck.assert_inert(template, shown=payload)


@pytest.mark.parametrize("name, kebab", [("loading_icon", "loading-icon"), ("size", "size"),
                                         ("".join(["a_", "b_c"]), "a-b-c")])
def test_kebab_case(name, kebab):
    assert kitprobe.kebab(name) == kebab


def test_copy_kebab_keeps_order_and_skips():
    assert list(kitprobe.copy_kebab(loading_icon=1, css_class=2, x_y=3, className=4).items()) == [
        ("loading-icon", 1), ("x-y", 3)]


class Callable:
    def only_self(self):
        return "self"

    def with_event(self, event):
        return ("event", event)


def _two(a, b):
    return "two"


def _raises_inside(*args):
    raise TypeError("inside")


@pytest.mark.parametrize("f, count, result", [
    (lambda: "none", 0, "none"),
    (lambda e: ("one", e), 1, ("one", "E")),
    (lambda *args: ("star", args), 0, ("star", ())),
    (Callable().with_event, 2, ("event", "E")),
])
def test_call_by_positional_count(f, count, result):
    assert kitprobe.call_by_count(f, "E") == (count, result)


def _declared(*args):
    return ("declared", args)
_declared.__signature__ = inspect.signature(lambda event: None)


def _text_declared(*args):
    return ("text", args)
_text_declared.__text_signature__ = "(a, b, c)"


class _CallMe:
    def __call__(self, event):
        return ("object", event)


def _kit_declared():
    handler = kitprobe.make_handler(None)
    handler.__signature__ = inspect.signature(_two)
    return handler


def _kit_with_entry():
    handler = kitprobe.make_handler(None)
    del handler.__doc__
    handler._partialmethod = functools.partialmethod(_two, 1)
    return handler


# Plain functions are counted from their code and kit functions (this module's or another's)
# from their Sig; what else inspect would read (a declared signature, a wrapped function, an
# entry in __dict__, a method of something that is no plain function, any other callable) is asked.
@pytest.mark.parametrize("f", [
    lambda a, b=1, /, c=2, *args, d, **kw: None,
    _declared, _text_declared, Callable().only_self,
    types.MethodType(_declared, object()), types.MethodType(kitprobe.three, object()),
    _CallMe(), functools.partial(_two, 1), kitprobe.three, kitprobe.make_handler(None),
    importlib.import_module("lumenkit.lk_ui.radio").radio, _kit_declared(), _kit_with_entry(),
    functools.wraps(_two)(kitprobe.make_handler(None)),
])
def test_positional_count_is_getfullargspec_s(f):
    try:
        want = len(inspect.getfullargspec(f).args)
    except TypeError:
        want = -1
    assert kitprobe.positional_count(f) == want


# two parameters: bare, then with the event, whose TypeError passes out; a bound method counts
# self, so one taking only self gets the event; `*args` counts 0 and is only called bare
@pytest.mark.parametrize("f", [_two, Callable().only_self, _raises_inside])
def test_call_by_count_passes_the_last_type_error_out(f):
    with pytest.raises(TypeError):
        kitprobe.call_by_count(f, "E")


def test_call_by_count_retries_a_type_error_with_the_event():
    calls = []

    def needs_event(*args, **kwargs):   # getfullargspec: args [] -> count 0, called bare
        calls.append(args)
        return "bare"

    class Unreadable:
        @property
        def __signature__(self):
            raise ValueError("no signature")

        def __call__(self, *args):
            calls.append(args)
            if not args:
                raise TypeError("wants the event")
            return "with event"

    assert kitprobe.call_by_count(needs_event, "E") == (0, "bare")
    assert kitprobe.call_by_count(Unreadable(), "E") == (-1, "with event")
    assert calls == [(), (), ("E",)]


def test_pass_on_through_handle_event_data(component_runtime):
    from lumenkit.standin import testkit
    seen = []
    c = kitprobe.probe_button("Go", onclick=lambda e: seen.append(e.event_data), eventData={"k": 1})
    testkit.deliver(component_runtime, c, "click", value={})
    assert seen == [{"k": 1}]
    handler = record(component_runtime, c)["handlers"]["click"]
    assert str(inspect.signature(handler)) == "(event)"
    assert record(component_runtime, kitprobe.probe_button("Idle"))["handlers"] is None


def test_handler_captures_are_seen_by_the_collector(component_runtime):
    class Callback:
        def __call__(self, event):
            pass

    cb = Callback()
    c = kitprobe.probe_input(onchange=cb)
    h = record(component_runtime, c)["handlers"]["onchange"]
    assert cb in gc.get_referents(h) and c in gc.get_referents(h)
    ref = weakref.ref(cb)
    cb.cycle = h          # callback -> handler -> callback
    del cb, h, c
    component_runtime.manager.components.clear()
    from lumenkit.standin import testkit
    testkit.reset()
    gc.collect()
    assert ref() is None


def test_loadvue_and_add_component_in_one_form(component_runtime):
    items = {"items": []}
    handle = kitprobe.probe_vue(items, onselect=print)
    rec = record(component_runtime, handle)
    assert rec["type"] == "vue_file" and rec["content"]["data"] is items and rec["handlers"] == {"onSelect": print}
    space = kitprobe.probe_space(gap=4)
    assert space["type"] == "space" and space["content"] == {"options": {"gap": 4}} and space["handlers"] is None


# ---- the recursion limit ---------------------------------------------------------------------

RECURSIONS = {
    "kit function": """
        def deep():
            return kitprobe.apply(deep)
    """,
    "reactive callback": """
        def deep():
            r = ReactiveValue(1)
            r.add_callback(lambda v: setattr(r, "value", v + 1))
            r.value = 2
    """,
    "mywrapper2 wrapper": """
        def deep():
            w = pagewire.mywrapper2(lambda: w())
            w()
    """,
}


@pytest.mark.parametrize("case", RECURSIONS)
def test_deep_recursion_raises_recursion_error_in_a_fresh_process(case):
    # The first error the process ever raises is the RecursionError; then the limit is met at
    # each point of the C++ path in turn, from a few frames deeper each time.
    code = textwrap.dedent(RECURSIONS[case]) + textwrap.dedent("""
        def nest(k):
            return deep() if k == 0 else nest(k - 1)
        caught = []
        for k in range(12):
            try:
                nest(k)
            except RecursionError:
                caught.append(k)
        print(caught)
    """)
    assert run_fresh(code).splitlines()[-1] == str(list(range(12)))


def test_deep_recursion_in_a_thread_job_is_reported():
    code = textwrap.dedent(RECURSIONS["mywrapper2 wrapper"]) + textwrap.dedent("""
        from lumenkit.standin import testkit
        with testkit.running_loop() as loop:
            client = testkit.new_client()
            async def call():
                return await pagewire.thread(deep)()
            print(loop.run(call()), testkit.printed()[-1])
            loop.flush()
            print([f.get("func") for f in client.frames()])
    """)
    *_, reported, frames = run_fresh(code).splitlines()
    assert reported.startswith("None 线程执行出错: maximum recursion depth exceeded")
    assert frames == "['notify', None]"


def run_fresh(code):
    """Runs code in a new interpreter with kitprobe, pagewire and ReactiveValue imported; its output
    (the import lines of the modules that print one first)."""
    paths = [ROOT, os.path.join(ROOT, "lumenkit"), os.path.dirname(kitprobe.__file__)]
    code = ("import kitprobe, pagewire\n"
            "from lk_core.reactive import ReactiveValue\n") + code
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(paths))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd="/",
                          timeout=120)
    assert done.returncode == 0, done.stderr[-3000:]
    return done.stdout.strip()
