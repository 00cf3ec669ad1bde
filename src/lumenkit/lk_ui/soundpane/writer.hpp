// The stream writer, AudioStreamWriter: 16-bit PCM chunks buffered into frames for the player,
// their loudness evened out as they play (the live gain, reset after silence or noise), muting,
// and the raw stream recorded to a file that is finished as a WAV file.
#pragma once

#include "shared.hpp"

#include <fcntl.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace lk::soundpane {
namespace {

// ---- samples --------------------------------------------------------------------------------

// The fixed levels of the live gain and the noise check.
constexpr int32_t kSilence = 300;
constexpr int32_t kNoisePeak = 100;
constexpr int32_t kLoudSample = 800;
constexpr double kClip = 32767.0;  // clipped symmetrically: never -32768
constexpr Py_ssize_t kScaleWithoutGil = 1 << 20;

const char* const kNotConfigured = "AudioStreamWriter 未配置，请先调用 configure(sample_rate, channels)";

// Signed 16-bit little-endian samples; a chunk may sit at any address.
inline int32_t sample_at(const unsigned char* p) {
    if constexpr (std::endian::native == std::endian::little) {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return int16_t(uint16_t(p[0] | p[1] << 8));
}

// A clipped value written as a 16-bit little-endian sample, truncated toward zero.
inline void put_sample(unsigned char* p, double clipped) {
    const auto s = int16_t(clipped);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &s, 2);
    } else {
        p[0] = uint8_t(uint16_t(s) & 0xff);
        p[1] = uint8_t(uint16_t(s) >> 8);
    }
}

// Magnitudes are taken wider than 16 bits, so -32768 counts as 32768.
inline int32_t magnitude(const unsigned char* p) {
    int32_t v = sample_at(p);
    return v < 0 ? -v : v;
}

// Python's min(a, b) and max(a, b): the first argument unless the second is smaller (larger).
inline double py_min(double a, double b) { return b < a ? b : a; }
inline double py_max(double a, double b) { return b > a ? b : a; }

// Each sample times `factor` in double precision, clipped to +-32767, truncated toward zero.
void scale_into(const unsigned char* in, Py_ssize_t bytes, double factor, unsigned char* out) {
    if (!std::isfinite(factor)) {
        // Only here can a product be NaN (0 x inf, anything x NaN): such samples become silence.
        for (Py_ssize_t i = 0; i < bytes; i += 2) {
            const double v = double(sample_at(in + i)) * factor;
            put_sample(out + i, v > kClip ? kClip : v < -kClip ? -kClip : v == v ? v : 0.0);
        }
        return;
    }
    for (Py_ssize_t i = 0; i < bytes; i += 2) {
        double v = double(sample_at(in + i)) * factor;
        v = v > kClip ? kClip : v;
        v = v < -kClip ? -kClip : v;
        put_sample(out + i, v);
    }
}

// A chunk's bytes, held for as long as the chunk is worked on.
class Samples {
public:
    // `frames` is false for the recording read back, which may be empty.
    explicit Samples(py::handle data, bool chunk = true) {
        check(PyObject_GetBuffer(data.ptr(), &view_, PyBUF_SIMPLE));
        if (view_.len % 2) {
            PyBuffer_Release(&view_);
            raise(PyExc_ValueError, "buffer size must be a multiple of element size");
        }
        if (chunk && view_.len == 0) {
            PyBuffer_Release(&view_);
            raise(PyExc_ValueError, "zero-size array to reduction operation maximum which has no identity");
        }
    }
    ~Samples() { PyBuffer_Release(&view_); }
    Samples(const Samples&) = delete;
    Samples& operator=(const Samples&) = delete;

    const unsigned char* bytes() const { return static_cast<const unsigned char*>(view_.buf); }
    Py_ssize_t size() const { return view_.len; }
    Py_ssize_t count() const { return view_.len / 2; }

    int32_t peak() const {
        int32_t p = 0;
        for (Py_ssize_t i = 0; i < view_.len; i += 2) p = std::max(p, magnitude(bytes() + i));
        return p;
    }

