// The page API that page scripts use as `lk`: the send queue and its sender, pages and refresh,
// threaded callbacks, notifications, markup and styles, plug-ins, containers, localStorage.
#include "lk/kit.hpp"

#include <optional>
#include <pythread.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace lk::pagewire {

namespace {

// ---- small vocabulary ------------------------------------------------------------------------

// Names as interned strings, made once per literal: the send path looks many of them up per frame.
PyObject* name_of(const char* literal) {
    static std::unordered_map<const char*, PyObject*> names;
    PyObject*& name = names[literal];
    if (!name) name = check(PyUnicode_InternFromString(literal));
    return name;
}

py::object G(const char* name) {
    PyObject* value = PyDict_GetItemWithError(lk::module_dict_ref(), name_of(name));
    if (!value) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return lk::global(name);  // its NameError
    }
    return py::reinterpret_borrow<py::object>(value);
}

py::object A(py::handle o, const char* name) {
    return py::reinterpret_steal<py::object>(check(PyObject_GetAttr(o.ptr(), name_of(name))));
}


// Method calls by name for the send path, where pybind11's argument tuples would be most of the cost.
py::object method0(py::handle o, const char* name) { return steal(PyObject_CallMethodNoArgs(o.ptr(), name_of(name))); }
py::object method1(py::handle o, const char* name, py::handle a) {
    return steal(PyObject_CallMethodOneArg(o.ptr(), name_of(name), a.ptr()));
}

py::object add(py::handle a, py::handle b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); }
py::object add(const char* a, py::handle b) { return add(py::str(a), b); }

bool starts_with(py::handle s, const char* prefix) { return truthy(s.attr("startswith")(prefix)); }

py::object call_with(py::handle f, py::handle args, py::handle kwargs) {
    return steal(PyObject_Call(f.ptr(), args.ptr(), kwargs.ptr()));
}

py::object myprint() { return G("myprint"); }
py::object getcm() { return G("getcm")(); }
py::object current_client() { return call(G("get_context_var"), G("ctx_clientid")); }

void send(const char* func, py::handle data) { G("send_message")(func, data); }

py::object id_of(py::handle o) { return steal(PyLong_FromVoidPtr(o.ptr())); }

// ---- JSON as json.dumps writes it by default, with values it cannot encode written as true ----

// The interpreter's own C encoder made as json.dumps makes it, without the Python layers around it.
struct JsonEncoding {
    PyObject* make = nullptr;      // json.encoder.c_make_encoder, None without the C accelerator
    PyObject* fallback = nullptr;  // default=: what cannot be encoded is written as true
    PyObject* ascii = nullptr;     // json.encoder.encode_basestring_ascii
    PyObject* encoder = nullptr;   // json.JSONEncoder(default=fallback), for the pure-Python path
};

const JsonEncoding& json_encoding() {
    static JsonEncoding e = [] {
        JsonEncoding j;
        py::object fallback = lk::function({"<lambda>", lk::sig({"o"})}, [](Args&) { return py::bool_(true); });
        py::object module = lk::import("json.encoder");
        j.make = A(module, "c_make_encoder").release().ptr();
        j.ascii = A(module, "encode_basestring_ascii").release().ptr();
        j.encoder = G("json").attr("JSONEncoder")("default"_a = fallback).release().ptr();
        j.fallback = fallback.release().ptr();
        return j;
    }();
    return e;
}

py::object json_text(py::handle value) {
    const JsonEncoding& j = json_encoding();
    if (j.make == Py_None) return A(j.encoder, "encode")(value);
    if (PyUnicode_Check(value.ptr())) return py::handle(j.ascii)(value);
    py::dict markers;
    PyObject* make_args[] = {markers.ptr(), j.fallback, j.ascii, Py_None, name_of(": "), name_of(", "),
                             Py_False, Py_False, Py_True};
    py::object encode = steal(PyObject_Vectorcall(j.make, make_args, 9, nullptr));
    py::int_ level(0);
    PyObject* encode_args[] = {value.ptr(), level.ptr()};
    py::object chunks = steal(PyObject_Vectorcall(encode.ptr(), encode_args, 2, nullptr));
    if (!PyList_Check(chunks.ptr()) && !PyTuple_Check(chunks.ptr())) chunks = steal(PySequence_List(chunks.ptr()));
    return steal(PyUnicode_Join(name_of(""), chunks.ptr()));
}

// ---- the command channel ---------------------------------------------------------------

// The loop that runs the sender, recorded when it starts: puts from other threads go through it.
struct SenderLoop {
    PyObject* loop = nullptr;
    unsigned long thread = 0;
};
SenderLoop& sender_loop() {
    static SenderLoop s;
    return s;
}

// Whether a failed put or hand-over failed only because the sender's loop has closed.
bool loop_closed(py::error_already_set& e, py::handle loop) {
    return loop && e.matches(PyExc_RuntimeError) && truthy(lk::method(loop, "is_closed"_id));
}

// Once the sender's loop has closed, no sender is left to wake: the item stays queued for a
// later one. Waking the getter the closed loop left behind fails, after the item went in.
void put_now(py::handle queue, py::handle item, py::handle loop) {
    try {
        lk::method(queue, "put_nowait"_id, item);
    } catch (py::error_already_set& e) {
        if (!loop_closed(e, loop)) throw;
    }
}

void hand_over(py::object item) {
    py::object queue = G("message_queue");
    const SenderLoop& s = sender_loop();
    py::handle loop(s.loop);
    if (!s.loop || PyThread_get_thread_ident() == s.thread || truthy(lk::method(loop, "is_closed"_id)))
        return put_now(queue, item, loop);
    try {
        lk::call(lk::attr(loop, "call_soon_threadsafe"_id), lk::attr(queue, "put_nowait"_id), item);
    } catch (py::error_already_set& e) {
        if (!loop_closed(e, loop)) throw;  // closed meanwhile: nothing was scheduled
        put_now(queue, item, loop);
    }
}

py::object get_socket(Args&) {
    py::object client = current_client();
    py::object pools = G("socket_pools");
    if (contains(pools, client)) return getitem(pools, client);
    return py::none();
}

py::object send_message(Args& a) {
    py::object socket = call(G("get_socket"));
    if (socket.is_none()) {
        myprint()("[pagewire] WebSocket连接无效，无法发送");
        return py::none();
    }
    hand_over(py::make_tuple(socket, a[0], a[1]));
    return py::none();
}

py::object send_binary_message(Args& a) {
    py::object socket = G("get_socket")();
    if (socket.is_none()) {
        myprint()("[pagewire] WebSocket连接无效，无法发送二进制消息");
        return py::none();
    }
    hand_over(py::make_tuple(socket, "binary", a[0]));
    return py::none();
}

py::object experimental_js(Args& a) {
    py::dict payload;
    payload["jscode"] = a[0];
    send("experimental_js", payload);
    return py::none();
}

