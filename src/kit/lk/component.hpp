// The component shape: what every component function of lk_ui does the same way. Read the
// options, fill the caller's `data` (or a fresh dict), build the template (pasted text escaped),
// register through `vuetify` / `loadvue` / `add_component`, wrap the handlers.
//
//   py::object data = lk::component::data_from(kw);                // the caller's, filled in place
//   lk::setitem(data, "value"_id, lk::component::option(kw, "value"_id, zero));
//   py::object onchange = lk::component::handler("myonchange", "rate.<locals>.myonchange",
//                                                lk::component::WriteBack{"value"_id, callback});
//   py::dict handlers;
//   handlers["onchange"] = onchange;
//   py::object c = lk::component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, handlers}});
//   lk::state_of<lk::component::WriteBack>(onchange).component = c;
#pragma once

#include "class.hpp"
#include "coro.hpp"
#include "statements.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lk::component {

// ---- keywords ---------------------------------------------------------------------------------

// `kwargs.get(name, fallback)`: an option read with its default, left among the keywords.
inline py::object option(py::handle kwargs, PyObject* name, py::handle fallback) {
    py::object v = dict_get(kwargs, name);
    return v ? v : py::reinterpret_borrow<py::object>(fallback);
}

// `kwargs.pop(name, fallback)`: an option taken out, so it is not handed on.
inline py::object take(py::handle kwargs, PyObject* name, py::handle fallback) {
    py::object v = dict_get(kwargs, name);
    if (!v) return py::reinterpret_borrow<py::object>(fallback);
    check(PyDict_DelItem(kwargs.ptr(), name));
    return v;
}

// Each option of a table into `data`, in order: its keyword's value, else its default. The
// defaults may be temporaries (a list made for this call): they live until the call returns.
inline void fill(py::handle data, py::handle kwargs, std::initializer_list<Kw> table) {
    for (const Kw& o : table) setitem(data, o.name, option(kwargs, o.name, o.value));
}

// Vue attributes are kebab-case: the name with every "_" replaced by "-".
inline py::object kebab(py::handle name) {
    if (PyUnicode_FindChar(name.ptr(), '_', 0, PyUnicode_GET_LENGTH(name.ptr()), 1) == -1)
        return py::reinterpret_borrow<py::object>(name);
    return steal(PyUnicode_Replace(name.ptr(), "_"_id, "-"_id, -1));
}

// Every keyword not in `skip`, in order, into `into` under its kebab-case name.
inline void copy_kebab(py::handle kwargs, py::handle into, std::initializer_list<PyObject*> skip = {}) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kwargs.ptr(), &pos, &key, &value)) {
        bool skipped = false;
        for (PyObject* s : skip) skipped = skipped || PyUnicode_Compare(key, s) == 0;
        if (!skipped) setitem(into, kebab(key), value);
    }
}

// The data dictionary a component fills: the caller's own (written into, not copied), else a
// new dict for this call. Not checked: a value that is no mapping fails at the first write.
// `data_of(value)` for a `data=None` parameter; `data_from(kwargs)` for a `data` keyword, which
// only its absence replaces.
inline py::object data_of(py::handle value) {
    if (value && !value.is_none()) return py::reinterpret_borrow<py::object>(value);
    return steal(PyDict_New());
}
inline py::object data_from(py::handle kwargs) {
    py::object given = dict_get(kwargs, "data"_id);
    return given ? given : steal(PyDict_New());
}

// ---- registration -----------------------------------------------------------------------------


// `vuetify(template, name=value, ..., **passed_on)` through the module's global `vuetify`
// (imported from lk_core, replaceable by a test); keywords reach it in that order.
inline py::object vuetify(py::handle template_text, std::initializer_list<Kw> named, py::handle passed_on = {}) {
    return call_passing(global("vuetify"_id), {template_text}, named, passed_on);
}

// `loadvue(name=value, ...)` through the module's global `loadvue`.
inline py::object loadvue(std::initializer_list<Kw> named) {
    return call_passing(global("loadvue"_id), {}, named, {});
}

// `getcm().add_component(*args, **named, **passed_on)`: arguments as the component's record asks
// for them; `manager` when the caller already holds one (else the module's global `getcm` gives
// it). A name both given and passed on raises TypeError before anything is registered.
inline py::object add_component(std::initializer_list<py::handle> args, std::initializer_list<Kw> named = {},
                                py::handle manager = {}, py::handle passed_on = {}) {
    py::object held = manager ? py::reinterpret_borrow<py::object>(manager) : call(global("getcm"_id));
    if (!passed_on) return method(held, "add_component"_id, args, named);
    return call_passing(attr(held, "add_component"_id), args, named, passed_on);
}

