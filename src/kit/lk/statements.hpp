// What a Python statement does that the C API offers in no single call: `from m import name`,
// the exception an `except` block is handling, and a callable's name as call errors write it.
#pragma once

#include "module.hpp"

#include <vector>

namespace lk {

// `from <module> import <name>` (absolute): the attribute, else the submodule of that name
// already in sys.modules, else ImportError with the interpreter's own text. Names as str.
inline py::object from_import(py::handle module, py::handle name) {
    // A module already imported (and not still being imported) that has the name: what the
    // statement would give, without the import machinery's probes.
    if (PyObject* found = PyImport_GetModule(module.ptr())) {
        py::object mod = steal(found);
        py::object spec = lookup_attr(mod, "__spec__"_id);
        py::object initializing = spec && !spec.is_none() ? lookup_attr(spec, "_initializing"_id) : py::object();
        if (!initializing || !truthy(initializing))
            if (py::object value = lookup_attr(mod, name)) return value;
    } else if (PyErr_Occurred()) {
        throw py::error_already_set();
    }
    py::object fromlist = steal(PyTuple_Pack(1, name.ptr()));
    py::object mod = steal(PyImport_ImportModuleLevelObject(module.ptr(), nullptr, nullptr, fromlist.ptr(), 0));
    if (py::object value = lookup_attr(mod, name)) return value;
    py::object modname = lookup_attr(mod, "__name__"_id);
    if (modname && PyUnicode_Check(modname.ptr())) {
        py::object full = steal(PyUnicode_FromFormat("%U.%U", modname.ptr(), name.ptr()));
        if (PyObject* sub = PyImport_GetModule(full.ptr())) return py::reinterpret_steal<py::object>(sub);
        if (PyErr_Occurred()) throw py::error_already_set();
    } else {
        modname = py::str("<unknown module name>");
    }
    PyObject* path = PyModule_Check(mod.ptr()) ? PyModule_GetFilenameObject(mod.ptr()) : nullptr;
    if (!path) PyErr_Clear();
    py::object message = steal(
        path ? PyUnicode_FromFormat("cannot import name %R from %R (%S)", name.ptr(), modname.ptr(), path)
             : PyUnicode_FromFormat("cannot import name %R from %R (unknown location)", name.ptr(), modname.ptr()));
    PyErr_SetImportError(message.ptr(), modname.ptr(), path ? path : Py_None);
    Py_XDECREF(path);
    throw py::error_already_set();
}
inline py::object from_import(const char* module, const char* name) {
    return from_import(py::str(module), py::str(name));
}

// `from <module> import a, b, ...` in a module body: each name becomes a global of `m`.
inline void from_import_into(py::module_& m, const char* module, std::initializer_list<const char*> names) {
    for (const char* name : names) m.attr(name) = from_import(module, name);
}

// `from <module> import *`: the names of its `__all__`, else every name not beginning with "_".
inline void star_import(py::module_& m, const char* module) {
    py::object mod = import(module);
    py::object names = lookup_attr(mod, "__all__"_id);
    if (!names) {
        py::list public_names;
        for (auto [name, value] : py::reinterpret_borrow<py::dict>(attr(mod, "__dict__"_id)))
            if (!starts_with(name, "_")) public_names.append(name);
        names = public_names;
    }
    for (py::handle name : names) set_attr(m, name, attr(mod, name));
}

// `from .<module> import <name>`, relative to this module's package.
inline py::object from_import_relative(const char* module, const char* name) {
    return from_import((this_package() + "." + module).c_str(), name);
}
// The same on a hot path, the module's full name made once: `from_import_relative<"main">("update_cm"_id)`.
template <Literal Module>
py::object from_import_relative(py::handle name) {
    static PyObject* const full = interned((this_package() + "." + Module.text).c_str());
    return from_import(full, name);
}

// While alive, `e` is the exception being handled (sys.exception(), traceback.print_exc()),
// with its traceback attached, as inside `except Exception as e:`.
class Handled {
public:
    explicit Handled(py::error_already_set& e) : previous_(PyErr_GetHandledException()) {
        PyObject* value = e.value().ptr();
        PyObject* tb = PyException_GetTraceback(value);
        if (!tb && e.trace()) PyException_SetTraceback(value, e.trace().ptr());
        Py_XDECREF(tb);
        PyErr_SetHandledException(value);
    }
    ~Handled() {
        PyErr_SetHandledException(previous_);
        Py_XDECREF(previous_);
    }
    Handled(const Handled&) = delete;
    Handled& operator=(const Handled&) = delete;

private:
    PyObject* previous_;
};

// ---- failure reports ----------------------------------------------------------------------

// str(e) of an exception, or what traceback writes for one whose own __str__ fails.
inline py::str failure_text(py::handle exc) {
    if (PyObject* text = PyObject_Str(exc.ptr())) return py::reinterpret_steal<py::str>(text);
    if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
    PyErr_Clear();
    return py::str("<exception str() failed>");
}

// One console line of a failure report, through `printer` (builtins.print when not given, or
// the runtime's myprint). Reporting never fails, so whatever reports goes on: a line the
// console cannot encode (a lone surrogate on a strict UTF-8 console) is written again with
// those characters escaped, and a console that takes neither is given up on.
inline void report_line(py::handle printer, py::handle line) {
    try {
        call(printer, line);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
        if (!e.matches(PyExc_UnicodeEncodeError)) return;
        try {
            py::object encoding = attr(e.value(), "encoding"_id);
            py::object bytes = method(line, "encode"_id, encoding, "backslashreplace"_id);
            call(printer, method(bytes, "decode"_id, encoding));
        } catch (py::error_already_set& again) {
            if (!again.matches(PyExc_Exception)) throw;
        }
    }
}
inline void report_line(py::handle line) { report_line(attr(import("builtins"), "print"_id), line); }

// traceback.print_exc() of the exception being handled (see Handled), on the same terms: its
// text is made first, then written to standard error as one report line.
inline void report_traceback(py::handle traceback) {
    try {
        py::object text = method(traceback, "format_exc"_id);
        report_line(attr(attr(import("sys"), "stderr"_id), "write"_id), text);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_Exception)) throw;
    }
}

