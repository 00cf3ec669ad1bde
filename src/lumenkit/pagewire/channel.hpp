// The command channel: commands queued per client and sent by one task on the loop, as JSON
// frames written the way json.dumps writes them.
#pragma once

#include "json.hpp"
#include "shared.hpp"

namespace lk::pagewire {
namespace {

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
    return loop && e.matches(PyExc_RuntimeError) && truthy(method(loop, "is_closed"_id));
}

// Once the sender's loop has closed, no sender is left to wake: the item stays queued for a
// later one. Waking the getter the closed loop left behind fails, after the item went in.
void put_now(py::handle queue, py::handle item, py::handle loop) {
    try {
        method(queue, "put_nowait"_id, item);
    } catch (py::error_already_set& e) {
        if (!loop_closed(e, loop)) throw;
    }
}

void hand_over(py::object item) {
    py::object queue = global("message_queue"_id);
    const SenderLoop& s = sender_loop();
    py::handle loop(s.loop);
    if (!s.loop || PyThread_get_thread_ident() == s.thread || truthy(method(loop, "is_closed"_id)))
        return put_now(queue, item, loop);
    try {
        call(attr(loop, "call_soon_threadsafe"_id), attr(queue, "put_nowait"_id), item);
    } catch (py::error_already_set& e) {
        if (!loop_closed(e, loop)) throw;  // closed meanwhile: nothing was scheduled
        put_now(queue, item, loop);
    }
}

const FuncSpec get_socket_spec{"get_socket", sig({}), "当前客户端的 WebSocket，没有时为 None。"};

py::object get_socket(Args&) {
    py::object client = current_client();
    py::object pools = global("socket_pools"_id);
    if (contains(pools, client)) return getitem(pools, client);
    return py::none();
}

const FuncSpec send_message_spec{"send_message", sig({"func", "data"}), "把一条命令放进发送队列，发给当前客户端。"};

py::object send_message(Args& a) {
    py::object socket = call(global("get_socket"_id));
    if (socket.is_none()) {
        call(myprint(), py::str("[pagewire] WebSocket连接无效，无法发送"));
        return py::none();
    }
    hand_over(py::make_tuple(socket, a[0], a[1]));
    return py::none();
}

const FuncSpec send_binary_message_spec{"send_binary_message", sig({"data"}), "把一段二进制数据放进发送队列，发给当前客户端。"};

py::object send_binary_message(Args& a) {
    py::object socket = global("get_socket"_id)();
    if (socket.is_none()) {
        call(myprint(), py::str("[pagewire] WebSocket连接无效，无法发送二进制消息"));
        return py::none();
    }
    // A buffer its caller reuses before the sender runs must still send what it held now.
    hand_over(py::make_tuple(socket, "binary", frozen_bytes(a[0])));
    return py::none();
}

const FuncSpec experimental_js_spec{"experimental_js", sig({"jscode"}), "让浏览器执行一段 JavaScript（不返回结果）。"};

py::object experimental_js(Args& a) {
    py::dict payload;
    setitem(payload, "jscode"_id, a[0]);
    send("experimental_js", payload);
    return py::none();
}

// `socket, func, data = item`, with the interpreter's own messages. Unpacked in the sender's
// body, which keeps it across its awaits: Locals, seen by the collector.
struct Item {
    lk::Local socket, func, data;
};
Item unpack3(py::handle item) {
    auto [socket, func, data] = lk::unpack<3>(item);
    return {socket, func, data};
}

py::object frame_of(py::handle func, py::handle data) {
    py::dict frame;
    if (equal(func, "server_mutation"_id)) {
        setitem(frame, "type"_id, "server_mutation"_id);
        setitem(frame, "mutations"_id, getitem(data, "mutations"_id));
        setitem(frame, "components"_id, getitem(data, "components"_id));
    } else {
        setitem(frame, "type"_id, "server_command"_id);
        setitem(frame, "func"_id, func);
        setitem(frame, "data"_id, data);
    }
    return frame;
}

const FuncSpec background_send_task_spec{
    "background_send_task", sig({}),
    "后台发送任务：逐条取出发送队列中的消息，写到对应客户端的 WebSocket。"};

lk::Async background_send_task(Args) {
    {
        SenderLoop& s = sender_loop();
        py::object loop = method(global("asyncio"_id), "get_running_loop"_id);
        Py_XDECREF(s.loop);
        s.loop = loop.release().ptr();
        s.thread = PyThread_get_thread_ident();
    }
    lk::Local binary = py::str("binary");
    for (;;) {
        lk::Local queue = global("message_queue"_id);
        // A queue that cannot be read ends the sender: there is no item to report.
        lk::Local next = co_await method(queue, "get"_id);
        try {
            Item it = unpack3(next);
            if (equal(it.func, binary)) {
                co_await method(it.socket, "send_bytes"_id, it.data);
            } else {
                co_await method(it.socket, "send_text"_id, json_text(frame_of(it.func, it.data)));
            }
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            report_line(myprint(), plus("WebSocket发送失败（连接可能已关闭）: ", failure_text(e.value())));
        }
        method(queue, "task_done"_id);
    }
}

}  // namespace
}  // namespace lk::pagewire
