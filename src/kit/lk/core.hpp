// The house vocabulary shared by every module: object handles, errors, late-bound names.
// Header-only: every extension module compiles its own copy (no module links against another).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include <structmember.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace lk {

// ---- errors -------------------------------------------------------------------------------

// Raise a Python exception of `type` with a formatted message, from C++. The message is the
// UTF-8 of text_of, so any str read into it (a lone surrogate too) comes back unchanged.
[[noreturn]] inline void raise(PyObject* type, const std::string& message) {
    PyObject* text = PyUnicode_DecodeUTF8(message.data(), Py_ssize_t(message.size()), "surrogatepass");
    if (text) {
        PyErr_SetObject(type, text);
        Py_DECREF(text);
    }
    throw py::error_already_set();
}

// Raise `type(value)` (KeyError(key) keeps the key object, not its text).
[[noreturn]] inline void raise_with(PyObject* type, py::handle value) {
    PyErr_SetObject(type, value.ptr());
    throw py::error_already_set();
}

// Throw the pending Python error when a C API call failed.
inline PyObject* check(PyObject* result) {
    if (!result) throw py::error_already_set();
    return result;
}
inline int check(int status) {
    if (status < 0) throw py::error_already_set();
    return status;
}

// Put the C++ exception in flight back into the interpreter; for use at every C boundary.
// The standard library's failures become what the interpreter raises for the same thing: no
// memory, or a size past what can be made (MemoryError); a value too large (OverflowError).
inline void restore_current_exception() noexcept {
    try {
        throw;
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (const py::builtin_exception& e) {
        e.set_error();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::length_error&) {
        PyErr_NoMemory();
    } catch (const std::overflow_error& e) {
        PyErr_SetString(PyExc_OverflowError, e.what());
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "unknown C++ exception");
    }
}

