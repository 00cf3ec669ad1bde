"""lk_ui.soundpane: the player's record and options, the handle's properties, commands and
event handlers, the streaming methods (start_stream, pushed PCM, stream_from_url against a fake
`requests`), and AudioStreamWriter: buffering, the live gain held sample for sample to a NumPy
oracle, silence and noise resets, mute, the first-chunk pause, and the WAV files it finishes."""
import importlib
import io
import os
import struct
import sys
import threading
import time
import types
import wave

import numpy as np
import pytest

import lumenkit as lk
from lumenkit.standin import testkit

from pcm_reference import NumpyWriter, Player

soundpane_module = importlib.import_module("lumenkit.lk_ui.soundpane")
main_module = importlib.import_module("lumenkit.lk_core.main")
soundpane = soundpane_module.soundpane
AudioStreamWriter = soundpane_module.AudioStreamWriter


def pcm(*samples):
    return struct.pack(f"<{len(samples)}h", *samples)


def samples_of(data):
    return list(struct.unpack(f"<{len(data) // 2}h", data))


@pytest.fixture
def commands(monkeypatch, client):
    """What the module hands to send_message: (func, payload items, update_cm ids so far)."""
    seen = []
    real = soundpane_module.send_message

    def spy(func, data):
        seen.append((func, list(data.items()), list(client.updates)))
        return real(func, data)
    monkeypatch.setattr(soundpane_module, "send_message", spy)
    return seen


@pytest.fixture
def pushes(monkeypatch, client):
    """Each update_cm as (id, the record's options at that moment)."""
    seen = []
    real = main_module.update_cm

    def spy(component_id):
        options = client.manager.components[component_id]["content"]["options"]
        seen.append((component_id, dict(options)))
        real(component_id)
    monkeypatch.setattr(main_module, "update_cm", spy)
    return seen


@pytest.fixture
def converted(monkeypatch):
    """convertPath2Url replaced by one that logs its argument and marks it."""
    seen = []

    def convert(path):
        seen.append(path)
        return f"url:{path}"
    monkeypatch.setattr(soundpane_module, "convertPath2Url", convert)
    return seen


def sent(client):
    testkit.flush()
    return client.frames()


def command_frame(func, data):
    return {"type": "server_command", "func": func, "data": data}


# ---- the record --------------------------------------------------------------------------------

DEFAULTS = {"minimal": True, "showWave": False, "streamMode": False, "streamUrl": "",
            "visualizerType": "waveform", "visualizerColor": "#1976D2", "visible": True}


@pytest.mark.parametrize("args, kwargs, src, options", [
    ((), {}, "", DEFAULTS),
    ((), {"src": "a b.mp3", "stream_url": "https://s/live"}, "/lk_file?path=a%20b.mp3",
     {**DEFAULTS, "streamUrl": "https://s/live"}),
    (("a.mp3", False, True, True, "live", "spectrum", "#fff", None, None, None, None, False), {},
     "/lk_file?path=a.mp3",
     {"minimal": False, "showWave": True, "streamMode": True, "streamUrl": "/lk_file?path=live",
      "visualizerType": "spectrum", "visualizerColor": "#fff", "visible": False}),
    # A keyword named as an option key replaces the computed value in its place.
    ((), {"volume": 0.4, "show_wave": False, "showWave": True, "streamMode": 1, "visualizerColor": "red",
          "label": "L"},
     "", {**DEFAULTS, "showWave": True, "streamMode": 1, "visualizerColor": "red", "volume": 0.4, "label": "L"}),
    ((), {"block": True}, "", {**DEFAULTS, "block": True, "width": "100%"}),
    ((), {"width": "50%", "block": True}, "", {**DEFAULTS, "width": "50%", "block": True}),
    ((), {"block": 0}, "", {**DEFAULTS, "block": 0}),
])
def test_record(client, args, kwargs, src, options):
    player = soundpane(*args, **kwargs)
    record = client.record(player)
    assert record["type"] == "soundpane"
    assert list(record["content"]) == ["src", "options"]
    assert record["content"]["src"] == src
    assert list(record["content"]["options"].items()) == list(options.items())
    assert record["handlers"] == {}
    assert client.updates == []


def test_package_name_is_the_module_function():
    assert lk.soundpane is soundpane


@pytest.mark.parametrize("kwargs, calls", [
    ({}, []),
    ({"src": "", "stream_url": None}, []),
    ({"stream_url": "s", "src": "a"}, ["a", "s"]),    # the source first, then the stream URL
])
def test_paths_are_converted_only_when_given(client, converted, kwargs, calls):
    player = soundpane(**kwargs)
    assert converted == calls
    content = client.record(player)["content"]
    assert (content["src"], content["options"]["streamUrl"]) == (
        f"url:{kwargs['src']}" if kwargs.get("src") else "",
        f"url:{kwargs['stream_url']}" if kwargs.get("stream_url") else "")


def test_callbacks_go_into_the_callers_handlers(client):
    def on_play(e): pass
    def on_error(e): pass
    handlers = {"other": print}
    player = soundpane(onplay=on_play, onpause=0, onerror=on_error, handlers=handlers)
    record = client.record(player)
    assert record["handlers"] is handlers and record["content"]["options"]["handlers"] is handlers
    assert list(handlers.items()) == [("other", print), ("soundpane-play", on_play), ("soundpane-error", on_error)]


@pytest.mark.parametrize("kwargs, error", [
    ({"handlers": None, "onended": print}, "'NoneType' object does not support item assignment"),
    ({"handlers": (), "onplay": print}, "'tuple' object does not support item assignment"),
])
def test_handlers_that_are_no_mapping_fail_once_a_callback_is_stored(client, kwargs, error):
    with pytest.raises(TypeError, match=error):
        soundpane(**kwargs)
    assert client.manager.components == {}


