// Audio player: a component of kind "soundpane" that the front end renders itself. Its handle's
// properties read and write the live record and its methods command this one player; live PCM
// goes to the browser as binary frames, announced by "audio_metadata"; and AudioStreamWriter
// buffers a PCM stream, evens out its loudness as it plays, and records it to a WAV file.
#include "lk/kit.hpp"
#include "handle.hpp"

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

Py_ssize_t length(py::handle o) {
    const Py_ssize_t n = PyObject_Size(o.ptr());
    if (n < 0) throw py::error_already_set();
    return n;
}

// ---- sending --------------------------------------------------------------------------------

void send(PyObject* func, py::handle payload) { call(global("send_message"_id), func, payload); }

// "call_method" addressed to this player: "cid" first, then the method and its arguments.
void call_method(py::handle self, PyObject* name, std::initializer_list<Kw> arguments = {}) {
    py::dict payload;
    setitem(payload, "cid"_id, attr(self, "id"_id));
    setitem(payload, "method"_id, name);
    for (const Kw& kw : arguments) setitem(payload, kw.name, kw.value);
    send("call_method"_id, payload);
}

void send_metadata(py::handle sample_rate, py::handle channels) {
    py::dict payload;
    setitem(payload, "sample_rate"_id, sample_rate);
    setitem(payload, "channels"_id, channels);
    send("audio_metadata"_id, payload);
}

// A path or URL as the browser loads it; nothing (no conversion at all) for an empty one.
py::object url_of(py::handle value) {
    if (!truthy(value)) return borrow(""_id);
    return call(global("convertPath2Url"_id), value);
}

// ---- url_type -------------------------------------------------------------------------------

py::object url_type(Args& a) {  // (url)
    py::object scheme = attr(call(global("urlparse"_id), a[0]), "scheme"_id);
    bool web = equal(scheme, "http"_id) || equal(scheme, "https"_id);
    return borrow(web ? "http/https"_id : "file"_id);
}

// ---- the handle: properties -----------------------------------------------------------------

constexpr const char* kQualname = "soundpane.<locals>.SoundpaneProps";

enum class Conv { url, boolean, real, text };
enum class After { nothing, reload, set_volume };

py::object converted(Conv conv, py::handle value) {
    switch (conv) {
        case Conv::url: return url_of(value);
        case Conv::boolean: return borrow(truthy(value) ? Py_True : Py_False);
        case Conv::real: return steal(PyNumber_Float(value.ptr()));
        case Conv::text: return steal(PyObject_Str(value.ptr()));
    }
    return py::none();
}

// The live record's option, or the default when the key is absent.
struct OptionGet {
    PyObject* key;
    py::object fallback;
    void refs(auto&& visit) { visit(fallback); }
    py::object operator()(Args& a) {
        return call(attr(handle::options(a[0]), "get"_id), key, fallback);
    }
};

// Converted first (a bad value changes nothing), written, pushed, then the command.
struct OptionSet {
    PyObject* key;
    Conv conv;
    After after;
    void operator()(Args& a) {
        py::handle self = a[0];
        py::object value = converted(conv, a[1]);
        setitem(handle::options(self), key, value);
        method(self, "update_cm"_id);
        if (after == After::reload) method(self, "reload"_id);
        if (after == After::set_volume) call_method(self, "setVolume"_id, {{"volume"_id, converted(conv, a[1])}});
    }
};

// ---- the handle: commands and handlers ------------------------------------------------------

struct Command {
    PyObject* name;
    void operator()(Args& a) { call_method(a[0], name); }
};

void seek(Args& a) {  // (self, seconds=0)
    call_method(a[0], "seek"_id, {{"seconds"_id, steal(PyNumber_Float(a[1].ptr()))}});
}

void set_src(Args& a) {  // (self, src)
    OptionSet{"src"_id, Conv::url, After::reload}(a);
}

// The callback under its event name in the live record's handler map; a record that is gone
// leaves nothing to register on. Returns the handle, so registrations chain.
struct OnEvent {
    PyObject* event;
    py::object operator()(Args& a) {
        py::handle self = a[0];
        py::object components = attr(call(global("getcm"_id)), "components"_id);
        py::object record = call(attr(components, "get"_id), attr(self, "id"_id));
        if (record.is_none()) return py::reinterpret_borrow<py::object>(self);
        py::object handlers = call(attr(record, "get"_id), "handlers"_id);
        if (handlers.is_none()) {
            handlers = steal(PyDict_New());
            setitem(record, "handlers"_id, handlers);
        }
        setitem(handlers, event, a[1]);
        return py::reinterpret_borrow<py::object>(self);
    }
};