// ---- template text ----------------------------------------------------------------------------

// Text pasted into a template shows as given and adds neither markup nor template syntax: the
// HTML special characters become character references, and so do braces, so "{{" can never
// open an interpolation (Vue decodes references after it has found its delimiters), and the
// backslash, which the front end strips from a "\@" that follows a blank. A lone surrogate (in
// the surrogatepass form utf8_of gives it) becomes a reference to its code point as well, so a
// text the channel can send as data never fails to paste.
inline std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        auto byte = [&](size_t at) { return static_cast<unsigned char>(text[at]); };
        if (byte(i) == 0xED && i + 2 < text.size() && (byte(i + 1) & 0xE0) == 0xA0) {
            unsigned point = 0xD000 | (unsigned(byte(i + 1) & 0x3F) << 6) | unsigned(byte(i + 2) & 0x3F);
            out += "&#" + std::to_string(point) + ";";
            i += 2;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            case '{': out += "&#123;"; break;
            case '}': out += "&#125;"; break;
            case '\\': out += "&#92;"; break;
            default: out += c;
        }
    }
    return out;
}

// str(value), escaped for pasting into a template.
inline std::string escaped(py::handle value) {
    py::object s = steal(PyObject_Str(value.ptr()));
    Py_ssize_t n = 0;
    if (const char* utf8 = PyUnicode_AsUTF8AndSize(s.ptr(), &n)) return escaped(std::string_view(utf8, size_t(n)));
    if (!PyErr_ExceptionMatches(PyExc_UnicodeEncodeError)) throw py::error_already_set();
    PyErr_Clear();  // a lone surrogate: read it through as utf8_of does
    return escaped(utf8_of(s.ptr()));
}

// A number pasted into a bound attribute (`:gutter`, `:min`), where the browser reads it as an
// expression: a finite float, or an integer that `operator.index` takes (a NumPy integer too; not
// a bool), written from its value as float.__repr__ and int.__repr__ give it (no subclass's own
// text). Anything else gives no text.
inline std::optional<std::string> number_text(py::handle value) {
    PyObject* v = value.ptr();
    if (PyBool_Check(v)) return std::nullopt;
    if (PyFloat_Check(v))
        return std::isfinite(PyFloat_AS_DOUBLE(v)) ? std::optional(text_of(steal(PyFloat_Type.tp_repr(v))))
                                                   : std::nullopt;
    if (PyLong_Check(v)) return text_of(steal(PyLong_Type.tp_repr(v)));
    if (!PyIndex_Check(v)) return std::nullopt;
    PyObject* whole = PyNumber_Index(v);
    if (!whole) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) throw py::error_already_set();
        PyErr_Clear();
        return std::nullopt;
    }
    return text_of(steal(PyLong_Type.tp_repr(steal(whole).ptr())));
}

// ---- child areas ------------------------------------------------------------------------------

// The first 8 characters of `str(uuid.uuid4())`, through the module's global `uuid`: the prefix of
// a child area's element id.
inline std::string element_prefix() {
    py::object text = steal(PyObject_Str(call(attr(global("uuid"_id), "uuid4"_id)).ptr()));
    return text_of(steal(PyUnicode_Substring(text.ptr(), 0, 8)));
}

// `inner_context(parent.id, key, element_id)`, through the module's global: the area handle whose
// with-block places new components into that element of the parent's template.
inline py::object area(py::handle parent, py::handle key, py::handle element_id) {
    return call(global("inner_context"_id), {attr(parent, "id"_id), key, element_id}, {});
}

// ---- the page script's callbacks --------------------------------------------------------------

// Declared positional parameters as `len(inspect.getfullargspec(f).args)` counts them (a bound
// method's self included); -1 when they cannot be read. A plain function, bound or not, is
// counted from its code and a plain kit function from its Sig, which is what inspect would read.
inline long positional_count(py::handle f) {
    PyObject* h = f.ptr();
    if (PyCodeObject* code = plain_code(PyMethod_Check(h) ? PyMethod_GET_FUNCTION(h) : h)) return code->co_argcount;
    if (const Sig* s = plain_sig(h)) return long(s->n_positional);
    try {
        py::object spec = call(attr(import("inspect"), "getfullargspec"_id), f);
        return long(py::len(attr(spec, "args"_id)));
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        return -1;
    }
}

// ---- callbacks that are coroutines ------------------------------------------------------------

