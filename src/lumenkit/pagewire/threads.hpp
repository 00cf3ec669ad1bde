// Threaded callbacks: a handler run in the loop's executor with its client set, failures
// reported, the page refreshed after; and keyword defaults taken from the calling context.
#pragma once

#include "shared.hpp"

namespace lk::pagewire {
namespace {

const FuncSpec my_error_handle_spec{"my_error_handle", sig({"e"}), "错误处理占位：什么也不做。"};

void my_error_handle(Args&) {}

// Reports on the console first and in the browser last, so a failing `notify` still leaves the
// console output. The traceback helper is given the module and not the exception, so keep
// `handling` in scope across that call.
void report_failure(py::error_already_set& e) {
    Handled handling(e);
    py::str text = failure_text(e.value());
    report_line(myprint(), plus("线程执行出错: ", text));
    report_traceback(lk::import("traceback"));
    call(global("notify"_id), {}, {{"title"_id, py::str("App Error")}, {"msg"_id, text}, {"type"_id, py::str("error")}});
}

const FuncSpec execute_func_with_error_handling_spec{
    "execute_func_with_error_handling", sig({"func", "args", "kwargs", "client_id", "task_id", "loop", "default_start", "default_end"}),
    "在工作线程中运行回调：先设置客户端，出错时在控制台和浏览器报告，最后总是刷新页面。"};

// Two nested try blocks stand in for Python's try/except/finally. The inner one turns an ordinary
// Exception into a report and a None result; the outer one holds back whatever else escapes,
// including an error raised while reporting, until default_end has run.
py::object execute_func_with_error_handling(Args& a) {
    py::object func = a["func"], client_id = a["client_id"], task_id = a["task_id"], loop = a["loop"];
    py::object result = py::none();
    std::optional<py::error_already_set> failure;
    try {
        try {
            // Must come before the callback, which then runs with the client set. Being inside the
            // inner try, its own failure is reported like the callback's.
            a["default_start"](client_id, task_id, loop);
            py::object args = steal(PySequence_Tuple(a["args"].ptr()));
            py::dict kwargs;
            check(PyDict_Merge(kwargs.ptr(), a["kwargs"].ptr(), 1));
            result = call_with(func, args, kwargs);
            // A coroutine function's body runs here, on the worker, to its end.
            if (truthy(attr(global("asyncio"_id), "iscoroutine"_id)(result))) result = attr(global("asyncio"_id), "run"_id)(result);
        } catch (py::error_already_set& e) {
            // KeyboardInterrupt, SystemExit and others that do not derive from Exception are not
            // reported; they go to the outer block and are raised again at the end.
            if (!e.matches(PyExc_Exception)) throw;
            report_failure(e);
            result = py::none();
        }
    } catch (py::error_already_set& e) {
        failure.emplace(std::move(e));
    } catch (...) {
        // Turns a C++ exception into the current Python error first, because the failure
        // constructed next picks up that error.
        restore_current_exception();
        failure.emplace();
    }
    try {
        a["default_end"]();
    } catch (py::error_already_set& e) {
        // As with Python's finally, the newer error wins and the earlier one becomes its
        // __context__. PyException_SetContext steals a reference, hence the inc_ref.
        if (failure) PyException_SetContext(e.value().ptr(), failure->value().inc_ref().ptr());
        throw;
    }
    if (failure) throw *failure;
    return result;
}

// The call with no arguments that the executor runs on a worker thread. It carries everything
// gathered on the loop's thread and looks up execute_func_with_error_handling only when it runs,
// so a rebinding of that global takes effect.
struct Job {
    py::object func, args, kwargs, client_id, task_id, loop, start, end;
    void refs(auto&& visit) {
        visit(func), visit(args), visit(kwargs), visit(client_id);
        visit(task_id), visit(loop), visit(start), visit(end);
    }
    py::object operator()(Args&) {
        return global("execute_func_with_error_handling"_id)(func, args, kwargs, client_id, task_id, loop, start, end);
    }
};

const FuncSpec job_spec{"<lambda>", sig({}), nullptr, "thread.<locals>.wrapper.<locals>.<lambda>"};

const FuncSpec thread_wrapper_spec{"wrapper", sig({"*args", "**kwargs"}), nullptr, "thread.<locals>.wrapper"};

struct ThreadWrapper {
    py::object func, start, end;
    void refs(auto&& visit) { visit(func), visit(start), visit(end); }
    py::object operator()(Args& a) {
        // Read here, on the loop's thread, because run_in_executor does not carry context
        // variables over to the worker; default_start sets the client again there.
        py::object client_id = current_client();
        py::object asyncio = global("asyncio"_id);
        // Raises RuntimeError when no loop is running in this thread, so a decorated callback can
        // only be called from inside the loop.
        py::object loop = method(asyncio, "get_running_loop"_id);
        py::object task_id = id_of(method(asyncio, "current_task"_id));
        py::object job = lk::function(job_spec, Job{func, a.varargs(), a.kwargs(), client_id, task_id, loop, start, end});
        // None selects the loop's default executor. The caller gets a future at once; after an
        // ordinary Exception in the callback it resolves to None, as that was already reported.
        return attr(loop, "run_in_executor"_id)(py::none(), job);
    }
};

const FuncSpec default_start_spec{"default_start", sig({{"client_id", 0}, {"task_id", 0}, {"loop", nullptr}}), nullptr,
                                   "thread.<locals>.default_start"};

// Only client_id is used; task_id and loop are accepted because the runner passes all three by
// position.
void default_start(Args& s) { global("set_context_var"_id)(global("ctx_clientid"_id), s["client_id"]); }

const FuncSpec default_end_spec{"default_end", sig({}), nullptr, "thread.<locals>.default_end"};

void default_end(Args&) { global("refresh_page"_id)(); }

const FuncSpec thread_spec{"thread", sig({"func"}), "装饰器：回调在线程池中运行，出错时报告，结束时刷新页面。"};

py::object thread(Args& a) {
    py::object func = a["func"];
    py::object start = lk::function(default_start_spec, default_start);
    py::object end = lk::function(default_end_spec, default_end);
    py::object wrapper = lk::function(thread_wrapper_spec, ThreadWrapper{func, start, end});
    wrapper = global("wraps"_id)(func)(wrapper);
    // Set after `wraps`, which copies the function's __dict__ and could overwrite it. Callers that
    // inspect the wrapper see the callback's parameters instead of *args and **kwargs.
    set_attr(wrapper, "__signature__"_id, attr(global("inspect"_id), "signature"_id)(func));
    return wrapper;
}

const FuncSpec keyword_wrapper_spec{"wrapper", sig({"*args", "**kwargs"}), nullptr, "mywrapper2.<locals>.wrapper"};

struct KeywordContextWrapper {
    py::object func;
    void refs(auto&& visit) { visit(func); }
    // The call's keywords are merged into the context's own dict, so they win over its defaults
    // and remain there for later readers of that dict. With {"a": 1, "b": 2} in the context, a
    // call with b=3 runs func with a=1, b=3. func is called with a copy.
    py::object operator()(Args& a) {
        py::object context = method(global("context_kwargs"_id), "get"_id);
        call_with(attr(context, "update"_id), py::tuple(), a.kwargs());
        py::dict copy;
        check(PyDict_Merge(copy.ptr(), context.ptr(), 1));
        return call_with(func, a.varargs(), copy);
    }
};

const FuncSpec mywrapper2_spec{"mywrapper2", sig({"func"}), "装饰器：调用时用上下文中的默认关键字参数补全关键字参数。"};

py::object mywrapper2(Args& a) {
    py::object wrapper = lk::function(keyword_wrapper_spec, KeywordContextWrapper{a["func"]});
    return global("wraps"_id)(a["func"])(wrapper);
}

}  // namespace
}  // namespace lk::pagewire
