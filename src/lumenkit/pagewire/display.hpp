// Display commands: console lines, notifications, showing and hiding components in batches,
// debug snapshots and system requests.
#pragma once

#include "shared.hpp"

namespace lk::pagewire {
namespace {

// ---- notifications, visibility, system commands ----------------------------------------

const FuncSpec print_line_spec{
    "print", sig({"*args", {"color", "green"}, {"force_verbose", true}, "**kwargs"}),
    "在控制台打印一行（默认绿色，总是显示）。"};

py::object print_line(Args& a) {
    py::dict kwargs;
    setitem(kwargs, "color"_id, a["color"]);
    setitem(kwargs, "force_verbose"_id, a["force_verbose"]);
    check(PyDict_Update(kwargs.ptr(), a.kwargs().ptr()));
    call_with(myprint(), a.varargs(), kwargs);
    return py::none();
}

const FuncSpec notify_spec{
    "notify", sig({"title", "msg", {"type", ""}, {"duration", 4500}, {"position", "top-right"}, {"dangerouslyUseHTMLString", false}}),
    "在浏览器中显示一条通知。"};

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
    py::object all = global("_batch_pending"_id);
    py::object sockets = global("socket_pools"_id), managers = global("cm_pools"_id);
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
    setitem(pending, "show"_id, py::list());
    setitem(pending, "hide"_id, py::list());
    setitem(all, client, pending);
    return pending;
}

// An inline style as an ordered map; a declaration splits at its first ":" (values such as
// url(https://...) keep theirs) and empty declarations are skipped.
py::dict parse_style(py::object s) {
    py::dict style;
    s = attr(attr(s, "strip"_id)(";"), "replace"_id)(";;", ";");
    if (!truthy(s)) return style;
    s = attr(s, "strip"_id)("{}");
    size_t element = 0;
    for (py::handle piece : attr(s, "split"_id)(";")) {
        if (!truthy(method(piece, "strip"_id))) continue;
        py::list parts = attr(piece, "split"_id)(":", 1);
        if (py::len(parts) != 2)
            raise(PyExc_ValueError, "dictionary update sequence element #" + std::to_string(element) +
                                        " has length " + std::to_string(py::len(parts)) + "; 2 is required");
        style[parts[0]] = parts[1];
        ++element;
    }
    return style;
}

void set_display(py::handle component, const char* display, const char* pending_list) {
    py::object id = attr(component, "id"_id);
    py::object content = getitem(getitem(attr(getcm(), "components"_id), id), "content");
    py::dict style;
    if (contains(content, "options"_id)) {
        py::object options = getitem(content, "options"_id);
        if (contains(options, "style"_id)) style = parse_style(getitem(options, "style"_id));
    }
    setitem(style, "display"_id, py::str(display));
    py::list declarations;
    for (auto [name, value] : style) declarations.append(plus(plus(name, py::str(":")), value));
    setitem(getitem(content, "options"), "style"_id, attr(py::str(";"), "join"_id)(declarations));
    attr(pending_of(current_client())[pending_list], "append"_id)(id);
}

const FuncSpec show_spec{"show", sig({"lk_component"}), "显示组件：样式设为 display:block，并等待下一次 batch_process。"};

py::object show(Args& a) {
    set_display(a[0], "block", "show");
    return py::none();
}

const FuncSpec hide_spec{"hide", sig({"lk_component"}), "隐藏组件：样式设为 display:none，并等待下一次 batch_process。"};

py::object hide(Args& a) {
    set_display(a[0], "none", "hide");
    return py::none();
}

const FuncSpec batch_process_spec{"batch_process", sig({}), "把当前客户端待显示和待隐藏的组件一次发给浏览器。"};

py::object batch_process(Args&) {
    py::object client = current_client();
    py::object all = pending_table(client);
    py::object pending = dict_get(all, client);
    if (!pending) {
        py::dict fresh;
        setitem(fresh, "show"_id, py::list());
        setitem(fresh, "hide"_id, py::list());
        pending = fresh;
    }
    bool queued = !global("get_socket"_id)().is_none();
    send("batch_process", pending);
    // Without a socket the command was dropped: the ids wait for the next try.
    if (queued && contains(all, client)) check(PyObject_DelItem(all.ptr(), client.ptr()));
    return py::none();
}

const FuncSpec debug_spec{"debug", sig({"*args"}), "把当前客户端的组件管理器快照发给浏览器。"};

py::object debug(Args&) {
    // Only the caller's own client: other clients' managers and ids never leave the server.
    py::object client = method(global("session"_id), "getclientid"_id);
    py::object pools = global("cm_pools"_id);
    py::dict own;
    if (contains(pools, client)) setitem(own, client, getitem(pools, client));
    py::object components = attr(getcm(), "components"_id);
    py::object reference = attr(global("cm"_id), "components"_id);
    py::dict payload;
    setitem(payload, "cm_pools"_id, own);
    setitem(payload, "cm_pools_len"_id, py::int_(py::len(own)));
    setitem(payload, "cm comp"_id, components);
    setitem(payload, "cm com_len"_id, py::int_(py::len(attr(getcm(), "components"_id))));
    setitem(payload, "cm"_id, reference);
    setitem(payload, "cm len"_id, py::int_(py::len(reference)));
    setitem(payload, "clientid"_id, client);
    send("debug", payload);
    return py::none();
}

const FuncSpec system_api_spec{"system_api", sig({"command", "**kwargs"}), "向浏览器前端发送一个系统请求。"};

py::object system_api(Args& a) {
    py::dict kwargs = a.kwargs();
    setitem(kwargs, "apiname"_id, a["command"]);
    send("system_api", kwargs);
    return py::none();
}

}  // namespace
}  // namespace lk::pagewire
