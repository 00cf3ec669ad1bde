// Module definition: one module object per process under the top-level and the full name.
//
//   LK_MODULE(pagewire, "lumenkit.pagewire") {   // `m` is the module (py::module_)
//       m.attr("x") = ...;
//   }
//
// Imported under its full name the module is made and filled once. Imported under its short
// name (`pagewire`, `lk_core.vuetify`) it hands out the module of the full name, importing that
// first; the first import's __spec__ is kept so __spec__.name always equals __name__. A body that
// raised leaves no module behind, as in Python: the next import, under either name, runs it again.
#pragma once

#include "func.hpp"

namespace lk {

using ExecFn = void (*)(py::module_&);

// Module globals, looked up when used so that a test can replace them (`mod.uuid = ...`).
// A strong reference: functions made by a body that failed may still be called later.
inline PyObject*& module_dict_ref() {
    static PyObject* d = nullptr;
    return d;
}
inline py::object global(const char* name) {
    PyObject* d = module_dict_ref();
    PyObject* v = d ? PyDict_GetItemString(d, name) : nullptr;
    if (!v) raise(PyExc_NameError, std::string("name '") + name + "' is not defined");
    return py::reinterpret_borrow<py::object>(v);
}
// The same by an interned name (lk::interned), for hot paths: no string is made per lookup.
inline py::object global(PyObject* name) {
    PyObject* d = module_dict_ref();
    PyObject* v = d ? PyDict_GetItemWithError(d, name) : nullptr;
    if (!v) {
        if (PyErr_Occurred()) throw py::error_already_set();
        PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
        throw py::error_already_set();
    }
    return py::reinterpret_borrow<py::object>(v);
}

// Package of this module ("lumenkit.lk_core" for "lumenkit.lk_core.vuetify").
inline std::string this_package() {
    const std::string& n = this_module_name();
    auto dot = n.rfind('.');
    return dot == std::string::npos ? std::string() : n.substr(0, dot);
}

// `from .<name> import ...` relative to this module's package.
inline py::object import_relative(const char* name) {
    return import((this_package() + "." + name).c_str());
}

namespace detail {

struct ModuleInfo {
    const char* full;
    ExecFn exec;
    PyObject* made = nullptr;  // the one module object, once made
    PyObject* spec = nullptr;  // its own __spec__
};

inline ModuleInfo& module_info() {
    static ModuleInfo info;
    return info;
}

inline PyObject* module_create(PyObject* spec, PyModuleDef*) {
    ModuleInfo& info = module_info();
    try {
        py::object name = py::reinterpret_borrow<py::object>(spec).attr("name");
        if (info.made) return Py_NewRef(info.made);
        if (text_of(name) != info.full)
            return py::module_::import(info.full).release().ptr();
        return check(PyModule_NewObject(name.ptr()));
    } catch (...) {
        restore_current_exception();
        return nullptr;
    }
}

inline int module_exec(PyObject* module) {
    ModuleInfo& info = module_info();
    if (info.made == module) {
        // Handed out under its other name: importlib rewrote __spec__; put the first one back.
        if (info.spec) PyObject_SetAttrString(module, "__spec__", info.spec);
        return 0;
    }
    info.made = Py_NewRef(module);
    info.spec = PyObject_GetAttrString(module, "__spec__");
    if (!info.spec) PyErr_Clear();
    this_module_name() = info.full;
    Py_CLEAR(this_module_str_slot());
    Py_XSETREF(module_dict_ref(), Py_NewRef(PyModule_GetDict(module)));
    try {
        // pybind11 makes its per-library state on first use, which may otherwise be inside an
        // error_already_set's noexcept cleanup at the recursion limit, where its own Python
        // calls fail and std::terminate follows.
        py::detail::get_internals();
        py::module_ m = py::reinterpret_borrow<py::module_>(module);
        info.exec(m);
        return 0;
    } catch (...) {
        restore_current_exception();
        // importlib drops the half-filled module; never hand it out under the other name.
        Py_CLEAR(info.made);
        Py_CLEAR(info.spec);
        return -1;
    }
}

}  // namespace detail

inline py::module_ this_module() { return py::reinterpret_borrow<py::module_>(detail::module_info().made); }

inline PyObject* module_init(const char* full, const char* doc, ExecFn exec) {
    static PyModuleDef_Slot slots[] = {
        {Py_mod_create, (void*)detail::module_create},
        {Py_mod_exec, (void*)detail::module_exec},
#ifdef Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED
        {Py_mod_multiple_interpreters, Py_MOD_MULTIPLE_INTERPRETERS_NOT_SUPPORTED},
#endif
        {0, nullptr}};
    static PyModuleDef def = {PyModuleDef_HEAD_INIT, full, doc, 0, nullptr, slots, nullptr, nullptr, nullptr};
    detail::module_info().full = full;
    detail::module_info().exec = exec;
    return PyModuleDef_Init(&def);
}

}  // namespace lk

#define LK_MODULE(short_name, full_name)                                          \
    static void lk_exec_##short_name(py::module_& m);                            \
    extern "C" __attribute__((visibility("default"))) PyObject* PyInit_##short_name() { \
        return lk::module_init(full_name, nullptr, &lk_exec_##short_name);       \
    }                                                                            \
    static void lk_exec_##short_name([[maybe_unused]] py::module_& m)
