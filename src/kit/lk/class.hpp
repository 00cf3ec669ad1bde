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

// ---- attribute rules ----------------------------------------------------------------------------
//
// `__getattr__` / `__setattr__` of a kit class, given as C++ rules. The class's namespace holds
// them as ordinary functions (subclasses, `super()` and direct calls see them), and the class's own
// instances reach `__getattr__` through the type's slot, as CPython's built-in types answer: a
// miss is an AttributeError set and a null returned, with no C++ exception on the way.

// The value of a name the ordinary lookup did not find, or a null handle for "no such attribute".
using GetRule = py::object (*)(PyObject* self, PyObject* name);
// An attribute write (`value` never null: deletion takes the base class's own road).
using SetRule = void (*)(PyObject* self, PyObject* name, PyObject* value);

namespace detail {

template <GetRule Rule>
struct GetAttr {
    static inline const char* miss_name = nullptr;  // the class named in the message, else the type's

    // "'<class>' object has no attribute '<name>'", its head kept for the last class named (misses
    // are probes on hot paths: `getattr(x, name, None)`, `hasattr`).
    static PyObject* miss(PyObject* self, PyObject* name) {
        // Keyed by the class's name object, held, so a renamed class (a new object) is noticed.
        static PyObject* head_key = nullptr;
        static PyObject* head = nullptr;
        PyTypeObject* tp = Py_TYPE(self);
        PyObject* key = miss_name || !(tp->tp_flags & Py_TPFLAGS_HEAPTYPE)
                            ? nullptr
                            : reinterpret_cast<PyHeapTypeObject*>(tp)->ht_name;
        if (!head || head_key != key || (!key && !miss_name)) {
            PyObject* made = PyUnicode_FromFormat("'%s' object has no attribute '", miss_name ? miss_name : tp->tp_name);
            if (!made) return nullptr;
            Py_XSETREF(head, made);
            Py_XINCREF(key);
            Py_XSETREF(head_key, key);
        }
        PyObject* parts[] = {head, name, "'"_id};
        PyObject* list = PyList_New(3);
        if (!list) return nullptr;
        for (Py_ssize_t i = 0; i < 3; ++i) PyList_SET_ITEM(list, i, Py_NewRef(parts[i]));
        PyObject* message = PyUnicode_Join(""_id, list);
        Py_DECREF(list);
        if (!message) return nullptr;
        PyErr_SetObject(PyExc_AttributeError, message);
        Py_DECREF(message);
        return nullptr;
    }
    // `__getattr__(self, name)`: the rule's value, or the miss.
    static PyObject* fallback(PyObject* self, PyObject* name) {
        return answer_or<PyObject*>(nullptr, [&] {
            py::object v = Rule(self, name);
            return v ? v.release().ptr() : miss(self, name);
        });
    }
    // tp_getattro: the generic lookup (its own misses raise nothing), then the rule.
    static PyObject* getattro(PyObject* self, PyObject* name) {
        PyObject* found = _PyObject_GenericGetAttrWithDict(self, name, nullptr, 1);
        if (found || PyErr_Occurred()) return found;
        return fallback(self, name);
    }
};

template <SetRule Rule>
struct SetAttr {
    static int setattro(PyObject* self, PyObject* name, PyObject* value) {
        if (!value) return PyObject_GenericSetAttr(self, name, nullptr);
        return answer_or(-1, [&] { return Rule(self, name, value), 0; });
    }
};

}  // namespace detail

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
    py::object method(const FuncSpec& spec, S impl) {
        return method(spec.name, spec.sig, std::move(impl), spec.doc);
    }
    template <class S>
    Class& def(const char* name, const Sig* s, S impl, const char* doc = nullptr) {
        set(name, method(name, s, std::move(impl), doc));
        return *this;
    }
    // A method from the FuncSpec written beside its implementation (its qualname set here).
    template <class S>
    Class& def(const FuncSpec& spec, S impl) {
        return def(spec.name, spec.sig, std::move(impl), spec.doc);
    }

    // A property whose getter takes (self) and setter (self, value); no setter: read-only.
    template <class G>
    Class& property(const char* name, G get, const char* doc = nullptr) {
        set(name, lk::property(method(name, getter_sig(), std::move(get)), py::none(), doc));
        return *this;
    }
    // `put_sig`: the setter's own parameter names, when not (self, value).
    template <class G, class S>
    Class& property(const char* name, G get, S put, const char* doc = nullptr, const Sig* put_sig = nullptr) {
        set(name, lk::property(method(name, getter_sig(), std::move(get)),
                               method(name, put_sig ? put_sig : setter_sig(), std::move(put)), doc));
        return *this;
    }

    // `__getattr__` from a rule; misses name `miss_name` ("'AutoUpdateDict' object has no
    // attribute 'x'"), else the instance's type.
    template <GetRule Rule>
    Class& getattr(const char* miss_name = nullptr, const char* doc = nullptr) {
        static const Sig* s = sig({"self", "name"});
        detail::GetAttr<Rule>::miss_name = miss_name;
        def("__getattr__", s, [](Args& a) { return detail::GetAttr<Rule>::fallback(a[0].ptr(), a[1].ptr()); },
            doc);
        getattro_ = detail::GetAttr<Rule>::getattro;
        return *this;
    }
    // `__setattr__` from a rule. It stays the interpreter's slot (a C-level tp_setattro would make
    // `object.__setattr__(instance, ...)` refuse the class's instances and its subclasses').
    template <SetRule Rule>
    Class& setattr() {
        static const Sig* s = sig({"self", "name", "value"});
        def("__setattr__", s, [](Args& a) {
            return detail::SetAttr<Rule>::setattro(a[0].ptr(), a[1].ptr(), a[2].ptr()) ? nullptr : Py_NewRef(Py_None);
        });
        return *this;
    }

    Class& set(const char* name, py::handle value) {
        check(PyDict_SetItemString(ns_.ptr(), name, value.ptr()));
        return *this;
    }
    // An entry of the namespace as placed (the function object, to compare with later).
    py::object get(const char* name) const { return dict_get(ns_, name); }

    // The class. Its own instances take the attribute rule's slot; assigning `__getattr__` on the
    // class later gives it the interpreter's slot back, and subclasses get that from the start
    // (they reach the same rule through the namespace).
    py::object make() {
        py::object cls = make_class(name_, py::reinterpret_borrow<py::tuple>(bases_), ns_, qualname_.c_str());
        auto* tp = reinterpret_cast<PyTypeObject*>(cls.ptr());
        if (getattro_) tp->tp_getattro = getattro_;
        return cls;
    }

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
    getattrofunc getattro_ = nullptr;
};