// `body()` at a C boundary: its result, or, when it throws, `failed` with the error set for the
// interpreter (a Python error is restored where it is caught, with no second unwinding).
template <class R, class F>
R answer_or(R failed, F&& body) noexcept {
    try {
        return body();
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (...) {
        restore_current_exception();
    }
    return failed;
}

// True when a caught Python error is an instance of `type` (subclasses included).
inline bool matches(py::error_already_set& e, PyObject* type) { return e.matches(type); }

// ---- references from the C API -----------------------------------------------------------

// A new reference from a C API call (its error, if null, is thrown); a borrowed one, kept.
inline py::object steal(PyObject* o) { return py::reinterpret_steal<py::object>(check(o)); }
inline py::object borrow(PyObject* o) { return py::reinterpret_borrow<py::object>(o); }

// Item protocol: `item in container`, `o[key]`, `o[key] = value`.
inline bool contains(py::handle container, py::handle item) {
    return check(PySequence_Contains(container.ptr(), item.ptr())) != 0;
}
inline bool contains(py::handle container, const char* key) { return contains(container, py::str(key)); }
// `o[key]`; an exact dict is read without the generic protocol (which does nothing more for it).
inline py::object getitem(py::handle o, py::handle key) {
    if (!PyDict_CheckExact(o.ptr())) return steal(PyObject_GetItem(o.ptr(), key.ptr()));
    if (PyObject* v = PyDict_GetItemWithError(o.ptr(), key.ptr())) return py::reinterpret_borrow<py::object>(v);
    if (!PyErr_Occurred()) {
        PyObject* error = PyObject_CallOneArg(PyExc_KeyError, key.ptr());  // a tuple key stays one key
        if (error) PyErr_SetObject(PyExc_KeyError, error), Py_DECREF(error);
    }
    throw py::error_already_set();
}
// `container[key] if key in container else <null handle>`.
inline py::object item_if_present(py::handle container, py::handle key) {
    if (PyDict_CheckExact(container.ptr())) {
        PyObject* v = PyDict_GetItemWithError(container.ptr(), key.ptr());
        if (!v && PyErr_Occurred()) throw py::error_already_set();
        return py::reinterpret_borrow<py::object>(v);
    }
    return contains(container, key) ? getitem(container, key) : py::object();
}
inline py::object getitem(py::handle o, const char* key) { return getitem(o, py::str(key)); }
inline void setitem(py::handle o, py::handle key, py::handle value) {
    check(PyObject_SetItem(o.ptr(), key.ptr(), value.ptr()));
}
inline void setitem(py::handle o, const char* key, py::handle value) { setitem(o, py::str(key), value); }

// Attributes and calls through the interpreter's vectorcall paths (no argument tuples).
inline py::object attr(py::handle o, py::handle name) { return steal(PyObject_GetAttr(o.ptr(), name.ptr())); }
// `module.name` read from the module's namespace first (a hot-path global of another module).
inline py::object module_attr(py::handle module, py::handle name) {
    if (PyModule_CheckExact(module.ptr()))
        if (PyObject* v = PyDict_GetItemWithError(PyModule_GetDict(module.ptr()), name.ptr()))
            return py::reinterpret_borrow<py::object>(v);
    if (PyErr_Occurred()) throw py::error_already_set();
    return attr(module, name);
}
inline void set_attr(py::handle o, py::handle name, py::handle value) {
    check(PyObject_SetAttr(o.ptr(), name.ptr(), value.ptr()));
}
// `f(a, b, ...)` and `o.name(a, b, ...)`, positional arguments only.
inline py::object call(py::handle f) { return steal(PyObject_CallNoArgs(f.ptr())); }
inline py::object call(py::handle f, py::handle a) { return steal(PyObject_CallOneArg(f.ptr(), a.ptr())); }
template <class... A>
py::object call(py::handle f, py::handle a, py::handle b, A... more) {
    PyObject* args[] = {a.ptr(), b.ptr(), py::handle(more).ptr()...};
    return steal(PyObject_Vectorcall(f.ptr(), args, 2 + sizeof...(A), nullptr));
}
template <class... A>
py::object method(py::handle o, py::handle name, A... args) {
    PyObject* stack[] = {o.ptr(), py::handle(args).ptr()...};
    return steal(PyObject_VectorcallMethod(name.ptr(), stack, (1 + sizeof...(A)) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                           nullptr));
}

// `f(*args)` from arguments gathered at run time.
inline py::object call_vector(py::handle f, const std::vector<py::object>& args) {
    std::vector<PyObject*> raw;
    raw.reserve(args.size());
    for (const auto& a : args) raw.push_back(a.ptr());
    return steal(PyObject_Vectorcall(f.ptr(), raw.data(), raw.size(), nullptr));
}

// `f(*args, **kwargs)` from a tuple and a dict (either may be a null handle).
inline py::object call_with(py::handle f, py::handle args, py::handle kwargs) {
    static PyObject* const empty = PyTuple_New(0);
    return steal(PyObject_Call(f.ptr(), args ? args.ptr() : empty, kwargs.ptr()));
}

// `a + b` as the interpreter adds (str concatenation included, its TypeError for mixed kinds).
inline py::object plus(py::handle a, py::handle b) { return steal(PyNumber_Add(a.ptr(), b.ptr())); }
inline py::object plus(const char* a, py::handle b) { return plus(py::str(a), b); }
// ---- small conversions ----------------------------------------------------------------------

// The UTF-8 of a str (subclasses read as they are), lone surrogates passed through as
// raise() reads them back.
inline std::string utf8_of(PyObject* unicode) {
    py::object bytes = steal(PyUnicode_AsEncodedString(unicode, "utf-8", "surrogatepass"));
    return std::string(PyBytes_AS_STRING(bytes.ptr()), size_t(PyBytes_GET_SIZE(bytes.ptr())));
}

inline py::str str_of(py::handle o) { return py::str(o); }
// str(o) as C++ text.
inline std::string text_of(py::handle o) { return utf8_of(py::str(o).ptr()); }

// `a, b, ... = o` for N names: the values, with the interpreter's own errors ("cannot unpack
// non-iterable int object", "not enough values to unpack (expected 2, got 1)", ...).
template <size_t N>
std::array<py::object, N> unpack(py::handle o) {
    std::array<py::object, N> values;
    PyObject* p = o.ptr();
    if (PyTuple_CheckExact(p) && PyTuple_GET_SIZE(p) == Py_ssize_t(N)) {
        for (size_t i = 0; i < N; ++i) values[i] = py::reinterpret_borrow<py::object>(PyTuple_GET_ITEM(p, Py_ssize_t(i)));
        return values;
    }
    PyObject* it = PyObject_GetIter(p);
    if (!it) {
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !Py_TYPE(p)->tp_iter && !PySequence_Check(p))
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(p)->tp_name);
        throw py::error_already_set();
    }
    py::object iterator = py::reinterpret_steal<py::object>(it);
    for (size_t i = 0; i < N; ++i) {
        PyObject* v = PyIter_Next(it);
        if (!v) {
            if (!PyErr_Occurred())
                PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected %zu, got %zu)", N, i);
            throw py::error_already_set();
        }
        values[i] = py::reinterpret_steal<py::object>(v);
    }
    if (PyObject* extra = PyIter_Next(it)) {
        Py_DECREF(extra);
        PyErr_Format(PyExc_ValueError, "too many values to unpack (expected %zu)", N);
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return values;
}