    // The peak, and the number of samples whose magnitude exceeds `level`.
    std::pair<int32_t, Py_ssize_t> peak_and_count_above(int32_t level) const {
        int32_t p = 0;
        Py_ssize_t above = 0;
        for (Py_ssize_t i = 0; i < view_.len; i += 2) {
            int32_t m = magnitude(bytes() + i);
            p = std::max(p, m);
            above += m > level;
        }
        return {p, above};
    }

    // The samples scaled, as a new bytes object of the same length.
    py::object scaled(double factor) const {
        py::object out = steal(PyBytes_FromStringAndSize(nullptr, view_.len));
        auto* to = reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(out.ptr()));
        if (view_.len >= kScaleWithoutGil) {
            Py_BEGIN_ALLOW_THREADS  // a whole recording: its bytes and ours are held by nobody else
            scale_into(bytes(), view_.len, factor, to);
            Py_END_ALLOW_THREADS
        } else {
            scale_into(bytes(), view_.len, factor, to);
        }
        return out;
    }

private:
    Py_buffer view_{};
};

// ---- fields ---------------------------------------------------------------------------------

// The fields are ordinary instance attributes, read afresh at every use, so that a page script
// (or a test) may set any of them; counters and comparisons go through Python's own operators.
py::object get(py::handle self, PyObject* name) { return attr(self, name); }
void put(py::handle self, PyObject* name, py::handle value) { set_attr(self, name, value); }
bool is(py::handle self, PyObject* name) { return truthy(attr(self, name)); }

bool compare(py::handle a, py::handle b, int op) { return check(PyObject_RichCompareBool(a.ptr(), b.ptr(), op)) != 0; }
py::object plus(py::handle a, long long b) {
    return steal(PyNumber_Add(a.ptr(), steal(PyLong_FromLongLong(b)).ptr()));
}
double as_double(py::handle o) {
    double v = PyFloat_AsDouble(o.ptr());
    if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return v;
}
py::object number(long long v) { return steal(PyLong_FromLongLong(v)); }
py::object real(double v) { return steal(PyFloat_FromDouble(v)); }
py::object empty_bytes() { return steal(PyBytes_FromStringAndSize(nullptr, 0)); }

py::object player(py::handle self) { return get(self, "_player"_id); }

const FuncSpec writer_init_spec{"__init__", sig({"self", "player"})};

void writer_init(Args& a) {
    py::handle self = a[0];
    py::object zero = number(0), none = py::none();
    put(self, "_player"_id, a[1]);
    put(self, "_sample_rate"_id, none);
    put(self, "_channels"_id, none);
    put(self, "_configured"_id, Py_False);
    put(self, "_pcm_buffer"_id, empty_bytes());
    put(self, "_buffer_size"_id, number(4096));
    put(self, "_initial_delay_sent"_id, Py_False);
    put(self, "_stopped"_id, Py_False);
    put(self, "_mute"_id, Py_False);
    put(self, "_realtime_normalize"_id, Py_True);
    put(self, "_target_peak"_id, number(28000));
    put(self, "_max_peak_seen"_id, zero);
    put(self, "_current_scale"_id, real(1.0));
    put(self, "_silent_frames"_id, zero);
    put(self, "_max_silent_frames"_id, number(20));
    put(self, "_auto_noise_reset_enabled"_id, Py_True);
    put(self, "_noise_detect_frames"_id, zero);
    put(self, "_max_noise_frames"_id, number(20));
    put(self, "_noise_ratio_threshold"_id, real(0.3));
    put(self, "_output_file_handle"_id, none);
    put(self, "_total_pcm_bytes"_id, zero);
    put(self, "_max_amplitude"_id, zero);
    put(self, "_pending_output_file"_id, none);
    put(self, "_summary"_id, none);  // what the first finish of a recording returned
}

const FuncSpec configure_spec{"configure", sig({"self", "sample_rate", "channels"}),
                              "记下采样率和声道数，并向播放器发送 audio_metadata；之后才能 write。"};