// `socket, func, data = item`, with the interpreter's own messages.
struct Item {
    py::object socket, func, data;
};
Item unpack3(py::handle item) {
    PyObject* o = item.ptr();
    if (PyTuple_CheckExact(o) && PyTuple_GET_SIZE(o) == 3) {
        auto at = [o](Py_ssize_t i) { return py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(o, i)); };
        return {at(0), at(1), at(2)};
    }
    if (!Py_TYPE(o)->tp_iter && !PySequence_Check(o))
        raise(PyExc_TypeError, std::string("cannot unpack non-iterable ") + Py_TYPE(o)->tp_name + " object");
    py::object it = steal(PyObject_GetIter(o));
    py::object values[3];
    for (int i = 0; i < 3; ++i) {
        PyObject* v = PyIter_Next(it.ptr());
        if (!v) {
            if (PyErr_Occurred()) throw py::error_already_set();
            raise(PyExc_ValueError, "not enough values to unpack (expected 3, got " + std::to_string(i) + ")");
        }
        values[i] = py::reinterpret_steal<py::object>(v);
    }
    PyObject* extra = PyIter_Next(it.ptr());
    if (extra) {
        Py_DECREF(extra);
        raise(PyExc_ValueError, "too many values to unpack (expected 3)");
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return {values[0], values[1], values[2]};
}

py::object frame_of(py::handle func, py::handle data) {
    py::dict frame;
    auto put = [&frame](const char* key, py::handle value) {
        check(PyDict_SetItem(frame.ptr(), name_of(key), value.ptr()));
    };
    if (equal(func, name_of("server_mutation"))) {
        put("type", name_of("server_mutation"));
        put("mutations", getitem(data, "mutations"));
        put("components", getitem(data, "components"));
    } else {
        put("type", name_of("server_command"));
        put("func", func);
        put("data", data);
    }
    return frame;
}

lk::Async background_send_task(Args) {
    {
        SenderLoop& s = sender_loop();
        py::object loop = G("asyncio").attr("get_running_loop")();
        Py_XDECREF(s.loop);
        s.loop = loop.release().ptr();
        s.thread = PyThread_get_thread_ident();
    }
    py::str binary("binary");
    for (;;) {
        py::object queue = G("message_queue");
        // A queue that cannot be read ends the sender: there is no item to report.
        py::object next = co_await method0(queue, "get");
        try {
            Item it = unpack3(next);
            if (equal(it.func, binary)) {
                co_await method1(it.socket, "send_bytes", it.data);
            } else {
                py::object text = json_text(frame_of(it.func, it.data));
                co_await method1(it.socket, "send_text", text);
            }
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            myprint()(add("WebSocket发送失败（连接可能已关闭）: ", py::str(e.value())));
        }
        method0(queue, "task_done");
    }
}

// ---- pages and refresh -----------------------------------------------------------------

// The record name of a page: "main", or "second_" + the route with "/" written "___".
py::object record_page_name(py::handle pagename) {
    if (equal(pagename, py::str("main"))) return py::reinterpret_borrow<py::object>(pagename);
    return add("second_", pagename.attr("replace")("/", "___"));
}

py::object openpage(Args& a) {
    py::object pagename = a["pagename"];
    if (truthy(pagename.attr("endswith")(".py")))
        pagename = getitem(pagename, py::slice(py::none(), py::int_(-3), py::none()));
    py::object reload = a["reload"];
    if (equal(reload, py::bool_(true))) {
        py::object purged = record_page_name(pagename);
        py::object components = getcm().attr("components");
        py::list doomed;
        for (py::handle key : components)
            if (equal(getitem(getitem(components, key), "page"), purged)) doomed.append(key);
        for (py::handle key : doomed) check(PyObject_DelItem(components.ptr(), key.ptr()));
        G("gc").attr("collect")();
    }
    py::object cp;
    if (equal(pagename, py::str("main")) || equal(pagename, py::str("header_bar")))
        cp = pagename;
    else
        cp = add("second_", pagename);
    G("config").attr("cp") = cp;
    py::dict payload;
    payload["pagename"] = pagename;
    payload["pagetitle"] = a["pagetitle"];
    payload["reload"] = reload;
    send("openpage", payload);
    return py::none();
}

py::object reload_page(Args&) {
    py::object name = G("get_context_var")(G("context_page"));
    if (starts_with(name, "second_")) name = getitem(name, py::slice(py::int_(7), py::none(), py::none()));
    py::object route = name.attr("replace")("___", "/");
    G("openpage")(route, "reload"_a = true);
    return py::none();
}

py::object refresh(Args& a) {
    call_with(G("refresh_page"), py::make_tuple(a["pagename"]), steal(PyDict_Copy(a.kwargs().ptr())));
    return py::none();
}

py::object refresh_page(Args& a) {
    py::dict kwargs = a.kwargs();
    py::object taskid = dict_get(kwargs, "taskid");
    if (!taskid) taskid = py::none();
    py::object current = G("session").attr("get_session_state")();
    py::object state = dict_get(kwargs, "session_state");
    if (!state) state = current;
    py::object components = G("get_active_components")(state, taskid);
    py::object mutations = state.attr("mutations")();
    py::dict payload;
    payload["mutations"] = mutations;
    payload["components"] = components;
    send("server_mutation", payload);
    return py::none();
}

lk::Async refresh_page_as(Args a) {
    py::object state = a["state"];
    py::object socket = getitem(state, "socket");
    py::object components = G("get_active_components")(state);
    py::object mutations = state.attr("mutations")();
    py::dict frame;
    frame["type"] = "server_mutation";
    frame["mutations"] = mutations;
    frame["components"] = components;
    co_await socket.attr("send_text")(json_text(frame));
    co_return py::none();
}

py::list ids_on_page(py::handle components, py::handle page) {
    py::list ids;
    for (py::handle pair : components.attr("items")()) {
        py::object record = getitem(pair, py::int_(1));
        if (equal(getitem(record, "page"), page)) ids.append(getitem(record, "id"));
    }
    return ids;
}

py::object clear_page_cm(Args& a) {
    py::object page = record_page_name(a["pagename"]);
    for (py::handle id : ids_on_page(getcm().attr("components"), page))
        check(PyObject_DelItem(getcm().attr("components").ptr(), id.ptr()));
    return py::none();
}

py::object restore_page_cm(Args& a) {
    py::object page = record_page_name(a["pagename"]);
    py::object reference = G("cm").attr("components");
    py::list kept = steal(PySequence_List(reference.attr("keys")().ptr()));
    py::object components = getcm().attr("components");
    py::object deepcopy = G("copy").attr("deepcopy");
    py::list orphans;
    for (py::handle pair : components.attr("items")()) {
        py::object key = getitem(pair, py::int_(0)), record = getitem(pair, py::int_(1));
        if (!equal(getitem(record, "page"), page)) continue;
        if (contains(kept, key))
            setitem(components, key, deepcopy(getitem(reference, key)));
        else
            orphans.append(getitem(record, "id"));
    }
    for (py::handle id : orphans) check(PyObject_DelItem(getcm().attr("components").ptr(), id.ptr()));
    return py::none();
}