// operator.index(o) as a Py_ssize_t: the interpreter's TypeError for what is no integer, its
// OverflowError ("cannot fit 'int' into an index-sized integer") for what does not fit.
inline Py_ssize_t as_ssize(py::handle o) {
    Py_ssize_t n = PyNumber_AsSsize_t(o.ptr(), PyExc_OverflowError);
    if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
    return n;
}
inline bool truthy(py::handle o) { return check(PyObject_IsTrue(o.ptr())) != 0; }
inline bool equal(py::handle a, py::handle b) {
    return check(PyObject_RichCompareBool(a.ptr(), b.ptr(), Py_EQ)) != 0;
}
inline bool is_dict(py::handle o) { return PyDict_Check(o.ptr()); }
inline bool is_list(py::handle o) { return PyList_Check(o.ptr()); }
inline bool is_str(py::handle o) { return PyUnicode_Check(o.ptr()); }
inline bool is_none(py::handle o) { return o.is_none(); }
inline py::object none() { return py::none(); }

inline bool has_attr(py::handle o, const char* name) { return py::hasattr(o, name); }

// `getattr(o, name)` as Python's hasattr and getattr-with-default see it: a null handle when the
// read raises AttributeError (raised by no one for plain misses, so it is cheap), any other
// error propagates.
inline py::object lookup_attr(py::handle o, py::handle name) {
    PyObject* value = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    int found = PyObject_GetOptionalAttr(o.ptr(), name.ptr(), &value);
#else
    int found = _PyObject_LookupAttr(o.ptr(), name.ptr(), &value);
#endif
    if (found < 0) throw py::error_already_set();
    return py::reinterpret_steal<py::object>(value);
}
inline bool has_attribute(py::handle o, py::handle name) { return bool(lookup_attr(o, name)); }

// An interned name for the life of the process (attribute and key names on hot paths).
inline PyObject* interned(const char* s) {
    PyObject* o = PyUnicode_InternFromString(s);
    if (!o) throw py::error_already_set();
    return o;
}

// ---- names ----------------------------------------------------------------------------------

// The one way to name a str in C++: `"getcm"_id` is an interned str made on first use and kept
// for the process, one per literal (as CPython's own _Py_ID identifiers), borrowed by the caller.
template <size_t N>
struct Literal {
    char text[N];
    constexpr Literal(const char (&s)[N]) {  // NOLINT: implicit, it is the literal itself
        for (size_t i = 0; i < N; ++i) text[i] = s[i];
    }
};

