// Step chains: callables queued on one event of one component, run in order after the handler
// the component already had, each handed the previous result or the event.
#include "lk/kit.hpp"

#include <vector>

namespace lk::stepseries {

namespace {

namespace component = lk::component;
using lk::call_vector;

// Three answers rather than a bool, because some callables, certain C builtins among them, expose
// no signature; call_preferring has to treat those differently from a plain mismatch.
enum class Fit { yes, no, unknown };

// Asks Python's inspect whether func would accept args as positional arguments, without running
// func.
Fit fits(py::handle func, const std::vector<py::object>& args) {
    py::object signature;
    try {
        signature = call(attr(lk::global("inspect"_id), "signature"_id), func);
    } catch (py::error_already_set& e) {
        // KeyboardInterrupt and SystemExit do not derive from Exception, so they pass through here
        // instead of being taken for an unreadable signature.
        if (!e.matches(PyExc_Exception)) throw;
        return Fit::unknown;
    }
    try {
        // bind matches the arguments against the parameters and raises TypeError on a mismatch;
        // its result is not needed.
        call_vector(attr(signature, "bind"_id), args);
        return Fit::yes;
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_TypeError)) throw;
        return Fit::no;
    }
}

// The preferred arguments when the signature takes them, else the fallback. Deciding before the
// call keeps a TypeError raised inside the step from running its body a second time; only a
// callable whose signature cannot be read is retried after a TypeError.
py::object call_preferring(py::handle func, const std::vector<py::object>& preferred,
                           const std::vector<py::object>& fallback) {
    switch (fits(func, preferred)) {
        case Fit::yes: return call_vector(func, preferred);
        case Fit::no: return call_vector(func, fallback);
        case Fit::unknown: break;
    }
    try {
        return call_vector(func, preferred);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_TypeError)) throw;
    }
    return call_vector(func, fallback);
}

// Picks the arguments for one step: explicit inputs win, then a previous result that is not None,
// then the event. None counts as absent in both places, so a step that returns None hands the
// event, not None, to its successor.
py::object run_step(py::handle func, py::handle inputs, py::handle previous_result, long argcount,
                    py::handle event) {
    auto one = [](py::handle o) { return std::vector<py::object>{py::reinterpret_borrow<py::object>(o)}; };
    // A list is spread: [1, 2] gives func(1, 2), and an empty list gives func(). A tuple is not a
    // list and goes through the next branch as a single argument.
    if (!inputs.is_none() && PyList_Check(inputs.ptr())) {
        std::vector<py::object> args;
        for (auto a : inputs) args.push_back(py::reinterpret_borrow<py::object>(a));
        return call_vector(func, args);
    }
    if (!inputs.is_none()) return call(func, inputs);
    // A step that cannot take the previous result is called with no arguments, and that result is
    // dropped.
    if (!previous_result.is_none()) return call_preferring(func, one(previous_result), {});
    if (argcount == 0) return call(func);
    if (argcount == 1) return call(func, event);
    // Any other count tries the bare call first. With a count of 2, f(a=1, b=2) binds without
    // arguments and runs on its defaults, while f(a, b=2) does not and receives the event.
    return call_preferring(func, {}, one(event));
}

// Lets the browser show what a step changed before the next one runs; pagewire may be absent.
void refresh_page() {
    try {
        call(attr(lk::import("pagewire"), "refresh"_id));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
}

// One event's run of the chain, in slots the collector sees: they become the Args of the
// coroutine that finishes the run once a step has handed back work still to be done.
enum Slot : size_t { kSeries, kEventData, kEvent, kSteps, kFunc, kResult, kAwaited, kSlots };

// The next step's result, its callable in kFunc; a null handle once the queue is done.
py::object next_step(Args& run) {
    PyObject* next = PyIter_Next(run[kSteps].ptr());
    if (!next) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return {};
    }
    py::object step = py::reinterpret_steal<py::object>(next);
    run[kFunc] = getitem(step, "func"_id);
    py::object inputs = getitem(step, "inputs"_id);
    getitem(step, "outputs"_id);  // read with the other two: a step lacking one fails alike
    return run_step(run[kFunc], inputs, run[kResult], component::positional_count(run[kFunc]), run[kEvent]);
}

// The run from the end of stage `at` (-1: the component's own handler; i: step i), given that
// stage's result: false once the queue is done, true at a result still to be awaited (in
// kAwaited, `at` then its stage). Each step starts only after the one before it has ended.
bool run_on(Args& run, long& at, py::object result) {
    for (;;) {
        if (at < 0) {
            run[kEvent] = component::handle_event_data(run[kEvent], run[kEventData]);
            run[kResult] = py::none();
            // The queue is read now: steps added after build run too.
            run[kSteps] = py::iter(attr(run[kSeries], "queue"_id));
        } else {
            run[kResult] = std::move(result);
            if (size_t(at) + 1 < py::len(attr(run[kSeries], "queue"_id))) refresh_page();
        }
        ++at;
        result = next_step(run);
        if (!result) return false;
        if (component::still_to_run(run[kFunc], result)) {
            run[kAwaited] = std::move(result);
            return true;
        }
    }
}

Async finish_run(Args run, long at) {
    for (;;) {
        Local done = co_await run[kAwaited];
        run[kAwaited] = py::none();
        if (!run_on(run, at, done)) co_return py::none();
    }
}

struct HandleEvent {
    py::object series, previous_handler, event_data;
    void refs(auto&& visit) { visit(series), visit(previous_handler), visit(event_data); }