py::object get_true_clientid(Args&) {
    py::object asyncio = G("asyncio");
    py::object loop;
    try {
        loop = asyncio.attr("get_event_loop")();
    } catch (py::error_already_set& e) {
        // A thread without an event loop (a `thread` worker) has no task and so no client.
        if (!e.matches(PyExc_RuntimeError)) throw;
        return py::none();
    }
    if (!truthy(loop.attr("is_running")())) return py::none();
    return getitem(G("tasks"), id_of(asyncio.attr("current_task")()));
}

// ---- threaded callbacks ----------------------------------------------------------------

void report_failure(py::error_already_set& e) {
    Handled handling(e);
    py::str text(e.value());
    myprint()(add("线程执行出错: ", text));
    lk::import("traceback").attr("print_exc")();
    G("notify")("title"_a = "App Error", "msg"_a = text, "type"_a = "error");
}

py::object execute_func_with_error_handling(Args& a) {
    py::object func = a["func"], client_id = a["client_id"], task_id = a["task_id"], loop = a["loop"];
    py::object result = py::none();
    std::optional<py::error_already_set> failure;
    try {
        try {
            a["default_start"](client_id, task_id, loop);
            py::object args = steal(PySequence_Tuple(a["args"].ptr()));
            py::dict kwargs;
            check(PyDict_Merge(kwargs.ptr(), a["kwargs"].ptr(), 1));
            result = call_with(func, args, kwargs);
            // A coroutine function's body runs here, on the worker, to its end.
            if (truthy(G("asyncio").attr("iscoroutine")(result))) result = G("asyncio").attr("run")(result);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            report_failure(e);
            result = py::none();
        }
    } catch (py::error_already_set& e) {
        failure.emplace(std::move(e));
    } catch (...) {
        restore_current_exception();
        failure.emplace();
    }
    try {
        a["default_end"]();
    } catch (py::error_already_set& e) {
        if (failure) PyException_SetContext(e.value().ptr(), failure->value().inc_ref().ptr());
        throw;
    }
    if (failure) throw *failure;
    return result;
}

struct Job {
    py::object func, args, kwargs, client_id, task_id, loop, start, end;
    void refs(auto&& visit) {
        visit(func), visit(args), visit(kwargs), visit(client_id);
        visit(task_id), visit(loop), visit(start), visit(end);
    }
    py::object operator()(Args&) {
        return G("execute_func_with_error_handling")(func, args, kwargs, client_id, task_id, loop, start, end);
    }
};

struct ThreadWrapper {
    py::object func, start, end;
    void refs(auto&& visit) { visit(func), visit(start), visit(end); }
    py::object operator()(Args& a) {
        py::object client_id = current_client();
        py::object asyncio = G("asyncio");
        py::object loop = asyncio.attr("get_running_loop")();
        py::object task_id = id_of(asyncio.attr("current_task")());
        static const Sig* no_params = lk::sig({});
        py::object job = lk::function({"<lambda>", no_params, nullptr, "thread.<locals>.wrapper.<locals>.<lambda>"},
                                      Job{func, a.varargs(), a.kwargs(), client_id, task_id, loop, start, end});
        return loop.attr("run_in_executor")(py::none(), job);
    }
};

py::object thread(Args& a) {
    py::object func = a["func"];
    static const Sig* start_sig = lk::sig({{"client_id", 0}, {"task_id", 0}, {"loop", nullptr}});
    static const Sig* end_sig = lk::sig({});
    static const Sig* wrapper_sig = lk::sig({"*args", "**kwargs"});
    py::object start = lk::function({"default_start", start_sig, nullptr, "thread.<locals>.default_start"}, [](Args& s) {
        G("set_context_var")(G("ctx_clientid"), s["client_id"]);
    });
    py::object end = lk::function({"default_end", end_sig, nullptr, "thread.<locals>.default_end"},
                                  [](Args&) { G("refresh_page")(); });
    py::object wrapper = lk::function({"wrapper", wrapper_sig, nullptr, "thread.<locals>.wrapper"},
                                      ThreadWrapper{func, start, end});
    wrapper = G("wraps")(func)(wrapper);
    wrapper.attr("__signature__") = G("inspect").attr("signature")(func);
    return wrapper;
}

struct KeywordContextWrapper {
    py::object func;
    void refs(auto&& visit) { visit(func); }
    py::object operator()(Args& a) {
        py::object context = G("context_kwargs").attr("get")();
        call_with(context.attr("update"), py::tuple(), a.kwargs());
        py::dict copy;
        check(PyDict_Merge(copy.ptr(), context.ptr(), 1));
        return call_with(func, a.varargs(), copy);
    }
};

py::object mywrapper2(Args& a) {
    static const Sig* wrapper_sig = lk::sig({"*args", "**kwargs"});
    py::object wrapper = lk::function({"wrapper", wrapper_sig, nullptr, "mywrapper2.<locals>.wrapper"},
                                      KeywordContextWrapper{a["func"]});
    return G("wraps")(a["func"])(wrapper);
}

// ---- notifications, visibility, system commands ----------------------------------------

py::object print_line(Args& a) {
    py::dict kwargs;
    kwargs["color"] = a["color"];
    kwargs["force_verbose"] = a["force_verbose"];
    check(PyDict_Update(kwargs.ptr(), a.kwargs().ptr()));
    call_with(myprint(), a.varargs(), kwargs);
    return py::none();
}

py::object notify(Args& a) {
    py::dict payload;
    for (const char* key : {"title", "msg", "type", "duration", "position", "dangerouslyUseHTMLString"})
        payload[key] = a[key];
    send("notify", payload);
    return py::none();
}

// Pending show/hide ids, per client: one client's batch never goes out in another's command.
// Clients come and go in a long-running process: the lists of those the runtime holds neither a
// socket nor a manager for are dropped, the calling client's never.
py::object pending_table(py::handle client) {
    py::object all = G("_batch_pending");
    py::object sockets = lk::global("socket_pools"_id), managers = lk::global("cm_pools"_id);
    for (py::handle other : steal(PySequence_List(all.ptr())))  // a snapshot: entries go meanwhile
        if (!equal(other, client) && !contains(sockets, other) && !contains(managers, other))
            check(PyObject_DelItem(all.ptr(), other.ptr()));
    return all;
}

py::dict pending_of(py::handle client) {
    py::object all = pending_table(client);
    py::object found = dict_get(all, client);
    if (found) return py::reinterpret_borrow<py::dict>(found);
    py::dict pending;
    pending["show"] = py::list();
    pending["hide"] = py::list();
    setitem(all, client, pending);
    return pending;
}

