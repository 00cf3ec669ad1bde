"""Frames per second and MB/s of pagewire's text frames, beside json.dumps of the same frames.

Three payloads: a typical 20-key command, a "server_mutation" frame holding a table record of
10^5 rows x 10 mixed columns, and a command heavy in non-ASCII text. pagewire's figure is the
whole channel: `send_message`, then `background_send_task` takes the item, builds the frame,
writes its JSON and awaits the socket's `send_text`. json.dumps's figure is the encoding alone,
with the same settings (`default=lambda o: True`), so the ratio understates what the writer gains.
Runs alternate and the best of each is kept, so a busy machine skews both sides alike.

    /usr/bin/python3 benchmarks/bench_frames.py [--repeat 5] [--rows 100000]
"""
import argparse
import asyncio
import json
import os
import random
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import pagewire  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


def _true(_):
    return True


# ---- payloads ----------------------------------------------------------------------------------

def twenty_keys():
    data = {f"key{i}": ([i, i * 2, [str(i), {"n": i}]] if i % 2 else f"value {i} 值") for i in range(20)}
    return "update", data, {"type": "server_command", "func": "update", "data": data}


def table(rows):
    rnd = random.Random(7)
    cities = ["北京", "Zürich", "São Paulo", "Reykjavík", "Lagos"]
    data = [{"id": i, "name": f"item {i:06d}", "price": rnd.randint(0, 10 ** 6) / 100, "ratio": rnd.random(),
             "qty": rnd.randint(0, 10 ** 6), "in_stock": i % 3 != 0, "note": None if i % 4 else "check",
             "city": cities[i % len(cities)], "updated": f"2024-05-{i % 28 + 1:02d}T12:00:00",
             "score": rnd.gauss(0, 1)} for i in range(rows)]
    columns = [{"prop": key, "label": key, "sortable": True} for key in data[0]]
    record = {"id": "table-1", "type": "vuetify", "page": "main", "handlers": {"onrowclick": _true},
              "content": {"data": {"tableData": data, "columns": columns, "render_key": 1, "style": "width: 100%"}},
              "sent": True, "parent": None}
    payload = {"mutations": [], "components": {"table-1": record}}
    return "server_mutation", payload, {"type": "server_mutation", "mutations": [], "components": {"table-1": record}}


def non_ascii():
    rnd = random.Random(11)
    han = [chr(c) for c in range(0x4E00, 0x4E00 + 3000)]
    other = list("äöüßéèêçñøåæœ€—“”‘’…") + [chr(c) for c in range(0x0410, 0x0450)] + ["😀", "🎉", "🚀", "𝔘"]
    def sentence(n):
        return "".join(rnd.choice(han) if rnd.random() < 0.8 else rnd.choice(other) for _ in range(n))
    data = {"title": sentence(20), "messages": [{"user": sentence(3), "text": sentence(120), "tags": [sentence(4)] * 3}
                                                for _ in range(100)]}
    return "chat", data, {"type": "server_command", "func": "chat", "data": data}


# ---- runs --------------------------------------------------------------------------------------

class CountingSocket:
    """Counts frames and characters instead of keeping them; keeps the last text for a check."""

    def __init__(self):
        self.frames = self.chars = 0
        self.last = None

    async def send_text(self, text):
        self.frames += 1
        self.chars += len(text)
        self.last = text

    async def send_bytes(self, data):
        self.frames += 1


async def pagewire_run(func, payload, frames):
    start = time.perf_counter()
    for _ in range(frames):
        pagewire.send_message(func, payload)
    await pagewire.message_queue.join()
    return time.perf_counter() - start


def dumps_run(frame, frames):
    start = time.perf_counter()
    for _ in range(frames):
        json.dumps(frame, default=_true)
    return time.perf_counter() - start


def measure(loop, socket, name, made, frames, repeat):
    func, payload, frame = made
    text = json.dumps(frame, default=_true)
    best_ours = best_dumps = float("inf")
    for _ in range(repeat):
        best_ours = min(best_ours, loop.run(pagewire_run(func, payload, frames), timeout=600))
        best_dumps = min(best_dumps, dumps_run(frame, frames))
    assert socket.last == text, f"{name}: the frame differs from json.dumps"
    mb = len(text) * frames / 1e6
    ours, theirs = frames / best_ours, frames / best_dumps
    print(f"{name:<18} {len(text) / 1e3:>10,.1f} {ours:>12,.1f} {mb / best_ours:>8,.1f}"
          f" {theirs:>12,.1f} {mb / best_dumps:>8,.1f} {ours / theirs:>7.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--rows", type=int, default=100_000)
    args = parser.parse_args()

    testkit.reset()
    socket = CountingSocket()
    testkit.new_client(socket=socket)
    print(f"Python {sys.version.split()[0]}; best of {args.repeat}")
    print(f"{'payload':<18} {'kB/frame':>10} {'pagewire f/s':>12} {'MB/s':>8} {'dumps f/s':>12} {'MB/s':>8} {'ratio':>7}")
    with testkit.running_loop() as loop:
        measure(loop, socket, "20 keys", twenty_keys(), 20_000, args.repeat)
        measure(loop, socket, f"table {args.rows:,} rows", table(args.rows), 3, args.repeat)
        measure(loop, socket, "non-ASCII text", non_ascii(), 300, args.repeat)


if __name__ == "__main__":
    main()
