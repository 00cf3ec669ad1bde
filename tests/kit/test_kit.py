"""The C++ kit, watched from Python through the test-only module kitprobe."""
import asyncio
import copy
import gc
import inspect
import weakref

import pytest

kitprobe = pytest.importorskip("kitprobe")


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
    assert (fn.__name__, fn.__qualname__, fn.__module__, fn.__doc__) == (name, name, "kitprobe", "探针")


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