// An inline style as an ordered map; a declaration splits at its first ":" (values such as
// url(https://...) keep theirs) and empty declarations are skipped.
py::dict parse_style(py::object s) {
    py::dict style;
    s = s.attr("strip")(";").attr("replace")(";;", ";");
    if (!truthy(s)) return style;
    s = s.attr("strip")("{}");
    size_t element = 0;
    for (py::handle piece : s.attr("split")(";")) {
        if (!truthy(piece.attr("strip")())) continue;
        py::list parts = piece.attr("split")(":", 1);
        if (py::len(parts) != 2)
            raise(PyExc_ValueError, "dictionary update sequence element #" + std::to_string(element) +
                                        " has length " + std::to_string(py::len(parts)) + "; 2 is required");
        style[parts[0]] = parts[1];
        ++element;
    }
    return style;
}

void set_display(py::handle component, const char* display, const char* pending_list) {
    py::object id = component.attr("id");
    py::object content = getitem(getitem(getcm().attr("components"), id), "content");
    py::dict style;
    if (contains(content, "options")) {
        py::object options = getitem(content, "options");
        if (contains(options, "style")) style = parse_style(getitem(options, "style"));
    }
    style["display"] = display;
    py::list declarations;
    for (auto [name, value] : style) declarations.append(add(add(name, py::str(":")), value));
    setitem(getitem(content, "options"), "style", py::str(";").attr("join")(declarations));
    pending_of(current_client())[pending_list].attr("append")(id);
}

py::object show(Args& a) {
    set_display(a[0], "block", "show");
    return py::none();
}

py::object hide(Args& a) {
    set_display(a[0], "none", "hide");
    return py::none();
}

py::object batch_process(Args&) {
    py::object client = current_client();
    py::object all = pending_table(client);
    py::object pending = dict_get(all, client);
    if (!pending) {
        py::dict fresh;
        fresh["show"] = py::list();
        fresh["hide"] = py::list();
        pending = fresh;
    }
    bool queued = !G("get_socket")().is_none();
    send("batch_process", pending);
    // Without a socket the command was dropped: the ids wait for the next try.
    if (queued && contains(all, client)) check(PyObject_DelItem(all.ptr(), client.ptr()));
    return py::none();
}

py::object debug(Args&) {
    // Only the caller's own client: other clients' managers and ids never leave the server.
    py::object client = G("session").attr("getclientid")();
    py::object pools = G("cm_pools");
    py::dict own;
    if (contains(pools, client)) own[client] = getitem(pools, client);
    py::object components = getcm().attr("components");
    py::object reference = G("cm").attr("components");
    py::dict payload;
    payload["cm_pools"] = own;
    payload["cm_pools_len"] = py::len(own);
    payload["cm comp"] = components;
    payload["cm com_len"] = py::len(getcm().attr("components"));
    payload["cm"] = reference;
    payload["cm len"] = py::len(reference);
    payload["clientid"] = client;
    send("debug", payload);
    return py::none();
}

py::object system_api(Args& a) {
    py::dict kwargs = a.kwargs();
    kwargs["apiname"] = a["command"];
    send("system_api", kwargs);
    return py::none();
}

// ---- markup and styles -----------------------------------------------------------------

py::object html(Args& a) {
    py::dict content;
    content["html"] = a["html"];
    content["visible"] = a["visible"];
    content["is_root_style"] = a["is_root_style"];
    py::object record = getcm().attr("add_component")("html", content, a["handlers"]);
    return G("props")(record);
}

struct AddNamespace {
    py::object prefix;  // "#" or "." + namespace + " "
    void refs(auto&& visit) { visit(prefix); }
    py::object operator()(Args& a) {
        py::object match = a["match"];
        py::object selector = match.attr("group")(1).attr("strip")();
        if (!truthy(selector) || starts_with(selector, "@") || starts_with(selector, "/*"))
            return match.attr("group")(0);
        py::list pieces;
        for (py::handle raw : selector.attr("split")(",")) {
            py::object piece = raw.attr("strip")();
            if (!truthy(piece)) continue;
            if (equal(piece, py::str("{")) || equal(piece, py::str("}")))
                pieces.append(piece);
            else
                pieces.append(add(prefix, piece));
        }
        return add(py::str(",").attr("join")(pieces), py::str(" {"));
    }
};

py::object css(Args& a) {
    py::object css_string = a["css_string"];
    if (truthy(a["use_namespace"])) {
        py::object ns = G("get_namespace")();
        py::str prefix(starts_with(ns, "second_") ? "#" : ".");
        static const Sig* match_sig = lk::sig({"match"});
        py::object rewrite = lk::function(
            {"add_namespace_to_selector", match_sig, nullptr, "css.<locals>.add_namespace_to_selector"},
            AddNamespace{add(add(prefix, ns), py::str(" "))});
        css_string = G("re").attr("sub")(R"((.*?)\s*\{)", rewrite, css_string);
    }
    py::object markup = add(add("<style>", py::str(css_string)), py::str("</style>"));
    py::object h = G("html")(markup, "visible"_a = false, "is_root_style"_a = !truthy(a["scoped"]));
    return G("props")(h);
}

// A page name as a CSS identifier, escaped as CSS.escape does ("second_a/b" -> "second_a\/b").
py::object css_identifier(py::handle name) {
    if (!PyUnicode_Check(name.ptr())) return py::reinterpret_borrow<py::object>(name);
    Py_ssize_t n = PyUnicode_GetLength(name.ptr());
    std::u32string out;
    char32_t first = n ? PyUnicode_ReadChar(name.ptr(), 0) : 0;
    auto hex = [&out](char32_t c) {
        static const char digits[] = "0123456789abcdef";
        std::u32string h;
        do h.insert(h.begin(), char32_t(digits[c % 16])), c /= 16; while (c);
        out += U'\\' + h + U' ';
    };
    for (Py_ssize_t i = 0; i < n; ++i) {
        char32_t c = PyUnicode_ReadChar(name.ptr(), i);
        bool digit = c >= U'0' && c <= U'9';
        if (c == 0)
            out += U'\uFFFD';
        else if ((c >= 0x1 && c <= 0x1F) || c == 0x7F || (i == 0 && digit) || (i == 1 && digit && first == U'-'))
            hex(c);
        else if (i == 0 && n == 1 && c == U'-')
            out += U"\\-";
        else if (c >= 0x80 || c == U'-' || c == U'_' || digit || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
            out += c;
        else
            out += U'\\', out += c;
    }
    return steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), Py_ssize_t(out.size())));
}

py::object get_namespace(Args&) {
    py::object page = G("config").attr("cp");
    if (starts_with(page, "second_")) return css_identifier(page);
    py::object ns = G("re").attr("sub")("[^a-zA-Z0-9]", "-", page);
    if (!truthy(ns) || !truthy(getitem(ns, py::int_(0)).attr("isalpha")())) ns = add("page-", ns);
    return add("page-", ns);
}