inline namespace literals {
template <Literal S>
PyObject* operator""_id() {
    static PyObject* const name = interned(S.text);
    return name;
}
}  // namespace literals

// A Python object made on first use and kept for the process, where making it can run Python
// code (an import, re.compile, a class, a registration, any call): `static lk::Once made;` then
// `made.get([] { ... return object; })`. A C++ static's initialiser would hold the static's
// guard across that code, which may hand the GIL to another thread that then waits on the
// guard while holding the GIL: both hang. Here nothing is held but the GIL; a thread that made
// one meanwhile keeps the first one published and drops its own.
class Once {
public:
    constexpr Once() = default;
    template <class Make>
    PyObject* get(Make&& make) {
        if (made_) return made_;
        py::object made = make();
        if (!made_) made_ = made.release().ptr();
        return made_;
    }

private:
    PyObject* made_ = nullptr;
};

// A text constant (a template, a docstring) as a str, made once on first use and kept.
class Text {
public:
    constexpr Text(const char* text) : text_(text) {}  // NOLINT: reads as the literal it holds
    PyObject* ptr() const {
        if (!made_) made_ = check(PyUnicode_FromString(text_));
        return made_;
    }
    operator py::handle() const { return ptr(); }  // NOLINT
    const char* c_str() const { return text_; }

private:
    const char* text_;
    mutable PyObject* made_ = nullptr;
};

// ---- text ---------------------------------------------------------------------------------------

// `s.startswith(prefix)`, through the object's own method (str subclasses included).
inline bool starts_with(py::handle s, const char* prefix) { return truthy(method(s, "startswith"_id, py::str(prefix))); }

// `format(o, "")`, what an f-string's `{o}` writes.
inline py::object format_of(py::handle o) { return steal(PyObject_Format(o.ptr(), ""_id)); }

// Pieces of text (str objects, or literals as `py::str`) joined without a round trip through UTF-8.
inline py::str concat(std::initializer_list<py::handle> pieces) {
    py::object list = steal(PyList_New(Py_ssize_t(pieces.size())));
    Py_ssize_t i = 0;
    for (py::handle p : pieces) PyList_SET_ITEM(list.ptr(), i++, Py_NewRef(p.ptr()));
    return py::reinterpret_steal<py::str>(check(PyUnicode_Join(""_id, list.ptr())));
}

// ---- calls with keywords --------------------------------------------------------------------

// One keyword argument of a call: an interned name ("content"_id) and its value.
struct Kw {
    PyObject* name;
    py::handle value;
};

