// The player: the "soundpane" record, and its handle, whose properties read and write the live
// record and whose methods command this one player, register its event handlers and stream live
// PCM to it as binary frames announced by "audio_metadata".
#pragma once

#include "../handle.hpp"
#include "shared.hpp"

#include <utility>
#include <vector>

namespace lk::soundpane {
namespace {

// ---- sending --------------------------------------------------------------------------------

void send(PyObject* func, py::handle payload) { call(global("send_message"_id), func, payload); }

// "call_method" addressed to this player: "cid" first, then the method and its arguments.
void call_method(py::handle self, PyObject* name, std::initializer_list<Kw> arguments = {}) {
    py::dict payload;
    setitem(payload, "cid"_id, attr(self, "id"_id));
    setitem(payload, "method"_id, name);
    // The arguments go into the same dict after the address, so an argument named cid or method
    // would replace it. For seek(3) the payload is the id, then method "seek", then seconds 3.0.
    for (const Kw& kw : arguments) setitem(payload, kw.name, kw.value);
    send("call_method"_id, payload);
}

// Unlike a call_method payload this one carries no cid, and the binary frames are sent as bare
// bytes too. What ties a frame to its format is order alone: the announcement must go out before
// the frames it describes.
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

const FuncSpec url_type_spec{"url_type", sig({"url"}),
                             "url 的协议为 http 或 https 时返回 \"http/https\"，否则返回 \"file\"。"};

py::object url_type(Args& a) {
    // urlparse lowercases the scheme, so "HTTPS:" in the input still compares equal to "https". A
    // relative path has an empty scheme and a drive path such as C:\a.wav has the scheme "c"; both
    // fall through to "file", as does any other protocol.
    py::object scheme = attr(call(global("urlparse"_id), a[0]), "scheme"_id);
    bool web = equal(scheme, "http"_id) || equal(scheme, "https"_id);
    return borrow(web ? "http/https"_id : "file"_id);
}

// ---- the handle: properties -----------------------------------------------------------------

constexpr const char* kQualname = "soundpane.<locals>.SoundpaneProps";

// How a written value is turned into what the options hold; converted() has one case for each.
enum class Conv { url, boolean, real, text };
// The command that follows the push of a written option. Options with `nothing` rely on the pushed
// record alone.
enum class After { nothing, reload, set_volume };

py::object converted(Conv conv, py::handle value) {
    switch (conv) {
        case Conv::url: return url_of(value);
        case Conv::boolean: return borrow(truthy(value) ? Py_True : Py_False);
        // Takes whatever Python's float() takes: "0.5" becomes 0.5, while "abc" raises here,
        // before OptionSet has touched the record.
        case Conv::real: return steal(PyNumber_Float(value.ptr()));
        case Conv::text: return steal(PyObject_Str(value.ptr()));
    }
    return py::none();
}

// The live record's option, or the default when the key is absent.
struct OptionGet {
    // A bare pointer to an interned name. Only `fallback` is an owned reference, which is why
    // refs() visits it and not the key.
    PyObject* key;
    py::object fallback;
    void refs(auto&& visit) { visit(fallback); }
    py::object operator()(Args& a) {
        // The options are looked up on each read, so a change made elsewhere shows at once. The
        // default stands in for a missing key only: a key that holds None reads as None.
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
        // The push comes before any command, so that the browser has been sent the new value when
        // it is told to act on it. Writing "0.5" to volume stores 0.5, pushes the record, then
        // sends setVolume with volume 0.5.
        method(self, "update_cm"_id);
        if (after == After::reload) method(self, "reload"_id);
        if (after == After::set_volume) call_method(self, "setVolume"_id, {{"volume"_id, converted(conv, a[1])}});
    }
};

// One property: the record's options key, what an absent key reads as, how a written value is
// converted, what is sent after the push, and the docstring.
struct OptionProperty {
    const char* name;
    PyObject* key;
    py::object fallback;
    Conv conv;
    After after;
    const char* doc;
};

// Made inside `methods()`: the keys are interned names and the defaults Python objects.
std::vector<OptionProperty> option_properties() {
    // The first name is the Python property, the second the options key, which must match the key
    // soundpane() writes: stream_url reads streamUrl. The factory fills minimal, showWave,
    // streamMode and streamUrl itself, so their defaults matter only if the key is later removed.
    // It leaves src out of the options, so that property reads "" until it is assigned.
    return {
        {"src", "src"_id, py::str(""), Conv::url, After::reload,
         "音频源：读取记录 options 中的 src，没有时为空字符串（创建时给出的源只在记录的 content 中）；"
         "赋值时把路径转换为 URL（假值为空字符串）写入记录并推送到浏览器，然后让浏览器重新加载。"},
        {"stream_url", "streamUrl"_id, py::str(""), Conv::url, After::nothing,
         "流地址：读取记录 options 中的 streamUrl，默认空字符串；"
         "赋值时把路径转换为 URL（假值为空字符串）写入记录并推送到浏览器。"},
        {"stream_mode", "streamMode"_id, py::bool_(false), Conv::boolean, After::nothing,
         "实时流模式：读取记录 options 中的 streamMode，默认 False；赋值时按真假写入记录并推送到浏览器。"},
        {"show_wave", "showWave"_id, py::bool_(false), Conv::boolean, After::nothing,
         "是否显示可视化：读取记录 options 中的 showWave，默认 False；赋值时按真假写入记录并推送到浏览器。"},
        {"volume", "volume"_id, py::float_(1.0), Conv::real, After::set_volume,
         "音量：读取记录 options 中的 volume，默认 1.0；赋值时转换为浮点数写入记录并推送到浏览器，"
         "然后向播放器发送 setVolume 命令。"},
        {"minimal", "minimal"_id, py::bool_(true), Conv::boolean, After::nothing,
         "紧凑外观：读取记录 options 中的 minimal，默认 True；赋值时按真假写入记录并推送到浏览器。"},
        {"label", "label"_id, py::str(""), Conv::text, After::nothing,
         "标签文字：读取记录 options 中的 label，默认空字符串；赋值时转换为字符串写入记录并推送到浏览器。"},
    };
}

// ---- the handle: commands and handlers ------------------------------------------------------

struct Command {
    // A command without arguments: the payload is just the id and this method name.
    PyObject* name;
    void operator()(Args& a) { call_method(a[0], name); }
};

const Sig* const self_sig = sig({"self"});

const FuncSpec play_spec{"play", self_sig, "开始播放。"};
const FuncSpec pause_spec{"pause", self_sig, "暂停播放。"};
const FuncSpec stop_spec{"stop", self_sig, "停止播放并关闭流（与 close_stream 发送同一命令）。"};

const FuncSpec seek_spec{"seek", sig({"self", {"seconds", 0}}), "跳转到第 seconds 秒。"};

void seek(Args& a) {
    // The conversion comes first, so a value that is not a number raises and no command is sent.
    // The default 0 goes out as 0.0.
    call_method(a[0], "seek"_id, {{"seconds"_id, steal(PyNumber_Float(a[1].ptr()))}});
}

const FuncSpec reload_spec{"reload", self_sig, "让浏览器重新加载音频源。"};

const FuncSpec set_src_spec{"setSrc", sig({"self", "src"}), "更换音频源并重新加载（与设置 src 属性相同）。"};

void set_src(Args& a) {
    // Works because both signatures put the handle at position 0 and the value at position 1,
    // which is where OptionSet looks.
    OptionSet{"src"_id, Conv::url, After::reload}(a);
}

const Sig* const callback_sig = sig({"self", "callback"});
const char* const kOnEventDoc = "登记这个播放器事件的处理函数；返回句柄本身，可链式调用。";

const FuncSpec on_play_spec{"on_play", callback_sig, kOnEventDoc};
const FuncSpec on_pause_spec{"on_pause", callback_sig, kOnEventDoc};
const FuncSpec on_ended_spec{"on_ended", callback_sig, kOnEventDoc};
const FuncSpec on_error_spec{"on_error", callback_sig, kOnEventDoc};
const FuncSpec on_stream_start_spec{"on_stream_start", callback_sig, kOnEventDoc};

// The callback under its event name in the live record's handler map; a record that is gone
// leaves nothing to register on. Returns the handle, so registrations chain.
struct OnEvent {
    PyObject* event;
    py::object operator()(Args& a) {
        py::handle self = a[0];
        // The record is found by id at each registration, so the callback lands in the record that
        // is live now and not in one seen earlier.
        py::object components = attr(call(global("getcm"_id)), "components"_id);
        py::object record = call(attr(components, "get"_id), attr(self, "id"_id));
        if (record.is_none()) return py::reinterpret_borrow<py::object>(self);
        py::object handlers = call(attr(record, "get"_id), "handlers"_id);
        // get() gives None both for a missing entry and for one stored as None. Either way a new
        // dict is put into the record, where the next registration finds it.
        if (handlers.is_none()) {
            handlers = steal(PyDict_New());
            setitem(record, "handlers"_id, handlers);
        }
        // There is one callback for each event name, so a second registration replaces the first.
        // The factory's onplay uses the same name as on_play and is replaced in the same way.
        setitem(handlers, event, a[1]);
        return py::reinterpret_borrow<py::object>(self);
    }
};

// ---- the handle: streaming ------------------------------------------------------------------

const FuncSpec start_stream_spec{
    "start_stream", sig({"self", "url", {"sample_rate", 48000}, {"channels", 2}, {"params", nullptr}}),
    "让浏览器从 url 拉取音频流播放：记录切换到流模式并推送，然后发送 start_stream 命令。\n"
    "params 不为 None 时浏览器用 POST 带上这些参数请求。"};

void start_stream(Args& a) {
    py::handle self = a[0];
    // Tidies a pasted address in three passes, each run once and in this order: outer whitespace,
    // then backticks at both ends, then trailing commas. The text " `a.pcm,` " becomes "`a.pcm,`",
    // then "a.pcm,", then "a.pcm".
    py::object cleaned = method(steal(PyObject_Str(a[1].ptr())), "strip"_id);
    cleaned = method(cleaned, "strip"_id, "`"_id);
    cleaned = method(cleaned, "rstrip"_id, ","_id);
    py::object url = url_of(cleaned);
    // The record and the command below share this one converted URL. The record is changed and
    // pushed first, so stream mode is already on when the command arrives.
    setitem(handle::options(self), "streamUrl"_id, url);
    setitem(handle::options(self), "streamMode"_id, Py_True);
    method(self, "update_cm"_id);
    // Built by hand because this command names itself under "action", where call_method would
    // write "method".
    py::dict payload;
    setitem(payload, "cid"_id, attr(self, "id"_id));
    setitem(payload, "action"_id, "start_stream"_id);
    setitem(payload, "url"_id, url);
    setitem(payload, "sample_rate"_id, a[2]);
    setitem(payload, "channels"_id, a[3]);
    // The key is left out for None, not sent as null, since its presence is what selects a POST
    // request. An empty dict is not None and is sent.
    if (!a[4].is_none()) setitem(payload, "params"_id, a[4]);
    send("call_method"_id, payload);
}

const FuncSpec close_stream_spec{"close_stream", self_sig, "关闭浏览器端的音频流。"};

const FuncSpec stream_binary_spec{"stream_binary", sig({"self", "data"}), "把一段 PCM 字节作为一个二进制帧发给浏览器。"};

// Sent as the bytes hold now, whatever send path is bound.
void stream_binary(Args& a) { call(global("send_binary_message"_id), frozen_bytes(a[1])); }

const FuncSpec send_audio_metadata_spec{"send_audio_metadata", sig({"self", "sample_rate", "channels"}),
                                        "发送 audio_metadata 命令，说明随后二进制帧的采样率和声道数。"};

void send_audio_metadata(Args& a) { send_metadata(a[1], a[2]); }

const FuncSpec stream_writer_spec{"stream_writer", self_sig, "返回一个以本播放器为输出的 AudioStreamWriter。"};

// Each call makes a new writer with its own buffer, gain and recording. The writer keeps this
// handle and calls send_audio_metadata, stream_binary and stop on it, so renaming those methods
// breaks it.
py::object stream_writer(Args& a) { return call(global("AudioStreamWriter"_id), a[0]); }

// The plain PCM layout: 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header. It
// is a fixed count; the header itself is not parsed.
constexpr Py_ssize_t kWavHeader = 44;

const FuncSpec stream_from_url_spec{
    "stream_from_url",
    sig({"self", "url", {"sample_rate", 48000}, {"channels", 2}, {"skip_wav_header", true}, {"chunk_callback", nullptr},
         {"progress_callback", nullptr}, {"push_to_frontend", true}}),
    "用 requests 下载 url，并逐块（每块至多 4096 字节）作为二进制帧转发给浏览器。\n\n"
    "会阻塞调用者直到下载结束。帧只有在事件循环运行时才会发出，所以请在 thread 装饰的\n"
    "处理函数里调用，不要在事件循环的线程里直接调用。\n\n"
    "参数:\n"
    "    url: 音频地址，原样使用\n"
    "    sample_rate, channels: 音频格式，随 audio_metadata 发给浏览器\n"
    "    skip_wav_header: 为真时丢掉开头的 44 字节 WAV 头\n"
    "    chunk_callback: 每转发一块后以该块调用\n"
    "    progress_callback: 每转发一块后以已收到的字节数（含头）调用\n"
    "    push_to_frontend: 为假时不发送 audio_metadata 和帧，只调用回调"};

// Downloads and relays chunk by chunk; blocks for the whole download (requests waits on the
// network with the GIL released).
void stream_from_url(Args& a) {
    // Imported at the call, so the module loads without requests and only this method needs it.
    py::object requests = import("requests");
    const bool push = truthy(a[7]);
    // Sent before the request is made, so it precedes the first frame; it has therefore gone out
    // even when the download then fails.
    if (push) send_metadata(a[2], a[3]);
    // With stream set, the body is fetched as iter_content asks for it and not held whole in
    // memory. The timeout limits the connection and each wait for data, not the length of the
    // download.
    py::object response = call(attr(requests, "get"_id), {a[1]}, {{"stream"_id, Py_True}, {"timeout"_id, py::int_(300)}});
    // An HTTP error status raises here, so an error page is never relayed as sound.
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
        // Counted before the header is cut, so progress is measured in bytes received, not bytes
        // relayed.
        received += n;
        if (skip) {
            // The header may span chunks. With chunks of 30 and 100 bytes, the first is dropped
            // and leaves skip at 14, and the second is relayed as its last 86 bytes, with 130
            // reported as received. A chunk that ends exactly with the header is dropped too, so
            // no empty frame is sent and no callback runs for it.
            if (n <= skip) {
                skip -= n;
                continue;
            }
            chunk = steal(PySequence_GetSlice(chunk.ptr(), skip, PY_SSIZE_T_MAX));
            skip = 0;
        }
        // The frame goes out before the callbacks, so an exception raised by one ends the download
        // with this chunk already relayed.
        if (push) call(global("send_binary_message"_id), chunk);
        if (truthy(chunk_callback)) call(chunk_callback, chunk);
        if (truthy(progress_callback)) call(progress_callback, steal(PyLong_FromLongLong(received)));
    }
    // PyIter_Next returns null both at the end and on failure. Without this check a connection
    // lost midway would look like a finished download.
    if (PyErr_Occurred()) throw py::error_already_set();
}

// ---- the handle class -----------------------------------------------------------------------

// The members of every call's SoundpaneProps but its constructor, made once.
py::handle methods() {
    static lk::Once made;
    // The dict built here serves every handle; what differs between players comes in through self,
    // so nothing belonging to one player may be stored in it.
    return made.get([] {
        lk::Class proto("SoundpaneProps", {}, kQualname);
        py::dict ns;
        ns["__doc__"] = py::str("音频播放器组件的句柄：属性读写组件记录，方法向这个播放器发送命令。");
        for (const OptionProperty& p : option_properties())
            ns[p.name] = lk::property(proto.method(p.name, lk::Class::getter_sig(), OptionGet{p.key, p.fallback}),
                                      proto.method(p.name, lk::Class::setter_sig(), OptionSet{p.key, p.conv, p.after}),
                                      p.doc);
        auto def = [&](const FuncSpec& spec, auto impl) {
            ns[spec.name] = proto.method(spec.name, spec.sig, std::move(impl), spec.doc);
        };
        def(play_spec, Command{"play"_id});
        def(pause_spec, Command{"pause"_id});
        def(stop_spec, Command{"close_stream"_id});
        def(seek_spec, seek);
        def(reload_spec, Command{"reload"_id});
        def(set_src_spec, set_src);
        // The event names must match those in soundpane(), or a callback given to the factory and
        // one registered here would sit under different keys. The stream start event has no
        // factory keyword.
        for (auto [spec, event] : {std::pair{&on_play_spec, "soundpane-play"_id}, {&on_pause_spec, "soundpane-pause"_id},
                                   {&on_ended_spec, "soundpane-ended"_id}, {&on_error_spec, "soundpane-error"_id},
                                   {&on_stream_start_spec, "soundpane-stream-start"_id}})
            def(*spec, OnEvent{event});
        def(start_stream_spec, start_stream);
        def(close_stream_spec, Command{"close_stream"_id});
        def(stream_binary_spec, stream_binary);
        def(send_audio_metadata_spec, send_audio_metadata);
        def(stream_writer_spec, stream_writer);
        def(stream_from_url_spec, stream_from_url);
        return ns;
    });
}

// ---- the factory ----------------------------------------------------------------------------

// A factory keyword's position and the event its callback is registered for.
struct Callback {
    // Counted from 0 in soundpane_spec's signature, where onplay is 7. A parameter inserted before
    // the callbacks shifts these numbers and the a[...] indexes in soundpane().
    int param;
    PyObject* event;
};

const FuncSpec soundpane_spec{
    "soundpane",
    sig({{"src", ""}, {"minimal", true}, {"show_wave", false}, {"stream_mode", false}, {"stream_url", ""},
         {"visualizer_type", "waveform"}, {"visualizer_color", "#1976D2"}, {"onplay", nullptr}, {"onpause", nullptr},
         {"onended", nullptr}, {"onerror", nullptr}, {"visible", true}, "**kwargs"}),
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
    "    SoundpaneProps 句柄"};

py::object soundpane(Args& a) {
    py::dict kw = a.kwargs();
    // These defaults let an explicit showWave keyword win: with show_wave false and showWave true,
    // kw keeps true, and the update below writes it over the false taken from show_wave.
    check(PyDict_SetDefault(kw.ptr(), "minimal"_id, a[1].ptr()));
    check(PyDict_SetDefault(kw.ptr(), "showWave"_id, a[2].ptr()));
    // A handlers dict given by the caller is added to directly, not copied, and an onplay argument
    // replaces its entry for the same event.
    py::object handlers = dict_get(kw, "handlers"_id);
    if (!handlers) handlers = steal(PyDict_New());
    for (Callback c : {Callback{7, "soundpane-play"_id}, Callback{8, "soundpane-pause"_id},
                       Callback{9, "soundpane-ended"_id}, Callback{10, "soundpane-error"_id}})
        if (truthy(a[c.param])) setitem(handlers, c.event, a[c.param]);
    py::object block = dict_get(kw, "block"_id);
    // A width passed by the caller is kept; only a block player without one gets the full width.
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
    // Merged last, so an extra keyword overrides the named argument behind the same key:
    // streamMode beats stream_mode. Such values go in as given, so a streamUrl keyword skips the
    // conversion that stream_url gets.
    check(PyDict_Update(options.ptr(), kw.ptr()));
    py::dict content;
    // The initial source lives beside the options, not in them; a later assignment to src writes
    // the options instead.
    setitem(content, "src"_id, src);
    setitem(content, "options"_id, options);
    py::object record =
        component::add_component({"soundpane"_id}, {{"content"_id, content}, {"handlers"_id, handlers}});
    return handle::make("SoundpaneProps", kQualname, methods(), record);
}

}  // namespace
}  // namespace lk::soundpane
