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

// Keeps what `make` returns in a Local while it awaits what `wait` returns: each is held only
// where the collector looks (a Local, the awaited iterator, the arguments).
Async hold_and_wait(Args a) {
    Local held = call(a["make"]);
    co_await call(a["wait"]);
    co_return held;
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

// An attribute rule: "dyn_" names read as their own text upper-cased, "boom" fails, others miss.
py::object dynamic_attr(PyObject*, PyObject* name) {
    std::string n = text_of(name);
    if (n == "boom") raise(PyExc_KeyError, "boom");
    if (n.rfind("dyn_", 0) == 0) return steal(PyObject_CallMethodNoArgs(name, "upper"_id));
    return {};
}

// ---- the component shape ----------------------------------------------------------------------

namespace component = lk::component;

component::Into into_named(py::handle name) {
    std::string n = text_of(name);
    if (n == "data") return component::Into::data;
    if (n == "attribute") return component::Into::attribute;
    return component::Into::own_data;
}

component::Through through_named(py::handle name) {
    std::string n = text_of(name);
    if (n == "before_write") return component::Through::before_write;
    if (n == "after_write") return component::Through::after_write;
    return component::Through::none;
}

// A value input: its keys into the caller's data, the label pasted into the template, a
// write-back handler; every keyword it does not take is handed on to `vuetify`.
py::object probe_input(Args& a) {  // (**kwargs)
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    component::take(kw, "data"_id, Py_None);
    setitem(data, "value"_id, component::take(kw, "value"_id, py::int_(0)));
    py::object label = component::take(kw, "label"_id, py::str(""));
    component::WriteBack write_back{
        .key = "value"_id,
        .callback = component::take(kw, "onchange"_id, Py_None),
        .into = into_named(component::take(kw, "into"_id, py::str("own_data"))),
        .through = through_named(component::take(kw, "through"_id, py::str("none"))),
        .event_data = component::take(kw, "eventData"_id, Py_None),
    };
    std::string text = "<el-input v-model=\"data.value\" label=\"" + component::escaped(label) + "\">" +
                       component::escaped(label) + "</el-input>";
    py::object handler = component::handler("myonchange", "probe_input.<locals>.myonchange", std::move(write_back));
    py::dict handlers;
    handlers["onchange"] = handler;
    py::object c = component::vuetify(py::str(text), {{"data"_id, data}, {"handlers"_id, handlers}}, kw);
    lk::state_of<component::WriteBack>(handler).component = c;
    return c;
}

// A button: the click handed on through handle_event_data to a callback called by its count.
const lk::Text kButton = R"vue(<el-button @click="onserver('click', $event)">{{ data.label }}</el-button>)vue";

py::object probe_button(Args& a) {  // (label, onclick=None, eventData=None)
    py::dict data;
    data["label"] = a["label"];
    py::object handlers = py::none();
    if (truthy(a["onclick"])) {
        py::dict h;
        h["click"] = component::handler(
            "wrapped_click", "probe_button.<locals>.wrapped_click",
            component::PassOn{a["onclick"], component::positional_count(a["onclick"]), true, a["eventData"]});
        handlers = h;
    }
    return component::vuetify(kButton, {{"data"_id, data}, {"handlers"_id, handlers}, {"with_context"_id, Py_False}});
}

const lk::Text kVue = R"vue(<template><div>{{ items }}</div></template>)vue";

py::object probe_vue(Args& a) {  // (data, onselect=None)
    py::dict handlers;
    if (truthy(a["onselect"])) handlers["onSelect"] = a["onselect"];
    return component::loadvue({{"template"_id, kVue}, {"data"_id, a["data"]}, {"handlers"_id, handlers}});
}

py::object probe_space(Args& a) {  // (**kwargs)
    py::dict content;
    content["options"] = a.kwargs();
    return component::add_component({"space"_id}, {{"content"_id, content}});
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
    m.attr("hold_and_wait") = function({"hold_and_wait", sig({"make", "wait"})}, hold_and_wait);

    m.attr("noop") = function({"noop", sig({"a", "b"})}, [](Args&) {});
    // Throws the standard exception named, as library code in a kit function may.
    m.attr("throw_cpp") = function({"throw_cpp", sig({"kind"})}, [](Args& a) {
        std::string kind = text_of(a["kind"]);
        if (kind == "bad_alloc") throw std::bad_alloc();
        if (kind == "length_error") throw std::length_error("basic_string::_M_create");
        if (kind == "overflow_error") throw std::overflow_error("too large");
        throw std::runtime_error(kind);
    });
    m.attr("apply") = function({"apply", sig({"f", "*args"})}, [](Args& a) {
        return steal(PyObject_Call(a["f"].ptr(), a.varargs().ptr(), nullptr));
    });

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

    // Names: one interned str per literal.
    m.attr("probe_name") = function({"probe_name", sig({})}, [](Args&) { return borrow("probe_name"_id); });

    // A class named once: methods and properties get "Counter.<name>" as qualified name.
    static const Sig* bump_sig = sig({"self", {"by", 1}});
    Class counter("Counter");
    counter.doc("计数器。")
        .def("bump", bump_sig, [](Args& s) {
            py::object count = attr(s[0], "_count"_id);
            set_attr(s[0], "_count"_id, steal(PyNumber_Add(count.ptr(), s[1].ptr())));
            return s[0];
        })
        .property("count", [](Args& s) { return attr(s[0], "_count"_id); },
                  [](Args& s) { set_attr(s[0], "_count"_id, s[1]); })
        .set("_count", py::int_(0));
    m.attr("Counter") = counter.make();

    Class rule("Rule");
    rule.getattr<dynamic_attr>();
    m.attr("Rule") = rule.make();

    m.attr("probe_input") = function({"probe_input", sig({"**kwargs"})}, probe_input);
    m.attr("probe_button") = function({"probe_button", sig({"label", {"onclick", nullptr}, {"eventData", nullptr}})},
                                      probe_button);
    m.attr("probe_vue") = function({"probe_vue", sig({"data", {"onselect", nullptr}})}, probe_vue);
    m.attr("probe_space") = function({"probe_space", sig({"**kwargs"})}, probe_space);
    m.attr("escaped") = function({"escaped", sig({"value"})},
                                 [](Args& s) { return py::str(component::escaped(s[0])); });
    m.attr("kebab") = function({"kebab", sig({"name"})}, [](Args& s) { return component::kebab(s[0]); });
    m.attr("copy_kebab") = function({"copy_kebab", sig({"**kwargs"})}, [](Args& s) {
        py::dict into;
        component::copy_kebab(s.kwargs(), into, {"css_class"_id, "className"_id});
        return into;
    });
    m.attr("positional_count") = function({"positional_count", sig({"f"})},
                                          [](Args& s) { return py::int_(component::positional_count(s[0])); });
    m.attr("call_by_count") = function({"call_by_count", sig({"f", "event"})}, [](Args& s) {
        return py::make_tuple(component::positional_count(s[0]),
                              component::call_by_count(s[0], component::positional_count(s[0]), s[1]));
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
