"""Media in the browser: the audio player plays what its handle points it at and its events reach
the handlers; the video player shows its source and attributes.  Sources are WAV files made with
the standard `wave` module, given as data: URLs (the player turns a path, file:// included, into
a runtime URL that only the real runtime serves).  The live PCM stream needs the platform's
player and is not tried here."""
import base64
import io
import math
import struct
import wave

import lumenkit as lk
from lumenkit.standin import testkit


def wav_url(seconds, rate=8000):
    samples = (int(8000 * math.sin(2 * math.pi * 440 * i / rate)) for i in range(int(seconds * rate)))
    out = io.BytesIO()
    with wave.open(out, "wb") as sound:
        sound.setnchannels(1)
        sound.setsampwidth(2)
        sound.setframerate(rate)
        sound.writeframes(b"".join(struct.pack("<h", s) for s in samples))
    return "data:audio/wav;base64," + base64.b64encode(out.getvalue()).decode()


def element(component, tag):
    return f'[data-lk-id="{component.id}"] {tag}'


def commanded(page):
    """The page after the commands sent outside any handler reached it."""
    testkit.flush()
    return page.sync()


def media_state(page, selector, *fields):
    """The element's fields, once it has loaded its source (or failed to)."""
    return page.run(
        "const m = document.querySelector(args[0]);"
        "const read = () => args[1].map((f) => m[f]);"
        "if (m.readyState >= 1 || m.error) return read();"
        "return new Promise((done) => { const go = () => done(read());"
        "  m.addEventListener('loadedmetadata', go, { once: true }); m.addEventListener('error', go, { once: true });"
        "  setTimeout(go, 5000); });", selector, list(fields))


def until_ended(page, selector):
    return page.act(
        "const m = document.querySelector(args[0]);"
        "return m.ended ? null : new Promise((done) => {"
        "  m.addEventListener('ended', () => done(null), { once: true }); setTimeout(done, 5000); });", selector)


def test_player_commands_play_and_its_events_reach_the_handlers(client, show, calls):
    url = wav_url(0.3)
    played, paused, ended = calls(), calls(), calls()
    player = lk.soundpane(url, onplay=lambda e: played(e), onended=lambda e: ended(e))
    player.on_pause(lambda e: paused(e))
    page = show()
    audio = element(player, "audio")
    assert page.errors == [] and page.count(audio) == 1
    assert media_state(page, audio, "duration") == [0.3]
    player.play()
    assert [name for _, name, _ in commanded(page)] == ["soundpane-play"]
    assert played == [{"src": url}]
    # The browser pauses at the end, then ends: both reach their handlers.
    assert [name for _, name, _ in until_ended(page, audio)] == ["soundpane-pause", "soundpane-ended"]
    assert paused == ended == [{"src": url}] and page.errors == []


def test_player_source_volume_and_seek_reach_the_element(client, show):
    player = lk.soundpane(wav_url(0.3))
    page = show()
    audio = element(player, "audio")
    longer = wav_url(1.5)
    player.src = longer       # the record sent again, then "reload"
    commanded(page)
    assert media_state(page, audio, "src", "duration") == [longer, 1.5]
    player.volume = "0.25"
    player.seek(1)
    commanded(page)
    assert media_state(page, audio, "volume", "currentTime") == [0.25, 1]
    player.pause()
    commanded(page)
    assert media_state(page, audio, "paused") == [True] and page.errors == [] and page.warnings() == []


def test_a_source_that_cannot_play_reports_an_error(client, show, calls):
    failed = calls()
    player = lk.soundpane("data:audio/wav;base64,AAAA", onerror=lambda e: failed(e))
    page = show()
    assert media_state(page, element(player, "audio"), "networkState") == [3]   # NETWORK_NO_SOURCE
    page.sync()
    assert [(cid, name) for cid, name, _ in page.events] == [(player.id, "soundpane-error")]
    assert failed == [{"src": "data:audio/wav;base64,AAAA"}]


def test_video_shows_its_source_and_attributes(client, show):
    first, second = wav_url(1.0), wav_url(2.0)
    clip = lk.video(first, loop=True, width=320, muted=False)
    page = show()
    video = element(clip, "video")
    assert page.errors == [] and page.count(f"{video}[loop][width='320']:not([muted])") == 1
    assert media_state(page, video, "src", "duration") == [first, 1.0]
    clip.src = second
    page.sync()
    assert media_state(page, video, "src", "duration") == [second, 2.0]
    assert page.events == [] and page.errors == []