void configure(Args& a) {
    py::handle self = a[0];
    put(self, "_sample_rate"_id, a[1]);
    put(self, "_channels"_id, a[2]);
    call(attr(player(self), "send_audio_metadata"_id), a[1], a[2]);
    put(self, "_configured"_id, Py_True);
}

struct Field {
    PyObject* name;
    py::object operator()(Args& a) { return get(a[0], name); }
};

void set_mute(Args& a) {
    py::handle self = a[0];
    py::object old = get(self, "_mute"_id);
    const bool mute = truthy(a[1]);
    put(self, "_mute"_id, mute ? Py_True : Py_False);
    if (mute && !truthy(old)) {
        put(self, "_pcm_buffer"_id, empty_bytes());
        method(player(self), "stop"_id);
    }
}

// ---- the live gain --------------------------------------------------------------------------

// The gain for a chunk of peak `p`, its state moved on; false when the chunk plays unscaled.
bool live_gain(py::handle self, int32_t p, double& scale) {
    if (p < kSilence) {
        py::object silent = plus(get(self, "_silent_frames"_id), 1);
        put(self, "_silent_frames"_id, silent);
        if (compare(silent, get(self, "_max_silent_frames"_id), Py_GE)) {
            put(self, "_max_peak_seen"_id, number(0));
            put(self, "_current_scale"_id, real(1.0));
        }
    } else {
        put(self, "_silent_frames"_id, number(0));
        if (p > kSilence) {
            const double seen = as_double(get(self, "_max_peak_seen"_id));
            put(self, "_max_peak_seen"_id, real(0.5 * seen + 0.5 * py_max(seen, double(p))));
        }
    }
    const double seen = as_double(get(self, "_max_peak_seen"_id));
    if (!(seen > 0)) return false;
    double target = as_double(get(self, "_target_peak"_id)) / seen;
    double current = as_double(get(self, "_current_scale"_id));
    target = py_min(target, 1.3 * current);
    target = py_max(target, 0.9 * current);
    current = 0.5 * current + 0.5 * target;
    current = py_max(0.2, py_min(current, 5.0));
    put(self, "_current_scale"_id, real(current));
    scale = current;
    return current != 1.0;
}

// The bytes to play appended to `_pcm_buffer`: into one new bytes object when the buffer is
// plain bytes, else through the buffer's own `+=`.
void append(py::handle self, py::handle data, const Samples& chunk, const double* scale) {
    py::object buffer = get(self, "_pcm_buffer"_id);
    if (PyBytes_CheckExact(buffer.ptr())) {
        const Py_ssize_t held = PyBytes_GET_SIZE(buffer.ptr());
        py::object joined = steal(PyBytes_FromStringAndSize(nullptr, held + chunk.size()));
        auto* to = reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(joined.ptr()));
        std::memcpy(to, PyBytes_AS_STRING(buffer.ptr()), size_t(held));
        if (scale)
            scale_into(chunk.bytes(), chunk.size(), *scale, to + held);
        else
            std::memcpy(to + held, chunk.bytes(), size_t(chunk.size()));
        put(self, "_pcm_buffer"_id, joined);
        return;
    }
    py::object play = scale ? chunk.scaled(*scale) : py::reinterpret_borrow<py::object>(data);
    put(self, "_pcm_buffer"_id, steal(PyNumber_InPlaceAdd(buffer.ptr(), play.ptr())));
}

// ---- write, flush, noise --------------------------------------------------------------------

const FuncSpec write_spec{"write", sig({"self", "pcm_data"}),
                          "接收一块 16 位小端 PCM（声道交错）：录音、平滑响度、攒够 4096 字节后发给浏览器。\n\n"
                          "第一块被接受的数据会让调用者阻塞 0.08 秒。帧只有在事件循环运行时才会发出，所以请在\n"
                          "thread 装饰的处理函数里写入，不要在事件循环的线程里直接调用。"};