// ---- dict subclasses ----------------------------------------------------------------------------

// `dict.__init__(self, *args, **kwargs)`, the base's own, from a subclass's `__init__`.
inline void dict_base_init(py::handle self, py::handle args, py::handle kwargs) {
    check(PyDict_Type.tp_init(self.ptr(), args.ptr(), PyDict_GET_SIZE(kwargs.ptr()) ? kwargs.ptr() : nullptr));
}

// `dict.update(self, *args, **kwargs)`, the base's own, from a subclass's `update`.
inline void dict_base_update(py::handle self, py::handle args, py::handle kwargs) {
    static PyObject* update = PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyDict_Type), "update");
    Py_ssize_t n = PyTuple_GET_SIZE(args.ptr());
    py::object all = steal(PyTuple_New(n + 1));
    PyTuple_SET_ITEM(all.ptr(), 0, Py_NewRef(self.ptr()));
    for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(all.ptr(), i + 1, Py_NewRef(PyTuple_GET_ITEM(args.ptr(), i)));
    steal(PyObject_Call(update, all.ptr(), PyDict_GET_SIZE(kwargs.ptr()) ? kwargs.ptr() : nullptr));
}

namespace detail {
template <SetRule Store>
int store_item(PyObject* self, PyObject* key, PyObject* value) {
    if (!value) return PyDict_Type.tp_as_mapping->mp_ass_subscript(self, key, nullptr);
    return SetAttr<Store>::setattro(self, key, value);
}
}  // namespace detail

// The class's own instances store items through `Store` without looking `__setitem__` up; the
// slot stays in step with the class (reassigning __setitem__ resets it) and subclasses get the
// interpreter's dispatch to whatever they resolve to. Deletion stays the dict's own.
template <SetRule Store>
void store_items_with(py::handle dict_subclass) {
    reinterpret_cast<PyTypeObject*>(dict_subclass.ptr())->tp_as_mapping->mp_ass_subscript = detail::store_item<Store>;
}

// The base class's own attribute writes (`object.__setattr__(self, name, value)`, dict's, ...).
inline void base_setattr(py::handle self, py::handle name, py::handle value) {
    check(PyObject_GenericSetAttr(self.ptr(), name.ptr(), value.ptr()));
}

// Instance attribute dictionary (`self.__dict__`), made on first use as Python does.
inline py::dict instance_dict(py::handle self) {
    return py::reinterpret_steal<py::dict>(check(PyObject_GenericGetDict(self.ptr(), nullptr)));
}

}  // namespace lk