// How the interpreter names a callable in call errors: "module.qualname()", "qualname()" for
// builtins, else str(f) ("... got multiple values for keyword argument 'x'").
inline py::str function_str(py::handle f) {
    py::object qualname = lookup_attr(f, py::str("__qualname__"));
    if (!qualname) return py::str(f);
    py::object module = lookup_attr(f, py::str("__module__"));
    if (module && !module.is_none() && !equal(module, py::str("builtins")))
        return py::reinterpret_steal<py::str>(check(PyUnicode_FromFormat("%S.%S()", module.ptr(), qualname.ptr())));
    return py::reinterpret_steal<py::str>(check(PyUnicode_FromFormat("%S()", qualname.ptr())));
}

// `f(*args, **named, **passed_on)` as Python calls it: a name both given and passed on raises
// the interpreter's TypeError before `f` runs (so a component registers nothing).
inline py::object call_passing(py::handle f, std::initializer_list<py::handle> args,
                               std::initializer_list<Kw> named, py::handle passed_on) {
    if (!passed_on || PyDict_GET_SIZE(passed_on.ptr()) == 0) return call(f, args, named);
    const Py_ssize_t n_named = Py_ssize_t(named.size());
    const Py_ssize_t n_kw = n_named + PyDict_GET_SIZE(passed_on.ptr());
    std::vector<PyObject*> stack;
    stack.reserve(args.size() + size_t(n_kw));
    for (py::handle a : args) stack.push_back(a.ptr());
    py::object names = steal(PyTuple_New(n_kw));
    Py_ssize_t k = 0;
    for (const Kw& kw : named) {
        PyTuple_SET_ITEM(names.ptr(), k++, Py_NewRef(kw.name));
        stack.push_back(kw.value.ptr());
    }
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(passed_on.ptr(), &pos, &key, &value)) {
        if (!PyUnicode_Check(key)) {
            PyErr_Format(PyExc_TypeError, "%U keywords must be strings", function_str(f).ptr());
            throw py::error_already_set();
        }
        for (const Kw& kw : named)
            if (key == kw.name || PyUnicode_Compare(key, kw.name) == 0) {
                PyErr_Format(PyExc_TypeError, "%U got multiple values for keyword argument '%U'",
                             function_str(f).ptr(), key);
                throw py::error_already_set();
            }
        PyTuple_SET_ITEM(names.ptr(), k++, Py_NewRef(key));
        stack.push_back(value);
    }
    return steal(PyObject_Vectorcall(f.ptr(), stack.data(), args.size(), names.ptr()));
}


}  // namespace lk