void write(Args& a) {
    py::handle self = a[0], data = a[1];
    if (is(self, "_stopped"_id)) return;
    if (!is(self, "_configured"_id)) raise(PyExc_RuntimeError, kNotConfigured);
    Samples chunk(data);
    const int32_t p = chunk.peak();
    py::object peak = number(p), loudest = get(self, "_max_amplitude"_id);
    put(self, "_max_amplitude"_id, compare(peak, loudest, Py_GT) ? peak : loudest);
    py::object recording = get(self, "_output_file_handle"_id);
    if (!recording.is_none()) {
        method(recording, "write"_id, data);
        put(self, "_total_pcm_bytes"_id, plus(get(self, "_total_pcm_bytes"_id), chunk.size()));
    }
    if (is(self, "_mute"_id)) return;
    if (is(self, "_auto_noise_reset_enabled"_id)) method(self, "_detect_and_reset_noise"_id, data);
    double scale = 1.0;
    const bool scaled = is(self, "_realtime_normalize"_id) && live_gain(self, p, scale);
    append(self, data, chunk, scaled ? &scale : nullptr);
    if (!is(self, "_initial_delay_sent"_id)) {
        call(attr(global("time"_id), "sleep"_id), real(0.08));  // time.sleep lets go of the GIL
        put(self, "_initial_delay_sent"_id, Py_True);
    }
    py::object held = number(length(get(self, "_pcm_buffer"_id)));
    if (compare(held, get(self, "_buffer_size"_id), Py_GE)) method(self, "flush"_id);
}

const FuncSpec flush_spec{"flush", sig({"self"}), "立即把待发的数据作为一帧发给浏览器。"};

void flush(Args& a) {
    py::handle self = a[0];
    py::object buffer = get(self, "_pcm_buffer"_id);
    if (!truthy(buffer) || is(self, "_stopped"_id)) return;
    call(attr(player(self), "stream_binary"_id), buffer);
    put(self, "_pcm_buffer"_id, empty_bytes());
}

const FuncSpec writer_stop_spec{"stop", sig({"self"}), "停止：丢弃待发数据，之后的 write 和 flush 不再起作用。"};

void stop(Args& a) {
    put(a[0], "_stopped"_id, Py_True);
    put(a[0], "_pcm_buffer"_id, empty_bytes());
}

const FuncSpec detect_and_reset_noise_spec{"_detect_and_reset_noise", sig({"self", "pcm_data"}),
                                           "噪声检测：连续 20 块像噪声时复位增益。"};

void detect_and_reset_noise(Args& a) {
    py::handle self = a[0];
    Samples chunk(a[1]);
    auto [p, loud] = chunk.peak_and_count_above(kLoudSample);
    const double ratio = double(loud) / double(chunk.count());
    if (p > kNoisePeak && ratio < as_double(get(self, "_noise_ratio_threshold"_id))) {
        py::object frames = plus(get(self, "_noise_detect_frames"_id), 1);
        put(self, "_noise_detect_frames"_id, frames);
        if (compare(frames, get(self, "_max_noise_frames"_id), Py_GE)) method(self, "_reset_normalization_state"_id);
    } else {
        put(self, "_noise_detect_frames"_id, number(0));
    }
}

const FuncSpec reset_normalization_state_spec{"_reset_normalization_state", sig({"self"}),
                                              "复位增益状态，丢弃待发数据，并重新发送 audio_metadata。"};

void reset_normalization_state(Args& a) {
    py::handle self = a[0];
    put(self, "_max_peak_seen"_id, number(0));
    put(self, "_current_scale"_id, real(1.0));
    put(self, "_silent_frames"_id, number(0));
    put(self, "_noise_detect_frames"_id, number(0));
    put(self, "_pcm_buffer"_id, empty_bytes());
    if (is(self, "_configured"_id))
        call(attr(player(self), "send_audio_metadata"_id), get(self, "_sample_rate"_id), get(self, "_channels"_id));
}

// ---- the recording --------------------------------------------------------------------------

// Runs `f`, dropping any Python error it raises (clean-up after a failure already in flight).
template <class F>
void quietly(F&& f) {
    try {
        f();
    } catch (py::error_already_set&) {
    }
}

py::object builtin_open() { return attr(import("builtins"), "open"_id); }

