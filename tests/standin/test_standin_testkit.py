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
from lumenkit.standin.testkit import deliver, new_client, printed, use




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
    deliver(client, record, "no_such_event")
    assert seen == [(client.id, 3, {"f": 1}, b"abc", 3), ("async", "v")]