namespace detail {
// The keyword names of a call as a tuple. Names are interned and kept, so the tuples of the last
// few sets of names are kept too, each made once.
inline PyObject* keyword_names(std::initializer_list<Kw> kwargs) {
    struct Entry {
        PyObject* names[4] = {};
        size_t n = 0;
        PyObject* tuple = nullptr;
    };
    static Entry cache[8];
    static size_t next = 0;
    const size_t n = kwargs.size();
    if (n <= 4)
        for (Entry& e : cache) {
            if (!e.tuple || e.n != n) continue;
            size_t i = 0;
            for (const Kw& kw : kwargs)
                if (e.names[i] == kw.name) ++i; else break;
            if (i == n) return Py_NewRef(e.tuple);
        }
    PyObject* tuple = PyTuple_New(Py_ssize_t(n));
    if (!tuple) throw py::error_already_set();
    Py_ssize_t k = 0;
    for (const Kw& kw : kwargs) PyTuple_SET_ITEM(tuple, k++, Py_NewRef(kw.name));
    if (n <= 4 && std::all_of(kwargs.begin(), kwargs.end(), [](const Kw& kw) { return PyUnicode_CHECK_INTERNED(kw.name); })) {
        Entry& e = cache[next++ % 8];
        Py_XSETREF(e.tuple, Py_NewRef(tuple));
        e.n = n;
        size_t i = 0;
        for (const Kw& kw : kwargs) e.names[i++] = kw.name;
    }
    return tuple;
}

// One vectorcall with keywords; `self` (a method's object) goes first when given.
inline py::object call_keywords(py::handle f_or_name, py::handle self, std::initializer_list<py::handle> args,
                                std::initializer_list<Kw> kwargs) {
    PyObject* stack[17];
    const size_t lead = self ? 1 : 0, n = lead + args.size() + kwargs.size();
    if (n > 17) raise(PyExc_SystemError, "lk::call: more than 16 arguments");
    size_t i = 0;
    if (self) stack[i++] = self.ptr();
    for (py::handle a : args) stack[i++] = a.ptr();
    py::object names;
    if (kwargs.size()) {
        names = steal(keyword_names(kwargs));
        for (const Kw& kw : kwargs) stack[i++] = kw.value.ptr();
    }
    size_t nargs = lead + args.size();
    if (self)
        return steal(PyObject_VectorcallMethod(f_or_name.ptr(), stack, nargs | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                               names.ptr()));
    return steal(PyObject_Vectorcall(f_or_name.ptr(), stack, nargs, names.ptr()));
}
}  // namespace detail

// `f(*args, **{name: value...})` in one vectorcall, keywords in the order given.
inline py::object call(py::handle f, std::initializer_list<py::handle> args, std::initializer_list<Kw> kwargs) {
    return detail::call_keywords(f, {}, args, kwargs);
}
// `o.name(*args, **{name: value...})`, without making the bound method.
inline py::object method(py::handle o, py::handle name, std::initializer_list<py::handle> args,
                         std::initializer_list<Kw> kwargs) {
    return detail::call_keywords(name, o, args, kwargs);
}

// Look an item up without raising; a null handle when absent.
inline py::object dict_get(py::handle d, py::handle key) {
    PyObject* v = PyDict_GetItemWithError(d.ptr(), key.ptr());
    if (!v) {
        if (PyErr_Occurred()) throw py::error_already_set();
        return py::object();
    }
    return py::reinterpret_borrow<py::object>(v);
}
inline py::object dict_get(py::handle d, const char* key) { return dict_get(d, py::str(key)); }

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks), as base64.b64encode gives it.
inline std::string base64(const unsigned char* p, size_t n) {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < n; i += 3) {
        unsigned v = unsigned(p[i]) << 16 | unsigned(p[i + 1]) << 8 | p[i + 2];
        out += alphabet[v >> 18], out += alphabet[v >> 12 & 63], out += alphabet[v >> 6 & 63];
        out += alphabet[v & 63];
    }
    if (i < n) {
        unsigned v = unsigned(p[i]) << 16 | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0u);
        out += alphabet[v >> 18], out += alphabet[v >> 12 & 63];
        out += i + 1 < n ? alphabet[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

// Data to keep for later, as it is now: bytes (subclasses too) as they are; any other buffer
// (bytearray, memoryview, array, ...), which its owner may still change, as a copy in new bytes;
// anything else unchanged, for its user to refuse.
inline py::object frozen_bytes(py::handle data) {
    if (PyBytes_Check(data.ptr()) || !PyObject_CheckBuffer(data.ptr())) return py::reinterpret_borrow<py::object>(data);
    return steal(PyBytes_FromObject(data.ptr()));
}

// ---- the interpreter's own modules, looked up when used -----------------------------------

inline py::object import(const char* name) { return py::module_::import(name); }

// builtins.print as currently bound, so redirected sys.stdout is honoured.
template <class... A>
void print(A&&... args) {
    import("builtins").attr("print")(std::forward<A>(args)...);
}

}  // namespace lk

using namespace lk::literals;
