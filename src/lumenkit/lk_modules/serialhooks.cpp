// The event dispatcher: one browser event to the handler its component registered, on the loop.
#include "lk/kit.hpp"

namespace lk::serialhooks {

namespace {

struct Names {
    PyObject *lk, *handlers, *page, *content, *options, *eventData, *cid, *get_active_components,
        *set_context_var, *context_page, *config, *cp, *Event, *value, *data, *bytes_io, *bytes_len,
        *BytesIO, *frontend_data, *component_data, *inspect, *getfullargspec, *args, *varargs,
        *signature, *follow_wrapped, *iscoroutinefunction, *notify, *title, *msg, *type, *footer, *header;
    Names() {
        const char* texts[] = {
            "lk", "handlers", "page", "content", "options", "eventData", "cid", "get_active_components",
            "set_context_var", "context_page", "config", "cp", "Event", "value", "data", "bytes_io",
            "bytes_len", "BytesIO", "frontend_data", "component_data", "inspect", "getfullargspec",
            "args", "varargs", "signature", "follow_wrapped", "iscoroutinefunction", "notify", "title",
            "msg", "type",
            "second_system_custom_footer", "second_system_custom_header"};
        PyObject** slots = &lk;
        for (size_t i = 0; i < std::size(texts); ++i) slots[i] = interned(texts[i]);
    }
};
const Names& names() {
    static const Names n;
    return n;
}

// Records and their parts are plain dicts as a rule: read those without the generic protocol
// (which, for an exact dict, does nothing more).
py::object item(py::handle o, py::handle key) {
    if (!PyDict_CheckExact(o.ptr())) return steal(PyObject_GetItem(o.ptr(), key.ptr()));
    if (PyObject* v = PyDict_GetItemWithError(o.ptr(), key.ptr())) return py::reinterpret_borrow<py::object>(v);
    if (!PyErr_Occurred()) raise_with(PyExc_KeyError, steal(PyObject_CallOneArg(PyExc_KeyError, key.ptr())));
    throw py::error_already_set();
}
// `container[key] if key in container`: a null handle when absent.
py::object item_if_present(py::handle container, py::handle key) {
    if (PyDict_CheckExact(container.ptr())) {
        PyObject* v = PyDict_GetItemWithError(container.ptr(), key.ptr());
        if (!v && PyErr_Occurred()) throw py::error_already_set();
        return py::reinterpret_borrow<py::object>(v);
    }
    return contains(container, key) ? item(container, key) : py::object();
}
// `lk.name`: straight from a module's namespace, else the full attribute protocol.
py::object name_in(py::handle lk, PyObject* name) {
    if (PyModule_CheckExact(lk.ptr()))
        if (PyObject* v = PyDict_GetItemWithError(PyModule_GetDict(lk.ptr()), name))
            return py::reinterpret_borrow<py::object>(v);
    if (PyErr_Occurred()) throw py::error_already_set();
    return attr(lk, name);
}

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
    const Names& n = names();
    py::object inspect = global(n.inspect);
    // Raises TypeError('unsupported callable') for what has no signature.
    py::object spec = call(attr(inspect, n.getfullargspec), handler);
    Py_ssize_t count = PyObject_Size(attr(spec, n.args).ptr());
    if (count < 0) throw py::error_already_set();
    if (count > 0 && attr(spec, n.varargs).is_none()) {
        py::dict kwargs;
        kwargs[py::handle(n.follow_wrapped)] = py::bool_(false);
        py::object signature = steal(PyObject_Call(attr(inspect, n.signature).ptr(),
                                                   py::make_tuple(handler).ptr(), kwargs.ptr()));
        static PyObject *Parameter = interned("Parameter"), *POSITIONAL_ONLY = interned("POSITIONAL_ONLY"),
                        *POSITIONAL_OR_KEYWORD = interned("POSITIONAL_OR_KEYWORD"),
                        *parameters = interned("parameters"), *values_ = interned("values"),
                        *kind_ = interned("kind");
        py::object parameter = attr(inspect, Parameter);
        py::object positional_only = attr(parameter, POSITIONAL_ONLY);
        py::object positional_or_keyword = attr(parameter, POSITIONAL_OR_KEYWORD);
        count = 0;
        py::object values = steal(PyObject_CallMethodNoArgs(attr(signature, parameters).ptr(), values_));
        for (py::handle p : values) {
            py::object kind = attr(p, kind_);
            if (equal(kind, positional_only) || equal(kind, positional_or_keyword)) ++count;
        }
    }
    bool coroutine = truthy(call(attr(inspect, n.iscoroutinefunction), handler));
    return {count, coroutine};
}

Shape shape_of(py::handle handler) {
    static PyObject* real_inspect = import("inspect").release().ptr();
    if (global(names().inspect).ptr() == real_inspect) {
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

// A plain callable may hand back a coroutine (a lambda around an async function): it is awaited.
// A future is not: a `thread` handler returns its job's future at once and the job runs on its own.
bool is_coroutine(py::handle result) {
    if (PyCoro_CheckExact(result.ptr())) return true;
    PyTypeObject* tp = Py_TYPE(result.ptr());
    if (!tp->tp_as_async || !tp->tp_as_async->am_await) return false;
    static PyObject* coroutine_abc = py::object(import("collections.abc").attr("Coroutine")).release().ptr();
    return check(PyObject_IsInstance(result.ptr(), coroutine_abc)) != 0;
}

// The Event of a one-parameter handler: the value, the front data merged with the component's
// eventData, and the binary data as a stream.
py::object make_event(py::handle lk, py::handle record, py::handle value, py::handle front_data,
                      py::handle binary_data) {
    const Names& n = names();
    py::object event = call(name_in(lk, n.Event));
    set_attr(event, n.value, value);
    set_attr(event, n.data, front_data);
    py::object BytesIO = global(n.BytesIO);
    set_attr(event, n.bytes_io, truthy(binary_data) ? call(BytesIO, binary_data) : call(BytesIO));
    Py_ssize_t length = truthy(binary_data) ? PyObject_Size(binary_data.ptr()) : 0;
    if (length < 0) throw py::error_already_set();
    set_attr(event, n.bytes_len, py::int_(length));

    py::object options = item_if_present(item(record, n.content), n.options);
    if (!options) return event;
    py::object event_data = item_if_present(options, n.eventData);
    if (!event_data || event_data.is_none()) return event;
    py::object data = attr(event, n.data);
    py::dict merged;
    if (PyDict_Check(data.ptr()) && PyDict_Check(event_data.ptr())) {
        // The component's keys win; the front end's dictionary stays as it came.
        check(PyDict_Update(merged.ptr(), data.ptr()));
        check(PyDict_Update(merged.ptr(), event_data.ptr()));
    } else {
        check(PyDict_SetItem(merged.ptr(), n.frontend_data, data.ptr()));
        check(PyDict_SetItem(merged.ptr(), n.component_data, event_data.ptr()));
    }
    set_attr(event, n.data, merged);
    return event;
}

void report(py::handle lk, py::error_already_set& e) {
    const Names& n = names();
    Handled handled(e);
    py::str text(e.value());
    lk::print(py::str("\n\nAn error occurred in event handler: ") + text + py::str("\n\n"));
    global("traceback").attr("print_exc")();
    py::dict kwargs;
    kwargs[py::handle(n.title)] = py::str("App Error");
    kwargs[py::handle(n.msg)] = py::str(e.value());
    kwargs[py::handle(n.type)] = py::str("error");
    steal(PyObject_Call(name_in(lk, n.notify).ptr(), py::tuple().ptr(), kwargs.ptr()));
}

Async handle_component_event(Args a) {
    const Names& n = names();
    py::object session_state = a[0], target_id = a[1], type = a[2], value = a[3], front_data = a[4],
               binary_data = a[5];
    py::object lk = global(n.lk);

    py::object session_components = call(name_in(lk, n.get_active_components), session_state);
    py::object record = item_if_present(session_components, target_id);
    if (!record || !truthy(item(record, n.handlers))) co_return py::none();

    py::object cp = item(record, n.page);
    if (check(PyObject_RichCompareBool(cp.ptr(), n.footer, Py_NE)) &&
        check(PyObject_RichCompareBool(cp.ptr(), n.header, Py_NE))) {
        call(name_in(lk, n.set_context_var), name_in(lk, n.context_page), cp);
        set_attr(name_in(lk, n.config), n.cp, cp);
    }
    if (!contains(item(record, n.handlers), type)) co_return py::none();

    try {
        py::object handler = item(item(record, n.handlers), type);
        if (handler.is_none()) co_return py::none();
        check(PyObject_SetItem(session_state.ptr(), n.cid, target_id.ptr()));

        Shape shape = shape_of(handler);
        py::object result;
        if (shape.params == 0)
            result = call(handler);
        else if (shape.params == 1)
            result = call(handler, make_event(lk, record, value, front_data, binary_data));
        else
            result = call(handler, session_state, value);
        if (shape.coroutine || is_coroutine(result)) co_await result;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        report(lk, e);
    }
    co_return py::none();
}

Async media_handler(Args) { co_return py::none(); }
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

constexpr const char* kDispatchDoc =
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
    "处理函数出错时打印错误和调用栈，并向浏览器发送 \"App Error\" 通知。";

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

    m.attr("handle_component_event") = function(
        {"handle_component_event",
         sig({"session_state", "target_id", "type", "value", "front_data", "binary_data"}), kDispatchDoc},
        handle_component_event);
    m.attr("media_handler") = function(
        {"media_handler", sig({"request"}), "处理媒体文件请求。\n\n参数:\n    request: HTTP 请求对象\n\n返回:\n    媒体文件响应"},
        media_handler);
    m.attr("media_handler2") = function(
        {"media_handler2", sig({"scope", "receive", "send", "**kwargs"}),
         "处理媒体文件请求（ASGI 形式）。\n\n参数:\n    scope: 请求范围\n    receive: 接收函数\n    send: 发送函数\n    **kwargs: 其他参数"},
        media_handler2);
}
