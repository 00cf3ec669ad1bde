"""Callbacks moved to worker threads, their failure reports, and the small helpers beside them."""
import asyncio
import inspect
import threading

import pytest

import pagewire
from lumenkit.standin import testkit
from lumenkit.standin.testkit import printed


def run(loop, wrapper, *args, **kwargs):
    """Call the wrapper inside the loop, as the dispatcher does, and await its future."""
    async def call():
        return await wrapper(*args, **kwargs)
    result = loop.run(call())
    loop.flush()
    return result


def funcs(client):
    return [f.get("func", f["type"]) for f in client.frames()]


def test_wrapper_reports_the_handler_s_identity():
    def on_click(event, *, flag=True):
        """docstring"""
    on_click.tag = "kept"
    wrapper = pagewire.thread(on_click)
    assert inspect.signature(wrapper) == inspect.signature(on_click)
    assert inspect.getfullargspec(wrapper).args == ["event"]
    assert (wrapper.__name__, wrapper.__qualname__, wrapper.__doc__, wrapper.__module__) == (
        "on_click", on_click.__qualname__, "docstring", __name__)
    assert wrapper.__wrapped__ is on_click and wrapper.tag == "kept"
    assert not inspect.iscoroutinefunction(wrapper)


def test_wrapper_returns_the_future_at_once(client, loop):
    release, ran = threading.Event(), []

    def slow(x):
        release.wait(5)
        ran.append(x)
        return x * 2

    async def call():
        future = pagewire.thread(slow)(21)
        assert isinstance(future, asyncio.Future) and ran == []
        release.set()
        return await future
    assert loop.run(call()) == 42
    loop.flush()
    assert funcs(client) == ["server_mutation"]


def test_worker_runs_for_the_calling_client(client, loop):
    other = testkit.new_client()
    testkit.use(client)
    seen = []

    def job(event):
        seen.append((pagewire.get_context_var(pagewire.ctx_clientid), threading.current_thread()))
        pagewire.notify("done", "ok")
    run(loop, pagewire.thread(job), "e")
    assert seen[0][0] == client.id and seen[0][1] is not threading.main_thread()
    assert funcs(client) == ["notify", "server_mutation"]
    assert other.frames() == []


@pytest.mark.parametrize("error, text", [(ValueError("bad"), "bad"), (RuntimeError(), "")])
def test_failure_is_reported_then_the_page_refreshed(client, loop, capsys, error, text):
    def fails():
        raise error
    assert run(loop, pagewire.thread(fails)) is None
    assert printed() == ["线程执行出错: " + text]
    err = capsys.readouterr().err
    assert "Traceback (most recent call last)" in err and "in fails" in err
    frames = client.frames()
    assert [f.get("func", f["type"]) for f in frames] == ["notify", "server_mutation"]
    assert frames[0]["data"] == {"title": "App Error", "msg": text, "type": "error", "duration": 4500,
                                 "position": "top-right", "dangerouslyUseHTMLString": False}


def test_a_report_the_console_cannot_take_is_escaped_and_still_notifies(client, loop, strict_console):
    def fails():
        raise ValueError("bad \udcff")
    with strict_console:
        assert run(loop, pagewire.thread(fails)) is None
    out, err = strict_console.out, strict_console.err
    assert out == "线程执行出错: bad \\udcff\n"
    assert "in fails" in err and err.endswith("ValueError: bad \\udcff\n")
    frames = client.frames()
    assert [f.get("func", f["type"]) for f in frames] == ["notify", "server_mutation"]
    assert (frames[0]["data"]["title"], frames[0]["data"]["msg"]) == ("App Error", "bad \udcff")


def test_coroutine_function_runs_to_its_end(client, loop):
    steps = []

    async def job(n):
        await asyncio.sleep(0)
        steps.append(pagewire.get_context_var(pagewire.ctx_clientid))
        pagewire.notify("async", "ran")
        return n + 1
    assert run(loop, pagewire.thread(job), 1) == 2
    assert steps == [client.id]
    assert funcs(client) == ["notify", "server_mutation"]


def test_failing_coroutine_function_is_reported(client, loop):
    async def job():
        await asyncio.sleep(0)
        raise KeyError("gone")
    assert run(loop, pagewire.thread(job)) is None
    assert printed() == ["线程执行出错: 'gone'"]
    assert funcs(client) == ["notify", "server_mutation"]


class Stop(BaseException):
    pass


def test_non_ordinary_exception_is_not_reported(client, loop):
    def stops():
        raise Stop()
    with pytest.raises(Stop):
        run(loop, pagewire.thread(stops))
    loop.flush()
    assert printed() == []
    assert funcs(client) == ["server_mutation"]


