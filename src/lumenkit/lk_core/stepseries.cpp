// Step chains: callables queued on one event of one component, run in order after the handler
// the component already had, each handed the previous result or the event.
#include "lk/kit.hpp"

#include <vector>

namespace lk::stepseries {

namespace {

py::object call(py::handle func, const std::vector<py::object>& args) {
    std::vector<PyObject*> raw;
    for (const auto& a : args) raw.push_back(a.ptr());
    return py::reinterpret_steal<py::object>(lk::check(PyObject_Vectorcall(func.ptr(), raw.data(), raw.size(), nullptr)));
}

bool caught(py::error_already_set& e, PyObject* type) { return e.matches(type); }

// Declared positional parameters, as getfullargspec counts them (a bound method's self too).
long arg_count(py::handle func) {
    try {
        return long(py::len(lk::global("inspect").attr("getfullargspec")(func).attr("args")));
    } catch (py::error_already_set& e) {
        if (!caught(e, PyExc_Exception)) throw;
        return -1;
    }
}

enum class Fit { yes, no, unknown };

Fit fits(py::handle func, const std::vector<py::object>& args) {
    py::object signature;
    try {
        signature = lk::global("inspect").attr("signature")(func);
    } catch (py::error_already_set& e) {
        if (!caught(e, PyExc_Exception)) throw;
        return Fit::unknown;
    }
    try {
        call(signature.attr("bind"), args);
        return Fit::yes;
    } catch (py::error_already_set& e) {
        if (!caught(e, PyExc_TypeError)) throw;
        return Fit::no;
    }
}

// The preferred arguments when the signature takes them, else the fallback. Deciding before the
// call keeps a TypeError raised inside the step from running its body a second time; only a
// callable whose signature cannot be read is retried after a TypeError.
py::object call_preferring(py::handle func, const std::vector<py::object>& preferred,
                           const std::vector<py::object>& fallback) {
    switch (fits(func, preferred)) {
        case Fit::yes: return call(func, preferred);
        case Fit::no: return call(func, fallback);
        case Fit::unknown: break;
    }
    try {
        return call(func, preferred);
    } catch (py::error_already_set& e) {
        if (!caught(e, PyExc_TypeError)) throw;
    }
    return call(func, fallback);
}

py::object run_step(py::handle func, py::handle inputs, py::handle previous_result, long argcount,
                    py::handle event) {
    auto one = [](py::handle o) { return std::vector<py::object>{py::reinterpret_borrow<py::object>(o)}; };
    if (!inputs.is_none() && PyList_Check(inputs.ptr())) {
        std::vector<py::object> args;
        for (auto a : inputs) args.push_back(py::reinterpret_borrow<py::object>(a));
        return call(func, args);
    }
    if (!inputs.is_none()) return call(func, one(inputs));
    if (!previous_result.is_none()) return call_preferring(func, one(previous_result), {});
    if (argcount == 0) return call(func, {});
    if (argcount == 1) return call(func, one(event));
    return call_preferring(func, {}, one(event));
}

// Lets the browser show what a step changed before the next one runs; pagewire may be absent.
void refresh_page() {
    try {
        lk::import("pagewire").attr("refresh")();
    } catch (py::error_already_set& e) {
        if (!caught(e, PyExc_Exception)) throw;
    }
}

struct HandleEvent {
    py::object series, previous_handler, event_data;
    void refs(auto&& visit) { visit(series), visit(previous_handler), visit(event_data); }

