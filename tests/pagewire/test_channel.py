"""The send queue, the frames and the background sender."""
import array
import asyncio
import pathlib
import subprocess
import sys
import threading

import pytest

import pagewire
from lumenkit.standin import testkit
from lumenkit.standin.testkit import new_client, printed


def raw(client, loop):
    loop.flush()
    return list(client.socket.sent)


def command(func, data_json):
    return '{"type": "server_command", "func": "%s", "data": %s}' % (func, data_json)


@pytest.mark.parametrize("send, args, line", [
    (pagewire.send_message, ("notify", {}), "[pagewire] WebSocket连接无效，无法发送"),
    (pagewire.send_binary_message, (b"abc",), "[pagewire] WebSocket连接无效，无法发送二进制消息"),
])
def test_without_a_socket_nothing_is_queued(loop, send, args, line):
    new_client(socket=False)
    assert send(*args) is None
    assert printed() == [line]
    assert pagewire.message_queue.qsize() == 0


class Opaque:
    pass


@pytest.mark.parametrize("payload, text", [
    ({"b": 1, "a": [1, 2.5, None, True]}, '{"b": 1, "a": [1, 2.5, null, true]}'),
    ({"t": (1, "x")}, '{"t": [1, "x"]}'),
    ({"s": {1}, "o": Opaque(), "raw": b"x"}, '{"s": true, "o": true, "raw": true}'),
    ({"msg": "你好", "e": "😀"}, '{"msg": "\\u4f60\\u597d", "e": "\\ud83d\\ude00"}'),
    ({"n": float("nan"), "i": float("inf"), "m": float("-inf")}, '{"n": NaN, "i": Infinity, "m": -Infinity}'),
    ({1: "a", 2.5: "b", False: "c", None: "d"}, '{"1": "a", "2.5": "b", "false": "c", "null": "d"}'),
    ([1, {"k": []}], '[1, {"k": []}]'),
])
def test_payload_json_as_json_dumps_writes_it(client, loop, payload, text):
    pagewire.send_message("f", payload)
    assert raw(client, loop) == [command("f", text)]


def test_frames_by_tag(client, loop):
    pagewire.send_binary_message(b"\x00\x01")
    pagewire.send_message("binary", b"raw")          # the name "binary" is the binary tag
    pagewire.send_message("server_mutation", {"x": 0, "components": {"c1": {}}, "mutations": [1]})
    assert raw(client, loop) == [
        b"\x00\x01", b"raw",
        '{"type": "server_mutation", "mutations": [1], "components": {"c1": {}}}']


@pytest.mark.parametrize("make", [bytearray, lambda b: memoryview(bytearray(b)), lambda b: array.array("B", b)],
                         ids=["bytearray", "memoryview", "array"])
def test_a_reused_buffer_sends_what_it_held_when_queued(client, loop, make):
    buffer = make(b"\x01\x02")
    pagewire.send_binary_message(buffer)
    buffer[0] = 9
    assert raw(client, loop) == [b"\x01\x02"]


def test_bytes_are_queued_as_they_are(client, loop):
    class Tagged(bytes):
        pass
    for data in (b"\x01\x02", Tagged(b"\x03")):
        pagewire.send_binary_message(data)
        assert pagewire.message_queue._queue[-1][2] is data
    assert raw(client, loop) == [b"\x01\x02", b"\x03"]


def test_payload_is_encoded_when_taken(client, loop):
    payload = {"a": 1}
    pagewire.send_message("f", payload)
    payload["b"] = 2
    assert raw(client, loop) == [command("f", '{"a": 1, "b": 2}')]


def test_item_goes_to_the_client_current_when_queued(loop):
    first, second = new_client(), new_client()
    testkit.use(first)
    pagewire.send_message("f", {"to": 1})
    testkit.use(second)
    loop.flush()
    assert first.frames()[0]["data"] == {"to": 1}
    assert second.frames() == []


def looping():
    payload = {}
    payload["self"] = payload
    return payload


@pytest.mark.parametrize("queue_it, line", [
    (lambda: pagewire.send_message("f", {(1, 2): "tuple key"}),
     "WebSocket发送失败（连接可能已关闭）: keys must be str, int, float, bool or None, not tuple"),
    (lambda: pagewire.send_message("f", looping()), "WebSocket发送失败（连接可能已关闭）: Circular reference detected"),
    (lambda: pagewire.send_message("server_mutation", {"mutations": []}), "WebSocket发送失败（连接可能已关闭）: 'components'"),
    (lambda: pagewire.message_queue.put_nowait(("only", "two")),
     "WebSocket发送失败（连接可能已关闭）: not enough values to unpack (expected 3, got 2)"),
    (lambda: pagewire.message_queue.put_nowait(42),
     "WebSocket发送失败（连接可能已关闭）: cannot unpack non-iterable int object"),
    (lambda: pagewire.send_binary_message("not bytes"),
     "WebSocket发送失败（连接可能已关闭）: send_bytes() wants bytes, not str"),
])
def test_failed_item_is_reported_and_the_sender_goes_on(client, loop, queue_it, line):
    queue_it()
    pagewire.send_message("after", {})
    frames = raw(client, loop)
    assert printed() == [line]
    assert frames == [command("after", "{}")]
    assert pagewire.message_queue._unfinished_tasks == 0


