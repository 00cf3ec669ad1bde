// Test-only module: exercises each piece of the kit so its tests can watch it from Python.
#include "lk/kit.hpp"

namespace {

using namespace lk;

// Returns what the call bound, by parameter name, so tests compare it with a Python def.
py::object bound(Args& a) {
    py::dict d;
    for (size_t i = 0; i < a.size(); ++i) d[py::str(a.sig->params[i].name)] = a[i];
    return d;
}

// A handler that keeps its component alive, as component closures do.
struct Handler {
    py::object component;
    void refs(auto&& visit) { visit(component); }
    py::object operator()(Args& a) { return py::make_tuple(component, a["event"]); }
};

Async add_later(Args a) {
    py::object asyncio = import("asyncio");
    co_await asyncio.attr("sleep")(0);
    py::object x = a["a"], y = a["b"];
    co_return py::reinterpret_steal<py::object>(check(PyNumber_Add(x.ptr(), y.ptr())));
}

Async await_value(Args a) {
    py::object got = co_await a["awaitable"];
    co_return py::make_tuple("got", got);
}

Async catch_error(Args a) {
    try {
        co_await a["awaitable"];
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        co_return py::str("caught ") + py::str(e.value());
    }
    co_return py::str("no error");
}

Async fail_now(Args) {
    raise(PyExc_ValueError, "boom");
    co_return py::none();
}

// A generator for contextlib.contextmanager: yields, then records how the block ended.
Generator guarded(Args a) {
    py::list log = a["log"];
    log.append("enter");
    try {
        co_yield py::str("inside");
    } catch (py::error_already_set&) {
        log.append("exit");
        throw;
    }
    log.append("exit");
    co_return py::none();
}

}  // namespace

LK_MODULE(kitprobe, "kitprobe") {
    struct Def {
        const char* name;
        const Sig* sig;
    };
    static const Def defs[] = {
        {"button", sig({"label", {"block", false}, "**kwargs"})},
        {"kwonly", sig({"*", "a", {"b", 1}})},
        {"mixed", sig({"a", "b", "/", "c", {"d", 4}, "*args", "e", {"f", 6}, "**kw"})},
        {"nothing", sig({})},
        {"three", sig({"x", "y", "z"})},
    };
    for (const Def& d : defs) m.attr(d.name) = function({d.name, d.sig, "探针"}, bound);

    static const Sig* handler_sig = sig({"event"});
    m.attr("make_handler") = function({"make_handler", sig({"component"})}, [](Args& a) {
        return function({"wrapped_click", handler_sig, nullptr, "make_handler.<locals>.wrapped_click"},
                        Handler{a["component"]});
    });

    m.attr("add_later") = function({"add_later", sig({"a", "b"})}, add_later);
    m.attr("await_value") = function({"await_value", sig({"awaitable"})}, await_value);
    m.attr("catch_error") = function({"catch_error", sig({"awaitable"})}, catch_error);
    m.attr("guarded") = import("contextlib").attr("contextmanager")(function({"guarded", sig({"log"})}, guarded));
    m.attr("fail_now") = function({"fail_now", sig({})}, fail_now);

    m.attr("noop") = function({"noop", sig({"a", "b"})}, [](Args&) {});

    // A per-call local subclass of a given base with a property, as component handles are.
    m.attr("local_subclass") = function({"local_subclass", sig({"base", "record"})}, [](Args& a) {
        py::dict ns;
        ns["data"] = property(
            function({"data", sig({"self"})}, [](Args& s) { return s["self"].attr("_record")["data"]; }),
            function({"data", sig({"self", "value"})}, [](Args& s) {
                s["self"].attr("_record")["data"] = s["value"];
                return py::none();
            }));
        ns["__init__"] = function({"__init__", sig({"self", "record"}), nullptr, "local_subclass.<locals>.myprops.__init__"},
                                  [](Args& s) {
                                      base_setattr(s["self"], py::str("_record"), s["record"]);
                                      return py::none();
                                  });
        py::object cls = make_class("myprops", py::make_tuple(a["base"]), ns, "local_subclass.<locals>.myprops");
        return cls(a["record"]);
    });

    // A real dict subclass whose item writes set a flag kept as an instance attribute.
    py::dict ns;
    ns["__setitem__"] = function({"__setitem__", sig({"self", "key", "value"})}, [](Args& a) {
        check(PyDict_SetItem(a[0].ptr(), a[1].ptr(), a[2].ptr()));
        static PyObject* changed = PyUnicode_InternFromString("_changed");
        base_setattr(a[0], changed, Py_True);
        return py::none();
    });
    m.attr("TrackDict") = make_class("TrackDict", py::make_tuple(py::handle((PyObject*)&PyDict_Type)), ns);
}