    void operator()(Args& a) {
        py::object event = a["event"];
        if (lk::truthy(previous_handler)) previous_handler(event);
        event = lk::global("handle_event_data")(event, event_data);
        py::object previous_result = py::none();
        // The queue is read now: steps added after build run too.
        py::object steps = py::iter(series.attr("queue"));
        for (size_t i = 0;; ++i) {
            PyObject* next = PyIter_Next(steps.ptr());
            if (!next) {
                if (PyErr_Occurred()) throw py::error_already_set();
                break;
            }
            py::object step = py::reinterpret_steal<py::object>(next);
            py::object func = step["func"], inputs = step["inputs"], outputs = step["outputs"];
            previous_result = run_step(func, inputs, previous_result, arg_count(func), event);
            if (i + 1 < py::len(series.attr("queue"))) refresh_page();
        }
    }
};

py::object init(Args& a) {
    py::object self = a["self"];
    self.attr("component") = a["component"];
    self.attr("event_type") = a["event_type"];
    self.attr("event_data") = a["event_data"];
    self.attr("queue") = py::list();
    return py::none();
}

py::object build(Args& a) {
    py::object self = a["self"];
    py::object event_data = self.attr("event_data");
    py::object record = lk::global("getcm")().attr("components").attr("get")(self.attr("component").attr("id"));
    if (!lk::truthy(record)) {
        lk::print(py::str("[StepSeries.build] ERROR: component ") + py::str(self.attr("component").attr("id")) +
                  py::str(" not found in cm"));
        return self.attr("component");
    }
    py::object event_type = self.attr("event_type");
    py::object handlers = record.attr("get")("handlers");
    py::object previous = py::none();
    if (lk::truthy(handlers) && handlers.contains(event_type)) previous = handlers[event_type];

    static const Sig* event_sig = lk::sig({"event"});
    py::object runner = lk::function({"handle_event", event_sig, nullptr, "StepSeries.build.<locals>.handle_event"},
                                     HandleEvent{self, previous, event_data});
    if (handlers.is_none()) {
        handlers = py::dict();
        record["handlers"] = handlers;
    }
    handlers[event_type] = runner;
    lk::global("update_cm")(self.attr("component").attr("id"));
    return self.attr("component");
}

py::object then(Args& a) {
    py::object self = a["self"];
    py::tuple extra = a.varargs();
    py::dict kwargs = a.kwargs();
    py::object inputs = kwargs.contains("inputs") ? py::object(kwargs["inputs"])
                        : extra.size()            ? py::object(extra[0])
                                                  : py::none();
    py::object outputs = kwargs.contains("outputs") ? py::object(kwargs["outputs"]) : py::none();
    py::dict step;
    step["func"] = a["func"];
    step["inputs"] = inputs;
    step["outputs"] = outputs;
    py::object queue = self.attr("queue");
    queue.attr("append")(step);
    if (py::len(queue) == 1) self.attr("build")();
    return self;
}

py::object make_class() {
    py::dict ns;
    ns["__doc__"] = py::str(
        "步骤链：把一串函数挂在组件的一个事件上，事件发生时依次执行。\n\n"
        "先调用组件原有的处理函数，然后每一步得到上一步的返回值或事件对象；\n"
        "两步之间刷新页面，让浏览器显示中间结果。\n\n"
        "用法:\n"
        "    StepSeries(btn).then(load).then(show)\n"
        "    StepSeries(btn, \"click\").then(f, [1, 2])    # 以 f(1, 2) 调用\n"
        "    StepSeries(btn).then(g, inputs=\"文本\")        # 以 g(\"文本\") 调用");
    ns["__init__"] = lk::function(
        {"__init__", lk::sig({"self", "component", {"event_type", "click"}, {"event_data", nullptr}}),
         "参数:\n    component: 组件对象\n    event_type: 事件名，默认 \"click\"\n    event_data: 随事件传给处理函数的数据",
         "StepSeries.__init__"},
        init);
    ns["then"] = lk::function(
        {"then", lk::sig({"self", {"func", nullptr}, "*args", "**kwargs"}),
         "添加一步并返回步骤链本身，可以连续调用。\n\n"
         "参数:\n    func: 这一步要执行的函数\n    inputs: 输入（关键字，或第一个额外的位置参数）；列表会展开为位置参数\n"
         "    outputs: 输出（仅随步骤保存）\n\n第一步加入时自动调用 build()。",
         "StepSeries.then"},
        then);
    ns["build"] = lk::function(
        {"build", lk::sig({"self"}), "把步骤链安装为组件该事件的处理函数，返回组件。", "StepSeries.build"}, build);
    return lk::make_class("StepSeries", py::make_tuple(py::handle((PyObject*)&PyBaseObject_Type)), ns);
}

}  // namespace

}  // namespace lk::stepseries

LK_MODULE(stepseries, "lumenkit.lk_core.stepseries") {
    m.attr("__doc__") = py::str("步骤链 StepSeries：在组件事件上依次执行多个步骤。");
    m.attr("inspect") = lk::import("inspect");
    py::object main = lk::import("lk_core.main");
    m.attr("update_cm") = main.attr("update_cm");
    m.attr("getcm") = main.attr("getcm");
    m.attr("handle_event_data") = lk::import("lk_core.utils").attr("handle_event_data");
    m.attr("StepSeries") = lk::stepseries::make_class();
}
