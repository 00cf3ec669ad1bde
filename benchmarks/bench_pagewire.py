"""Frames per second through pagewire's send path, beside a plain-Python floor.

One frame: `send_message` (socket lookup, one put on the send queue), then `background_send_task`
takes it, builds the "server_command" frame, encodes it as JSON and awaits the socket's
`send_text`. The payload is a typical one: a 20-key dictionary with nested lists. The floor does
the same dictionary work and `json.dumps` in plain Python, on the same kind of asyncio queue,
so it is a lower bound for any implementation.

    /usr/bin/python3 benchmarks/bench_pagewire.py [--frames 20000] [--repeat 5]
"""
import argparse
import asyncio
import json
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import pagewire  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402

PAYLOAD = {f"key{i}": ([i, i * 2, [str(i), {"n": i}]] if i % 2 else f"value {i} 值") for i in range(20)}


class CountingSocket:
    """Counts frames instead of keeping them, so memory stays flat."""

    def __init__(self):
        self.frames = 0
        self.chars = 0

    async def send_text(self, text):
        self.frames += 1
        self.chars += len(text)

    async def send_bytes(self, data):
        self.frames += 1


# ---- the floor --------------------------------------------------------------------------------

def _true(_):
    return True


async def floor_run(frames, client_id):
    # The same runtime look-ups as pagewire: the client id, then its socket.
    get_context_var, ctx_clientid, pools = pagewire.get_context_var, pagewire.ctx_clientid, pagewire.socket_pools
    socket = CountingSocket()
    real = pools[client_id]
    queue = asyncio.Queue()

    def get_socket():
        client = get_context_var(ctx_clientid)
        return pools[client] if client in pools else None

    def send(func, data):
        sock = get_socket()
        if sock is None:
            return
        queue.put_nowait((sock, func, data))

    async def sender():
        while True:
            sock, func, data = await queue.get()
            frame = {"type": "server_command", "func": func, "data": data}
            await sock.send_text(json.dumps(frame, default=_true))
            queue.task_done()

    pools[client_id] = socket
    task = asyncio.ensure_future(sender())
    try:
        start = time.perf_counter()
        for _ in range(frames):
            send("update", PAYLOAD)
        await queue.join()
        return time.perf_counter() - start, socket
    finally:
        task.cancel()
        pools[client_id] = real


# ---- pagewire ---------------------------------------------------------------------------------

async def pagewire_run(frames, socket):
    start = time.perf_counter()
    for _ in range(frames):
        pagewire.send_message("update", PAYLOAD)
    await pagewire.message_queue.join()
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=20000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    testkit.reset()
    socket = CountingSocket()
    client = testkit.new_client(socket=socket)
    best_ours = best_floor = float("inf")
    with testkit.running_loop() as loop:
        for _ in range(args.repeat):
            best_ours = min(best_ours, loop.run(pagewire_run(args.frames, socket), timeout=600))
            floor_elapsed, floor_socket = loop.run(floor_run(args.frames, client.id), timeout=600)
            best_floor = min(best_floor, floor_elapsed)
    assert socket.frames == args.frames * args.repeat, socket.frames
    assert socket.chars == floor_socket.chars * args.repeat, "frames differ from json.dumps"
    ours, floor = args.frames / best_ours, args.frames / best_floor
    print(f"payload: 20 keys, {floor_socket.chars // args.frames} characters of JSON per frame")
    print(f"send_message + background_send_task: {ours:12,.0f} frames/s")
    print(f"plain-Python floor (dicts + json.dumps): {floor:8,.0f} frames/s")
    print(f"ratio pagewire / floor: {ours / floor:.2f}")


if __name__ == "__main__":
    main()
