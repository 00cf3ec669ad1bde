// Pages: opening, reloading and refreshing them, and the component records of one page.
#pragma once

#include "json.hpp"
#include "shared.hpp"

namespace lk::pagewire {
namespace {

// ---- pages and refresh -----------------------------------------------------------------

// The record name of a page: "main", or "second_" + the route with "/" written "___".
py::object record_page_name(py::handle pagename) {
    if (equal(pagename, py::str("main"))) return py::reinterpret_borrow<py::object>(pagename);
    // The route "a/b" becomes "second_a___b". The result must match the "page" value stored in the
    // component records, because the functions below compare it with that.
    return plus("second_", attr(pagename, "replace"_id)("/", "___"));
}

const FuncSpec openpage_spec{
    "openpage", sig({"pagename", {"pagetitle", ""}, {"reload", false}}),
    "让浏览器切换到另一个页面；reload 为 True 时先删除该页面的组件记录。"};

py::object openpage(Args& a) {
    py::object pagename = a["pagename"];
    // The suffix goes first, so the purge, config.cp and the message all use the same name:
    // "demo.py" becomes "demo".
    if (truthy(attr(pagename, "endswith"_id)(".py")))
        pagename = getitem(pagename, py::slice(py::none(), py::int_(-3), py::none()));
    py::object reload = a["reload"];
    // The test is equality with True, not truthiness: a string such as "yes" purges nothing but is
    // still sent to the browser as the reload value.
    if (equal(reload, py::bool_(true))) {
        py::object purged = record_page_name(pagename);
        py::object components = attr(getcm(), "components"_id);
        // Keys are gathered first and deleted in a second loop, since a Python dict raises
        // RuntimeError when its size changes during iteration.
        py::list doomed;
        for (py::handle key : components)
            if (equal(getitem(getitem(components, key), "page"_id), purged)) doomed.append(key);
        for (py::handle key : doomed) check(PyObject_DelItem(components.ptr(), key.ptr()));
        method(global("gc"_id), "collect"_id);
    }
    py::object cp;
    if (equal(pagename, py::str("main")) || equal(pagename, py::str("header_bar")))
        cp = pagename;
    else
        cp = plus("second_", pagename);
    // config.cp keeps the slashes of the route, unlike the record name: "a/b" gives "second_a/b"
    // here. It is set before the message is sent.
    set_attr(global("config"_id), "cp"_id, cp);
    py::dict payload;
    setitem(payload, "pagename"_id, pagename);
    setitem(payload, "pagetitle"_id, a["pagetitle"]);
    setitem(payload, "reload"_id, reload);
    send("openpage", payload);
    return py::none();
}

const FuncSpec reload_page_spec{"reload_page", sig({}), "重新加载当前页面。"};

py::object reload_page(Args&) {
    py::object name = global("get_context_var"_id)(global("context_page"_id));
    // Seven is the length of "second_". The next step turns "___" back into "/", so "second_a___b"
    // ends as "a/b", while "main" passes through both steps unchanged.
    if (starts_with(name, "second_")) name = getitem(name, py::slice(py::int_(7), py::none(), py::none()));
    py::object route = attr(name, "replace"_id)("___", "/");
    // Reloading is openpage with reload=True, so the page's component records are purged before
    // the browser is told to open it again.
    call(global("openpage"_id), {route}, {{"reload"_id, Py_True}});
    return py::none();
}

const FuncSpec refresh_spec{
    "refresh", sig({{"pagename", ""}, "**kwargs"}),
    "刷新界面：立即把当前的状态变化推送到前端。\n\n是 refresh_page 的简写，用于事件处理中。"};

py::object refresh(Args& a) {
    // The keywords are copied, so refresh_page works on a dictionary of its own.
    call_with(global("refresh_page"_id), py::make_tuple(a["pagename"]), steal(PyDict_Copy(a.kwargs().ptr())));
    return py::none();
}

const FuncSpec refresh_page_spec{
    "refresh_page", sig({{"pagename", ""}, "**kwargs"}),
    "把会话中待发送的变化和当前组件推送到浏览器。"};

py::object refresh_page(Args& a) {
    py::dict kwargs = a.kwargs();
    py::object taskid = dict_get(kwargs, "taskid"_id);
    // The defaults cover a missing key only; a None passed explicitly as session_state is kept.
    // The current session state is fetched in either case, so an error there surfaces even when
    // the caller supplies a state.
    if (!taskid) taskid = py::none();
    py::object current = method(global("session"_id), "get_session_state"_id);
    py::object state = dict_get(kwargs, "session_state"_id);
    if (!state) state = current;
    py::object components = global("get_active_components"_id)(state, taskid);
    py::object mutations = method(state, "mutations"_id);
    py::dict payload;
    setitem(payload, "mutations"_id, mutations);
    setitem(payload, "components"_id, components);
    send("server_mutation", payload);
    return py::none();
}

const FuncSpec refresh_page_as_spec{
    "refresh_page_as", sig({"state", {"pagename", ""}}),
    "绕过发送队列，直接在会话的 WebSocket 上推送变化。"};

// Args is taken by value so that the coroutine frame owns the arguments. With a reference, they
// could be gone by the time the coroutine runs or resumes.
lk::Async refresh_page_as(Args a) {
    py::object& state = a["state"];
    lk::Local socket = getitem(state, "socket"_id);
    lk::Local frame = py::dict();
    {
        py::object components = global("get_active_components"_id)(state);
        py::object mutations = method(state, "mutations"_id);
        // The message name travels inside the frame here because send_message, which takes it as a
        // separate argument, is bypassed.
        setitem(frame, "type"_id, py::str("server_mutation"));
        setitem(frame, "mutations"_id, mutations);
        setitem(frame, "components"_id, components);
    }
    co_await method(socket, "send_text"_id, json_text(frame));
    co_return py::none();
}

// Returns record ids, not the mapping's keys. clear_page_cm deletes by these ids, so it relies on
// each record being stored under its own id. The separate list lets it delete after the iteration
// has ended.
py::list ids_on_page(py::handle components, py::handle page) {
    py::list ids;
    for (py::handle pair : method(components, "items"_id)) {
        py::object record = getitem(pair, py::int_(1));
        if (equal(getitem(record, "page"_id), page)) ids.append(getitem(record, "id"_id));
    }
    return ids;
}

const FuncSpec clear_page_cm_spec{"clear_page_cm", sig({"pagename"}), "从当前组件管理器中删除该页面的组件记录。"};

py::object clear_page_cm(Args& a) {
    py::object page = record_page_name(a["pagename"]);
    for (py::handle id : ids_on_page(attr(getcm(), "components"_id), page))
        check(PyObject_DelItem(attr(getcm(), "components"_id).ptr(), id.ptr()));
    return py::none();
}

const FuncSpec restore_page_cm_spec{"restore_page_cm", sig({"pagename"}), "把该页面的组件记录恢复为参考管理器中的副本。"};

// Only records already present on the page are considered. If the page has a and b and the
// reference has a and c, then a is replaced by a fresh copy, b is deleted and c is not added.
py::object restore_page_cm(Args& a) {
    py::object page = record_page_name(a["pagename"]);
    py::object reference = attr(global("cm"_id), "components"_id);
    py::list kept = steal(PySequence_List(method(reference, "keys"_id).ptr()));
    py::object components = attr(getcm(), "components"_id);
    py::object deepcopy = attr(global("copy"_id), "deepcopy"_id);
    py::list orphans;
    for (py::handle pair : method(components, "items"_id)) {
        py::object key = getitem(pair, py::int_(0)), record = getitem(pair, py::int_(1));
        if (!equal(getitem(record, "page"_id), page)) continue;
        // Overwriting an existing key leaves the dictionary's size alone, so it can be done during
        // the iteration; deletions wait for the loop below. The deep copy keeps later edits to the
        // live record out of the reference.
        if (contains(kept, key))
            setitem(components, key, deepcopy(getitem(reference, key)));
        else
            orphans.append(getitem(record, "id"_id));
    }
    for (py::handle id : orphans) check(PyObject_DelItem(attr(getcm(), "components"_id).ptr(), id.ptr()));
    return py::none();
}

const FuncSpec get_true_clientid_spec{
    "get_true_clientid", sig({}),
    "当前运行的 asyncio 任务所属的客户端 id；事件循环未运行时为 None。"};

py::object get_true_clientid(Args&) {
    py::object asyncio = global("asyncio"_id);
    py::object loop;
    try {
        loop = method(asyncio, "get_event_loop"_id);
    } catch (py::error_already_set& e) {
        // A thread without an event loop (a `thread` worker) has no task and so no client.
        if (!e.matches(PyExc_RuntimeError)) throw;
        return py::none();
    }
    // A loop that is not running has no current task to look up.
    if (!truthy(method(loop, "is_running"_id))) return py::none();
    // The tasks table is keyed by the task object's address, the number CPython's id() returns, so
    // an entry is meaningful only while that task is alive.
    return getitem(global("tasks"_id), id_of(method(asyncio, "current_task"_id)));
}

}  // namespace
}  // namespace lk::pagewire