// ---- the handle: streaming ------------------------------------------------------------------

void start_stream(Args& a) {  // (self, url, sample_rate=48000, channels=2, params=None)
    py::handle self = a[0];
    py::object cleaned = method(steal(PyObject_Str(a[1].ptr())), "strip"_id);
    cleaned = method(cleaned, "strip"_id, "`"_id);
    cleaned = method(cleaned, "rstrip"_id, ","_id);
    py::object url = url_of(cleaned);
    setitem(handle::options(self), "streamUrl"_id, url);
    setitem(handle::options(self), "streamMode"_id, Py_True);
    method(self, "update_cm"_id);
    py::dict payload;
    setitem(payload, "cid"_id, attr(self, "id"_id));
    setitem(payload, "action"_id, "start_stream"_id);
    setitem(payload, "url"_id, url);
    setitem(payload, "sample_rate"_id, a[2]);
    setitem(payload, "channels"_id, a[3]);
    if (!a[4].is_none()) setitem(payload, "params"_id, a[4]);
    send("call_method"_id, payload);
}

// Sent as the bytes hold now, whatever send path is bound.
void stream_binary(Args& a) { call(global("send_binary_message"_id), frozen_bytes(a[1])); }

void send_audio_metadata(Args& a) { send_metadata(a[1], a[2]); }

py::object stream_writer(Args& a) { return call(global("AudioStreamWriter"_id), a[0]); }

constexpr Py_ssize_t kWavHeader = 44;

// Downloads and relays chunk by chunk; blocks for the whole download (requests waits on the
// network with the GIL released).
void stream_from_url(Args& a) {
    // (self, url, sample_rate, channels, skip_wav_header, chunk_callback, progress_callback,
    //  push_to_frontend)
    py::object requests = import("requests");
    const bool push = truthy(a[7]);
    if (push) send_metadata(a[2], a[3]);
    py::object response = call(attr(requests, "get"_id), {a[1]}, {{"stream"_id, Py_True}, {"timeout"_id, py::int_(300)}});
    method(response, "raise_for_status"_id);
    Py_ssize_t skip = truthy(a[4]) ? kWavHeader : 0;
    long long received = 0;
    py::object chunks = call(attr(response, "iter_content"_id), {}, {{"chunk_size"_id, py::int_(4096)}});
    py::object it = steal(PyObject_GetIter(chunks.ptr()));
    py::handle chunk_callback = a[5], progress_callback = a[6];
    while (PyObject* next = PyIter_Next(it.ptr())) {
        py::object chunk = steal(next);
        if (!truthy(chunk)) continue;
        const Py_ssize_t n = length(chunk);
        received += n;
        if (skip) {
            if (n <= skip) {
                skip -= n;
                continue;
            }
            chunk = steal(PySequence_GetSlice(chunk.ptr(), skip, PY_SSIZE_T_MAX));
            skip = 0;
        }
        if (push) call(global("send_binary_message"_id), chunk);
        if (truthy(chunk_callback)) call(chunk_callback, chunk);
        if (truthy(progress_callback)) call(progress_callback, steal(PyLong_FromLongLong(received)));
    }
    if (PyErr_Occurred()) throw py::error_already_set();
}

// ---- the handle class -----------------------------------------------------------------------

struct EventName {
    const char* method;
    PyObject* event;
};

