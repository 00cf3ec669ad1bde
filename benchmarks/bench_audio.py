"""Throughput of the audio stream writer: seconds of 48 kHz stereo 16-bit PCM that one CPU second
takes through AudioStreamWriter.write in 20 ms chunks, live gain and noise check on, beside two
Python floors that follow the same rules on the same chunks (tests/lk_ui/pcm_reference.py, which
the tests hold the C++ writer to sample for sample): a NumPy writer doing the sample arithmetic
as whole-array passes, the floor a Python implementation would reach, and a plain-Python loop.

The source is speech-like: bursts at changing loudness with silent gaps and hiss, so the gain
moves, resets and clips. Frames go to a player that drops them (each writer pays only for the
call), no recording, the first-chunk pause already taken. CPU time is process time, best of
--repeat runs; the plain loop runs on the first --plain-seconds only. Each floor's frames are
checked against the C++ writer's before any figure is printed.

    /usr/bin/python3 benchmarks/bench_audio.py [--seconds 60] [--repeat 5] [--plain-seconds 2]
"""
import argparse
import importlib
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "tests", "lk_ui"), os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import numpy as np  # noqa: E402

import lumenkit  # noqa: E402,F401  (the package's import hooks)
from pcm_reference import NumpyWriter, PlainWriter  # noqa: E402

AudioStreamWriter = importlib.import_module("lumenkit.lk_ui.soundpane").AudioStreamWriter

RATE, CHANNELS = 48000, 2
CHUNK_FRAMES = RATE // 50          # 20 ms


def speech_like(seconds, seed=5):
    """`seconds` of interleaved stereo int16, cut into 20 ms chunks of bytes."""
    rng = np.random.default_rng(seed)
    n = seconds * RATE
    t = np.arange(n) / RATE
    syllables = np.abs(np.sin(2 * np.pi * 3.1 * t)) * np.repeat(rng.uniform(0.05, 1.2, seconds * 4), RATE // 4)
    voice = np.sin(2 * np.pi * 180 * t) + 0.4 * np.sin(2 * np.pi * 2300 * t + 1)
    pauses = np.repeat(rng.random(seconds * 2) < 0.3, RATE // 2)      # half-second gaps
    mono = np.where(pauses, rng.normal(0, 60, n), 26000 * syllables * voice + rng.normal(0, 150, n))
    stereo = np.stack([mono, 0.8 * mono], axis=1)
    pcm = np.clip(np.round(stereo), -32768, 32767).astype("<i2").tobytes()
    step = CHUNK_FRAMES * CHANNELS * 2
    return [pcm[i:i + step] for i in range(0, len(pcm), step)]


class Sink:
    """A player that keeps the number and length of what reached it."""

    def __init__(self):
        self.frames, self.bytes, self.log = 0, 0, []

    def send_audio_metadata(self, sample_rate, channels):
        self.log.append(("metadata", self.frames))

    def stream_binary(self, data):
        self.frames += 1
        self.bytes += len(data)

    def stop(self):
        self.log.append(("stop", self.frames))


class Keeping(Sink):
    """A player that keeps the frames themselves, to compare writers."""

    def stream_binary(self, data):
        super().stream_binary(data)
        self.log.append(bytes(data))


def run(make, chunks, player):
    writer = make(player)
    writer.configure(RATE, CHANNELS)
    writer._initial_delay_sent = True
    write = writer.write
    start = time.process_time()
    for chunk in chunks:
        write(chunk)
    return time.process_time() - start


def best(make, chunks, repeat):
    return min(run(make, chunks, Sink()) for _ in range(repeat))


def same_frames(make, chunks):
    mine, theirs = Keeping(), Keeping()
    run(AudioStreamWriter, chunks, mine)
    run(make, chunks, theirs)
    return mine.log == theirs.log


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=int, default=60)
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--plain-seconds", type=int, default=2)
    args = parser.parse_args()
    chunks = speech_like(args.seconds)
    plain_chunks = chunks[:args.plain_seconds * 50]
    for make, part in ((NumpyWriter, chunks), (PlainWriter, plain_chunks)):
        if not same_frames(make, part):
            sys.exit(f"{make.__name__} and AudioStreamWriter sent different frames")

    cpp = best(AudioStreamWriter, chunks, args.repeat)
    floor = best(NumpyWriter, chunks, args.repeat)
    plain = best(PlainWriter, plain_chunks, max(1, args.repeat // 2))
    rows = [("AudioStreamWriter (C++)", args.seconds / cpp),
            ("NumPy floor", args.seconds / floor),
            ("plain-Python loop", args.plain_seconds / plain)]
    print(f"Python {sys.version.split()[0]}, NumPy {np.__version__}; {args.seconds} s of 48 kHz stereo "
          f"16-bit PCM in 20 ms chunks ({len(chunks)} chunks), live gain and noise check on; "
          f"best of {args.repeat}")
    print(f"{'writer':28} {'s of audio per CPU s':>21} {'us per chunk':>13}")
    for label, speed in rows:
        print(f"{label:28} {speed:21.0f} {1e6 / (speed * 50):13.2f}")
    print(f"C++ / NumPy floor: {rows[0][1] / rows[1][1]:.1f}x; C++ / plain loop: {rows[0][1] / rows[2][1]:.0f}x; "
          "frames identical to both floors")


if __name__ == "__main__":
    main()