py::object update_style_with_defaults(Args& a) {
    py::object style = a["style"];
    if (equal(style, py::none())) return py::none();
    py::dict declarations;
    for (py::handle raw : style.attr("split")(";")) {
        py::object piece = raw.attr("strip")();
        if (!truthy(piece) || !contains(piece, ":")) continue;
        py::list parts = piece.attr("split")(":", 1);
        declarations[parts[0].attr("strip")()] = parts[1].attr("strip")();
    }
    for (auto [name, value] : a.kwargs())
        if (!contains(declarations, name)) declarations[name] = value;
    py::list texts;
    for (auto [name, value] : declarations) texts.append(add(add(py::str(name), py::str(": ")), py::str(value)));
    py::object text = py::str("; ").attr("join")(texts);
    if (!truthy(text.attr("endswith")(";"))) text = add(text, py::str(";"));
    return text;
}

const char* const kGroupTemplate = "\n    <div v-show=\"data.visible\">\n    </div>\n    ";

py::object group(Args& a) {
    py::dict kwargs = a.kwargs();
    if (!contains(kwargs, "visible")) kwargs["visible"] = true;
    return G("vuetify")(kGroupTemplate, "data"_a = kwargs, "with_context"_a = true);
}

const char* const kBackgroundTemplate =
    "\n        <div class=\"page-bg-wrapper\">\n            <slot></slot>\n        </div>\n    ";

py::object page_background(Args& a) {
    py::object background = dict_get(a.kwargs(), "background");
    if (!background) background = py::str("");
    if (!truthy(background)) return py::none();
    std::string b = text_of(background);
    std::string sheet =
        "\n"
        "        /* 背景容器样式 */\n"
        "        .page-bg-wrapper {\n"
        "            position: relative;\n"
        "            background: " + b + ";\n"
        "            margin: -15px -30px -0px -30px;  /* 负 margin 覆盖 lk_app_page 的 padding/margin */\n"
        "            padding: 15px 30px;  /* 内部 padding 恢复内容间距 */\n"
        "            width: calc(100% + 60px);  /* 宽度补偿负 margin */\n"
        "            box-sizing: border-box;\n"
        "            overflow: hidden;\n"
        "        }\n"
        "    ";
    G("css")(sheet, "scoped"_a = false);
    return G("vuetify")(kBackgroundTemplate, "data"_a = py::dict());
}

py::object theme(Args& a) {
    py::dict kwargs = a.kwargs();
    py::object background = dict_get(kwargs, "background");
    if (!background) background = py::str("");
    py::object sidebar_bg = dict_get(kwargs, "sidebar_bg");
    if (!sidebar_bg) sidebar_bg = py::str("white");
    if (!truthy(background)) return py::none();
    std::string b = text_of(background), s = text_of(sidebar_bg);
    std::string sheet =
        "\n"
        "        /* 页面背景 */\n"
        "        .lk_app_page {\n"
        "            background: " + b + ";\n"
        "        }\n"
        "        .el-main {\n"
        "            background-color: " + b + " !important;\n"
        "        }\n"
        "        .el-main .el-scrollbar {\n"
        "            background-color: " + b + " !important;\n"
        "        }\n"
        "        /* 侧边栏背景 */\n"
        "        .el-aside {\n"
        "            background-color: " + s + " !important;\n"
        "        }\n"
        "        #left-sidebar-content {\n"
        "            background-color: " + s + " !important;\n"
        "        }\n"
        "    ";
    G("css")(sheet, "scoped"_a = false);
    return py::none();
}

py::object title(Args& a) {
    G("write")(add("# ", a["text_str"]));
    return py::none();
}

py::object anchor_point(Args& a) {
    return G("vuetify")(add(add("<span id=\"", py::str(a["anchor_id"])), py::str("\"></span>")));
}

// ---- plug-ins --------------------------------------------------------------------------

struct PostMessage {
    py::object record;
    void refs(auto&& visit) { visit(record); }
    py::object operator()(Args& a) {
        py::dict payload;
        payload["componentType"] = getitem(record, "type");
        payload["componentId"] = getitem(record, "id");
        payload["msg"] = a["msg_type"];
        check(PyDict_Update(payload.ptr(), a.kwargs().ptr()));
        send("postMessage", payload);
        return py::none();
    }
};

py::object component(Args& a) {
    py::object url = lk::import("lk_core.utils").attr("convertPath2Url")(a["path"]);
    myprint()("检查iframe html_fullpath路径:", url);
    py::object handlers = a["handlers"];
    if (handlers.is_none()) handlers = py::dict();
    py::dict content;
    content["src"] = url;
    content["width"] = a["width"];
    content["height"] = a["height"];
    content["style"] = a["style"];
    py::object record = getcm().attr("add_component")("plugin", "content"_a = content, "handlers"_a = handlers);
    if (!a["data"].is_none()) setitem(record, "initial_data", a["data"]);
    py::str base(url);
    // A URL that has a query already takes the id as one more parameter.
    py::str separator(contains(base, "?") ? "&" : "?");
    py::object src = add(add(add(base, separator), py::str("componentId=")), py::str(getitem(record, "id")));
    setitem(getitem(record, "content"), "src", src);

    py::dict ns;
    static const Sig* init_sig = lk::sig({"self", "res"});
    static const Sig* post_sig = lk::sig({"self", "msg_type", "**kwargs"});
    ns["__init__"] = lk::function({"__init__", init_sig, nullptr, "component.<locals>.myprops.__init__"}, [](Args& s) {
        G("props").attr("__init__")(s["self"], s["res"]);
        s["self"].attr("_myprops__image") = "";
    });
    ns["postMessage"] = lk::function(
        {"postMessage", post_sig, "向插件页面发送一条消息。", "component.<locals>.myprops.postMessage"},
        PostMessage{record});
    py::object cls = make_class("myprops", py::make_tuple(G("props")), ns, "component.<locals>.myprops");
    return cls(record);
}

// ---- containers ------------------------------------------------------------------------

py::object sidebar_init(Args& a) {
    py::object self = a["self"];
    py::dict kwargs = a.kwargs();
    py::object handlers = dict_get(kwargs, "handlers");
    if (!handlers) handlers = py::none();
    py::dict content;
    content["options"] = kwargs;
    self.attr("resource") = getcm().attr("add_component")("sidebar", "content"_a = content, "handlers"_a = handlers);
    py::object system_files = dict_get(kwargs, "system_files");
    self.attr("system_files") = system_files ? system_files : py::bool_(false);
    return py::none();
}

py::object sidebar_enter(Args& a) {
    py::object id = getitem(a["self"].attr("resource"), "id");
    getcm().attr("container_stack").attr("append")(id);
    return id;
}

py::object sidebar_exit(Args&) {
    getcm().attr("container_stack").attr("pop")();
    return py::none();
}

lk::Generator when(Args a) {
    py::dict content;
    content["when_condition"] = false;
    content["options"] = a.kwargs();
    py::object record = getcm().attr("add_component")("when", content, py::none(), a["conditioner"]);
    getcm().attr("container_stack").attr("append")(getitem(record, "id"));
    try {
        co_yield record;
    } catch (py::error_already_set&) {
        getcm().attr("container_stack").attr("pop")();
        throw;
    }
    getcm().attr("container_stack").attr("pop")();
    co_return py::none();
}