    py::object operator()(Args& a) {
        Args run;
        run.v.assign(kSlots);
        run[kSeries] = series, run[kEventData] = event_data, run[kEvent] = a["event"];
        long at = -1;
        py::object result = py::none();
        if (lk::truthy(previous_handler)) result = call(previous_handler, run[kEvent]);
        if (component::still_to_run(previous_handler, result))
            run[kAwaited] = std::move(result);
        else if (!run_on(run, at, std::move(result)))
            return py::none();
        return lk::coroutine(finish_run(std::move(run), at));
    }
};

const FuncSpec init_spec{
    "__init__", sig({"self", "component", {"event_type", "click"}, {"event_data", nullptr}}),
    "参数:\n    component: 组件对象\n    event_type: 事件名，默认 \"click\"\n    event_data: 随事件传给处理函数的数据"};

void init(Args& a) {
    py::handle self = a[0];
    set_attr(self, "component"_id, a["component"]);
    set_attr(self, "event_type"_id, a["event_type"]);
    set_attr(self, "event_data"_id, a["event_data"]);
    // Each series starts with its own empty list; then relies on this to recognise the first step.
    set_attr(self, "queue"_id, py::list());
}

const FuncSpec build_spec{"build", sig({"self"}), "把步骤链安装为组件该事件的处理函数，返回组件。"};

// Wraps whatever handler the component's record holds for the event. Two series on the same event
// therefore nest, the later one running the earlier one first. Call it once per series: a second
// call would take the series' own runner as the previous handler and run the steps twice.
py::object build(Args& a) {
    py::handle self = a[0];
    py::object event_data = attr(self, "event_data"_id);
    py::object components = attr(call(lk::global("getcm"_id)), "components"_id);
    py::object record = method(components, "get"_id, attr(attr(self, "component"_id), "id"_id));
    if (!lk::truthy(record)) {
        lk::print(concat({py::str("[StepSeries.build] ERROR: component "), str_of(attr(attr(self, "component"_id), "id"_id)),
                          py::str(" not found in cm")}));
        return attr(self, "component"_id);
    }
    py::object event_type = attr(self, "event_type"_id);
    py::object handlers = method(record, "get"_id, "handlers"_id);
    py::object previous = py::none();
    if (lk::truthy(handlers) && contains(handlers, event_type)) previous = getitem(handlers, event_type);

    py::object runner = component::handler("handle_event", "StepSeries.build.<locals>.handle_event",
                                           HandleEvent{py::reinterpret_borrow<py::object>(self), previous, event_data});
    // A new dict must be put into the record or the runner would be lost. An empty dict already
    // there is kept and filled in place.
    if (handlers.is_none()) {
        handlers = py::dict();
        setitem(record, "handlers"_id, handlers);
    }
    setitem(handlers, event_type, runner);
    // Comes after the runner is stored, so the update sees the record with its new handler.
    call(lk::global("update_cm"_id), attr(attr(self, "component"_id), "id"_id));
    return attr(self, "component"_id);
}

const FuncSpec then_spec{
    "then", sig({"self", {"func", nullptr}, "*args", "**kwargs"}),
    "添加一步并返回步骤链本身，可以连续调用。\n\n"
    "参数:\n    func: 这一步要执行的函数\n    inputs: 输入（关键字，或第一个额外的位置参数）；列表会展开为位置参数\n"
    "    outputs: 输出（仅随步骤保存）\n\n第一步加入时自动调用 build()。"};

py::object then(Args& a) {
    py::object self = a[0];
    py::tuple extra = a.varargs();
    py::dict kwargs = a.kwargs();
    py::object inputs = dict_get(kwargs, "inputs"_id);
    // A null object means the keyword was not given. An explicit inputs=None stays None even when
    // an extra positional argument follows func.
    if (!inputs) inputs = extra.size() ? py::object(extra[0]) : py::none();
    py::object outputs = component::option(kwargs, "outputs"_id, Py_None);
    py::dict step;
    setitem(step, "func"_id, a["func"]);
    setitem(step, "inputs"_id, inputs);
    setitem(step, "outputs"_id, outputs);
    py::object queue = attr(self, "queue"_id);
    method(queue, "append"_id, step);
    // The test follows the append, so length 1 means the first step. Later steps need no build
    // because the installed handler reads the live queue.
    if (py::len(queue) == 1) method(self, "build"_id);
    return self;
}

py::object make_step_series() {
    Class cls("StepSeries", {(PyObject*)&PyBaseObject_Type});
    cls.doc("步骤链：把一串函数挂在组件的一个事件上，事件发生时依次执行。\n\n"
            "先调用组件原有的处理函数，然后每一步得到上一步的返回值或事件对象；\n"
            "两步之间刷新页面，让浏览器显示中间结果。\n\n"
            "用法:\n"
            "    StepSeries(btn).then(load).then(show)\n"
            "    StepSeries(btn, \"click\").then(f, [1, 2])    # 以 f(1, 2) 调用\n"
            "    StepSeries(btn).then(g, inputs=\"文本\")        # 以 g(\"文本\") 调用")
        .def(init_spec, init)
        .def(then_spec, then)
        .def(build_spec, build);
    return cls.make();
}

}  // namespace

}  // namespace lk::stepseries

LK_MODULE(stepseries, "lumenkit.lk_core.stepseries") {
    m.attr("__doc__") = py::str("步骤链 StepSeries：在组件事件上依次执行多个步骤。");
    m.attr("inspect") = lk::import("inspect");
    lk::from_import_into(m, "lk_core.main", {"update_cm", "getcm"});
    m.attr("handle_event_data") = lk::from_import("lk_core.utils", "handle_event_data");
    m.attr("StepSeries") = lk::stepseries::make_step_series();
}