// The methods of every call's SoundpaneProps, made once.
py::handle methods() {
    static lk::Once made;
    return made.get([] {
        lk::Class proto("SoundpaneProps", {}, kQualname);
        py::dict ns;
        ns["__doc__"] = py::str("音频播放器组件的句柄：属性读写组件记录，方法向这个播放器发送命令。");
        auto property = [&](const char* name, PyObject* key, py::object fallback, Conv conv, After after) {
            ns[name] = lk::property(proto.method(name, lk::Class::getter_sig(), OptionGet{key, fallback}),
                                    proto.method(name, lk::Class::setter_sig(), OptionSet{key, conv, after}));
        };
        property("src", "src"_id, py::str(""), Conv::url, After::reload);
        property("stream_url", "streamUrl"_id, py::str(""), Conv::url, After::nothing);
        property("stream_mode", "streamMode"_id, py::bool_(false), Conv::boolean, After::nothing);
        property("show_wave", "showWave"_id, py::bool_(false), Conv::boolean, After::nothing);
        property("volume", "volume"_id, py::float_(1.0), Conv::real, After::set_volume);
        property("minimal", "minimal"_id, py::bool_(true), Conv::boolean, After::nothing);
        property("label", "label"_id, py::str(""), Conv::text, After::nothing);

        static const Sig* self_sig = sig({"self"});
        auto def = [&](const char* name, const Sig* s, auto impl, const char* doc) {
            ns[name] = proto.method(name, s, std::move(impl), doc);
        };
        def("play", self_sig, Command{"play"_id}, "开始播放。");
        def("pause", self_sig, Command{"pause"_id}, "暂停播放。");
        def("stop", self_sig, Command{"close_stream"_id}, "停止播放并关闭流（与 close_stream 发送同一命令）。");
        def("seek", sig({"self", {"seconds", 0}}), seek, "跳转到第 seconds 秒。");
        def("reload", self_sig, Command{"reload"_id}, "让浏览器重新加载音频源。");
        def("setSrc", sig({"self", "src"}), set_src, "更换音频源并重新加载（与设置 src 属性相同）。");
        static const Sig* callback_sig = sig({"self", "callback"});
        for (EventName e : {EventName{"on_play", "soundpane-play"_id}, EventName{"on_pause", "soundpane-pause"_id},
                            EventName{"on_ended", "soundpane-ended"_id}, EventName{"on_error", "soundpane-error"_id},
                            EventName{"on_stream_start", "soundpane-stream-start"_id}})
            def(e.method, callback_sig, OnEvent{e.event}, "登记这个播放器事件的处理函数；返回句柄本身，可链式调用。");
        def("start_stream", sig({"self", "url", {"sample_rate", 48000}, {"channels", 2}, {"params", nullptr}}),
            start_stream,
            "让浏览器从 url 拉取音频流播放：记录切换到流模式并推送，然后发送 start_stream 命令。\n"
            "params 不为 None 时浏览器用 POST 带上这些参数请求。");
        def("close_stream", self_sig, Command{"close_stream"_id}, "关闭浏览器端的音频流。");
        def("stream_binary", sig({"self", "data"}), stream_binary, "把一段 PCM 字节作为一个二进制帧发给浏览器。");
        def("send_audio_metadata", sig({"self", "sample_rate", "channels"}), send_audio_metadata,
            "发送 audio_metadata 命令，说明随后二进制帧的采样率和声道数。");
        def("stream_writer", self_sig, stream_writer, "返回一个以本播放器为输出的 AudioStreamWriter。");
        def("stream_from_url",
            sig({"self", "url", {"sample_rate", 48000}, {"channels", 2}, {"skip_wav_header", true},
                 {"chunk_callback", nullptr}, {"progress_callback", nullptr}, {"push_to_frontend", true}}),
            stream_from_url,
            "用 requests 下载 url，并逐块（每块至多 4096 字节）作为二进制帧转发给浏览器。\n\n"
            "会阻塞调用者直到下载结束。帧只有在事件循环运行时才会发出，所以请在 thread 装饰的\n"
            "处理函数里调用，不要在事件循环的线程里直接调用。\n\n"
            "参数:\n"
            "    url: 音频地址，原样使用\n"
            "    sample_rate, channels: 音频格式，随 audio_metadata 发给浏览器\n"
            "    skip_wav_header: 为真时丢掉开头的 44 字节 WAV 头\n"
            "    chunk_callback: 每转发一块后以该块调用\n"
            "    progress_callback: 每转发一块后以已收到的字节数（含头）调用\n"
            "    push_to_frontend: 为假时不发送 audio_metadata 和帧，只调用回调");
        return ns;
    });
}

// ---- the factory ----------------------------------------------------------------------------

struct Callback {
    int param;
    PyObject* event;
};

