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

// Imported at every call, never at load: pagewire imports this module while it loads.
py::object send_message() { return from_import("pagewire", "send_message"); }

// The payload's keys, in the order the browser reads them, and the parameter each comes from.
struct PayloadKey {
    // Held as a bare pointer with no reference of its own, so the name must outlive the table that
    // uses it.
    PyObject* key;
    const char* parameter;
};

// The defaults live here alone; message_impl reads values already filled in. A keyword that
// matches no parameter lands in `**kwargs` instead of raising TypeError.
const FuncSpec message_spec{
    "_message",
    sig({"message", {"type", "info"}, {"plain", false}, {"dangerously_use_html_string", false},
         {"custom_class", ""}, {"duration", 3000}, {"show_close", false}, {"on_close", nullptr},
         {"offset", 16}, {"placement", "top"}, {"grouping", false}, {"repeat_num", 1}, "**kwargs"}),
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
    "    None"};

// Builds the payload in two passes: the table's keys first, then the caller's extra keywords over
// them. `_message("Hi", duration=500)` sends "msg": "Hi", "duration": 500 and the defaults for the
// other table keys.
void message_impl(Args& a) {
    const PayloadKey keys[] = {
        {"msg"_id, "message"}, {"type"_id, "type"}, {"plain"_id, "plain"},
        {"dangerously_use_html_string"_id, "dangerously_use_html_string"}, {"custom_class"_id, "custom_class"},
        {"duration"_id, "duration"}, {"show_close"_id, "show_close"}, {"offset"_id, "offset"},
        {"placement"_id, "placement"}, {"grouping"_id, "grouping"}, {"repeat_num"_id, "repeat_num"}};
    py::object send = send_message();
    py::dict payload;
    for (const PayloadKey& k : keys) setitem(payload, k.key, a[k.parameter]);
    // Comes last so that extras win. The text's parameter is `message` but its key is "msg", so
    // `_message("Hi", msg="Yo")` puts `msg` in kwargs and sends "Yo", still in first place.
    check(PyDict_Update(payload.ptr(), a.kwargs().ptr()));
    call(send, py::str("message"), payload);
}

// `self.show(message, type=<kind>, **kwargs)`, failing as the interpreter does when the caller
// also passed `type`.
struct TypedMessage {
    // Not copied: it must point at text that lives as long as the class, as the literals in
    // typed_specs do.
    const char* kind;
    py::object operator()(Args& a) {
        // `success("Saved", duration=500)` becomes `show("Saved", type="success", duration=500)`.
        // `show` is looked up at each call, so replacing it on the instance changes these methods
        // too.
        return call_passing(attr(a["self"], "show"_id), {a["message"]}, {{"type"_id, py::str(kind)}}, a.kwargs());
    }
};

// One method per kind, each `(self, message, **kwargs)`.
const FuncSpec typed_specs[] = {
    {"primary", sig({"self", "message", "**kwargs"}), "显示主要消息。"},
    {"success", sig({"self", "message", "**kwargs"}), "显示成功消息。"},
    {"warning", sig({"self", "message", "**kwargs"}), "显示警告消息。"},
    {"info", sig({"self", "message", "**kwargs"}), "显示信息消息。"},
    {"error", sig({"self", "message", "**kwargs"}), "显示错误消息。"},
};

const FuncSpec call_spec{"__call__", sig({"self", "*args", "**kwargs"})};

// Adds no type of its own: `message("Hi")` gets "info" from the default in message_spec.
py::object call_impl(Args& a) { return call_with(attr(a["self"], "show"_id), a.varargs(), a.kwargs()); }

const FuncSpec init_spec{"__init__", sig({"self"})};

// Stored on the instance, `show` is not bound, so its first argument is the text and not `self`.
// The global is read once, here: replacing the module's `_message` later affects only instances
// made afterwards.
void init_impl(Args& a) { set_attr(a["self"], "show"_id, global("_message"_id)); }

const FuncSpec close_all_spec{"closeAll", sig({"self"}), "关闭所有消息。"};

void close_all_impl(Args&) {
    py::dict payload;
    payload["jscode"] = py::str(kCloseAllScript);
    call(send_message(), py::str("experimental_js"), payload);
}


py::object make_message_class() {
    Class cls("Message");
    cls.doc("消息提示对象：直接调用显示一条消息，或用各类型的方法显示。")
        .def(init_spec, init_impl)
        .def(call_spec, call_impl)
        .def(close_all_spec, close_all_impl);
    // The spec's name serves as both method name and toast type, so a new row in typed_specs must
    // be named exactly as the type it sends.
    for (const FuncSpec& spec : typed_specs) cls.def(spec, TypedMessage{spec.name});
    return cls.make();
}

}  // namespace

}  // namespace lk::message

LK_MODULE(message, "lumenkit.lk_api.message") {
    using namespace lk;
    using namespace lk::message;
    m.attr("__doc__") = py::str("消息提示：在当前客户端的浏览器中显示短暂的消息，或关闭所有消息。");

    // Must run before `Message()` below, whose constructor looks up `_message` among the module's
    // globals.
    lk::define(m, message_spec, message_impl);

    py::object Message = make_message_class();
    m.attr("Message") = Message;

    py::object message = Message();
    m.attr("message") = message;
    // This and the names below are methods bound to the one instance above: rebinding the module's
    // `message` leaves them on the old instance, while setting `message.show` reaches the typed
    // ones.
    m.attr("close_all_messages") = message.attr("closeAll");
    m.attr("message_success") = message.attr("success");
    m.attr("message_warning") = message.attr("warning");
    m.attr("message_info") = message.attr("info");
    m.attr("message_error") = message.attr("error");
    m.attr("message_primary") = message.attr("primary");
}