// Whether a callback's result is work still to be done: a coroutine, or any awaitable that a
// coroutine function (inspect.iscoroutinefunction, which sees through functools.partial) gave.
// A `thread` job's future is neither: the job runs on its own.
inline bool still_to_run(py::handle callback, py::handle result) {
    if (is_coroutine(result)) return true;
    PyTypeObject* tp = Py_TYPE(result.ptr());
    if (!tp->tp_as_async || !tp->tp_as_async->am_await) return false;
    return truthy(call(attr(import("inspect"), "iscoroutinefunction"_id), callback));
}

namespace detail {
inline Async awaited(Args a) { co_return co_await a[0]; }
}  // namespace detail

// What a wrapper hands back once it has called its callback: the work still to be done as a
// coroutine, which the dispatcher awaits before the event is done (a failure in it reported as a
// plain callback's); None for anything else, as a plain callback's wrapper returns.
inline py::object handed_back(py::handle callback, py::object result) {
    if (!still_to_run(callback, result)) return py::none();
    if (is_coroutine(result)) return result;
    Args a;
    a.v.assign(1);
    a[0] = std::move(result);
    return coroutine(detail::awaited(std::move(a)));
}

// `callback(argument)`, and what its wrapper hands back.
inline py::object call_back(py::handle callback, py::handle argument) {
    return handed_back(callback, call(callback, argument));
}

// A callback called by its count: 0, no argument; 1, the event; any other count (-1 included)
// no argument, then the event only if that call raised TypeError. Returns the callback's result.
inline py::object call_by_count(py::handle f, long count, py::handle event) {
    if (count == 0) return call(f);
    if (count == 1) return call(f, event);
    try {
        return call(f);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_TypeError)) throw;
    }
    return call(f, event);
}

// `handle_event_data(event, event_data)`: the runtime's helper as this module imported it.
inline py::object handle_event_data(py::handle event, py::handle event_data) {
    return call(global("handle_event_data"_id), event, event_data);
}

// ---- handler wrappers -------------------------------------------------------------------------

// One positional parameter, `event`: the dispatcher hands such a handler the Event.
inline const Sig* event_sig() {
    static const Sig* s = sig({"event"});
    return s;
}

// A handler function named as the component's nested function ("button.<locals>.wrapped_click").
template <class S>
py::object handler(const char* name, const char* qualname, S state) {
    return function({name, event_sig(), nullptr, qualname}, std::move(state));
}

// Where a write-back puts the browser's value.
enum class Into {
    own_data,   // component._data[key]: the data dictionary itself, pushed with the next check
    data,       // component.data[key]: the property, which first pushes what is pending
    attribute,  // setattr(component, key, value): a public attribute write, pushed at once
};

// When the event goes through `handle_event_data`, if at all.
enum class Through { none, before_write, after_write };

inline void write_into(py::handle component, Into into, PyObject* key, py::handle value) {
    switch (into) {
        case Into::own_data: setitem(attr(component, "_data"_id), key, value); break;
        case Into::data: setitem(attr(component, "data"_id), key, value); break;
        case Into::attribute: set_attr(component, key, value); break;
    }
}

// The browser's value (`event.value`) written into the component's data, then the callback,
// when truthy, called with the event; a coroutine it gives is handed back, to be awaited.
// `component` is set once `vuetify` has returned.
struct WriteBack {
    PyObject* key;  // an interned data key ("value"_id)
    py::object callback;
    Into into = Into::own_data;
    Through through = Through::none;
    py::object event_data;  // handed to handle_event_data with every event
    bool skip_write = false;
    py::object component;

    void refs(auto&& visit) { visit(callback), visit(event_data), visit(component); }

    py::object operator()(Args& a) {
        py::object event = a[0];
        if (through == Through::before_write) event = handle_event_data(event, event_data);
        if (!skip_write) write_into(component, into, key, attr(event, "value"_id));
        if (through == Through::after_write) event = handle_event_data(event, event_data);
        return truthy(callback) ? call_back(callback, event) : py::none();
    }
};

// The event handed on, unchanged or through `handle_event_data`, to a callback called by its
// positional-parameter count (1, the default: always with the event). Nothing is written; a
// coroutine the callback gives is handed back, to be awaited.
struct PassOn {
    py::object callback;
    long argcount = 1;
    bool through_event_data = false;
    py::object event_data;

    void refs(auto&& visit) { visit(callback), visit(event_data); }

    py::object operator()(Args& a) {
        py::object event = a[0];
        if (through_event_data) event = handle_event_data(event, event_data);
        return truthy(callback) ? handed_back(callback, call_by_count(callback, argcount, event)) : py::none();
    }
};

// A component's one handler, made from a state that acts on the component (a WriteBack, or any
// state with a `component` field): `handlers` is the map to register, `bound(c)` tells the
// state its component once `vuetify` has returned, and returns it.
template <class S>
struct SoleHandler {
    py::object handler;
    py::dict handlers;