py::object soundpane(Args& a) {
    // (src, minimal, show_wave, stream_mode, stream_url, visualizer_type, visualizer_color,
    //  onplay, onpause, onended, onerror, visible, **kwargs)
    py::dict kw = a.kwargs();
    check(PyDict_SetDefault(kw.ptr(), "minimal"_id, a[1].ptr()));
    check(PyDict_SetDefault(kw.ptr(), "showWave"_id, a[2].ptr()));
    py::object handlers = dict_get(kw, "handlers"_id);
    if (!handlers) handlers = steal(PyDict_New());
    for (Callback c : {Callback{7, "soundpane-play"_id}, Callback{8, "soundpane-pause"_id},
                       Callback{9, "soundpane-ended"_id}, Callback{10, "soundpane-error"_id}})
        if (truthy(a[c.param])) setitem(handlers, c.event, a[c.param]);
    py::object block = dict_get(kw, "block"_id);
    if (block && truthy(block)) check(PyDict_SetDefault(kw.ptr(), "width"_id, "100%"_id));
    py::object src = url_of(a[0]);
    py::dict options;
    setitem(options, "minimal"_id, a[1]);
    setitem(options, "showWave"_id, a[2]);
    setitem(options, "streamMode"_id, a[3]);
    setitem(options, "streamUrl"_id, url_of(a[4]));
    setitem(options, "visualizerType"_id, a[5]);
    setitem(options, "visualizerColor"_id, a[6]);
    setitem(options, "visible"_id, a[11]);
    check(PyDict_Update(options.ptr(), kw.ptr()));
    py::dict content;
    setitem(content, "src"_id, src);
    setitem(content, "options"_id, options);
    py::object record =
        component::add_component({"soundpane"_id}, {{"content"_id, content}, {"handlers"_id, handlers}});
    return handle::make("SoundpaneProps", kQualname, methods(), record);
}

// ---- AudioStreamWriter: samples ---------------------------------------------------------------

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

// ---- AudioStreamWriter: fields ---------------------------------------------------------------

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