py::object read_all(py::handle path) {
    py::object file = call(builtin_open(), path, "rb"_id);
    py::object data;
    try {
        data = method(file, "read"_id);
    } catch (py::error_already_set&) {
        quietly([&] { method(file, "close"_id); });
        throw;
    }
    method(file, "close"_id);
    return data;
}

// "<path>.<8 hex digits>.tmp", in the path's own type (str or bytes): a name in the same folder.
py::object temporary_name(py::handle path) {
    static std::random_device random;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(random()));
    py::object tail = PyBytes_Check(path.ptr()) ? steal(PyBytes_FromString(suffix)) : py::object(py::str(suffix));
    return steal(PyNumber_Add(path.ptr(), tail.ptr()));
}

// The samples as a WAV file at `target`, written by the standard `wave` module into a new file
// beside it that then replaces it: a failure leaves whatever was at `target` as it was, and no
// temporary file behind.
void write_wav(py::handle target, py::handle samples, py::handle channels, py::handle sample_rate) {
    py::object os = import("os");
    py::object path = call(attr(os, "fspath"_id), target);
    const long flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    py::object tmp, fd;
    for (int attempt = 0; !fd; ++attempt) {
        tmp = temporary_name(path);
        try {
            fd = call(attr(os, "open"_id), {tmp, number(flags), number(0666)}, {});
        } catch (py::error_already_set& e) {
            if (attempt == 99 || !e.matches(PyExc_FileExistsError)) throw;
        }
    }
    py::object file, wav;
    try {
        file = call(builtin_open(), fd, "wb"_id);
        wav = call(attr(import("wave"), "open"_id), file, "wb"_id);
        method(wav, "setnchannels"_id, channels);
        method(wav, "setsampwidth"_id, number(2));
        method(wav, "setframerate"_id, sample_rate);
        method(wav, "writeframes"_id, samples);
        method(wav, "close"_id);
        method(file, "close"_id);
        // The replaced file keeps its permissions.
        try {
            py::object mode = attr(call(attr(os, "stat"_id), path), "st_mode"_id);
            call(attr(os, "chmod"_id), tmp, steal(PyNumber_And(mode.ptr(), number(07777).ptr())));
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_FileNotFoundError)) throw;
        }
        call(attr(os, "replace"_id), tmp, path);
    } catch (py::error_already_set&) {
        if (wav) quietly([&] { method(wav, "close"_id); });
        if (file) quietly([&] { method(file, "close"_id); });
        else quietly([&] { call(attr(os, "close"_id), fd); });
        quietly([&] { call(attr(os, "unlink"_id), tmp); });
        throw;
    }
}

// The recording at `source` rewritten as a WAV file at `target`, normalised to the target peak
// when asked; nothing is read or written without recorded bytes.
void convert(py::handle self, py::handle source, py::handle target, py::handle normalize,
             py::handle normalize_target) {
    py::object zero = number(0);
    py::object loudest = get(self, "_max_amplitude"_id), total = get(self, "_total_pcm_bytes"_id);
    const bool scaled = truthy(normalize) && compare(loudest, zero, Py_GT) && compare(total, zero, Py_GT);
    if (!scaled && !compare(total, zero, Py_GT)) return;
    py::object samples = read_all(source);
    if (scaled) {
        const double factor = as_double(steal(PyNumber_TrueDivide(normalize_target.ptr(), loudest.ptr())));
        samples = Samples(samples, false).scaled(factor);
    }
    write_wav(target, samples, get(self, "_channels"_id), get(self, "_sample_rate"_id));
}

// Closes the recording file, if one is open; true when it was.
bool close_recording(py::handle self) {
    py::object recording = get(self, "_output_file_handle"_id);
    if (recording.is_none()) return false;
    method(recording, "close"_id);
    put(self, "_output_file_handle"_id, Py_None);
    return true;
}

const FuncSpec set_output_file_spec{"set_output_file", sig({"self", "output_file"}),
                                    "把之后的数据原样录到 output_file（finish 时转换为 WAV）。\n"
                                    "已有录音时先把那段录音结束并写成 WAV，新文件重新计数。"};

