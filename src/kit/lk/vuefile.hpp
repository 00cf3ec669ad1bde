// What the two component-base modules (lk_core.vuetify and lk_core.template) share: the loader
// of single-file Vue components and the data dictionaries' write into their "options" entry.
// Each module compiles its own copy; the runtime names (getcm, props) are that module's globals.
#pragma once

#include "module.hpp"

#include <string>

namespace lk::vuefile {

namespace detail {

struct Names {
    PyObject* getcm = interned("getcm");
    PyObject* components = interned("components");
    PyObject* content = interned("content");
    PyObject* data = interned("data");
    PyObject* id = interned("id");
    PyObject* init = interned("__init__");
    PyObject* update_cm = interned("update_cm");
    PyObject* add_component = interned("add_component");
    PyObject* kind = interned("vue_file");
    PyObject* vuefile = interned("vuefile");
    PyObject* options = interned("options");
    PyObject* underscore = interned("_");
    PyObject* dash = interned("-");
    PyObject* kwnames = steal(PyTuple_Pack(2, content, interned("handlers"))).release().ptr();
};
inline const Names& names() {
    static const Names* n = new Names;
    return *n;
}


// The content of the record that the current client's manager holds under the handle's id.
inline py::object record_content(PyObject* handle) {
    const Names& n = names();
    py::object manager = steal(PyObject_CallNoArgs(global(n.getcm).ptr()));
    py::object components = steal(PyObject_GetAttr(manager.ptr(), n.components));
    py::object id = steal(PyObject_GetAttr(handle, n.id));
    return getitem(getitem(components.ptr(), id.ptr()).ptr(), n.content);
}

}  // namespace detail

// `base.__init__(self, res)`: the constructor of a handle class made on the runtime's `props`.
inline void init_base(py::handle base, PyObject* self, PyObject* res) {
    py::object init = steal(PyObject_GetAttr(base.ptr(), detail::names().init));
    PyObject* args[] = {self, res};
    steal(PyObject_Vectorcall(init.ptr(), args, 2, nullptr));
}

namespace detail {

struct BaseInit {
    py::object base;
    void refs(auto&& visit) { visit(base); }
    void operator()(Args& a) { init_base(base, a[0].ptr(), a[1].ptr()); }
};

inline py::object data_get(Args& a) { return getitem(record_content(a[0].ptr()).ptr(), names().data); }

inline void data_set(Args& a) {
    check(PyObject_SetItem(record_content(a[0].ptr()).ptr(), names().data, a[1].ptr()));
    steal(PyObject_CallMethodNoArgs(a[0].ptr(), names().update_cm));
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

// Registers the "vue_file" record and returns a handle of a class made anew for this call
// ("loadvue.<locals>.myprops"), whose `data` goes to the record afresh each time.
inline py::object register_handle(py::handle url, py::handle data, py::handle handlers, py::object props) {
    using namespace detail;
    const Names& n = names();
    static const Sig* init_sig = sig({"self", "res"});
    static const Sig* get_sig = sig({"self"});
    static const Sig* set_sig = sig({"self", "v"});
    py::object manager = steal(PyObject_CallNoArgs(global(n.getcm).ptr()));
    py::object content = steal(PyDict_New());
    check(PyDict_SetItem(content.ptr(), n.vuefile, url.ptr()));
    check(PyDict_SetItem(content.ptr(), n.data, data.ptr()));
    PyObject* call[] = {manager.ptr(), n.kind, content.ptr(), handlers.ptr()};
    py::object record = steal(
        PyObject_VectorcallMethod(n.add_component, call, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, n.kwnames));
    py::dict ns;
    ns["__init__"] = function({"__init__", init_sig, nullptr, "loadvue.<locals>.myprops.__init__"}, BaseInit{props});
    ns["data"] = property(function({"data", get_sig, nullptr, "loadvue.<locals>.myprops.data"}, data_get),
                          function({"data", set_sig, nullptr, "loadvue.<locals>.myprops.data"}, data_set));
    return make_class("myprops", py::make_tuple(props), ns, "loadvue.<locals>.myprops")(record);
}

// The attribute write of both data dictionaries once it reaches the data: Vue attributes are
// kebab-case, so a snake_case write also reaches an "options" entry under either form, then
// the item itself is written (through the dictionary's own item write).
inline void write_through_options(PyObject* self, PyObject* name, PyObject* value) {
    using namespace detail;
    const Names& n = names();
    if (contains(self, n.options)) {
        py::object options = getitem(self, n.options);
        PyObject* target = name;
        py::object dashed;
        if (!contains(options.ptr(), name)) {
            dashed = steal(PyUnicode_Replace(name, n.underscore, n.dash, -1));
            if (contains(options.ptr(), dashed.ptr())) target = dashed.ptr();
        }
        check(PyObject_SetItem(options.ptr(), target, value));
    }
    check(PyObject_SetItem(self, name, value));
}

}  // namespace lk::vuefile