void writer_init(Args& a) {  // (self, player)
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

void configure(Args& a) {  // (self, sample_rate, channels)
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

void set_mute(Args& a) {  // (self, value)
    py::handle self = a[0];
    py::object old = get(self, "_mute"_id);
    const bool mute = truthy(a[1]);
    put(self, "_mute"_id, mute ? Py_True : Py_False);
    if (mute && !truthy(old)) {
        put(self, "_pcm_buffer"_id, empty_bytes());
        method(player(self), "stop"_id);
    }
}

// ---- AudioStreamWriter: the live gain ----------------------------------------------------------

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

// ---- AudioStreamWriter: write, flush, noise --------------------------------------------------

void write(Args& a) {  // (self, pcm_data)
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

void flush(Args& a) {  // (self)
    py::handle self = a[0];
    py::object buffer = get(self, "_pcm_buffer"_id);
    if (!truthy(buffer) || is(self, "_stopped"_id)) return;
    call(attr(player(self), "stream_binary"_id), buffer);
    put(self, "_pcm_buffer"_id, empty_bytes());
}

void stop(Args& a) {  // (self)
    put(a[0], "_stopped"_id, Py_True);
    put(a[0], "_pcm_buffer"_id, empty_bytes());
}

void detect_and_reset_noise(Args& a) {  // (self, pcm_data)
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

void reset_normalization_state(Args& a) {  // (self)
    py::handle self = a[0];
    put(self, "_max_peak_seen"_id, number(0));
    put(self, "_current_scale"_id, real(1.0));
    put(self, "_silent_frames"_id, number(0));
    put(self, "_noise_detect_frames"_id, number(0));
    put(self, "_pcm_buffer"_id, empty_bytes());
    if (is(self, "_configured"_id))
        call(attr(player(self), "send_audio_metadata"_id), get(self, "_sample_rate"_id), get(self, "_channels"_id));
}

// ---- AudioStreamWriter: the recording --------------------------------------------------------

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

void set_output_file(Args& a) {  // (self, output_file)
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

py::object finish(Args& a) {  // (self, output_file=None, normalize=True, normalize_target=30000)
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

// ---- AudioStreamWriter: the class ------------------------------------------------------------

py::object writer_class() {
    lk::Class cls("AudioStreamWriter");
    cls.doc("把一段段 16 位 PCM 音频推给浏览器播放器：攒够 4096 字节发一帧，播放时平滑调整响度，\n"
            "连续静音或噪声后复位增益，可随时静音，并可把原始数据录下来，结束时写成 WAV 文件。\n\n"
            "用法: writer = player.stream_writer(); writer.configure(48000, 2);\n"
            "需要录音时在第一块之前调用 writer.set_output_file(path)；每块调用 writer.write(chunk)；\n"
            "最后 writer.finish() 返回摘要字典。");
    cls.def("__init__", sig({"self", "player"}), writer_init);
    cls.def("configure", sig({"self", "sample_rate", "channels"}), configure,
            "记下采样率和声道数，并向播放器发送 audio_metadata；之后才能 write。");
    cls.property("stopped", Field{"_stopped"_id}, "是否已调用 stop()。");
    cls.property("configured", Field{"_configured"_id}, "是否已调用 configure()。");
    cls.property("sample_rate", Field{"_sample_rate"_id}, "采样率。");
    cls.property("channels", Field{"_channels"_id}, "声道数。");
    cls.property("mute", Field{"_mute"_id}, set_mute,
                 "静音：为真时数据照常录音，但不再播放；静音时清空待发数据并让播放器停止。");
    cls.def("write", sig({"self", "pcm_data"}), write,
            "接收一块 16 位小端 PCM（声道交错）：录音、平滑响度、攒够 4096 字节后发给浏览器。\n\n"
            "第一块被接受的数据会让调用者阻塞 0.08 秒。帧只有在事件循环运行时才会发出，所以请在\n"
            "thread 装饰的处理函数里写入，不要在事件循环的线程里直接调用。");
    cls.def("flush", sig({"self"}), flush, "立即把待发的数据作为一帧发给浏览器。");
    cls.def("stop", sig({"self"}), stop, "停止：丢弃待发数据，之后的 write 和 flush 不再起作用。");
    cls.def("set_output_file", sig({"self", "output_file"}), set_output_file,
            "把之后的数据原样录到 output_file（finish 时转换为 WAV）。\n"
            "已有录音时先把那段录音结束并写成 WAV，新文件重新计数。");
    cls.def("finish", sig({"self", {"output_file", nullptr}, {"normalize", true}, {"normalize_target", 30000}}),
            finish,
            "发出待发数据，关闭录音文件并把录音写成 WAV 文件（normalize 为真时缩放到峰值\n"
            "normalize_target）。给出 output_file 时 WAV 写到那里，录音文件本身不变。\n"
            "返回摘要字典 audio_path、sample_rate、channels、audio_bytes；再次调用不动文件，返回同一摘要。");
    cls.def("_detect_and_reset_noise", sig({"self", "pcm_data"}), detect_and_reset_noise,
            "噪声检测：连续 20 块像噪声时复位增益。");
    cls.def("_reset_normalization_state", sig({"self"}), reset_normalization_state,
            "复位增益状态，丢弃待发数据，并重新发送 audio_metadata。");
    return cls.make();
}

}  // namespace

}  // namespace lk::soundpane

LK_MODULE(soundpane, "lumenkit.lk_ui.soundpane") {
    m.attr("urlparse") = lk::from_import("urllib.parse", "urlparse");
    m.attr("getcm") = lk::from_import("lk_core", "getcm");
    m.attr("send_message") = lk::from_import("lk_core", "send_message");
    m.attr("send_binary_message") = lk::from_import("lk_core", "send_binary_message");
    m.attr("props") = lk::from_import("lk_core.component", "props");
    m.attr("convertPath2Url") = lk::from_import("lk_core.utils", "convertPath2Url");
    m.attr("time") = lk::import("time");
    m.attr("AudioStreamWriter") = lk::soundpane::writer_class();
    m.attr("url_type") = lk::function({"url_type", lk::sig({"url"}),
                                       "url 的协议为 http 或 https 时返回 \"http/https\"，否则返回 \"file\"。"},
                                      lk::soundpane::url_type);
    static const lk::Sig* sig = lk::sig({{"src", ""}, {"minimal", true}, {"show_wave", false},
                                         {"stream_mode", false}, {"stream_url", ""},
                                         {"visualizer_type", "waveform"}, {"visualizer_color", "#1976D2"},
                                         {"onplay", nullptr}, {"onpause", nullptr}, {"onended", nullptr},
                                         {"onerror", nullptr}, {"visible", true}, "**kwargs"});
    m.attr("soundpane") = lk::function(
        {"soundpane", sig,
         "创建音频播放器组件，可播放文件或 URL、显示波形或频谱，也可播放服务器推送的实时 PCM。\n\n"
         "参数:\n"
         "    src: 音频文件路径或 URL\n"
         "    minimal: 紧凑外观\n"
         "    show_wave: 显示可视化（关键字 showWave 优先）\n"
         "    stream_mode: 实时流模式\n"
         "    stream_url: 流地址\n"
         "    visualizer_type: \"waveform\" 或 \"spectrum\"\n"
         "    visualizer_color: 可视化颜色\n"
         "    onplay, onpause, onended, onerror: 播放、暂停、结束、出错时的处理函数\n"
         "    visible: 为假时不显示界面（后台播放）\n"
         "    **kwargs: 其他选项（如 volume、label、block、width、handlers），原样放入 options\n\n"
         "返回:\n"
         "    SoundpaneProps 句柄"},
        lk::soundpane::soundpane);
}
