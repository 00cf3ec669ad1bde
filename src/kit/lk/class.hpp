// Python classes built from C++: `type(name, bases, namespace)` whose methods are kit functions
// (they bind as methods), so instances behave exactly as instances of a Python class would.
//
//   lk::Class cls("AutoUpdateDict", {dict_type});
//   cls.doc("...");
//   cls.def("__init__", init_sig, dict_init);          // __qualname__ "AutoUpdateDict.__init__"
//   cls.property("data", data_get, data_set);
//   m.attr("AutoUpdateDict") = cls.make();
#pragma once

#include "module.hpp"

#include <string>

namespace lk {

namespace detail {

// The built-in type whose layout instances of `cls` share (dict for a dict subclass); null for
// object, whose methods, like Python functions, take any `self`.
inline PyTypeObject* builtin_base(PyTypeObject* cls) {
    PyTypeObject* t = cls;
    while (t && PyType_HasFeature(t, Py_TPFLAGS_HEAPTYPE)) t = t->tp_base;
    return t == &PyBaseObject_Type ? nullptr : t;
}

// Methods of a class on a built-in base check `self` as that base's own methods do: worded as
// the base's attribute of the same name words it, else as a slot wrapper for special names.
inline void fix_self(PyObject* value, PyObject* name, PyTypeObject* base) {
    if (PyObject_TypeCheck(value, &PyProperty_Type)) {
        for (PyObject* accessor : {"fget"_id, "fset"_id, "fdel"_id}) fix_self(lk::attr(value, accessor).ptr(), name, base);
        return;
    }
    if (Py_TYPE(value) != func_type()) return;
    auto* f = reinterpret_cast<FuncObject*>(value);
    if (f->sig->n_positional == 0) return;
    f->self_type = base;
    PyObject* same = PyUnicode_Check(name) ? _PyType_Lookup(base, name) : nullptr;
    if (same && (Py_IS_TYPE(same, &PyWrapperDescr_Type) || Py_IS_TYPE(same, &PyMethodDescr_Type))) {
        f->self_slot = Py_IS_TYPE(same, &PyWrapperDescr_Type);
        return;
    }
    const char* utf8 = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!utf8) PyErr_Clear();
    std::string_view text = utf8 ? utf8 : "";
    f->self_slot = text.size() > 4 && text.starts_with("__") && text.ends_with("__");
}

}  // namespace detail

// A class of this module; `qualname` defaults to `name` ("loadvue.<locals>.myprops" for local ones).
inline py::object make_class(const char* name, py::tuple bases, py::dict ns, const char* qualname = nullptr) {
    ns["__module__"] = py::str(this_module_name());
    ns["__qualname__"] = py::str(qualname ? qualname : name);
    py::object cls = py::reinterpret_borrow<py::object>((PyObject*)&PyType_Type)(name, bases, ns);
    if (PyTypeObject* base = detail::builtin_base(reinterpret_cast<PyTypeObject*>(cls.ptr())))
        for (auto [key, value] : ns) detail::fix_self(value.ptr(), key.ptr(), base);
    return cls;
}

// A class named once: its methods' names and qualified names follow from it.
class Class {
public:
    Class(const char* name, std::initializer_list<py::handle> bases = {}, const char* qualname = nullptr)
        : name_(name), qualname_(qualname ? qualname : name) {
        bases_ = steal(PyTuple_New(Py_ssize_t(bases.size())));
        Py_ssize_t i = 0;
        for (py::handle b : bases) PyTuple_SET_ITEM(bases_.ptr(), i++, Py_NewRef(b.ptr()));
    }

    Class& doc(const char* text) {
        ns_["__doc__"] = py::str(text);
        return *this;
    }

    // A method `name(self, ...)`: a kit function whose __qualname__ is "<class>.<name>".
    template <class S>
    py::object method(const char* name, const Sig* s, S impl, const char* doc = nullptr) {
        std::string q = qualname_ + "." + name;
        return function({name, s, doc, q.c_str()}, std::move(impl));
    }
    template <class S>
    Class& def(const char* name, const Sig* s, S impl, const char* doc = nullptr) {
        set(name, method(name, s, std::move(impl), doc));
        return *this;
    }

    // A property whose getter takes (self) and setter (self, value); no setter: read-only.
    template <class G>
    Class& property(const char* name, G get, const char* doc = nullptr) {
        set(name, lk::property(method(name, getter_sig(), std::move(get)), py::none(), doc));
        return *this;
    }
    template <class G, class S>
    Class& property(const char* name, G get, S put, const char* doc = nullptr) {
        set(name, lk::property(method(name, getter_sig(), std::move(get)),
                               method(name, setter_sig(), std::move(put)), doc));
        return *this;
    }

    Class& set(const char* name, py::handle value) {
        check(PyDict_SetItemString(ns_.ptr(), name, value.ptr()));
        return *this;
    }
    // An entry of the namespace as placed (the function object, to compare with later).
    py::object get(const char* name) const { return dict_get(ns_, name); }

    py::object make() { return make_class(name_, py::reinterpret_borrow<py::tuple>(bases_), ns_, qualname_.c_str()); }

    static const Sig* getter_sig() {
        static const Sig* s = sig({"self"});
        return s;
    }
    static const Sig* setter_sig() {
        static const Sig* s = sig({"self", "value"});
        return s;
    }

private:
    const char* name_;
    std::string qualname_;
    py::object bases_;
    py::dict ns_;
};

// The base class's own attribute writes (`object.__setattr__(self, name, value)`, dict's, ...).
inline void base_setattr(py::handle self, py::handle name, py::handle value) {
    check(PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()));
}

// Instance attribute dictionary (`self.__dict__`), made on first use as Python does.
inline py::dict instance_dict(py::handle self) {
    return py::reinterpret_steal<py::dict>(check(PyObject_GenericGetDict(self.ptr(), nullptr)));
}

}  // namespace lk