def test_handlers_none_without_callbacks_reaches_the_manager(client):
    record = client.record(soundpane(handlers=None))
    assert record["handlers"] is None and record["content"]["options"]["handlers"] is None


@pytest.mark.parametrize("call, message", [
    (lambda: soundpane(*range(13)), "soundpane() takes from 0 to 12 positional arguments but 13 were given"),
    (lambda: soundpane("a", src="b"), "soundpane() got multiple values for argument 'src'"),
])
def test_argument_errors(client, call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message
    assert client.manager.components == {}


def test_handle_class_is_made_per_call(client):
    first, second = soundpane(), soundpane()
    assert type(first) is not type(second)
    assert type(first).__qualname__ == "soundpane.<locals>.SoundpaneProps"
    assert isinstance(first, importlib.import_module("lumenkit.lk_core.component").props)
    assert (first.id, second.id) == (client.record(first)["id"], client.record(second)["id"])


# ---- properties --------------------------------------------------------------------------------

def test_getters_read_defaults_then_the_live_record(client):
    player = soundpane(src="a.mp3", volume=0.3)
    assert (player.src, player.stream_url, player.stream_mode, player.show_wave, player.volume,
            player.minimal, player.label) == ("", "", False, False, 0.3, True, "")
    options = client.record(player)["content"]["options"]
    del options["minimal"]
    options.update(label="by hand", src="x")
    assert (player.minimal, player.label, player.src) == (True, "by hand", "x")
    assert soundpane().volume == 1.0


@pytest.mark.parametrize("name, value, key, stored, command", [
    ("src", "b.mp3", "src", "/lk_file?path=b.mp3", [("method", "reload")]),
    ("src", "", "src", "", [("method", "reload")]),
    ("stream_url", "live", "streamUrl", "/lk_file?path=live", None),
    ("stream_url", None, "streamUrl", "", None),
    ("stream_mode", "yes", "streamMode", True, None),
    ("show_wave", [], "showWave", False, None),
    ("volume", "0.5", "volume", 0.5, [("method", "setVolume"), ("volume", 0.5)]),
    ("volume", 1, "volume", 1.0, [("method", "setVolume"), ("volume", 1.0)]),
    ("minimal", 0, "minimal", False, None),
    ("label", 5, "label", "5", None),
])
def test_setter_writes_pushes_then_commands(client, commands, pushes, name, value, key, stored, command):
    player = soundpane()
    setattr(player, name, value)
    options = client.record(player)["content"]["options"]
    assert options[key] == stored and type(options[key]) is type(stored)
    assert getattr(player, name) == stored
    assert [(i, o[key]) for i, o in pushes] == [(player.id, stored)]      # written before the push
    expected = [] if command is None else [("call_method", [("cid", player.id)] + command, [player.id])]
    assert commands == expected                                          # sent after the push


def test_set_src_is_the_src_setter(client, commands):
    player = soundpane()
    assert player.setSrc("c.ogg") is None
    assert player.src == "/lk_file?path=c.ogg" and client.updates == [player.id]
    assert commands == [("call_method", [("cid", player.id), ("method", "reload")], [player.id])]


@pytest.mark.parametrize("name, value, error", [
    ("volume", "loud", ValueError),
    ("volume", None, TypeError),
    ("label", type("Unprintable", (), {"__str__": lambda self: 1 / 0})(), ZeroDivisionError),
])
def test_failed_conversion_changes_nothing(client, commands, name, value, error):
    player = soundpane()
    before = dict(client.record(player)["content"]["options"])
    with pytest.raises(error):
        setattr(player, name, value)
    assert client.record(player)["content"]["options"] == before
    assert (client.updates, commands) == ([], [])


def test_gone_record_raises_key_error_and_sends_nothing(client, commands):
    player = soundpane()
    del client.manager.components[player.id]
    with pytest.raises(KeyError):
        player.volume
    with pytest.raises(KeyError):
        player.volume = 0.5
    with pytest.raises(KeyError):
        player.start_stream("u")
    assert (client.updates, commands) == ([], [])


# ---- commands and events -----------------------------------------------------------------------

@pytest.mark.parametrize("act, tail", [
    (lambda p: p.play(), {"method": "play"}),
    (lambda p: p.pause(), {"method": "pause"}),
    (lambda p: p.stop(), {"method": "close_stream"}),
    (lambda p: p.close_stream(), {"method": "close_stream"}),
    (lambda p: p.seek(), {"method": "seek", "seconds": 0.0}),
    (lambda p: p.seek("12"), {"method": "seek", "seconds": 12.0}),
    (lambda p: p.reload(), {"method": "reload"}),
])
def test_commands_address_this_player(client, act, tail):
    player = soundpane()
    del client.manager.components[player.id]      # commands do not look at the record
    assert act(player) is None
    [frame] = sent(client)
    assert frame == command_frame("call_method", {"cid": player.id, **tail})
    assert list(frame["data"]) == ["cid", *tail]
    assert [type(v) for v in frame["data"].values()] == [str, str, *([float] if "seconds" in tail else [])]


def test_seek_refuses_what_is_no_number(client):
    with pytest.raises(ValueError):
        soundpane().seek("soon")
    assert sent(client) == []


EVENTS = [("onplay", "on_play", "soundpane-play"), ("onpause", "on_pause", "soundpane-pause"),
          ("onended", "on_ended", "soundpane-ended"), ("onerror", "on_error", "soundpane-error"),
          (None, "on_stream_start", "soundpane-stream-start")]


@pytest.mark.parametrize("keyword, method, event", EVENTS)
def test_events_reach_their_handlers(client, keyword, method, event):
    heard = []
    player = soundpane(**({keyword: lambda e: heard.append(("keyword", e.value))} if keyword else {}))
    assert getattr(player, method)(lambda e: heard.append(("method", e.value))) is player
    testkit.deliver(client, player, event, value={"time": 1.5})
    assert heard == [("method", {"time": 1.5})]
    assert client.updates == [] and client.frames() == []


def test_registrations_chain_and_only_touch_the_handler_map(client):
    player = soundpane()
    record = client.record(player)
    record["handlers"] = None
    f, g = print, repr
    assert player.on_stream_start(f).on_ended(g) is player
    assert record["handlers"] == {"soundpane-stream-start": f, "soundpane-ended": g}
    del record["handlers"]
    player.on_play(f)
    assert record["handlers"] == {"soundpane-play": f}
    del client.manager.components[player.id]
    assert player.on_pause(g) is player
    assert client.updates == [] and sent(client) == []


# ---- browser-fetched and pushed streams --------------------------------------------------------

@pytest.mark.parametrize("url, cleaned", [
    ("  `https://h/a.wav`  ", "https://h/a.wav"),
    ("https://h/a.wav,,", "https://h/a.wav"),
    ("`https://h/a.wav`,", "https://h/a.wav`"),   # backticks go before the commas
    ("live/a.pcm", "/lk_file?path=live/a.pcm"),
    (12345, "/lk_file?path=12345"),
    ("   ", ""),
])
def test_start_stream_cleans_the_url(client, commands, pushes, url, cleaned):
    player = soundpane()
    player.start_stream(url)
    options = client.record(player)["content"]["options"]
    assert (options["streamUrl"], options["streamMode"]) == (cleaned, True)
    assert pushes == [(player.id, options)]
    assert commands == [("call_method", [("cid", player.id), ("action", "start_stream"), ("url", cleaned),
                                         ("sample_rate", 48000), ("channels", 2)], [player.id])]


def test_start_stream_of_blanks_converts_nothing(client, converted):
    soundpane().start_stream(" \t ")
    assert converted == []


@pytest.mark.parametrize("params", [{}, {"voice": "x", "speed": 1.2}])
def test_start_stream_sends_params_when_given(client, params):
    player = soundpane()
    player.start_stream("https://h/tts", 16000, 1, params=params)
    [frame] = sent(client)
    assert frame["data"] == {"cid": player.id, "action": "start_stream", "url": "https://h/tts",
                             "sample_rate": 16000, "channels": 1, "params": params}


def test_pushed_stream_frames_in_order(client):
    player = soundpane()
    assert player.send_audio_metadata(48000, 1) is None
    assert player.stream_binary(b"\x01\x02\x03\x04") is None
    reused = bytearray(b"\x05\x06")
    player.stream_binary(reused)
    reused[:] = b"later"                          # the caller's buffer, reused before the sender runs
    assert sent(client) == [command_frame("audio_metadata", {"sample_rate": 48000, "channels": 1}),
                            b"\x01\x02\x03\x04", b"\x05\x06"]
    assert client.updates == []


def test_stream_writer_is_made_through_the_module_global(client, monkeypatch):
    player = soundpane()
    first, second = player.stream_writer(), player.stream_writer()
    assert type(first) is AudioStreamWriter and first is not second and first._player is player
    monkeypatch.setattr(soundpane_module, "AudioStreamWriter", lambda p: ("made for", p))
    assert player.stream_writer() == ("made for", player)


# ---- stream_from_url against a fake `requests` -------------------------------------------------

class HTTPError(Exception):
    pass


class FakeRequests(types.ModuleType):
    """`requests` as far as the player uses it; every call goes into `log`."""

    def __init__(self):
        super().__init__("requests")
        self.log, self.chunks, self.status_error = [], [], None

    def get(self, *args, **kwargs):
        self.log.append(("get", args, kwargs))
        return self

    def raise_for_status(self):
        self.log.append(("raise_for_status",))
        if self.status_error:
            raise self.status_error

    def iter_content(self, *args, **kwargs):
        self.log.append(("iter_content", args, kwargs))
        for chunk in self.chunks:
            self.log.append(("chunk", len(chunk)))
            yield chunk


@pytest.fixture
def requests(monkeypatch):
    fake = FakeRequests()
    monkeypatch.setitem(sys.modules, "requests", fake)
    return fake


def source(*sizes):
    """Chunks of these sizes holding the bytes 0, 1, 2 ... in a row."""
    data = bytes(i % 251 for i in range(sum(sizes)))
    chunks, at = [], 0
    for n in sizes:
        chunks.append(data[at:at + n])
        at += n
    return chunks, data


@pytest.mark.parametrize("sizes, skip, relayed, progress", [
    ((4096, 4096), True, (4052, 4096), [4096, 8192]),
    ((30, 4096), True, (4082,), [4126]),
    ((20, 20), True, (), []),
    ((44, 100), True, (100,), [144]),            # a first chunk that is just the header: nothing left to send
    ((44,), True, (), []),
    ((0, 50, 0), True, (6,), [50]),
    ((100, 4096), False, (100, 4096), [100, 4196]),
])
def test_stream_from_url_relays_chunks(client, requests, sizes, skip, relayed, progress):
    requests.chunks, data = source(*sizes)
    player = soundpane()
    chunks, received = [], []
    assert player.stream_from_url(" https://h/a.wav ", 16000, 1, skip_wav_header=skip,
                                  chunk_callback=chunks.append, progress_callback=received.append) is None
    body = data[44:] if skip else data
    expected = [body[sum(relayed[:i]):sum(relayed[:i + 1])] for i in range(len(relayed))]
    assert (chunks, received) == (expected, progress)
    assert sent(client) == [command_frame("audio_metadata", {"sample_rate": 16000, "channels": 1}), *expected]
    assert requests.log[:3] == [("get", (" https://h/a.wav ",), {"stream": True, "timeout": 300}),
                                ("raise_for_status",), ("iter_content", (), {"chunk_size": 4096})]


def test_stream_from_url_without_the_front_end_only_calls_back(client, requests):
    requests.chunks, data = source(100)
    chunks = []
    soundpane().stream_from_url("u", push_to_frontend=0, chunk_callback=chunks.append)
    assert chunks == [data[44:]] and sent(client) == []


def test_http_error_raises_after_the_metadata(client, requests):
    requests.status_error = HTTPError("404 Client Error")
    requests.chunks, _ = source(100)
    with pytest.raises(HTTPError):
        soundpane().stream_from_url("u")
    assert [entry[0] for entry in requests.log] == ["get", "raise_for_status"]
    assert sent(client) == [command_frame("audio_metadata", {"sample_rate": 48000, "channels": 2})]


def test_callback_error_stops_the_relay_and_keeps_what_was_queued(client, requests):
    requests.chunks, data = source(144, 100, 100)

    def callback(chunk):
        if len(chunk) == 100 and chunk == data[144:244]:
            raise RuntimeError("consumer gave up")
    with pytest.raises(RuntimeError, match="consumer gave up"):
        soundpane().stream_from_url("u", chunk_callback=callback)
    assert sent(client)[1:] == [data[44:144], data[144:244]]
    assert requests.log[-1] == ("chunk", 100) and len(requests.log) == 5


def test_missing_requests_raises_import_error_before_anything_is_sent(client, monkeypatch):
    monkeypatch.setitem(sys.modules, "requests", None)
    with pytest.raises(ImportError):
        soundpane().stream_from_url("u")
    assert sent(client) == []


@pytest.mark.parametrize("url, kind", [
    ("https://h/a.mp3", "http/https"), ("HTTPS://H/A.MP3", "http/https"), ("http://h", "http/https"),
    ("ftp://h/a.mp3", "file"), ("C:\\music\\a.mp3", "file"), ("", "file"), ("/srv/a.mp3", "file"),
])
def test_url_type(url, kind):
    assert soundpane_module.url_type(url) == kind


# ---- AudioStreamWriter -------------------------------------------------------------------------

class FakeTime:
    """The module's `time`: sleeps are kept, with what `watch` says at each one."""

    def __init__(self):
        self.sleeps, self.watch = [], None

    def sleep(self, seconds):
        self.sleeps.append((seconds, self.watch() if self.watch else None))


@pytest.fixture(autouse=True)
def pauses(monkeypatch):
    fake = FakeTime()
    monkeypatch.setattr(soundpane_module, "time", fake)
    return fake


@pytest.fixture
def player():
    return Player()


@pytest.fixture
def writer(player):
    w = AudioStreamWriter(player)
    w.configure(48000, 2)
    player.log.clear()
    return w


def frames(player):
    return [entry[1] for entry in player.log if entry[0] == "frame"]


def test_fields_in_order(player):
    w = AudioStreamWriter(player)
    assert list(vars(w).items()) == [
        ("_player", player), ("_sample_rate", None), ("_channels", None), ("_configured", False),
        ("_pcm_buffer", b""), ("_buffer_size", 4096), ("_initial_delay_sent", False), ("_stopped", False),
        ("_mute", False), ("_realtime_normalize", True), ("_target_peak", 28000), ("_max_peak_seen", 0),
        ("_current_scale", 1.0), ("_silent_frames", 0), ("_max_silent_frames", 20),
        ("_auto_noise_reset_enabled", True), ("_noise_detect_frames", 0), ("_max_noise_frames", 20),
        ("_noise_ratio_threshold", 0.3), ("_output_file_handle", None), ("_total_pcm_bytes", 0),
        ("_max_amplitude", 0), ("_pending_output_file", None), ("_summary", None)]
    assert player.log == []


def test_configure_and_read_only_properties(player):
    w = AudioStreamWriter(player)
    assert (w.configured, w.sample_rate, w.channels, w.stopped, w.mute) == (False, None, None, False, False)
    assert w.configure(16000, 1) is None and w.configure(24000, 2) is None
    assert player.log == [("metadata", 16000, 1), ("metadata", 24000, 2)]
    assert (w.configured, w.sample_rate, w.channels) == (True, 24000, 2)
    w.stop()
    assert w.stopped is True
    for name in ("configured", "sample_rate", "channels", "stopped"):
        with pytest.raises(AttributeError):
            setattr(w, name, 1)


def test_configure_that_cannot_send_stays_unconfigured():
    class Broken(Player):
        def send_audio_metadata(self, sample_rate, channels):
            raise ConnectionError("gone")
    w = AudioStreamWriter(Broken())
    with pytest.raises(ConnectionError):
        w.configure(8000, 1)
    assert (w._sample_rate, w._channels, w._configured) == (8000, 1, False)


@pytest.mark.parametrize("configured, chunk, error, message", [
    (False, pcm(1, 2), RuntimeError, "AudioStreamWriter 未配置，请先调用 configure(sample_rate, channels)"),
    (True, b"", ValueError, "zero-size array to reduction operation maximum which has no identity"),
    (True, b"\x01\x02\x03", ValueError, "buffer size must be a multiple of element size"),
    (True, "not bytes", TypeError, "a bytes-like object is required, not 'str'"),
])
def test_refused_chunks_leave_no_trace(tmp_path, player, configured, chunk, error, message):
    w = AudioStreamWriter(player)
    if configured:
        w.configure(8000, 1)
    w.set_output_file(tmp_path / "rec.raw")
    before = dict(vars(w))
    with pytest.raises(error) as caught:
        w.write(chunk)
    assert str(caught.value) == message
    assert vars(w) == before
    assert w._output_file_handle.tell() == 0


def test_stopped_writer_ignores_chunks_without_error(tmp_path, player):
    w = AudioStreamWriter(player)
    w.set_output_file(tmp_path / "rec.raw")
    w.stop()
    before = dict(vars(w))
    assert w.write(pcm(5000)) is None and w.write(b"odd") is None    # not even configured
    assert vars(w) == before and player.log == []


# The gain's worked examples, from a fresh state: (chunk, played, tracked peak, gain).
@pytest.mark.parametrize("chunk, played, peak_seen, scale", [
    ((10000, 101, -101), (11500, 116, -116), 5000.0, 1.15),
    ((30000, -30000, 101), (32767, -32767, 116), 15000.0, 1.15),
    ((250, -120), (250, -120), 0, 1.0),                    # silent: unscaled
    ((-32768, -32768), (-32767, -32767), 16384.0, 1.15),   # -32768 is as loud as 32768
])
def test_first_chunk_gain(writer, chunk, played, peak_seen, scale):
    writer.write(pcm(*chunk))
    assert samples_of(writer._pcm_buffer) == list(played)
    assert (writer._max_peak_seen, writer._current_scale) == (peak_seen, scale)
    assert writer._max_amplitude == max(abs(s) for s in chunk)


def test_peak_of_exactly_300_is_no_silence_and_moves_nothing(writer):
    writer.write(pcm(10000))
    writer.write(pcm(200))
    writer.write(pcm(-200))
    assert (writer._silent_frames, writer._max_peak_seen) == (2, 5000.0)
    writer.write(pcm(300, -300))
    assert (writer._silent_frames, writer._max_peak_seen) == (0, 5000.0)


def test_silent_run_resets_the_gain_at_its_twentieth_chunk(writer):
    writer._buffer_size = 10 ** 9           # fields are read afresh: keep every chunk in the buffer
    writer.write(pcm(10000))
    held = len(writer._pcm_buffer)
    played = []
    for _ in range(21):
        writer.write(pcm(100, -100))
        played.append(samples_of(writer._pcm_buffer[held:]))
        held = len(writer._pcm_buffer)
    assert all(p != [100, -100] for p in played[:19])       # still scaled with the gain so far
    assert played[19:] == [[100, -100]] * 2
    assert (writer._max_peak_seen, writer._current_scale, writer._silent_frames) == (0, 1.0, 21)


@pytest.mark.parametrize("setup", [
    lambda w: setattr(w, "_target_peak", 10000),     # the gain lands on exactly 1.0
    lambda w: setattr(w, "_realtime_normalize", False),
])
def test_unscaled_chunks_play_their_own_bytes(writer, setup):
    setup(writer)
    chunk = pcm(20000, -7, 3)
    writer.write(chunk)
    assert writer._pcm_buffer == chunk


def noise_chunk():
    return pcm(900, *[150] * 9)          # peak above 100, a tenth of it above 800


def test_twenty_noise_like_chunks_reset_the_gain(writer, player):
    writer._buffer_size = 10 ** 9
    writer.write(pcm(20000))
    for _ in range(10):
        writer.write(noise_chunk())
    writer.write(pcm(*[2000] * 10))     # not noise-like: the count starts again
    for _ in range(19):
        writer.write(noise_chunk())
    assert writer._noise_detect_frames == 19 and player.log == []
    writer.write(noise_chunk())
    assert player.log == [("metadata", 48000, 2)]
    # The pending bytes went; the 20th chunk is buffered with the fresh state.
    assert samples_of(writer._pcm_buffer) == [int(s * 1.15) for s in (900, *[150] * 9)]
    assert (writer._max_peak_seen, writer._current_scale, writer._noise_detect_frames) == (450.0, 1.15, 0)


def test_noise_check_can_be_switched_off(writer, player):
    writer._auto_noise_reset_enabled = False
    for _ in range(25):
        writer.write(noise_chunk())
    assert writer._noise_detect_frames == 0 and ("metadata", 48000, 2) not in player.log


def test_frames_carry_at_least_the_buffer_size(writer, player):
    for _ in range(9):
        writer.write(pcm(*[5000] * 500))    # 1000 bytes each
    assert [len(f) for f in frames(player)] == [5000]
    writer.finish()                         # the rest goes, shorter
    writer.flush()
    assert [len(f) for f in frames(player)] == [5000, 4000]


def test_first_accepted_chunk_pauses_once_after_buffering(writer, player, pauses):
    pauses.watch = lambda: (len(writer._pcm_buffer), len(player.log))
    writer.mute = True
    writer.write(pcm(*[1000] * 2048))
    assert pauses.sleeps == []                     # muted chunks never pause
    writer.mute = False
    writer.write(pcm(*[1000] * 2048))
    writer.write(pcm(*[1000] * 2048))
    assert pauses.sleeps == [(0.08, (4096, 1))]    # buffered, not yet pushed (the log holds the stop)
    assert [len(f) for f in frames(player)] == [4096, 4096]


def test_first_chunk_pause_lets_other_threads_run(writer, monkeypatch):
    monkeypatch.setattr(soundpane_module, "time", time)
    ran = []
    helper = threading.Thread(target=lambda: (time.sleep(0.02), ran.append(time.monotonic())))
    start = time.monotonic()
    helper.start()
    writer.write(pcm(1))
    end = time.monotonic()
    helper.join()
    assert end - start >= 0.08 and start < ran[0] < end


def test_mute_records_but_plays_nothing(tmp_path, writer, player):
    writer.set_output_file(tmp_path / "rec.raw")
    writer.write(pcm(*[8000] * 100))
    writer.mute = "yes"
    assert (writer.mute, writer._pcm_buffer, player.log) == (True, b"", [("stop",)])
    writer.mute = True
    state = (writer._silent_frames, writer._noise_detect_frames, writer._max_peak_seen, writer._current_scale)
    writer.write(pcm(20000))
    writer.write(noise_chunk())
    writer.write(pcm(5))
    assert (writer._silent_frames, writer._noise_detect_frames, writer._max_peak_seen,
            writer._current_scale) == state
    assert (writer._max_amplitude, writer._total_pcm_bytes, writer._pcm_buffer) == (20000, 224, b"")
    writer.mute = 0
    assert player.log == [("stop",)]
    writer.write(pcm(7))
    assert len(writer._pcm_buffer) == 2
    writer.finish(normalize=False)
    with wave.open(str(tmp_path / "rec.raw")) as w:
        assert w.readframes(1000) == pcm(*[8000] * 100, 20000, *samples_of(noise_chunk()), 5, 7)


def test_stop_ends_playing_and_recording_but_finish_still_converts(tmp_path, writer, player):
    path = tmp_path / "rec.raw"
    writer.set_output_file(path)
    writer.write(pcm(1000, 2000))
    writer.stop()
    assert writer._pcm_buffer == b""
    writer.write(pcm(30000))
    writer.flush()
    assert player.log == [] and writer._max_amplitude == 2000 and writer._total_pcm_bytes == 4
    summary = writer.finish(normalize=False)
    assert summary == {"audio_path": path, "sample_rate": 48000, "channels": 2, "audio_bytes": 4}
    assert path.read_bytes() == wav_bytes(pcm(1000, 2000), 2, 48000)


# ---- the live gain, held to the NumPy oracle ---------------------------------------------------

def chunk_stream(seed, count=900):
    """Chunks as a synthesiser would give them, in runs of one kind: speech-like bursts at changing
    loudness (whispers included), silent gaps, hiss, clipping and the odd -32768; 20 ms chunks
    and chunks of random even sizes."""
    rng = np.random.default_rng(seed)
    made = 0
    while made < count:
        kind = rng.choice(["speech", "speech", "whisper", "silence", "hiss", "clip", "edge"])
        amplitude = float(rng.uniform(200, 33000) if kind == "speech" else rng.uniform(310, 600))
        for _ in range(int(rng.integers(1, 45))):
            n = int(rng.choice([960, 1920, int(rng.integers(1, 3000))]))
            t = np.arange(n)
            if kind in ("speech", "whisper"):
                samples = amplitude * np.sin(t * rng.uniform(0.01, 0.3)) * rng.uniform(0.5, 1.0, n)
            elif kind == "silence":
                samples = rng.normal(0, rng.uniform(1, 90), n)
            elif kind == "hiss":
                samples = rng.normal(0, 140, n) + (rng.random(n) < 0.05) * 1200
            elif kind == "clip":
                samples = rng.normal(0, 40000, n)
            else:
                samples = rng.choice([-32768, 32767, 300, -300, 0, 301], n)
            made += 1
            yield np.clip(np.round(samples), -32768, 32767).astype("<i2").tobytes()


@pytest.mark.parametrize("seed, target_peak", [(1, 28000), (2, 28000), (3, 3000), (4, 28000)])
def test_live_gain_matches_the_oracle_sample_for_sample(seed, target_peak):
    mine, theirs = Player(), Player()
    w, oracle = AudioStreamWriter(mine), NumpyWriter(theirs)
    for x in (w, oracle):
        x.configure(48000, 2)
        x._target_peak = target_peak
    fields = ("_max_peak_seen", "_current_scale", "_silent_frames", "_noise_detect_frames", "_max_amplitude",
              "_pcm_buffer")
    scale = 1.0
    for i, chunk in enumerate(chunk_stream(seed)):
        if i % 97 == 50:
            w.mute = oracle.mute = not oracle.mute
        w.write(chunk)
        oracle.write(chunk)
        assert [getattr(w, f) for f in fields] == [getattr(oracle, f) for f in fields], i
        # One chunk moves the gain by a factor of 0.95 to 1.15 from where it was, or from 1.0 after
        # a reset, and within 0.2 to 5.0.
        now = w._current_scale
        assert 0.2 <= now <= 5.0
        assert any(min(5.0, 0.95 * was) - 1e-12 <= now <= max(0.2, 1.15 * was) + 1e-12 for was in (scale, 1.0))
        scale = now
    assert mine.log == theirs.log and len(frames(mine)) > 100
    assert [entry[0] for entry in mine.log].count("metadata") > 3          # noise resets happened


@pytest.mark.parametrize("as_given", [bytearray, memoryview, lambda b: np.frombuffer(b, "<i2")])
def test_other_buffers_play_as_bytes_do(as_given):
    plain, other = Player(), Player()
    w, v = AudioStreamWriter(plain), AudioStreamWriter(other)
    for x in (w, v):
        x.configure(48000, 2)
    v._pcm_buffer = bytearray()              # the buffer's own += instead of one new bytes object
    for chunk in chunk_stream(7, 80):
        w.write(chunk)
        v.write(as_given(chunk))
    assert plain.log == other.log and bytes(v._pcm_buffer) == w._pcm_buffer


def test_methods_are_looked_up_on_the_writer(writer):
    seen = []

    class Watched(AudioStreamWriter):
        def _detect_and_reset_noise(self, pcm_data):
            seen.append(("noise", bytes(pcm_data)))
            super()._detect_and_reset_noise(pcm_data)

    w = Watched(Player())
    w.configure(8000, 1)
    w.flush = lambda: seen.append("flush")   # a per-instance override
    w.write(pcm(*[100] * 2048))
    assert seen == [("noise", pcm(*[100] * 2048)), "flush"] and w._noise_detect_frames == 0


def test_writer_argument_errors(writer):
    for call, message in [
        (lambda: AudioStreamWriter(), "AudioStreamWriter.__init__() missing 1 required positional argument: 'player'"),
        (lambda: writer.write(), "AudioStreamWriter.write() missing 1 required positional argument: 'pcm_data'"),
        (lambda: writer.finish(1, 2, 3, 4), "AudioStreamWriter.finish() takes from 1 to 4 positional arguments but 5 were given"),
    ]:
        with pytest.raises(TypeError) as caught:
            call()
        assert str(caught.value) == message


# ---- WAV files ---------------------------------------------------------------------------------

def wav_bytes(samples, channels, rate):
    """What the standard `wave` module writes for these samples."""
    out = io.BytesIO()
    with wave.open(out, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples)
    return out.getvalue()


def recorded(tmp_path, chunks, channels=2, rate=48000, name="rec.raw"):
    w = AudioStreamWriter(Player())
    w.configure(rate, channels)
    w.set_output_file(tmp_path / name)
    for chunk in chunks:
        w.write(chunk)
    return w


@pytest.mark.parametrize("chunks, channels, rate, normalize", [
    ([pcm(1, -2, 3, -4), pcm(5, 6)], 2, 48000, False),
    ([pcm(1, 2, 3)], 2, 44100, 0),                # half a frame at the end
    ([pcm(*range(-500, 500))], 1, 16000, None),
    ([pcm(0, 0, 0, 0)], 1, 8000, True),           # all zero: nothing to normalise
])
def test_unnormalised_wav_is_what_wave_writes(tmp_path, chunks, channels, rate, normalize):
    w = recorded(tmp_path, chunks, channels, rate)
    w.finish(normalize=normalize)
    assert (tmp_path / "rec.raw").read_bytes() == wav_bytes(b"".join(chunks), channels, rate)
    assert os.listdir(tmp_path) == ["rec.raw"]


@pytest.mark.parametrize("target, factor", [(30000, 2.0), (40000, 40000 / 15000), (1000, 1000 / 15000)])
def test_normalised_wav_scales_to_the_target(tmp_path, target, factor):
    data = pcm(15000, -15000, 7, -7, 12345, -1)
    w = recorded(tmp_path, [data[:4], data[4:]])
    summary = w.finish(normalize_target=target)
    expected = np.clip(np.frombuffer(data, "<i2").astype(np.float64) * factor, -32767, 32767).astype("<i2")
    assert (tmp_path / "rec.raw").read_bytes() == wav_bytes(expected.tobytes(), 2, 48000)
    assert summary == {"audio_path": tmp_path / "rec.raw", "sample_rate": 48000, "channels": 2, "audio_bytes": 12}


def test_normalising_factor_counts_every_accepted_chunk(tmp_path, player):
    w = AudioStreamWriter(player)
    w.configure(8000, 1)
    w.write(pcm(30000))                           # before the recording
    w.set_output_file(tmp_path / "rec.raw")
    w.write(pcm(-32768, 100))                     # the wider magnitude: 32768
    w.finish()
    assert samples_of((tmp_path / "rec.raw").read_bytes()[44:]) == [int(-32768 * 30000 / 32768), int(100 * 30000 / 32768)]


@pytest.mark.parametrize("output_file", [None, "elsewhere.wav"])
def test_finish_without_a_recording_touches_no_file(tmp_path, writer, output_file, monkeypatch):
    monkeypatch.chdir(tmp_path)
    writer.write(pcm(1000))
    assert writer.finish(output_file) == {"audio_path": output_file, "sample_rate": 48000, "channels": 2,
                                          "audio_bytes": 0}
    assert os.listdir(tmp_path) == []


@pytest.mark.parametrize("name", [None, ""])
def test_no_output_file_records_nothing(tmp_path, writer, name):
    writer.set_output_file(name)
    writer.write(pcm(1000))
    assert writer.finish(tmp_path / "x.wav")["audio_bytes"] == 0
    assert (writer._pending_output_file, writer._output_file_handle, os.listdir(tmp_path)) == (name, None, [])


def test_finish_to_another_path_converts_the_recording(tmp_path):
    w = recorded(tmp_path, [pcm(100, 200)])
    target = tmp_path / "out.wav"
    target.write_bytes(b"never read: not samples")
    target.chmod(0o640)
    summary = w.finish(target, normalize=False)
    assert summary["audio_path"] == target and summary["audio_bytes"] == 4
    assert target.read_bytes() == wav_bytes(pcm(100, 200), 2, 48000)
    assert target.stat().st_mode & 0o777 == 0o640
    assert (tmp_path / "rec.raw").read_bytes() == pcm(100, 200)    # the raw recording stays as it was
    assert sorted(os.listdir(tmp_path)) == ["out.wav", "rec.raw"]


def test_second_finish_touches_no_file(tmp_path, monkeypatch):
    w = recorded(tmp_path, [pcm(1000, -3000)])
    first = w.finish()
    path = tmp_path / "rec.raw"
    written = (path.read_bytes(), path.stat().st_mtime_ns)
    first["audio_path"] = "changed by the caller"
    assert w.finish() == w.finish(tmp_path / "other.wav", normalize=False) == {
        "audio_path": path, "sample_rate": 48000, "channels": 2, "audio_bytes": 4}
    assert (path.read_bytes(), path.stat().st_mtime_ns) == written
    assert os.listdir(tmp_path) == ["rec.raw"]


def test_second_output_file_finishes_the_first_and_counts_afresh(tmp_path):
    w = recorded(tmp_path, [pcm(1000, -3000)], name="one.raw")
    w.set_output_file(tmp_path / "two.raw")
    assert (tmp_path / "one.raw").read_bytes() == wav_bytes(pcm(10000, -30000), 2, 48000)
    assert w._total_pcm_bytes == 0
    w.write(pcm(500, 600, 700, 800))
    assert w.finish(normalize=False) == {"audio_path": tmp_path / "two.raw", "sample_rate": 48000,
                                         "channels": 2, "audio_bytes": 8}
    assert (tmp_path / "two.raw").read_bytes() == wav_bytes(pcm(500, 600, 700, 800), 2, 48000)
    # A recording after a finished one starts its own count and its own finish.
    w.set_output_file(tmp_path / "three.raw")
    w.write(pcm(9, 9))
    assert w.finish(normalize=False)["audio_bytes"] == 4


@pytest.mark.parametrize("finish_first", [False, True])
def test_a_new_take_is_normalised_by_its_own_peak(tmp_path, finish_first):
    quiet = pcm(3102, -1551, 100)
    fresh = recorded(tmp_path, [quiet], name="fresh.raw")
    fresh.finish()
    w = recorded(tmp_path, [pcm(30000, -30000)], name="loud.raw")
    if finish_first:
        w.finish()
    w.set_output_file(tmp_path / "quiet.raw")
    assert (w._max_amplitude, w._total_pcm_bytes) == (0, 0)
    w.write(quiet)
    assert w.finish()["audio_bytes"] == 6
    assert (tmp_path / "quiet.raw").read_bytes() == (tmp_path / "fresh.raw").read_bytes()
    assert samples_of((tmp_path / "quiet.raw").read_bytes()[44:])[0] == 30000   # raised to the target
    assert (tmp_path / "loud.raw").read_bytes() == wav_bytes(pcm(30000, -30000), 2, 48000)


def test_output_file_that_cannot_open_records_nothing(tmp_path, writer):
    missing = tmp_path / "no such folder" / "rec.raw"
    with pytest.raises(FileNotFoundError):
        writer.set_output_file(missing)
    assert (writer._pending_output_file, writer._output_file_handle) == (missing, None)
    writer.write(pcm(1000))
    assert writer.finish()["audio_bytes"] == 0 and os.listdir(tmp_path) == []


def failing_writeframes(monkeypatch):
    def writeframes(self, data):
        raise OSError(28, "No space left on device")
    monkeypatch.setattr(wave.Wave_write, "writeframes", writeframes)


def failing_replace(monkeypatch):
    monkeypatch.setattr(os, "replace", lambda *a: (_ for _ in ()).throw(PermissionError(13, "Permission denied")))


@pytest.mark.parametrize("break_it, error", [
    (failing_writeframes, OSError),
    (failing_replace, PermissionError),
    (lambda mp: None, wave.Error),                # the recording's channel count is 0
])
def test_failed_rewrite_leaves_the_recording_and_no_temporary_file(tmp_path, monkeypatch, break_it, error):
    w = recorded(tmp_path, [pcm(100, 200, 300, 400)], channels=0 if error is wave.Error else 2)
    break_it(monkeypatch)
    with pytest.raises(error):
        w.finish()
    assert os.listdir(tmp_path) == ["rec.raw"]
    assert (tmp_path / "rec.raw").read_bytes() == pcm(100, 200, 300, 400)
    monkeypatch.undo()
    w._channels = 2
    w.finish(normalize=False)                     # the failed finish left it to be done again
    assert (tmp_path / "rec.raw").read_bytes() == wav_bytes(pcm(100, 200, 300, 400), 2, 48000)


def test_streaming_through_a_real_player(client, tmp_path):
    player = soundpane(stream_mode=True)
    w = player.stream_writer()
    w.configure(48000, 2)
    w.set_output_file(str(tmp_path / "rec.raw"))
    chunk = pcm(*[12000, -12000] * 960)          # 20 ms of 48 kHz stereo
    for _ in range(3):
        w.write(chunk)
    w.mute = True
    summary = w.finish()
    got = sent(client)
    assert got[0] == command_frame("audio_metadata", {"sample_rate": 48000, "channels": 2})
    assert [len(f) for f in got[1:-1]] == [7680]
    assert got[-1] == command_frame("call_method", {"cid": player.id, "method": "close_stream"})
    assert summary["audio_bytes"] == 3 * 3840


@pytest.mark.parametrize("target, expected", [
    (float("inf"), [32767, -32767, 0, 32767]),
    (float("nan"), [0, 0, 0, 0]),
])
def test_non_finite_target_gives_full_scale_or_silence(tmp_path, target, expected):
    w = recorded(tmp_path, [pcm(15000, -15000, 0, 1)])
    w.finish(normalize_target=target)
    assert samples_of((tmp_path / "rec.raw").read_bytes()[44:]) == expected


def test_headless_example_streams_one_second_to_the_socket(headless_output):
    out = headless_output
    audio = out.split("== a live audio stream: what reached the socket\n", 1)[1]
    assert ('text frames: [{"type": "server_command", "func": "audio_metadata", '
            '"data": {"sample_rate": 48000, "channels": 2}}]') in audio
    assert f"binary frames: 25, 192000 bytes of PCM (1.00 s), sizes {[7680] * 25}" in audio
