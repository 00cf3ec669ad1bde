// The event dispatcher: one browser event to the handler its component registered, on the loop.
#include "lk/kit.hpp"

namespace lk::serialhooks {

namespace {

// How a handler is to be called: the positional parameters the call will take, and whether
// its result is a coroutine to await.
struct Shape {
    Py_ssize_t params;
    bool coroutine;
};

// What the call takes: the declared positional parameters, less a first one that is already
// bound (a method's or a callable object's `self`). With *args the declared count still fits
// the call, and such handlers keep getting what they always got.
Shape slow_shape(py::handle handler) {
    py::object inspect = global("inspect"_id);
    // Raises TypeError('unsupported callable') for what has no signature.
    py::object spec = call(attr(inspect, "getfullargspec"_id), handler);
    Py_ssize_t count = PyObject_Size(attr(spec, "args"_id).ptr());
    if (count < 0) throw py::error_already_set();
    if (count > 0 && attr(spec, "varargs"_id).is_none()) {
        py::object signature = call(attr(inspect, "signature"_id), {handler}, {{"follow_wrapped"_id, Py_False}});
        py::object parameter = attr(inspect, "Parameter"_id);
        py::object positional_only = attr(parameter, "POSITIONAL_ONLY"_id);
        py::object positional_or_keyword = attr(parameter, "POSITIONAL_OR_KEYWORD"_id);
        count = 0;
        py::object values = method(attr(signature, "parameters"_id), "values"_id);
        for (py::handle p : values) {
            py::object kind = attr(p, "kind"_id);
            if (equal(kind, positional_only) || equal(kind, positional_or_keyword)) ++count;
        }
    }
    bool coroutine = truthy(call(attr(inspect, "iscoroutinefunction"_id), handler));
    return {count, coroutine};
}

Shape shape_of(py::handle handler) {
    static lk::Once real_inspect;
    if (global("inspect"_id).ptr() == real_inspect.get([] { return import("inspect"); })) {
        PyObject* h = handler.ptr();
        if (PyCodeObject* code = lk::plain_code(h))
            return {code->co_argcount, (code->co_flags & CO_COROUTINE) != 0};
        if (const lk::Sig* s = lk::plain_sig(h)) return {Py_ssize_t(s->n_positional), false};
        if (PyMethod_Check(h))
            if (PyCodeObject* code = lk::plain_code(PyMethod_GET_FUNCTION(h))) {
                bool self_taken = code->co_argcount > 0 && !(code->co_flags & CO_VARARGS);
                return {code->co_argcount - (self_taken ? 1 : 0), (code->co_flags & CO_COROUTINE) != 0};
            }
    }
    return slow_shape(handler);
}

// The Event of a one-parameter handler: the value, the front data merged with the component's
// eventData, and the binary data as a stream.
py::object make_event(py::handle lk, py::handle record, py::handle value, py::handle front_data,
                      py::handle binary_data) {
    py::object event = call(module_attr(lk, "Event"_id));
    set_attr(event, "value"_id, value);
    set_attr(event, "data"_id, front_data);
    py::object BytesIO = global("BytesIO"_id);
    set_attr(event, "bytes_io"_id, truthy(binary_data) ? call(BytesIO, binary_data) : call(BytesIO));
    Py_ssize_t length = truthy(binary_data) ? PyObject_Size(binary_data.ptr()) : 0;
    if (length < 0) throw py::error_already_set();
    set_attr(event, "bytes_len"_id, py::int_(length));

    py::object options = item_if_present(getitem(record, "content"_id), "options"_id);
    if (!options) return event;
    py::object event_data = item_if_present(options, "eventData"_id);
    if (!event_data || event_data.is_none()) return event;
    py::object data = attr(event, "data"_id);
    py::dict merged;
    if (PyDict_Check(data.ptr()) && PyDict_Check(event_data.ptr())) {
        // The component's keys win; the front end's dictionary stays as it came.
        check(PyDict_Update(merged.ptr(), data.ptr()));
        check(PyDict_Update(merged.ptr(), event_data.ptr()));
    } else {
        check(PyDict_SetItem(merged.ptr(), "frontend_data"_id, data.ptr()));
        check(PyDict_SetItem(merged.ptr(), "component_data"_id, event_data.ptr()));
    }
    set_attr(event, "data"_id, merged);
    return event;
}

void report(py::handle lk, py::error_already_set& e) {
    Handled handled(e);
    py::str text = failure_text(e.value());
    report_line(py::str("\n\nAn error occurred in event handler: ") + text + py::str("\n\n"));
    report_traceback(global("traceback"_id));
    call(module_attr(lk, "notify"_id), {}, {{"title"_id, py::str("App Error")}, {"msg"_id, text}, {"type"_id, py::str("error")}});
}

const FuncSpec handle_component_event_spec{
    "handle_component_event", sig({"session_state", "target_id", "type", "value", "front_data", "binary_data"}),
    "处理一个组件事件。\n"
    "\n"
    "参数:\n"
    "    session_state: 会话状态\n"
    "    target_id: 目标组件 id\n"
    "    type: 事件名称\n"
    "    value: 事件的值\n"
    "    front_data: 前端随事件发送的数据\n"
    "    binary_data: 随事件发送的二进制数据\n"
    "\n"
    "处理函数没有参数时直接调用；一个参数时传入 Event 对象；两个及以上参数时传入 session_state 和 value。\n"
    "处理函数出错时打印错误和调用栈，并向浏览器发送 \"App Error\" 通知。"};

// What the frame keeps across the handler's await is in Args and Locals, so that a dropped task
// over a handler that never ends can be collected.
Async handle_component_event(Args a) {
    py::object &session_state = a[0], &target_id = a[1], &type = a[2], &value = a[3], &front_data = a[4],
               &binary_data = a[5];
    Local lk = global("lk"_id);

    Local session_components = call(module_attr(lk, "get_active_components"_id), session_state);
    Local record = item_if_present(session_components, target_id);
    if (!record || !truthy(getitem(record, "handlers"_id))) co_return py::none();

    Local cp = getitem(record, "page"_id);
    if (check(PyObject_RichCompareBool(cp.ptr(), "second_system_custom_footer"_id, Py_NE)) &&
        check(PyObject_RichCompareBool(cp.ptr(), "second_system_custom_header"_id, Py_NE))) {
        call(module_attr(lk, "set_context_var"_id), module_attr(lk, "context_page"_id), cp);
        set_attr(module_attr(lk, "config"_id), "cp"_id, cp);
    }
    if (!contains(getitem(record, "handlers"_id), type)) co_return py::none();

    try {
        Local handler = getitem(getitem(record, "handlers"_id), type);
        if (handler.is_none()) co_return py::none();
        check(PyObject_SetItem(session_state.ptr(), "cid"_id, target_id.ptr()));

        Shape shape = shape_of(handler);
        Local result;
        if (shape.params == 0)
            result = call(handler);
        else if (shape.params == 1)
            result = call(handler, make_event(lk, record, value, front_data, binary_data));
        else
            result = call(handler, session_state, value);
        // A plain callable may hand back a coroutine (a lambda around an async function, a kit
        // wrapper around an async callback): it is awaited. A future is not: a `thread` handler
        // returns its job's future at once and the job runs on its own.
        if (shape.coroutine || lk::is_coroutine(result)) co_await result;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        report(lk, e);
    }
    co_return py::none();
}

const FuncSpec media_handler_spec{"media_handler", sig({"request"}),
                                  "处理媒体文件请求。\n\n参数:\n    request: HTTP 请求对象\n\n返回:\n    媒体文件响应"};

Async media_handler(Args) { co_return py::none(); }

const FuncSpec media_handler2_spec{
    "media_handler2", sig({"scope", "receive", "send", "**kwargs"}),
    "处理媒体文件请求（ASGI 形式）。\n\n参数:\n    scope: 请求范围\n    receive: 接收函数\n    send: 发送函数\n    **kwargs: 其他参数"};

Async media_handler2(Args) { co_return py::none(); }

constexpr const char* kModuleDoc =
    "事件处理模块\n"
    "\n"
    "统一处理和分发所有组件事件：\n"
    "- 按组件 id 找到组件，切换到组件所在的页面，调用它为该事件注册的处理函数\n"
    "- 按处理函数的参数个数标准化构造事件参数\n"
    "- 支持普通函数和协程处理函数\n"
    "- 媒体文件请求的处理\n"
    "\n"
    "用法示例（在 WebSocket 处理中）:\n"
    "    await handle_component_event(session_state, target_id, event_type, value, front_data, binary_data)\n";

}  // namespace

}  // namespace lk::serialhooks

LK_MODULE(serialhooks, "lumenkit.lk_modules.serialhooks") {
    using namespace lk;
    using namespace lk::serialhooks;
    m.attr("__doc__") = py::str(kModuleDoc);

    py::object myprint = from_import("lk_core.print", "myprint");
    m.attr("myprint") = myprint;
    myprint("this is module handlers");
    m.attr("inspect") = import("inspect");
    m.attr("BytesIO") = from_import("io", "BytesIO");
    m.attr("traceback") = import("traceback");
    m.attr("lk") = import("pagewire");

    lk::define(m, handle_component_event_spec, handle_component_event);
    lk::define(m, media_handler_spec, media_handler);
    lk::define(m, media_handler2_spec, media_handler2);
}