// ---- localStorage ----------------------------------------------------------------------

py::list keys_of(py::handle pairs) {
    py::list keys;
    for (py::handle pair : pairs) keys.append(getitem(pair, py::int_(0)));
    return keys;
}

struct LocalStorageHandler {
    py::object mirror;
    void refs(auto&& visit) { visit(mirror); }
    py::object operator()(Args& a) {
        py::object event = a["event"];
        py::object type = event.attr("get")("type");
        bool sync = equal(type, py::str("localStorage_sync"));
        if (sync || equal(type, py::str("localStorage_set"))) {
            py::object data = event.attr("get")("data", py::dict());
            py::list pairs;
            if (sync) {
                pairs = steal(PySequence_List(data.attr("items")().ptr()));
                mirror.attr("clear")();
                mirror.attr("update")(pairs);
            } else {
                mirror.attr("update")(data);
                pairs = steal(PySequence_List(data.attr("items")().ptr()));
            }
            py::object store = G("lk").attr("store");
            for (py::handle pair : pairs) setitem(store, getitem(pair, py::int_(0)), getitem(pair, py::int_(1)));
            // Browser storage holds tokens and personal data: the console sees key names only.
            myprint()(sync ? "LocalStorage 同步到后端:" : "LocalStorage 设置:", keys_of(pairs));
        } else if (equal(type, py::str("localStorage_clear"))) {
            mirror.attr("clear")();
            myprint()("LocalStorage 已清除");
        }
        return py::none();
    }
};

py::object mirror_of(py::handle self) {
    py::object data = dict_get(instance_dict(self), "_data");
    if (!data) raise(PyExc_AttributeError, "_data");
    return data;
}

py::object local_storage_props() {
    static const Sig* self_sig = lk::sig({"self"});
    static const Sig* init_sig = lk::sig({"self", "data"});
    static const Sig* get_sig = lk::sig({"self", "key", {"default", nullptr}});
    static const Sig* name_sig = lk::sig({"self", "name"});
    static const Sig* key_sig = lk::sig({"self", "key"});
    static const char* const names[] = {
        "testit.<locals>.LocalStorageProps.__init__", "testit.<locals>.LocalStorageProps.get",
        "testit.<locals>.LocalStorageProps.__getattr__", "testit.<locals>.LocalStorageProps.__getitem__",
        "testit.<locals>.LocalStorageProps.items", "testit.<locals>.LocalStorageProps.keys",
        "testit.<locals>.LocalStorageProps.values"};
    py::dict ns;
    ns["__init__"] = lk::function({"__init__", init_sig, nullptr, names[0]}, [](Args& s) {
        s["self"].attr("_data") = s["data"];
    });
    ns["get"] = lk::function({"get", get_sig, nullptr, names[1]}, [](Args& s) {
        return mirror_of(s["self"]).attr("get")(s["key"], s["default"]);
    });
    ns["__getattr__"] = lk::function({"__getattr__", name_sig, nullptr, names[2]}, [](Args& s) {
        return mirror_of(s["self"]).attr("get")(s["name"]);
    });
    ns["__getitem__"] = lk::function({"__getitem__", key_sig, nullptr, names[3]}, [](Args& s) {
        return mirror_of(s["self"]).attr("get")(s["key"]);
    });
    ns["items"] = lk::function({"items", self_sig, nullptr, names[4]},
                               [](Args& s) { return mirror_of(s["self"]).attr("items")(); });
    ns["keys"] = lk::function({"keys", self_sig, nullptr, names[5]},
                              [](Args& s) { return mirror_of(s["self"]).attr("keys")(); });
    ns["values"] = lk::function({"values", self_sig, nullptr, names[6]},
                                [](Args& s) { return mirror_of(s["self"]).attr("values")(); });
    return make_class("LocalStorageProps", py::make_tuple(py::handle((PyObject*)&PyBaseObject_Type)), ns,
                      "testit.<locals>.LocalStorageProps");
}

py::object testit(Args&) {
    py::dict mirror;
    static const Sig* event_sig = lk::sig({"event"});
    py::object handler = lk::function({"handle_storage_event", event_sig, nullptr, "testit.<locals>.handle_storage_event"},
                                      LocalStorageHandler{mirror});
    py::dict handlers;
    handlers["localStorage_sync"] = handler;
    handlers["localStorage_set"] = handler;
    handlers["localStorage_clear"] = handler;
    getcm().attr("add_component")("testit", py::dict(), "handlers"_a = handlers);
    return local_storage_props()(mirror);
}

py::object local_storage(Args&) { return G("LocalStorage")(); }

// ---- classes: per-page values, observable dictionary, sidebar ---------------------------

py::object make_mymodules() {
    py::dict ns;
    ns["__init__"] = lk::function({"__init__", lk::sig({"self"}), nullptr, "mymodules.__init__"}, [](Args& a) {
        a["self"].attr("_data") = py::dict();
    });
    ns["get"] = lk::function({"get", lk::sig({"self", "pagename"}), "取出该页面保存的值，没有时为 None。", "mymodules.get"},
                             [](Args& a) { return a["self"].attr("_data").attr("get")(a["pagename"]); });
    ns["add"] = lk::function({"add", lk::sig({"self", "pagename", "value"}), "为该页面保存一个值。", "mymodules.add"},
                             [](Args& a) {
                                 if (equal(a["pagename"], py::str("_data")))
                                     a["self"].attr("_data") = a["value"];
                                 else
                                     setitem(a["self"].attr("_data"), a["pagename"], a["value"]);
                             });
    ns["__doc__"] = "按页面名保存数值的登记表。";
    return make_class("mymodules", py::make_tuple(py::handle((PyObject*)&PyBaseObject_Type)), ns);
}

py::object owner_of(py::handle self) { return self.attr("_ObservableDict__owner"); }

// How the interpreter names a callable in its call errors: "module.qualname()".
std::string function_str(py::handle f) {
    py::object qualname = lookup_attr(f, name_of("__qualname__"));
    if (!qualname) return text_of(f);
    py::object module = lookup_attr(f, name_of("__module__"));
    if (module && !module.is_none() && !equal(module, py::str("builtins")))
        return text_of(module) + "." + text_of(qualname) + "()";
    return text_of(qualname) + "()";
}

// `f(**value)`: a value that is no mapping, or has keys that are not strings, fails as there.
void call_with_keywords(py::handle f, py::handle value) {
    py::dict kwargs;
    if (PyDict_Merge(kwargs.ptr(), value.ptr(), 1) < 0) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        raise(PyExc_TypeError, function_str(f) + " argument after ** must be a mapping, not " +
                                   std::string(Py_TYPE(value.ptr())->tp_name).substr(0, 200));
    }
    for (auto [key, v] : kwargs)
        if (!PyUnicode_Check(key.ptr())) raise(PyExc_TypeError, "keywords must be strings");
    call_with(f, py::tuple(), kwargs);
}

