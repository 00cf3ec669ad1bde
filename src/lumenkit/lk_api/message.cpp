// Toast messages: one "message" command per toast, and a script that closes every open toast.
#include "lk/kit.hpp"

namespace lk::message {

namespace {

// Runs in the browser; the page may not have loaded the toast service yet.
constexpr const char* kCloseAllScript =
    "\n"
    "        // 确保ElMessage可用\n"
    "        if (window.ElMessage) {\n"
    "            ElMessage.closeAll();\n"
    "        } else {\n"
    "            console.error('ElMessage is not available');\n"
    "        }\n"
    "        ";

// The payload's keys, in the order the browser reads them; each is the parameter of that name
// except "msg", which is `message`.
constexpr const char* kPayloadKeys[] = {
    "msg", "type", "plain", "dangerously_use_html_string", "custom_class", "duration",
    "show_close", "offset", "placement", "grouping", "repeat_num"};
constexpr const char* kParameterOf[] = {
    "message", "type", "plain", "dangerously_use_html_string", "custom_class", "duration",
    "show_close", "offset", "placement", "grouping", "repeat_num"};

// Imported at every call, never at load: pagewire imports this module while it loads.
py::object send_message() { return from_import("pagewire", "send_message"); }

py::object show_of(py::handle self) {
    static PyObject* show = interned("show");
    return py::reinterpret_steal<py::object>(check(PyObject_GetAttr(self.ptr(), show)));
}

void message_impl(Args& a) {
    py::object send = send_message();
    py::dict payload;
    for (size_t i = 0; i < std::size(kPayloadKeys); ++i) {
        static PyObject* keys[std::size(kPayloadKeys)] = {};
        if (!keys[i]) keys[i] = interned(kPayloadKeys[i]);
        check(PyDict_SetItem(payload.ptr(), keys[i], a[kParameterOf[i]].ptr()));
    }
    check(PyDict_Update(payload.ptr(), a.kwargs().ptr()));
    send(py::str("message"), payload);
}

// `self.show(message, type=<kind>, **kwargs)`, failing as the interpreter does when the caller
// also passed `type`.
struct TypedMessage {
    const char* kind;
    py::object operator()(Args& a) {
        static PyObject* type = interned("type");
        py::object show = show_of(a["self"]);
        py::dict kwargs = a.kwargs();
        if (check(PyDict_Contains(kwargs.ptr(), type)))
            raise(PyExc_TypeError, text_of(function_str(show)) +
                                       " got multiple values for keyword argument 'type'");
        py::dict call_kwargs;
        check(PyDict_SetItem(call_kwargs.ptr(), type, py::str(kind).ptr()));
        check(PyDict_Update(call_kwargs.ptr(), kwargs.ptr()));
        return py::reinterpret_steal<py::object>(
            check(PyObject_Call(show.ptr(), py::make_tuple(a["message"]).ptr(), call_kwargs.ptr())));
    }
};

py::object call_impl(Args& a) {
    py::object show = show_of(a["self"]);
    return py::reinterpret_steal<py::object>(
        check(PyObject_Call(show.ptr(), a.varargs().ptr(), a.kwargs().ptr())));
}

void init_impl(Args& a) {
    static PyObject* show = interned("show");
    check(PyObject_SetAttr(a["self"].ptr(), show, global("_message").ptr()));
}

void close_all_impl(Args&) {
    py::dict payload;
    payload["jscode"] = py::str(kCloseAllScript);
    send_message()(py::str("experimental_js"), payload);
}

constexpr const char* kMessageDoc =
    "显示一条消息提示。\n"
    "\n"
    "参数:\n"
    "    message: 消息文字\n"
    "    type: 消息类型，可选 'success'、'warning'、'info'、'error'、'primary'，默认 'info'\n"
    "    plain: 是否使用纯色背景，默认 False\n"
    "    dangerously_use_html_string: 是否把 message 当作 HTML 片段处理，默认 False\n"
    "    custom_class: 自定义类名，默认 ''\n"
    "    duration: 显示时间（毫秒），默认 3000\n"
    "    show_close: 是否显示关闭按钮，默认 False\n"
    "    on_close: 关闭时的回调函数，默认 None\n"
    "    offset: 偏移距离（像素），默认 16\n"
    "    placement: 显示位置，可选 'top'、'top-left'、'top-right'、'bottom'、'bottom-left'、"
    "'bottom-right'，默认 'top'\n"
    "    grouping: 是否合并内容相同的消息，默认 False\n"
    "    repeat_num: 重复次数，默认 1\n"
    "    **kwargs: 其他选项，原样附加\n"
    "\n"
    "返回:\n"
    "    None";

}  // namespace

}  // namespace lk::message

LK_MODULE(message, "lumenkit.lk_api.message") {
    using namespace lk;
    using namespace lk::message;
    m.attr("__doc__") = py::str("消息提示：在当前客户端的浏览器中显示短暂的消息，或关闭所有消息。");

    static const Sig* message_sig =
        sig({"message", {"type", "info"}, {"plain", false}, {"dangerously_use_html_string", false},
             {"custom_class", ""}, {"duration", 3000}, {"show_close", false}, {"on_close", nullptr},
             {"offset", 16}, {"placement", "top"}, {"grouping", false}, {"repeat_num", 1}, "**kwargs"});
    m.attr("_message") = function({"_message", message_sig, kMessageDoc}, message_impl);

    py::dict ns;
    ns["__doc__"] = py::str("消息提示对象：直接调用显示一条消息，或用各类型的方法显示。");
    ns["__init__"] = function({"__init__", sig({"self"}), nullptr, "Message.__init__"}, init_impl);
    ns["__call__"] = function({"__call__", sig({"self", "*args", "**kwargs"}), nullptr, "Message.__call__"},
                              call_impl);
    ns["closeAll"] = function({"closeAll", sig({"self"}), "关闭所有消息。", "Message.closeAll"}, close_all_impl);
    struct Typed {
        const char* name;
        const char* kind;
        const char* doc;
        const char* qualname;
    };
    static const Typed typed[] = {
        {"primary", "primary", "显示主要消息。", "Message.primary"},
        {"success", "success", "显示成功消息。", "Message.success"},
        {"warning", "warning", "显示警告消息。", "Message.warning"},
        {"info", "info", "显示信息消息。", "Message.info"},
        {"error", "error", "显示错误消息。", "Message.error"},
    };
    static const Sig* typed_sig = sig({"self", "message", "**kwargs"});
    for (const Typed& t : typed) ns[t.name] = function({t.name, typed_sig, t.doc, t.qualname}, TypedMessage{t.kind});
    py::object Message = make_class("Message", py::tuple(), ns);
    m.attr("Message") = Message;

    py::object message = Message();
    m.attr("message") = message;
    m.attr("close_all_messages") = message.attr("closeAll");
    m.attr("message_success") = message.attr("success");
    m.attr("message_warning") = message.attr("warning");
    m.attr("message_info") = message.attr("info");
    m.attr("message_error") = message.attr("error");
    m.attr("message_primary") = message.attr("primary");
}