def test_failing_report_still_refreshes(client, loop, monkeypatch):
    def broken_notify(**kwargs):
        raise OSError("notify broke")
    monkeypatch.setattr(pagewire, "notify", broken_notify)
    with pytest.raises(OSError, match="notify broke"):
        run(loop, pagewire.thread(lambda: 1 / 0))
    loop.flush()
    assert funcs(client) == ["server_mutation"]


def test_failing_refresh_replaces_the_result(client, loop, monkeypatch):
    def broken_refresh():
        raise LookupError("no refresh")
    monkeypatch.setattr(pagewire, "refresh_page", broken_refresh)
    with pytest.raises(LookupError):
        run(loop, pagewire.thread(lambda: "lost"))

    def stops():
        raise Stop()
    with pytest.raises(LookupError) as caught:
        run(loop, pagewire.thread(stops))
    assert isinstance(caught.value.__context__, Stop)


def test_two_calls_make_two_jobs(client, loop):
    wrapper = pagewire.thread(lambda n: n)

    async def both():
        return await asyncio.gather(wrapper(1), wrapper(2))
    assert loop.run(both()) == [1, 2]
    loop.flush()
    assert funcs(client) == ["server_mutation", "server_mutation"]


def test_wrapper_needs_a_running_loop(client, loop):
    called = []
    with pytest.raises(RuntimeError):
        pagewire.thread(called.append)(1)
    loop.flush()
    assert called == [] and client.frames() == []


def test_thread_needs_a_signature():
    with pytest.raises(TypeError):
        pagewire.thread(42)


def test_execute_directly(client, loop):
    steps = []
    result = pagewire.execute_func_with_error_handling(
        lambda *a, **k: (a, k), iter([1, 2]), {"k": 3}, client.id, 0, None,
        lambda c, t, l: steps.append(("start", c)), lambda: steps.append("end"))
    assert result == ((1, 2), {"k": 3})
    assert steps == [("start", client.id), "end"]


def test_failing_start_skips_the_function(client, loop):
    called = []

    def start(*args):
        raise ValueError("no start")
    result = pagewire.execute_func_with_error_handling(
        called.append, (1,), {}, client.id, 0, None, start, lambda: called.append("end"))
    loop.flush()
    assert result is None and called == ["end"]
    assert printed() == ["线程执行出错: no start"]


def test_mywrapper2_fills_keywords_from_the_context(client):
    pagewire.set_context_var(pagewire.context_kwargs, {"size": 1})
    calls = []

    def func(*args, **kwargs):
        calls.append((args, dict(kwargs)))
        kwargs["leak"] = True
        return "r"
    wrapped = pagewire.mywrapper2(func)
    assert wrapped.__wrapped__ is func and wrapped.__name__ == "func"
    assert wrapped(color=2) == "r"
    wrapped("p")
    wrapped(size=5)
    assert calls == [((), {"size": 1, "color": 2}), (("p",), {"size": 1, "color": 2}),
                     ((), {"size": 5, "color": 2})]
    assert pagewire.context_kwargs.get() == {"size": 5, "color": 2}


def test_mywrapper2_reports_the_wrapped_signature_and_keeps_its_own_count(client):
    import functools
    from lumenkit.standin.testkit import deliver

    got = []

    def on_click(*args, size=0):
        got.append((args, size))
    wrapped = pagewire.mywrapper2(on_click)
    python = functools.wraps(on_click)(lambda *args, **kwargs: on_click(*args, **kwargs))
    assert inspect.signature(wrapped) == inspect.signature(on_click)
    for read in (lambda f: inspect.signature(f, follow_wrapped=False), inspect.getfullargspec):
        assert read(wrapped) == read(python)
    # The dispatcher counts what getfullargspec reports: none, so the handler gets no argument.
    pagewire.set_context_var(pagewire.context_kwargs, {"size": 3})
    button = pagewire.vuetify("<b/>", handlers={"click": wrapped})
    deliver(client, button, "click", value="v")
    assert got == [((), 3)]


def test_mywrapper2_clash_reaches_the_caller(client):
    pagewire.set_context_var(pagewire.context_kwargs, {"a": 1})
    with pytest.raises(TypeError, match="multiple values"):
        pagewire.mywrapper2(lambda a: a)(0)


@pytest.mark.parametrize("args, ok", [((1,), True), ((), False), ((1, 2), False)])
def test_my_error_handle_takes_one_argument(args, ok):
    if ok:
        assert pagewire.my_error_handle(*args) is None
    else:
        with pytest.raises(TypeError):
            pagewire.my_error_handle(*args)