py::object make_observable_dict() {
    py::dict ns;
    ns["__init__"] = lk::function(
        {"__init__", lk::sig({"self", "owner", {"dict_value", nullptr}}), nullptr, "ObservableDict.__init__"},
        [](Args& a) {
            a["self"].attr("_ObservableDict__owner") = a["owner"];
            py::object value = a["dict_value"];
            if (check(PyObject_RichCompareBool(value.ptr(), Py_None, Py_NE)))
                call_with_keywords(owner_of(a["self"]).attr("update"), value);
        });
    ns["__setitem__"] = lk::function(
        {"__setitem__", lk::sig({"self", "key", "value"}), nullptr, "ObservableDict.__setitem__"}, [](Args& a) {
            check(PyDict_SetItem(a["self"].ptr(), a["key"].ptr(), a["value"].ptr()));
            owner_of(a["self"]).attr("prop_changed")(a["key"], a["value"]);
        });
    ns["__getitem__"] = lk::function(
        {"__getitem__", lk::sig({"self", "key"}), nullptr, "ObservableDict.__getitem__"}, [](Args& a) {
            py::object found = dict_get(a["self"], a["key"]);
            return found ? found : py::none();
        });
    ns["__getattr__"] = lk::function(
        {"__getattr__", lk::sig({"self", "name"}), nullptr, "ObservableDict.__getattr__"},
        [](Args& a) { return getitem(a["self"], a["name"]); });
    ns["__setattr__"] = lk::function(
        {"__setattr__", lk::sig({"self", "name", "value"}), nullptr, "ObservableDict.__setattr__"}, [](Args& a) {
            if (starts_with(a["name"], "_"))
                base_setattr(a["self"], a["name"], a["value"]);
            else
                setitem(a["self"], a["name"], a["value"]);
        });
    ns["update"] = lk::function(
        {"update", lk::sig({"self", "*args", "**kwargs"}), nullptr, "ObservableDict.update"}, [](Args& a) {
            py::object dict_update = py::handle((PyObject*)&PyDict_Type).attr("update");
            py::tuple args = steal(PySequence_Tuple(add(py::make_tuple(a["self"]), a.varargs()).ptr()));
            call_with(dict_update, args, a.kwargs());
            call_with(owner_of(a["self"]).attr("update"), py::tuple(), a.kwargs());
        });
    ns["__doc__"] = "字典：每次写入单项都通知属主的 prop_changed，批量更新通知属主的 update；缺失的键读作 None。";
    return make_class("ObservableDict", py::make_tuple(py::handle((PyObject*)&PyDict_Type)), ns);
}

py::object make_sidebar() {
    py::dict ns;
    ns["__init__"] = lk::function({"__init__", lk::sig({"self", "**kwargs"}), nullptr, "sidebar.__init__"}, sidebar_init);
    ns["__enter__"] = lk::function({"__enter__", lk::sig({"self"}), nullptr, "sidebar.__enter__"}, sidebar_enter);
    ns["__exit__"] = lk::function(
        {"__exit__", lk::sig({"self", "exc_type", "exc_val", "exc_tb"}), nullptr, "sidebar.__exit__"}, sidebar_exit);
    ns["enter"] = lk::function(
        {"enter", lk::sig({"self"}), "\n        进入容器上下文，替代 with 语句\n        ", "sidebar.enter"}, sidebar_enter);
    ns["exit"] = lk::function(
        {"exit", lk::sig({"self"}), "\n        退出容器上下文，替代 with 语句\n        ", "sidebar.exit"}, sidebar_exit);
    ns["testme"] = lk::function({"testme", lk::sig({"self"}), nullptr, "sidebar.testme"}, [](Args&) {});
    ns["__doc__"] = "侧边栏容器：在 with 块（或 enter()/exit() 之间）创建的组件放进侧边栏。";
    return make_class("sidebar", py::make_tuple(py::handle((PyObject*)&PyBaseObject_Type)), ns);
}

// ---- import ----------------------------------------------------------------------------------

// `from <module> import <names>`: a missing name fails as the import statement does.
void from_import(py::module_& m, const char* module, const std::vector<const char*>& names) {
    for (const char* name : names) m.attr(name) = lk::from_import(module, name);
}

void star_import(py::module_& m, const char* module) {
    py::object mod = lk::import(module);
    py::object names;
    if (py::hasattr(mod, "__all__")) {
        names = mod.attr("__all__");
    } else {
        py::list public_names;
        for (auto [name, value] : py::reinterpret_borrow<py::dict>(mod.attr("__dict__")))
            if (!starts_with(name, "_")) public_names.append(name);
        names = public_names;
    }
    for (py::handle name : names) m.attr(name) = mod.attr(name);
}

const char* const kUiNames[] = {
    "affix", "anchor", "audio", "soundpane", "wave_audio", "autocomplete", "avatar", "badge",
    "breadcrumb", "button", "button_group", "button_toggle", "card", "section", "container",
    "carousel", "checkbox", "checkboxes", "huewell", "collapse", "columns", "panes",
    "descriptions", "dialog", "divider", "empty", "grid", "markuppane", "icon", "icon_with_bg",
    "image", "input", "text_input", "textarea", "countfield", "link", "choicerows", "markdown",
    "md", "menu", "modalnote", "overlay", "panel", "yesnotip", "radio", "rate", "row", "col",
    "center", "picklist", "slider", "space", "splitter", "switch", "table", "rowpager", "tabs",
    "text", "timer", "video", "upload", "alert", "write", "plot", "tag"};

}  // namespace

