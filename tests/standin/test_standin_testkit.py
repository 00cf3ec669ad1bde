"""The test kit: its event loop, the flush of pagewire's send queue, event delivery."""
import asyncio
import json
import sys
import threading
import types

import pytest

import lk_core
from lk_core.main import getcm
from lumenkit.standin import testkit
from lumenkit.standin.testkit import deliver, dispatch, new_client, printed, use




def test_run_returns_the_result_and_keeps_context_changes(loop):
    client = new_client()

    async def handler():
        seen = (asyncio.get_running_loop() is loop.loop,
                lk_core.tasks[id(asyncio.current_task())])
        lk_core.set_context_var(lk_core.context_page, "second_p")
        return seen

    assert loop.run(handler()) == (True, client.id)
    assert lk_core.get_context_var(lk_core.context_page) == "second_p"
    assert lk_core.tasks == {}


def test_run_gives_up_after_its_timeout(loop):
    with pytest.raises(TimeoutError):
        loop.run(asyncio.sleep(5), timeout=0.05)


def test_run_passes_the_coroutines_exception_on(loop):
    async def failing():
        raise KeyError("x")

    with pytest.raises(KeyError):
        loop.run(failing())


class StubPagewire(types.ModuleType):
    """The command channel's contract in miniature: one queue, one sender, a thread hand-over."""

    def __init__(self):
        super().__init__("lumenkit.pagewire")
        self.message_queue = asyncio.Queue()
        self.loop = None

    async def background_send_task(self):
        self.loop = asyncio.get_running_loop()
        while True:
            socket, func, data = await self.message_queue.get()
            try:
                if func == "binary":
                    await socket.send_bytes(data)
                else:
                    await socket.send_text(json.dumps({"type": "server_command", "func": func,
                                                       "data": data}))
            except Exception as e:
                lk_core.print.myprint("WebSocket发送失败（连接可能已关闭）: " + str(e))
            self.message_queue.task_done()

    def send_message(self, func, data):
        socket = lk_core.socket_pools.get(lk_core.get_context_var(lk_core.ctx_clientid))
        item = (socket, func, data)
        if self.loop is None or threading.current_thread() is threading.main_thread():
            self.message_queue.put_nowait(item)
        else:
            self.loop.call_soon_threadsafe(self.message_queue.put_nowait, item)

    def send_binary_message(self, data):
        self.send_message("binary", data)


@pytest.fixture
def pagewire(monkeypatch):
    stub = StubPagewire()
    monkeypatch.setitem(sys.modules, "lumenkit.pagewire", stub)
    monkeypatch.setitem(sys.modules, "pagewire", stub)
    return stub


def test_flush_sends_what_lk_core_queued_in_order(loop, pagewire):
    a = new_client()
    b = new_client()
    lk_core.send_message("notify", {"msg": "to b"})
    use(a)
    payload = {"n": 1}
    lk_core.send_message("openpage", payload)
    lk_core.send_binary_message(b"\x01\x02")
    payload["n"] = 2               # encoded when sent, not when queued
    testkit.flush()
    assert a.frames() == [{"type": "server_command", "func": "openpage", "data": {"n": 2}},
                          b"\x01\x02"]
    assert b.frames() == [{"type": "server_command", "func": "notify", "data": {"msg": "to b"}}]
    assert pagewire.message_queue._unfinished_tasks == 0


def test_flush_waits_for_hand_overs_from_worker_threads(loop, pagewire):
    client = new_client()
    loop.flush()                   # the sender has started and recorded its loop

    def worker():
        use(client)
        lk_core.send_message("refresh", {})

    thread = threading.Thread(target=worker)
    thread.start()
    thread.join()
    loop.flush()
    assert [f["func"] for f in client.frames()] == ["refresh"]