void set_output_file(Args& a) {
    py::handle self = a[0], output_file = a[1];
    py::object earlier = get(self, "_pending_output_file"_id);
    // An earlier recording still open is finished first, into its own file.
    if (close_recording(self) && truthy(earlier)) convert(self, earlier, earlier, Py_True, number(30000));
    // A new take after an earlier one is normalised by its own peak; the first take also counts
    // what was played before it.
    if (truthy(earlier)) put(self, "_max_amplitude"_id, number(0));
    put(self, "_pending_output_file"_id, output_file);
    put(self, "_total_pcm_bytes"_id, number(0));
    put(self, "_summary"_id, Py_None);
    if (truthy(output_file)) put(self, "_output_file_handle"_id, call(builtin_open(), output_file, "wb"_id));
}

const FuncSpec finish_spec{
    "finish", sig({"self", {"output_file", nullptr}, {"normalize", true}, {"normalize_target", 30000}}),
    "发出待发数据，关闭录音文件并把录音写成 WAV 文件（normalize 为真时缩放到峰值\n"
    "normalize_target）。给出 output_file 时 WAV 写到那里，录音文件本身不变。\n"
    "返回摘要字典 audio_path、sample_rate、channels、audio_bytes；再次调用不动文件，返回同一摘要。"};

py::object finish(Args& a) {
    py::handle self = a[0], output_file = a[1];
    method(self, "flush"_id);
    close_recording(self);
    // The recording was finished already: its file is a WAV file now, never read as samples.
    py::object done = get(self, "_summary"_id);
    if (!done.is_none()) return steal(PyDict_Copy(done.ptr()));
    py::object path = truthy(output_file) ? py::reinterpret_borrow<py::object>(output_file) : get(self, "_pending_output_file"_id);
    // The samples are in the file recorded to, whichever path the WAV file goes to.
    if (truthy(path)) convert(self, get(self, "_pending_output_file"_id), path, a[2], a[3]);
    py::dict summary;
    setitem(summary, "audio_path"_id, path);
    setitem(summary, "sample_rate"_id, get(self, "_sample_rate"_id));
    setitem(summary, "channels"_id, get(self, "_channels"_id));
    setitem(summary, "audio_bytes"_id, get(self, "_total_pcm_bytes"_id));
    put(self, "_summary"_id, steal(PyDict_Copy(summary.ptr())));
    return summary;
}

// ---- the class ------------------------------------------------------------------------------

py::object make_audio_stream_writer() {
    lk::Class cls("AudioStreamWriter");
    cls.doc("把一段段 16 位 PCM 音频推给浏览器播放器：攒够 4096 字节发一帧，播放时平滑调整响度，\n"
            "连续静音或噪声后复位增益，可随时静音，并可把原始数据录下来，结束时写成 WAV 文件。\n\n"
            "用法: writer = player.stream_writer(); writer.configure(48000, 2);\n"
            "需要录音时在第一块之前调用 writer.set_output_file(path)；每块调用 writer.write(chunk)；\n"
            "最后 writer.finish() 返回摘要字典。");
    auto def = [&](const FuncSpec& spec, auto impl) { cls.def(spec.name, spec.sig, impl, spec.doc); };
    def(writer_init_spec, writer_init);
    def(configure_spec, configure);
    cls.property("stopped", Field{"_stopped"_id}, "是否已调用 stop()。");
    cls.property("configured", Field{"_configured"_id}, "是否已调用 configure()。");
    cls.property("sample_rate", Field{"_sample_rate"_id}, "采样率。");
    cls.property("channels", Field{"_channels"_id}, "声道数。");
    cls.property("mute", Field{"_mute"_id}, set_mute,
                 "静音：为真时数据照常录音，但不再播放；静音时清空待发数据并让播放器停止。");
    def(write_spec, write);
    def(flush_spec, flush);
    def(writer_stop_spec, stop);
    def(set_output_file_spec, set_output_file);
    def(finish_spec, finish);
    def(detect_and_reset_noise_spec, detect_and_reset_noise);
    def(reset_normalization_state_spec, reset_normalization_state);
    return cls.make();
}

}  // namespace
}  // namespace lk::soundpane