void define(py::module_& m) {
    auto def = [&m](const char* name, const Sig* s, const char* doc, auto impl) {
        m.attr(name) = lk::function({name, s, doc}, impl);
    };

    // Bound in this order: a later binding replaces a same-named earlier one (the runtime's
    // send_message, say).
    for (const char* name : {"copy", "json", "asyncio", "gc", "inspect", "re"}) m.attr(name) = lk::import(name);
    m.attr("contextmanager") = lk::import("contextlib").attr("contextmanager");

    star_import(m, "lk_core");

    m.attr("state") = m.attr("State");
    from_import(m, "lk_core.main", {"clear_components_by_clientid", "LocalStorage"});
    from_import(m, "lk_core.container", {"inner_context"});
    from_import(m, "lk_core.base", {"base", "Event"});
    from_import(m, "lk_core.print", {"myprint"});
    m.attr("template") = m.attr("vuetify");
    from_import(m, "lk_core.vuetify", {"loadvue"});

    def("localStorage", lk::sig({}), "创建一个 LocalStorage 实例\n\n返回:\n    LocalStorage 实例", local_storage);
    def("execute_func_with_error_handling",
        lk::sig({"func", "args", "kwargs", "client_id", "task_id", "loop", "default_start", "default_end"}),
        "在工作线程中运行回调：先设置客户端，出错时在控制台和浏览器报告，最后总是刷新页面。",
        execute_func_with_error_handling);

    from_import(m, "lk_ui", {std::begin(kUiNames), std::end(kUiNames)});

    m.attr("storage") = m.attr("get_storage")();

    def("my_error_handle", lk::sig({"e"}), "错误处理占位：什么也不做。", [](Args&) {});
    m.attr("wraps") = lk::import("functools").attr("wraps");
    def("mywrapper2", lk::sig({"func"}), "装饰器：调用时用上下文中的默认关键字参数补全关键字参数。", mywrapper2);
    m.attr("mymodules") = make_mymodules();
    m.attr("modules") = m.attr("mymodules")();

    def("get_true_clientid", lk::sig({}), "当前运行的 asyncio 任务所属的客户端 id；事件循环未运行时为 None。",
        get_true_clientid);
    def("get_socket", lk::sig({}), "当前客户端的 WebSocket，没有时为 None。", get_socket);
    def("clear_page_cm", lk::sig({"pagename"}), "从当前组件管理器中删除该页面的组件记录。", clear_page_cm);
    def("restore_page_cm", lk::sig({"pagename"}), "把该页面的组件记录恢复为参考管理器中的副本。", restore_page_cm);
    m.attr("ObservableDict") = make_observable_dict();
    def("update_style_with_defaults", lk::sig({"style", "**kwargs"}),
        "把关键字参数作为默认声明合并进内联样式字符串；样式中已有的声明优先。", update_style_with_defaults);
    def("html", lk::sig({"html", {"visible", true}, {"handlers", nullptr}, {"is_root_style", false}}),
        "把一段 HTML 作为组件放进当前页面。\n\n只接受可信的标记：内容原样交给浏览器，不做任何转义或过滤。", html);
    def("css", lk::sig({"css_string", {"use_namespace", false}, {"scoped", false}}),
        "把一段样式表放进页面；use_namespace 为真时把选择器限定在当前页面。\n\n"
        "只接受可信的样式表：内容原样交给浏览器，不做任何转义或过滤。",
        css);
    def("get_namespace", lk::sig({}), "当前页面在 CSS 选择器中的名字（已按 CSS 标识符转义）。", get_namespace);
    def("component",
        lk::sig({"path", {"width", nullptr}, {"height", nullptr}, {"style", nullptr}, {"handlers", nullptr},
                 {"data", nullptr}}),
        "把一个 HTML 页面作为插件放进 iframe，并返回可向它发送消息的句柄。\n\n"
        "只接受可信的插件页面：页面及其脚本原样在浏览器中运行。",
        component);
    def("openpage", lk::sig({"pagename", {"pagetitle", ""}, {"reload", false}}),
        "让浏览器切换到另一个页面；reload 为 True 时先删除该页面的组件记录。", openpage);
    def("reload_page", lk::sig({}), "重新加载当前页面。", reload_page);
    def("refresh", lk::sig({{"pagename", ""}, "**kwargs"}),
        "刷新界面：立即把当前的状态变化推送到前端。\n\n是 refresh_page 的简写，用于事件处理中。", refresh);
    def("refresh_page", lk::sig({{"pagename", ""}, "**kwargs"}), "把会话中待发送的变化和当前组件推送到浏览器。",
        refresh_page);
    m.attr("refresh_page_as") = lk::function(
        {"refresh_page_as", lk::sig({"state", {"pagename", ""}}), "绕过发送队列，直接在会话的 WebSocket 上推送变化。"},
        refresh_page_as);
    m.attr("sidebar") = make_sidebar();
    def("testit", lk::sig({"**kwargs"}), "注册 localStorage 镜像组件，返回镜像的只读视图。", testit);
    m.attr("when") = m.attr("contextmanager")(lk::function(
        {"when", lk::sig({"conditioner", "**kwargs"}), "条件容器：with 块中创建的组件的显示由条件对象决定。"}, when));
    def("title", lk::sig({"text_str"}), "在当前页面写一个一级标题。", title);
    def("anchor_point", lk::sig({"anchor_id"}), "页内锚点链接的目标：一个带 id 的空元素。", anchor_point);

    m.attr("message_queue") = m.attr("asyncio").attr("Queue")();

    m.attr("background_send_task") = lk::function(
        {"background_send_task", lk::sig({}), "后台发送任务：逐条取出发送队列中的消息，写到对应客户端的 WebSocket。"},
        background_send_task);
    def("send_message", lk::sig({"func", "data"}), "把一条命令放进发送队列，发给当前客户端。", send_message);
    def("send_binary_message", lk::sig({"data"}), "把一段二进制数据放进发送队列，发给当前客户端。", send_binary_message);
    for (const char* name : {"experimental_js", "exec_js", "eval_js"})
        def(name, lk::sig({"jscode"}), "让浏览器执行一段 JavaScript（不返回结果）。", experimental_js);

    from_import(m, "lk_api.message", {"message"});

    m.attr("_batch_pending") = py::dict();  // client id -> pending show/hide ids
    def("print", lk::sig({"*args", {"color", "green"}, {"force_verbose", true}, "**kwargs"}),
        "在控制台打印一行（默认绿色，总是显示）。", print_line);
    def("notify",
        lk::sig({"title", "msg", {"type", ""}, {"duration", 4500}, {"position", "top-right"},
                 {"dangerouslyUseHTMLString", false}}),
        "在浏览器中显示一条通知。", notify);
    def("show", lk::sig({"lk_component"}), "显示组件：样式设为 display:block，并等待下一次 batch_process。", show);
    def("hide", lk::sig({"lk_component"}), "隐藏组件：样式设为 display:none，并等待下一次 batch_process。", hide);
    def("batch_process", lk::sig({}), "把当前客户端待显示和待隐藏的组件一次发给浏览器。", batch_process);
    def("debug", lk::sig({"*args"}), "把当前客户端的组件管理器快照发给浏览器。", debug);
    def("system_api", lk::sig({"command", "**kwargs"}), "向浏览器前端发送一个系统请求。", system_api);
    def("thread", lk::sig({"func"}), "装饰器：回调在线程池中运行，出错时报告，结束时刷新页面。", thread);
    def("group", lk::sig({"**kwargs"}), "可显示和隐藏的分组容器。", group);
    def("page_background", lk::sig({"**kwargs"}), "页面背景容器；没有 background 时什么也不做。", page_background);
    def("theme", lk::sig({"**kwargs"}), "设置页面和侧边栏的背景颜色。", theme);

    py::list all;
    for (const char* name : {"send_message", "experimental_js", "exec_js", "eval_js", "loadvue"}) all.append(name);
    m.attr("__all__") = all;
}

}  // namespace lk::pagewire

LK_MODULE(pagewire, "lumenkit.pagewire") { lk::pagewire::define(m); }