def test_failed_send_is_reported_and_the_next_still_goes(loop, pagewire):
    broken = new_client()
    broken.socket.fail = True
    lk_core.send_message("notify", {})
    ok = new_client()
    lk_core.send_message("notify", {})
    loop.flush()
    assert printed() == ["WebSocket发送失败（连接可能已关闭）: socket closed"]
    assert broken.frames() == [] and len(ok.frames()) == 1


def test_reset_drops_commands_still_queued(loop, pagewire):
    old = new_client()
    lk_core.send_message("notify", {})
    testkit.reset()
    loop.flush()
    assert old.frames() == [] and pagewire.message_queue.empty()


def test_deliver_hands_the_event_to_the_components_handler():
    client = new_client()
    seen = []

    def on_click(event):
        seen.append((lk_core.session.getclientid(), event.value, event.data,
                     event.bytes_io.read(), event.bytes_len))

    async def on_change(event):
        await asyncio.sleep(0)
        seen.append(("async", event.value))

    record = getcm().add_component("html", {}, {"click": on_click, "change": on_change})
    use(new_client())              # deliver makes the event's client current
    deliver(client, record, "click", value=3, front_data={"f": 1}, binary=b"abc")
    deliver(client, record["id"], "change", value="v")
    dispatch(client, record, "no_such_event")
    assert seen == [(client.id, 3, {"f": 1}, b"abc", 3), ("async", "v")]


# ---- mistakes a test can make, reported instead of passing on silence --------------------------

@pytest.mark.parametrize("handlers, event, message", [
    ({"click": print}, "clik", "has no handler 'clik'; it has: click$"),
    ({"change": print, "click": None}, "click", "has no handler 'click'; it has: change$"),
    (None, "click", "has no handler 'click'; it has: none$"),
])
def test_deliver_names_the_handlers_a_record_has(handlers, event, message):
    client = new_client()
    record = getcm().add_component("html", {}, handlers)
    with pytest.raises(LookupError, match=f"^{record['id']} {message}"):
        deliver(client, record, event)


def test_deliver_to_a_component_the_client_does_not_have():
    seen = []
    other = new_client()
    theirs = getcm().add_component("html", {}, {"click": seen.append})
    client = new_client()
    mine = getcm().add_component("html", {}, {"click": seen.append})
    for target in (theirs, "c0"):
        with pytest.raises(LookupError) as raised:
            deliver(client, target, "click")
        assert str(raised.value) == (f"{testkit.id_of(target)} is not a component of client {client.id!r}; "
                                     f"it has: {mine['id']}")
    deliver(other, theirs, "click")
    assert len(seen) == 1


def test_dispatch_hands_on_what_deliver_refuses(loop):
    client = new_client()
    record = getcm().add_component("html", {}, {"click": print})
    for target, event in [(record, "clik"), ("c0", "click")]:
        dispatch(client, target, event)
    assert client.frames() == [] and printed() == []


def test_client_ids_are_one_client_each():
    first = new_client(client_id="tab")
    with pytest.raises(ValueError, match="^client id 'tab' is already in use$"):
        new_client(client_id="tab")
    assert testkit.runtime.clients["tab"] is first
    # A generated id steps over one that a test chose.
    taken = new_client().id
    number = int(taken.rsplit("-", 1)[1])
    new_client(client_id=f"client-{number + 1}")
    assert new_client().id not in (taken, f"client-{number + 1}")


def test_use_and_deliver_refuse_a_client_the_runtime_does_not_hold():
    stale = new_client(client_id="before")
    testkit.reset()
    current = new_client(client_id="after")
    for client, shown in [("nobody", "'nobody'"), (stale, "'before'")]:
        with pytest.raises(LookupError, match=f"^no client {shown} in the runtime; it has: after$"):
            use(client)
        assert lk_core.get_context_var(lk_core.ctx_clientid) == current.id
    with pytest.raises(LookupError, match="no client 'before'"):
        deliver(stale, "c1", "click")
    # A new client of the same id is not the stale one either.
    new_client(client_id="before")
    with pytest.raises(LookupError, match="no client 'before'"):
        use(stale)
