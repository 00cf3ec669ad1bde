"""Media: one second of generated PCM streamed to an audio player through its stream writer.

The tone swells from silence and fades again; the script prints the "audio_metadata" command
and the sizes of the binary frames that reached the socket.

Run from the repo root: /usr/bin/python3 examples/media.py
"""
import array
import json
import math
import sys

import tree  # noqa: F401  first: it puts the tree on the import path
import lumenkit as lk  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


def tone_chunks(seconds=1.0, rate=48000, chunk_ms=20):
    """A 440 Hz tone that swells from silence and fades again, as 16-bit stereo PCM chunks."""
    frames = int(seconds * rate)
    per_chunk = rate * chunk_ms // 1000
    for start in range(0, frames, per_chunk):
        chunk = array.array("h")
        for n in range(start, min(start + per_chunk, frames)):
            level = 20000 * math.sin(math.pi * n / frames)
            sample = int(level * math.sin(2 * math.pi * 440 * n / rate))
            chunk.extend((sample, sample // 2))
        if sys.byteorder == "big":
            chunk.byteswap()
        yield chunk.tobytes()


def audio_page():
    """A live player fed by its stream writer; a page script would write from a `thread` handler."""
    player = lk.soundpane(stream_mode=True, label="Live tone")
    writer = player.stream_writer()
    writer.configure(48000, 2)
    for chunk in tone_chunks():
        writer.write(chunk)
    return player, writer.finish()


def main():
    testkit.reset()
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-5")
        player, summary = audio_page()
        testkit.flush()
        print("\n== a live audio stream: what reached the socket")
        print(f"player {player.id}: stream mode {player.stream_mode}, label {player.label!r}; writer summary {summary}")
        texts = [frame for frame in client.frames() if not isinstance(frame, bytes)]
        sizes = [len(frame) for frame in client.frames() if isinstance(frame, bytes)]
        print("text frames:", json.dumps(texts, ensure_ascii=False))
        print(f"binary frames: {len(sizes)}, {sum(sizes)} bytes of PCM ({sum(sizes) / (48000 * 2 * 2):.2f} s), "
              f"sizes {sizes}")


if __name__ == "__main__":
    main()
