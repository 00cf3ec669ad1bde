"""The stream writer's per-chunk rules written in Python, step by step as they read: the oracle
that tests/lk_ui/test_soundpane.py holds the C++ AudioStreamWriter to, frame for frame and field
for field, and the floors of benchmarks/bench_audio.py.

`NumpyWriter` does the sample arithmetic as NumPy whole-array passes (peak and loud count taken
on 32-bit magnitudes, samples scaled in float64, clipped to +-32767 and truncated to int16);
`PlainWriter` does the same arithmetic one sample at a time in plain Python. Both stream only:
no recording, no start pause. A player here is anything with `send_audio_metadata`,
`stream_binary` and `stop`.
"""
import array
import sys

import numpy as np

NOT_CONFIGURED = "AudioStreamWriter 未配置，请先调用 configure(sample_rate, channels)"


class NumpyWriter:
    def __init__(self, player):
        self._player = player
        self._sample_rate = None
        self._channels = None
        self._configured = False
        self._pcm_buffer = b""
        self._buffer_size = 4096
        self._initial_delay_sent = False
        self._stopped = False
        self._mute = False
        self._realtime_normalize = True
        self._target_peak = 28000
        self._max_peak_seen = 0
        self._current_scale = 1.0
        self._silent_frames = 0
        self._max_silent_frames = 20
        self._auto_noise_reset_enabled = True
        self._noise_detect_frames = 0
        self._max_noise_frames = 20
        self._noise_ratio_threshold = 0.3
        self._max_amplitude = 0

    # The sample arithmetic: what a subclass may do another way.
    @staticmethod
    def samples(pcm_data):
        return np.frombuffer(pcm_data, dtype=np.int16)

    @staticmethod
    def peak(samples):
        return int(np.abs(samples.astype(np.int32)).max())

    @staticmethod
    def loud_count(samples):
        return int(np.count_nonzero(np.abs(samples.astype(np.int32)) > 800))

    @staticmethod
    def scaled(samples, scale):
        return np.clip(samples.astype(np.float64) * scale, -32767, 32767).astype(np.int16).tobytes()

    def configure(self, sample_rate, channels):
        self._sample_rate = sample_rate
        self._channels = channels
        self._player.send_audio_metadata(sample_rate, channels)
        self._configured = True

    @property
    def mute(self):
        return self._mute

    @mute.setter
    def mute(self, value):
        old = self._mute
        self._mute = bool(value)
        if self._mute and not old:
            self._pcm_buffer = b""
            self._player.stop()

    def write(self, pcm_data):
        if self._stopped:
            return
        if not self._configured:
            raise RuntimeError(NOT_CONFIGURED)
        samples = self.samples(pcm_data)
        if len(samples) == 0:
            raise ValueError("zero-size array to reduction operation maximum which has no identity")
        p = self.peak(samples)
        self._max_amplitude = max(self._max_amplitude, p)
        if self._mute:
            return
        if self._auto_noise_reset_enabled:
            self._detect_and_reset_noise(samples, p)
        play = bytes(pcm_data)
        if self._realtime_normalize:
            play = self._live_gain(samples, p, play)
        self._pcm_buffer += play
        self._initial_delay_sent = True
        if len(self._pcm_buffer) >= self._buffer_size:
            self.flush()

    def _live_gain(self, samples, p, play):
        if p < 300:
            self._silent_frames += 1
            if self._silent_frames >= self._max_silent_frames:
                self._max_peak_seen = 0
                self._current_scale = 1.0
        else:
            self._silent_frames = 0
            if p > 300:
                self._max_peak_seen = 0.5 * self._max_peak_seen + 0.5 * max(self._max_peak_seen, p)
        if not self._max_peak_seen > 0:
            return play
        target = self._target_peak / self._max_peak_seen
        target = min(target, 1.3 * self._current_scale)
        target = max(target, 0.9 * self._current_scale)
        self._current_scale = 0.5 * self._current_scale + 0.5 * target
        self._current_scale = max(0.2, min(self._current_scale, 5.0))
        if self._current_scale != 1.0:
            return self.scaled(samples, self._current_scale)
        return play

    def _detect_and_reset_noise(self, samples, p):
        ratio = self.loud_count(samples) / len(samples)
        if p > 100 and ratio < self._noise_ratio_threshold:
            self._noise_detect_frames += 1
            if self._noise_detect_frames >= self._max_noise_frames:
                self._reset_normalization_state()
        else:
            self._noise_detect_frames = 0

    def _reset_normalization_state(self):
        self._max_peak_seen = 0
        self._current_scale = 1.0
        self._silent_frames = 0
        self._noise_detect_frames = 0
        self._pcm_buffer = b""
        if self._configured:
            self._player.send_audio_metadata(self._sample_rate, self._channels)

    def flush(self):
        if self._pcm_buffer and not self._stopped:
            self._player.stream_binary(self._pcm_buffer)
            self._pcm_buffer = b""

    def stop(self):
        self._stopped = True
        self._pcm_buffer = b""


class PlainWriter(NumpyWriter):
    """The same rules, one sample at a time."""

    @staticmethod
    def samples(pcm_data):
        samples = array.array("h", bytes(pcm_data))
        if sys.byteorder == "big":
            samples.byteswap()
        return samples

    @staticmethod
    def peak(samples):
        return max(abs(s) for s in samples)

    @staticmethod
    def loud_count(samples):
        return sum(1 for s in samples if abs(s) > 800)

    @staticmethod
    def scaled(samples, scale):
        out = array.array("h", bytes(2 * len(samples)))
        for i, s in enumerate(samples):
            v = s * scale
            out[i] = int(32767.0 if v > 32767.0 else -32767.0 if v < -32767.0 else v)
        if sys.byteorder == "big":
            out.byteswap()
        return out.tobytes()


class Player:
    """A player that keeps what reached it: ("metadata", rate, channels), ("frame", bytes), ("stop",)."""

    def __init__(self):
        self.log = []

    def send_audio_metadata(self, sample_rate, channels):
        self.log.append(("metadata", sample_rate, channels))

    def stream_binary(self, data):
        self.log.append(("frame", bytes(data)))

    def stop(self):
        self.log.append(("stop",))