class Refusing:
    """A socket whose failure text holds a lone surrogate (a file name from os.fsdecode, say)."""
    async def send_text(self, text):
        raise ConnectionError("gone \udcff")

    send_bytes = send_text


@pytest.mark.parametrize("func, data", [("f", {}), ("binary", b"x")])
def test_a_report_the_console_cannot_take_is_escaped_and_the_sender_goes_on(client, loop, strict_console,
                                                                            func, data):
    with strict_console:
        pagewire.message_queue.put_nowait((Refusing(), func, data))
        pagewire.send_message("after", {})
        assert raw(client, loop) == [command("after", "{}")]
    assert strict_console.out == "WebSocket发送失败（连接可能已关闭）: gone \\udcff\n"
    assert pagewire.message_queue._unfinished_tasks == 0


def test_sender_on_a_real_loop_with_a_failing_socket(loop):
    broken, healthy = new_client(), new_client()
    broken.socket.fail = True
    for who in (broken, healthy, broken, healthy):
        testkit.use(who)
        pagewire.send_message("n", {"to": who.id})
    loop.flush()
    assert printed() == ["WebSocket发送失败（连接可能已关闭）: socket closed"] * 2
    assert [f["data"]["to"] for f in healthy.frames()] == [healthy.id] * 2
    assert pagewire.message_queue._unfinished_tasks == 0


def test_cancelled_sender_ends_quietly(client, loop):
    async def start_and_cancel():
        task = asyncio.ensure_future(pagewire.background_send_task())
        await asyncio.sleep(0)
        task.cancel()
        with pytest.raises(asyncio.CancelledError):
            await task
    loop.run(start_and_cancel())
    assert printed() == []
    pagewire.send_message("still", {})
    assert raw(client, loop) == [command("still", "{}")]


@pytest.mark.parametrize("name", ["experimental_js", "exec_js", "eval_js"])
def test_javascript_commands(client, loop, name):
    assert getattr(pagewire, name)("alert(1)") is None
    assert raw(client, loop) == [command("experimental_js", '{"jscode": "alert(1)"}')]


def test_get_socket(loop):
    with_socket = new_client()
    assert pagewire.get_socket() is with_socket.socket
    new_client(socket=False)
    assert pagewire.get_socket() is None


def test_worker_threads_hand_items_over_to_the_loop_thread(client, loop, monkeypatch):
    """Puts from other threads happen on the loop's own thread, in each thread's order."""
    put_on = []
    queue = pagewire.message_queue
    real_put = queue.put_nowait
    monkeypatch.setattr(queue, "put_nowait", lambda item: (put_on.append(threading.get_ident()), real_put(item))[1])

    def worker(n):
        testkit.use(client)
        for i in range(3):
            pagewire.send_message("w", {"n": n, "i": i})

    async def from_threads():
        running = asyncio.get_running_loop()
        await asyncio.gather(*(running.run_in_executor(None, worker, n) for n in range(4)))
    loop.run(from_threads())
    loop.flush()
    frames = [f["data"] for f in client.frames()]
    assert set(put_on) == {threading.get_ident()}
    assert len(frames) == 12
    for n in range(4):
        assert [f["i"] for f in frames if f["n"] == n] == [0, 1, 2]


AFTER_CLOSE = """
import asyncio, sys, threading
sys.path[:0] = [{root!r}, {package!r}]
from lumenkit.standin import testkit
import pagewire
testkit.reset()
client = testkit.new_client()
loop = asyncio.new_event_loop()
sender = loop.create_task(pagewire.background_send_task())
loop.run_until_complete(asyncio.sleep(0.01))  # the sender waits on the queue
loop.close()
if {race!r}:  # the loop closes between the check and the hand-over
    answers = iter([False] + [True] * 10)
    loop.is_closed = lambda: next(answers)
results = []
def worker():
    testkit.use(client)
    results.extend(pagewire.send_message("w", {{"i": i}}) for i in range(2))
thread = threading.Thread(target=worker)
thread.start()
thread.join()
results.append(pagewire.send_message("main", {{}}))  # the closed loop's own thread
queued = [pagewire.message_queue.get_nowait() for _ in range(pagewire.message_queue.qsize())]
assert results == [None] * 3, results
assert [(socket is client.socket, func) for socket, func, data in queued] == [(True, "w")] * 2 + [(True, "main")]
"""


@pytest.mark.parametrize("race", [False, True], ids=["closed-before", "closed-meanwhile"])
def test_sends_after_the_sender_loop_closed_return_none_and_stay_queued(race):
    root = pathlib.Path(__file__).resolve().parents[2]
    code = AFTER_CLOSE.format(root=str(root), package=str(root / "lumenkit"), race=race)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[-2000:]
