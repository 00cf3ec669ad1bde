// Charts: an ECharts option that the browser draws in an area of a given size. A record of its
// own kind ("echarts"), registered directly; the handle it returns reads and writes the record
// that the current client's manager holds under its id, afresh on every access.
#include "lk/kit.hpp"

#include <string>

namespace lk::echarts {
namespace {

namespace component = lk::component;

constexpr const char* kHandle = "echarts.<locals>.myprops";

// ---- the handle -------------------------------------------------------------------------------

py::object record_of(py::handle self) {
    py::object components = attr(call(global("getcm"_id)), "components"_id);
    return getitem(components, attr(self, "id"_id));
}

py::object content_of(py::handle self) { return getitem(record_of(self), "content"_id); }

// One content key, and the private attribute that keeps the last value seen (none: no copy).
struct Key {
    PyObject* key;
    PyObject* copy;
};

Key option_key() { return {"option"_id, "_option"_id}; }
Key width_key() { return {"width"_id, "_width"_id}; }
Key height_key() { return {"height"_id, "_height"_id}; }
Key border_key() { return {"border"_id, nullptr}; }

struct Read {
    Key k;
    py::object operator()(Args& a) {
        py::object value = getitem(content_of(a[0]), k.key);
        if (k.copy) set_attr(a[0], k.copy, value);
        return value;
    }
};

// The record first, then the push, then the copy: a setter that finds no record changes nothing.
struct Write {
    Key k;
    void operator()(Args& a) {
        setitem(content_of(a[0]), k.key, a[1]);
        method(a[0], "update_cm"_id);
        if (k.copy) set_attr(a[0], k.copy, a[1]);
    }
};

// `props.__init__(self, res)`, then the copies of what was registered.
struct Init {
    py::object base;
    void refs(auto&& visit) { visit(base); }
    void operator()(Args& a) {
        call(attr(base, "__init__"_id), a[0], a[1]);
        py::object content = getitem(a[1], "content"_id);
        for (const Key& k : {option_key(), width_key(), height_key()}) set_attr(a[0], k.copy, getitem(content, k.key));
    }
};

void update_option(Args& a) { set_attr(a[0], "option"_id, a[1]); }

void send_method(py::handle self, PyObject* name) {
    py::dict payload;
    setitem(payload, "cid"_id, attr(self, "id"_id));
    setitem(payload, "method"_id, name);
    call(global("send_message"_id), "call_method"_id, payload);
}
void resize(Args& a) { send_method(a[0], "resize"_id); }
void clear(Args& a) { send_method(a[0], "clear"_id); }

// Server side only: the dispatcher reads "handlers" at every event, so nothing is pushed.
void on_click(Args& a) {
    py::object record = record_of(a[0]);
    if (!contains(record, "handlers"_id) || getitem(record, "handlers"_id).is_none())
        setitem(record, "handlers"_id, steal(PyDict_New()));
    setitem(getitem(record, "handlers"_id), "click"_id, a[1]);
}

template <class S>
py::object member(const char* name, const Sig* s, S impl) {
    std::string qualname = std::string(kHandle) + "." + name;
    return function({name, s, nullptr, qualname.c_str()}, std::move(impl));
}

// Every member but the constructor is the same for every call's class: made once.
py::handle shared_members() {
    static lk::Once made;
    return made.get([] {
        static const Sig* self_sig = sig({"self"});
        static const Sig* value_sig = sig({"self", "value"});
        py::dict ns;
        for (auto [name, k] : {std::pair{"option", option_key()}, {"width", width_key()},
                                  {"height", height_key()}, {"border", border_key()}})
            ns[name] = lk::property(member(name, self_sig, Read{k}), member(name, value_sig, Write{k}));
        ns["update_option"] = member("update_option", sig({"self", "option"}), update_option);
        ns["resize"] = member("resize", self_sig, resize);
        ns["clear"] = member("clear", self_sig, clear);
        ns["on_click"] = member("on_click", sig({"self", "handler"}), on_click);
        return ns;
    });
}

// ---- the component ----------------------------------------------------------------------------

py::object echarts(Args& a) {  // (option=None, width, height, border, handlers, **kwargs)
    static const Sig* init_sig = sig({"self", "res"});
    py::object option = a[0].is_none() ? steal(PyDict_New()) : a[0];
    py::dict content;
    setitem(content, "option"_id, option);
    setitem(content, "width"_id, a[1]);
    setitem(content, "height"_id, a[2]);
    setitem(content, "border"_id, a[3]);
    py::object record =
        component::add_component({"echarts"_id}, {{"content"_id, content}, {"handlers"_id, a[4]}}, {}, a.kwargs());

    py::object props = global("props"_id);
    py::dict ns;
    ns["__init__"] = member("__init__", init_sig, Init{props});
    check(PyDict_Update(ns.ptr(), shared_members().ptr()));
    py::object myprops = make_class("myprops", py::make_tuple(props), ns, kHandle);
    return call(myprops, record);
}

}  // namespace
}  // namespace lk::echarts

LK_MODULE(echarts, "lumenkit.lk_ui.echarts") {
    m.attr("getcm") = lk::from_import("lk_core", "getcm");
    m.attr("send_message") = lk::from_import("lk_core", "send_message");
    m.attr("props") = lk::from_import("lk_core.component", "props");
    static const lk::Sig* sig = lk::sig({{"option", nullptr}, {"width", "100%"}, {"height", "400px"},
                                         {"border", true}, {"handlers", nullptr}, "**kwargs"});
    m.attr("echarts") = lk::function(
        {"echarts", sig, "创建 ECharts 图表：option 为图表配置，返回可读写配置、宽高与边框的句柄，可调整大小、清空和绑定点击。"},
        lk::echarts::echarts);
}