    SoleHandler(PyObject* event, const char* name, const char* qualname, S state)
        : handler(component::handler(name, qualname, std::move(state))) {
        setitem(handlers, event, handler);
    }
    py::object bound(py::object c) {
        state_of<S>(handler).component = c;
        return c;
    }
};

}  // namespace lk::component

// ---- shared by the component base (lk_core.vuetify and lk_core.template) ----------------------

namespace lk::vuefile {

// `base.__init__(self, res)`: the constructor of a handle class made on the runtime's `props`.
inline void init_base(py::handle base, py::handle self, py::handle res) { call(attr(base, "__init__"_id), self, res); }

namespace detail {

// The content of the record that the current client's manager holds under the handle's id.
inline py::object record_content(py::handle handle) {
    py::object manager = call(global("getcm"_id));
    return getitem(getitem(attr(manager, "components"_id), attr(handle, "id"_id)), "content"_id);
}

struct BaseInit {
    py::object base;
    void refs(auto&& visit) { visit(base); }
    void operator()(Args& a) { init_base(base, a[0], a[1]); }
};

inline py::object data_get(Args& a) { return getitem(record_content(a[0]), "data"_id); }

inline void data_set(Args& a) {
    setitem(record_content(a[0]), "data"_id, a[1]);
    method(a[0], "update_cm"_id);
}

}  // namespace detail

// Inline source travels in the record itself, as a data URL of its UTF-8 bytes.
inline py::object data_url(PyObject* text) {
    static const std::string prefix = "data:text/plain;base64,";
    if (PyUnicode_CheckExact(text)) {
        Py_ssize_t n = 0;
        const char* utf8 = PyUnicode_AsUTF8AndSize(text, &n);
        if (!utf8) throw py::error_already_set();
        std::string url = prefix + base64(reinterpret_cast<const unsigned char*>(utf8), size_t(n));
        return steal(PyUnicode_FromStringAndSize(url.data(), Py_ssize_t(url.size())));
    }
    py::object encoded = steal(PyObject_CallMethod(text, "encode", "s", "utf-8"));
    Py_buffer view;
    check(PyObject_GetBuffer(encoded.ptr(), &view, PyBUF_SIMPLE));
    std::string url = prefix + base64(static_cast<const unsigned char*>(view.buf), size_t(view.len));
    PyBuffer_Release(&view);
    return steal(PyUnicode_FromStringAndSize(url.data(), Py_ssize_t(url.size())));
}

// `loadvue(template=None, path=None, data=None, handlers=None)`, as both loaders take it.
inline const Sig* loadvue_sig() {
    static const Sig* s = sig({{"template", nullptr}, {"path", nullptr}, {"data", nullptr}, {"handlers", nullptr}});
    return s;
}
constexpr const char* loadvue_doc = "加载 Vue 单文件组件（文件路径或源码文本），返回可读写 data 的句柄。";

// Registers the "vue_file" record and returns a handle of a class made anew for this call
// ("loadvue.<locals>.myprops"), whose `data` goes to the record afresh each time.
inline py::object register_handle(py::handle url, py::handle data, py::handle handlers, py::object props) {
    static const Sig* init_sig = sig({"self", "res"});
    static const Sig* set_sig = sig({"self", "v"});
    py::object content = steal(PyDict_New());
    setitem(content, "vuefile"_id, url);
    setitem(content, "data"_id, data);
    py::object record =
        component::add_component({"vue_file"_id}, {{"content"_id, content}, {"handlers"_id, handlers}});
    Class cls("myprops", {props}, "loadvue.<locals>.myprops");
    cls.def("__init__", init_sig, detail::BaseInit{props})
        .property("data", detail::data_get, detail::data_set,
                  "组件数据：读取时取当前客户端记录中的 data；赋值时替换记录中的 data 并推送到浏览器。", set_sig);
    return call(cls.make(), record);
}

// The attribute write of both data dictionaries once it reaches the data: Vue attributes are
// kebab-case, so a snake_case write also reaches an "options" entry under either form, then
// the item itself is written (through the dictionary's own item write).
inline void write_through_options(PyObject* self, PyObject* name, PyObject* value) {
    if (contains(self, "options"_id)) {
        py::object options = getitem(self, "options"_id);
        PyObject* target = name;
        py::object dashed;
        if (!contains(options, name)) {
            dashed = steal(PyUnicode_Replace(name, "_"_id, "-"_id, -1));
            if (contains(options, dashed)) target = dashed.ptr();
        }
        setitem(options, target, value);
    }
    setitem(self, name, value);
}

}  // namespace lk::vuefile
