// Python callables made in C++: a signature written as in Python, CPython's own argument errors,
// `inspect.signature` support, method binding, and captured state visible to the cyclic GC.
//
//   static const lk::Sig* sig = lk::sig({"label", {"block", false}, "**kwargs"});
//   lk::function({"button", sig, "docstring"}, [](lk::Args& a) { ... return py::none(); });
//
// A closure keeps its Python references in a struct that lists them in `refs`, so the collector
// can see (and break) cycles such as record -> handlers -> closure -> component -> record:
//
//   struct WrappedClick {
//       py::object component, onclick;
//       void refs(auto&& visit) { visit(component); visit(onclick); }
//       py::object operator()(lk::Args& a) { ... }
//   };
#pragma once

#include "core.hpp"

#include <concepts>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <vector>

namespace lk {

class Async;      // coro.hpp
class Generator;  // coro.hpp

// ---- signatures -------------------------------------------------------------------------------

enum class Kind { positional_only, positional_or_keyword, var_positional, keyword_only, var_keyword };

// One parameter as written in a Python signature: "a", {"b", default}, "/", "*", "*args", "**kw".
struct P {
    std::string text;
    py::object default_;
    P(const char* t) : text(t) {}  // NOLINT: implicit on purpose, reads like a signature
    P(const char* t, py::object d) : text(t), default_(std::move(d)) {}
    P(const char* t, bool d) : text(t), default_(py::bool_(d)) {}
    P(const char* t, int d) : text(t), default_(py::int_(d)) {}
    P(const char* t, double d) : text(t), default_(py::float_(d)) {}
    P(const char* t, const char* d) : text(t), default_(py::str(d)) {}
    P(const char* t, std::nullptr_t) : text(t), default_(py::none()) {}
};

struct Param {
    std::string name;
    py::object pyname;  // interned str, compared by identity first
    Kind kind;
    py::object default_;  // null: required
};

class Sig {
public:
    std::vector<Param> params;
    size_t n_positional = 0;  // positional-only + positional-or-keyword
    size_t n_posonly = 0;
    size_t n_pos_defaults = 0;
    int var_positional = -1, var_keyword = -1;
    mutable PyObject* signature = nullptr;  // inspect.Signature, made once

    explicit Sig(std::initializer_list<P> spec) {
        Kind next = Kind::positional_or_keyword;
        for (const P& p : spec) {
            if (p.text == "/") {
                for (auto& q : params) q.kind = Kind::positional_only;
                n_posonly = params.size();
                continue;
            }
            if (p.text == "*") { next = Kind::keyword_only; continue; }
            Param q;
            q.kind = next;
            q.name = p.text;
            if (p.text.rfind("**", 0) == 0) {
                q.kind = Kind::var_keyword, q.name = p.text.substr(2);
                var_keyword = int(params.size());
            } else if (p.text[0] == '*') {
                q.kind = Kind::var_positional, q.name = p.text.substr(1);
                var_positional = int(params.size());
                next = Kind::keyword_only;
            }
            q.default_ = p.default_;
            PyObject* s = PyUnicode_InternFromString(q.name.c_str());
            q.pyname = py::reinterpret_steal<py::object>(s);
            params.push_back(std::move(q));
        }
        for (auto& q : params)
            if (q.kind == Kind::positional_only || q.kind == Kind::positional_or_keyword) {
                ++n_positional;
                if (q.default_) ++n_pos_defaults;
            }
    }

    int index(const char* name) const {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].name == name) return int(i);
        return -1;
    }
};

// Signatures live for the life of the process (their defaults are module constants).
inline const Sig* sig(std::initializer_list<P> spec) { return new Sig(spec); }

// ---- bound arguments --------------------------------------------------------------------------

// The call's arguments bound to the signature, one owned value per parameter, as Python binds
// them: *args as a tuple, **kwargs as a new dict, defaults filled in.
// Parameter values of one call; up to eight live inline (no allocation on the hot path).
class Slots {
public:
    Slots() = default;
    Slots(Slots&& o) noexcept { *this = std::move(o); }
    Slots& operator=(Slots&& o) noexcept {
        n_ = o.n_;
        heap_ = std::move(o.heap_);
        if (heap_) {
            p_ = heap_.get();
        } else {
            p_ = inline_;
            for (size_t i = 0; i < n_; ++i) inline_[i] = std::move(o.inline_[i]);
        }
        o.p_ = o.inline_, o.n_ = 0;
        return *this;
    }
    void assign(size_t n) {
        if (n > kInline) heap_.reset(new py::object[n]), p_ = heap_.get();
        n_ = n;
    }
    py::object& operator[](size_t i) { return p_[i]; }
    size_t size() const { return n_; }

private:
    static constexpr size_t kInline = 8;
    py::object inline_[kInline];
    std::unique_ptr<py::object[]> heap_;
    py::object* p_ = inline_;
    size_t n_ = 0;
};

// The call's arguments bound to the signature, one owned value per parameter, as Python binds
// them: *args as a tuple, **kwargs as a new dict, defaults filled in.
class Args {
public:
    const Sig* sig = nullptr;
    Slots v;

    py::object& operator[](size_t i) { return v[i]; }
    py::object& operator[](int i) { return v[size_t(i)]; }
    py::object& operator[](const char* name) {
        int i = sig->index(name);
        if (i < 0) raise(PyExc_SystemError, std::string("no parameter ") + name);
        return v[size_t(i)];
    }
    size_t size() const { return v.size(); }
    py::tuple varargs() { return py::reinterpret_borrow<py::tuple>(v[size_t(sig->var_positional)]); }
    py::dict kwargs() { return py::reinterpret_borrow<py::dict>(v[size_t(sig->var_keyword)]); }
};

namespace detail {

inline std::string join_names(const std::vector<std::string>& names) {
    // 'a'  |  'a' and 'b'  |  'a', 'b', and 'c'  (CPython's wording)
    size_t n = names.size();
    if (n == 1) return names[0];
    if (n == 2) return names[0] + " and " + names[1];
    std::string s;
    for (size_t i = 0; i + 2 < n; ++i) s += (i ? ", " : "") + names[i];
    return s + ", " + names[n - 2] + ", and " + names[n - 1];
}

inline std::string repr_name(const Param& p) { return "'" + p.name + "'"; }

#if PY_VERSION_HEX >= 0x030D0000
// The interpreter's own "Did you mean" rule for misspelt keywords (Levenshtein with its costs).
inline size_t edit_distance(std::string_view a, std::string_view b, size_t max_cost) {
    constexpr size_t move = 2, case_ = 1;
    auto cost = [](char x, char y) {
        if (x == y) return size_t(0);
        return (std::tolower((unsigned char)x) == std::tolower((unsigned char)y)) ? case_ : move;
    };
    while (!a.empty() && !b.empty() && a.front() == b.front()) a.remove_prefix(1), b.remove_prefix(1);
    while (!a.empty() && !b.empty() && a.back() == b.back()) a.remove_suffix(1), b.remove_suffix(1);
    if (a.empty() || b.empty()) return (a.size() + b.size()) * move;
    if (a.size() > 40 || b.size() > 40) return max_cost + 1;
    if (b.size() < a.size()) std::swap(a, b);
    if ((b.size() - a.size()) * move > max_cost) return max_cost + 1;
    std::vector<size_t> row(a.size());
    for (size_t i = 0; i < a.size(); ++i) row[i] = (i + 1) * move;
    size_t result = 0;
    for (size_t bi = 0; bi < b.size(); ++bi) {
        size_t distance = bi * move;
        result = distance;
        size_t minimum = SIZE_MAX;
        for (size_t i = 0; i < a.size(); ++i) {
            size_t substitute = distance + cost(b[bi], a[i]);
            distance = row[i];
            size_t insert_delete = std::min(result, distance) + move;
            result = std::min(insert_delete, substitute);
            row[i] = result;
            minimum = std::min(minimum, result);
        }
        if (minimum > max_cost) return max_cost + 1;
    }
    return result;
}

inline std::string suggest(const Sig& s, std::string_view wrong) {
    std::string best;
    size_t best_distance = SIZE_MAX;
    for (const auto& p : s.params) {
        if (p.kind != Kind::positional_or_keyword && p.kind != Kind::keyword_only) continue;
        if (p.name == wrong) continue;
        size_t max_cost = (p.name.size() + wrong.size() + 3) * 2 / 6;
        if (best_distance != SIZE_MAX && best_distance - 1 < max_cost) max_cost = best_distance - 1;
        size_t d = edit_distance(wrong, p.name, max_cost);
        if (d > max_cost) continue;
        if (best.empty() || d < best_distance) best = p.name, best_distance = d;
    }
    return best;
}
#endif

// The qualified name a function's errors use: its current __qualname__, as for Python functions.
inline std::string qualname_in(PyObject* func_dict) {
    PyObject* q = func_dict ? PyDict_GetItemString(func_dict, "__qualname__") : nullptr;
    return q && PyUnicode_Check(q) ? utf8_of(q) : "?";
}

[[noreturn]] inline void type_error(PyObject* func_dict, const std::string& rest) {
    raise(PyExc_TypeError, qualname_in(func_dict) + "() " + rest);
}

}  // namespace detail

// Bind a vectorcall to `s`, raising TypeError exactly as CPython does for a Python function.
inline void bind_args(const Sig& s, PyObject* func_dict, PyObject* const* args, size_t nargs,
                      PyObject* kwnames, Args& out) {
    using namespace detail;
    const size_t np = s.params.size();
    out.sig = &s;
    out.v.assign(np);
    size_t ncopy = std::min(nargs, s.n_positional);
    for (size_t i = 0; i < ncopy; ++i) out.v[i] = py::reinterpret_borrow<py::object>(args[i]);
    if (s.var_positional >= 0) {
        size_t extra = nargs > s.n_positional ? nargs - s.n_positional : 0;
        PyObject* t = check(PyTuple_New(Py_ssize_t(extra)));
        for (size_t i = 0; i < extra; ++i) {
            Py_INCREF(args[s.n_positional + i]);
            PyTuple_SET_ITEM(t, Py_ssize_t(i), args[s.n_positional + i]);
        }
        out.v[size_t(s.var_positional)] = py::reinterpret_steal<py::object>(t);
    }
    if (s.var_keyword >= 0) out.v[size_t(s.var_keyword)] = py::dict();

    size_t nkw = kwnames ? size_t(PyTuple_GET_SIZE(kwnames)) : 0;
    for (size_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, Py_ssize_t(k));
        PyObject* value = args[nargs + k];
        int found = -1;
        for (size_t j = s.n_posonly; j < np && found < 0; ++j) {
            const Param& p = s.params[j];
            if ((p.kind == Kind::positional_or_keyword || p.kind == Kind::keyword_only) &&
                p.pyname.ptr() == key)
                found = int(j);
        }
        for (size_t j = s.n_posonly; j < np && found < 0; ++j) {
            const Param& p = s.params[j];
            if ((p.kind == Kind::positional_or_keyword || p.kind == Kind::keyword_only) &&
                check(PyObject_RichCompareBool(key, p.pyname.ptr(), Py_EQ)))
                found = int(j);
        }
        if (found < 0) {
            if (s.var_keyword < 0) {
                if (s.n_posonly) {
                    std::vector<std::string> posonly;
                    for (size_t kk = 0; kk < nkw; ++kk) {
                        PyObject* name = PyTuple_GET_ITEM(kwnames, Py_ssize_t(kk));
                        for (size_t j = 0; j < s.n_posonly; ++j)
                            if (check(PyObject_RichCompareBool(name, s.params[j].pyname.ptr(), Py_EQ)))
                                posonly.push_back(s.params[j].name);
                    }
                    if (!posonly.empty()) {
                        std::string joined;
                        for (auto& n : posonly) joined += (joined.empty() ? "" : ", ") + n;
                        type_error(func_dict, "got some positional-only arguments passed as keyword "
                                             "arguments: '" + joined + "'");
                    }
                }
                std::string name = text_of(key);
                std::string message = "got an unexpected keyword argument '" + name + "'";
#if PY_VERSION_HEX >= 0x030D0000
                std::string best = suggest(s, name);
                if (!best.empty()) message += ". Did you mean '" + best + "'?";
#endif
                type_error(func_dict, message);
            }
            check(PyDict_SetItem(out.v[size_t(s.var_keyword)].ptr(), key, value));
            continue;
        }
        if (out.v[size_t(found)])
            type_error(func_dict, "got multiple values for argument '" + text_of(key) + "'");
        out.v[size_t(found)] = py::reinterpret_borrow<py::object>(value);
    }

    if (nargs > s.n_positional && s.var_positional < 0) {
        size_t kwonly_given = 0;
        for (auto& p : s.params)
            if (p.kind == Kind::keyword_only && out.v[size_t(&p - &s.params[0])]) ++kwonly_given;
        std::string count;
        bool plural;
        if (s.n_pos_defaults) {
            plural = true;
            count = "from " + std::to_string(s.n_positional - s.n_pos_defaults) + " to " +
                    std::to_string(s.n_positional);
        } else {
            plural = s.n_positional != 1;
            count = std::to_string(s.n_positional);
        }
        std::string kwonly;
        if (kwonly_given)
            kwonly = std::string(" positional argument") + (nargs != 1 ? "s" : "") + " (and " +
                     std::to_string(kwonly_given) + " keyword-only argument" +
                     (kwonly_given != 1 ? "s" : "") + ")";
        type_error(func_dict, "takes " + count + " positional argument" + (plural ? "s" : "") +
                                 " but " + std::to_string(nargs) + kwonly + " " +
                                 (nargs == 1 && !kwonly_given ? "was" : "were") + " given");
    }

    std::vector<std::string> missing;
    for (size_t i = 0; i < s.n_positional; ++i)
        if (!out.v[i] && !s.params[i].default_) missing.push_back(repr_name(s.params[i]));
    if (!missing.empty())
        type_error(func_dict, "missing " + std::to_string(missing.size()) +
                                 " required positional argument" + (missing.size() == 1 ? "" : "s") +
                                 ": " + join_names(missing));
    for (size_t i = 0; i < np; ++i) {
        const Param& p = s.params[i];
        if (p.kind == Kind::keyword_only && !out.v[i] && !p.default_) missing.push_back(repr_name(p));
    }
    if (!missing.empty())
        type_error(func_dict, "missing " + std::to_string(missing.size()) +
                                 " required keyword-only argument" + (missing.size() == 1 ? "" : "s") +
                                 ": " + join_names(missing));
    for (size_t i = 0; i < np; ++i)
        if (!out.v[i]) out.v[i] = s.params[i].default_;
}

// ---- the callable object ----------------------------------------------------------------------

namespace detail {

struct ImplBase {
    virtual ~ImplBase() = default;
    virtual PyObject* call(Args& a, PyObject* self) = 0;  // new reference, or null with the error set
    virtual int traverse(visitproc, void*) { return 0; }
    virtual void clear() {}
};

// A coroutine (or generator) function's state takes Args by value: the body runs after the call
// has returned.
template <class S>
concept ReturnsAsync = requires(S& s, Args a) {
    { s(std::move(a)) } -> std::same_as<Async>;
};
template <class S>
concept ReturnsGenerator = requires(S& s, Args a) {
    { s(std::move(a)) } -> std::same_as<Generator>;
};

template <class S>
concept HasRefs = requires(S s) { s.refs([](py::object&) {}); };

// Visiting helpers for `refs`: single objects and vectors of them.
struct Visitor {
    visitproc visit;
    void* arg;
    int status = 0;
    void operator()(py::object& o) {
        if (!status && o) status = visit(o.ptr(), arg);
    }
    void operator()(std::vector<py::object>& objects) {
        for (auto& o : objects) (*this)(o);
    }
};
struct Clearer {
    void operator()(py::object& o) { py::object dropped = std::move(o); }
    void operator()(std::vector<py::object>& objects) {
        std::vector<py::object> dropped = std::move(objects);
    }
};

py::object wrap_async(Async&& a, PyObject* function);  // coro.hpp

template <class S>
struct Impl final : ImplBase {
    S state;
    explicit Impl(S s) : state(std::move(s)) {}
    PyObject* call(Args& a, PyObject* self) override {
        return answer_or<PyObject*>(nullptr, [&]() -> PyObject* {
            if constexpr (ReturnsAsync<S> || ReturnsGenerator<S>) {
                return wrap_async(state(std::move(a)), self).release().ptr();
            } else {
                using R = std::invoke_result_t<S&, Args&>;
                static_assert(!std::is_same_v<R, Async> && !std::is_same_v<R, Generator>,
                              "a coroutine takes lk::Args by value");
                if constexpr (std::is_void_v<R>)
                    return state(a), Py_NewRef(Py_None);
                else if constexpr (std::is_same_v<R, PyObject*>)
                    return state(a);  // a C slot's answer: new reference, or null with the error set
                else
                    return py::object(state(a)).release().ptr();
            }
        });
    }
    int traverse(visitproc visit, void* arg) override {
        if constexpr (HasRefs<S>) {
            Visitor v{visit, arg};
            state.refs(v);
            return v.status;
        }
        return 0;
    }
    void clear() override {
        if constexpr (HasRefs<S>) state.refs(Clearer{});
    }
};

struct FuncObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    PyObject* dict;
    PyObject* weakrefs;
    PyObject* signature;  // set by assignment (functools users, `thread`), else made from `sig`
    const Sig* sig;
    ImplBase* impl;
    PyTypeObject* self_type;  // a method of a class on this built-in base: `self` must be one
    bool self_slot;           // worded as a slot wrapper's error, else as a method descriptor's
};

inline PyObject* intern(const char* s) {
    PyObject* o = PyUnicode_InternFromString(s);
    return o;
}

// The interpreter's error for a method of a built-in type called on an object of another type
// (`dict.__setitem__(5, "a", 1)`, `dict.update(5)`); the method's C code relies on the layout.
inline bool self_fits(FuncObject* f, PyObject* self) {
    if (PyObject_TypeCheck(self, f->self_type)) return true;
    PyObject* name = f->dict ? PyDict_GetItemString(f->dict, "__name__") : nullptr;
    PyObject* text = name && PyUnicode_Check(name) ? Py_NewRef(name) : PyUnicode_FromString("?");
    if (!text) return false;
    const char* form = f->self_slot ? "descriptor '%U' requires a '%.100s' object but received a '%.100s'"
                                    : "descriptor '%U' for '%.100s' objects doesn't apply to a '%.100s' object";
    PyErr_Format(PyExc_TypeError, form, text, f->self_type->tp_name, Py_TYPE(self)->tp_name);
    Py_DECREF(text);
    return false;
}

inline PyObject* func_vectorcall(PyObject* self, PyObject* const* args, size_t nargsf,
                                 PyObject* kwnames) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    size_t nargs = size_t(PyVectorcall_NARGS(nargsf));
    if (f->self_type && nargs && !self_fits(f, args[0])) return nullptr;
    Args a;
    if (!answer_or(false, [&] {
            lk::bind_args(*f->sig, f->dict, args, nargs, kwnames, a);
            return true;
        }))
        return nullptr;
    if (f->self_type && !nargs && !self_fits(f, a[0].ptr())) return nullptr;  // `self=` by keyword
    ImplBase* impl = f->impl;
    if (!impl) {
        PyErr_SetString(PyExc_RuntimeError, "function was cleared");
        return nullptr;
    }
    return impl->call(a, self);
}

inline int func_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->dict);
    Py_VISIT(f->signature);
    return f->impl ? f->impl->traverse(visit, arg) : 0;
}

inline int func_clear(PyObject* self) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    Py_CLEAR(f->dict);
    Py_CLEAR(f->signature);
    if (f->impl) f->impl->clear();
    return 0;
}

inline void func_dealloc(PyObject* self) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    PyObject_GC_UnTrack(self);
    if (f->weakrefs) PyObject_ClearWeakRefs(self);
    func_clear(self);
    delete f->impl;
    f->impl = nullptr;
    PyTypeObject* tp = Py_TYPE(self);
    tp->tp_free(self);
    Py_DECREF(tp);
}

inline PyObject* func_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (!obj || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

inline PyObject* make_signature(const Sig& s) {
    py::object inspect = import("inspect");
    py::object Parameter = inspect.attr("Parameter");
    static const char* kinds[] = {"POSITIONAL_ONLY", "POSITIONAL_OR_KEYWORD", "VAR_POSITIONAL",
                                  "KEYWORD_ONLY", "VAR_KEYWORD"};
    py::list params;
    for (const auto& p : s.params) {
        py::object kind = Parameter.attr(kinds[int(p.kind)]);
        if (p.default_ && p.kind != Kind::var_positional && p.kind != Kind::var_keyword)
            params.append(Parameter(p.name, kind, "default"_a = p.default_));
        else
            params.append(Parameter(p.name, kind));
    }
    return inspect.attr("Signature")(params).release().ptr();
}

// The parameters as Python writes them, "(a, b=1, /, *args, c, **kw)"; defaults by repr.
inline std::string signature_text(const Sig& s) {
    std::string text = "(";
    bool star = false;
    for (size_t i = 0; i < s.params.size(); ++i) {
        const Param& p = s.params[i];
        if (i) text += ", ";
        if (p.kind == Kind::keyword_only && !star) text += "*, ", star = true;
        if (p.kind == Kind::var_positional) text += "*", star = true;
        if (p.kind == Kind::var_keyword) text += "**";
        text += p.name;
        if (p.default_ && p.kind != Kind::var_positional && p.kind != Kind::var_keyword)
            text += "=" + text_of(steal(PyObject_Repr(p.default_.ptr())));
        if (i + 1 == s.n_posonly) text += ", /";
    }
    return text + ")";
}

// A function that functools.wraps gave `__wrapped__` and nobody a signature has none of its
// own, as a Python wrapper has none: inspect.signature follows `__wrapped__`, and what does not
// follow it (follow_wrapped=False, getfullargspec) reads the function's own `__text_signature__`.
inline bool reports_wrapped(FuncObject* f) {
    if (f->signature || !f->dict) return false;
    static PyObject* wrapped = PyUnicode_InternFromString("__wrapped__");
    return PyDict_GetItemWithError(f->dict, wrapped) != nullptr;
}

inline PyObject* func_get_signature(PyObject* self, void*) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    if (f->signature) return Py_NewRef(f->signature);
    if (reports_wrapped(f)) {
        PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '__signature__'", Py_TYPE(self)->tp_name);
        return nullptr;
    }
    if (PyErr_Occurred()) return nullptr;
    try {
        if (!f->sig->signature) {
            PyObject* made = make_signature(*f->sig);  // runs inspect: another thread may finish first
            if (f->sig->signature) Py_DECREF(made); else f->sig->signature = made;
        }
        return Py_NewRef(f->sig->signature);
    } catch (...) {
        restore_current_exception();
        return nullptr;
    }
}

inline PyObject* func_get_text_signature(PyObject* self, void*) {
    try {
        std::string text = signature_text(*reinterpret_cast<FuncObject*>(self)->sig);
        return PyUnicode_FromStringAndSize(text.data(), Py_ssize_t(text.size()));
    } catch (...) {
        restore_current_exception();
        return nullptr;
    }
}

inline int func_set_signature(PyObject* self, PyObject* value, void*) {
    auto* f = reinterpret_cast<FuncObject*>(self);
    Py_XINCREF(value);
    Py_XSETREF(f->signature, value);
    return 0;
}

// Functions are shared by reference when records are copied, as Python functions are.
inline PyObject* func_self(PyObject* self, PyObject*) { return Py_NewRef(self); }
inline PyObject* func_self1(PyObject* self, PyObject*) { return Py_NewRef(self); }

inline PyObject* func_repr(PyObject* self) {
    PyObject* dict = reinterpret_cast<FuncObject*>(self)->dict;
    PyObject* q = dict ? PyDict_GetItemString(dict, "__qualname__") : nullptr;
    if (q && PyUnicode_Check(q)) return PyUnicode_FromFormat("<function %U at %p>", q, self);
    return PyUnicode_FromFormat("<function ? at %p>", self);
}

inline PyTypeObject* func_type() {
    static Once type;
    return reinterpret_cast<PyTypeObject*>(type.get([] {
        static PyGetSetDef getset[] = {
            {"__signature__", func_get_signature, func_set_signature, nullptr, nullptr},
            {"__text_signature__", func_get_text_signature, nullptr, nullptr, nullptr},
            {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
            {nullptr, nullptr, nullptr, nullptr, nullptr}};
        static PyMethodDef methods[] = {
            {"__copy__", func_self, METH_NOARGS, nullptr},
            {"__deepcopy__", func_self1, METH_O, nullptr},
            {nullptr, nullptr, 0, nullptr}};
        static PyMemberDef members[] = {
            {"__vectorcalloffset__", T_PYSSIZET, offsetof(FuncObject, vectorcall), READONLY, nullptr},
            {"__dictoffset__", T_PYSSIZET, offsetof(FuncObject, dict), READONLY, nullptr},
            {"__weaklistoffset__", T_PYSSIZET, offsetof(FuncObject, weakrefs), READONLY, nullptr},
            {nullptr, 0, 0, 0, nullptr}};
        static PyType_Slot slots[] = {
            {Py_tp_dealloc, (void*)func_dealloc},
            {Py_tp_traverse, (void*)func_traverse},
            {Py_tp_clear, (void*)func_clear},
            {Py_tp_call, (void*)PyVectorcall_Call},
            {Py_tp_descr_get, (void*)func_descr_get},
            {Py_tp_getset, getset},
            {Py_tp_methods, methods},
            {Py_tp_members, members},
            {Py_tp_repr, (void*)func_repr},
            {0, nullptr}};
        static PyType_Spec spec = {
            "lumenkit.function", sizeof(FuncObject), 0,
            Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL |
                Py_TPFLAGS_METHOD_DESCRIPTOR,
            slots};
        return steal(PyType_FromSpec(&spec));
    }));
}

}  // namespace detail

// The module being initialised or called from (each extension module has its own copy).
inline std::string& this_module_name() {
    static std::string name;
    return name;
}

// The same as a str, made once (`module_exec` drops it when it sets the name).
inline PyObject*& this_module_str_slot() {
    static PyObject* name = nullptr;
    return name;
}
inline PyObject* this_module_str() {
    PyObject*& name = this_module_str_slot();
    if (!name) name = check(PyUnicode_FromStringAndSize(this_module_name().data(), Py_ssize_t(this_module_name().size())));
    return name;
}

struct FuncSpec {
    const char* name;
    const Sig* sig;
    const char* doc = nullptr;
    const char* qualname = nullptr;  // defaults to name
};

// Mark a function so that asyncio and inspect take it for a coroutine function.
inline void mark_coroutine_function(py::handle f) {
    py::object coroutines = import("asyncio.coroutines");
    f.attr("_is_coroutine") = coroutines.attr("_is_coroutine");
    py::object inspect = import("inspect");
    if (py::hasattr(inspect, "markcoroutinefunction")) {
        inspect.attr("markcoroutinefunction")(f);
        return;
    }
    // Before 3.12 inspect only trusts a function-like object's code flags: give it an empty
    // code object flagged as a coroutine's (its __signature__ still decides the parameters).
    py::object name = f.attr("__name__");
    py::object code = py::reinterpret_steal<py::object>(
        reinterpret_cast<PyObject*>(PyCode_NewEmpty(this_module_name().c_str(), PyUnicode_AsUTF8(name.ptr()), 0)));
    if (!code) throw py::error_already_set();
    py::dict d = f.attr("__dict__");
    d["__code__"] = code.attr("replace")("co_flags"_a = py::int_(CO_COROUTINE));
    d["__defaults__"] = py::none();
    d["__kwdefaults__"] = py::none();
}

// Make a callable from any C++ state callable as `state(Args&)`.
template <class S>
py::object function(const FuncSpec& spec, S state) {
    using detail::FuncObject;
    PyTypeObject* type = detail::func_type();
    auto* f = PyObject_GC_New(FuncObject, type);
    if (!f) throw py::error_already_set();
    f->vectorcall = detail::func_vectorcall;
    f->dict = nullptr;
    f->weakrefs = nullptr;
    f->signature = nullptr;
    f->sig = spec.sig;
    f->impl = new detail::Impl<S>(std::move(state));
    f->self_type = nullptr;
    f->self_slot = false;
    py::object self = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(f));
    f->dict = check(PyDict_New());
    PyObject_GC_Track(self.ptr());
    // Handlers are made per component: interned keys and one module name keep that cheap.
    static PyObject* const keys[] = {interned("__module__"), interned("__name__"), interned("__qualname__"),
                                     interned("__doc__")};
    py::object name = steal(PyUnicode_FromString(spec.name));
    py::object qualname = spec.qualname && std::strcmp(spec.qualname, spec.name) != 0
                              ? steal(PyUnicode_FromString(spec.qualname))
                              : name;
    py::object doc = spec.doc ? steal(PyUnicode_FromString(spec.doc)) : py::none();
    check(PyDict_SetItem(f->dict, keys[0], this_module_str()));
    check(PyDict_SetItem(f->dict, keys[1], name.ptr()));
    check(PyDict_SetItem(f->dict, keys[2], qualname.ptr()));
    check(PyDict_SetItem(f->dict, keys[3], doc.ptr()));
    if constexpr (detail::ReturnsAsync<S>) mark_coroutine_function(self);
    return self;
}

// The C++ state of a function made by `lk::function` from state type S, for what is known only
// after the function was made (the component a handler acts on, bound once `vuetify` returned).
template <class S>
S& state_of(py::handle f) {
    if (Py_TYPE(f.ptr()) == detail::func_type())
        if (auto* impl = dynamic_cast<detail::Impl<S>*>(reinterpret_cast<detail::FuncObject*>(f.ptr())->impl))
            return impl->state;
    raise(PyExc_SystemError, "lk::state_of: not a function of that state");
}

// A plain Python function whose parameters are what its code says: nothing in its __dict__
// changes what inspect reports for it (null for such a function and for any other callable).
inline PyCodeObject* plain_code(PyObject* f) {
    if (!PyFunction_Check(f)) return nullptr;
    static PyObject* const telling[] = {interned("__signature__"), interned("__text_signature__"),
                                        interned("_partialmethod"), interned("__partialmethod__"),
                                        interned("_is_coroutine_marker")};
    if (PyObject* dict = reinterpret_cast<PyFunctionObject*>(f)->func_dict)
        if (PyDict_GET_SIZE(dict) != 0)
            for (PyObject* key : telling)
                if (PyDict_GetItem(dict, key)) return nullptr;
    return reinterpret_cast<PyCodeObject*>(PyFunction_GET_CODE(f));
}

// A kit function, made by this module or by another one (each module has its own copy of the
// type, all of one layout), whose parameters are its Sig: its __dict__ holds only the four
// entries the kit gave it and nothing assigned it a signature (null for any other callable).
inline const Sig* plain_sig(PyObject* f) {
    PyTypeObject* tp = Py_TYPE(f);
    bool kit_type = tp == detail::func_type() || (tp->tp_basicsize == Py_ssize_t(sizeof(detail::FuncObject)) &&
                                                  std::strcmp(tp->tp_name, "lumenkit.function") == 0);
    if (!kit_type) return nullptr;
    auto* func = reinterpret_cast<detail::FuncObject*>(f);
    if (func->signature || !func->dict || PyDict_GET_SIZE(func->dict) != 4) return nullptr;
    static PyObject* const own[] = {"__module__"_id, "__name__"_id, "__qualname__"_id, "__doc__"_id};
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(func->dict, &pos, &key, &value))
        if (key != own[0] && key != own[1] && key != own[2] && key != own[3]) return nullptr;
    return func->sig;
}

// A module function bound in the module body from the name, signature and docstring written
// beside its implementation.
template <class S>
void define(py::module_& m, const FuncSpec& spec, S impl) {
    m.attr(spec.name) = function(spec, std::move(impl));
}

// `property(fget, fset)` from two callables of (self) and (self, value).
inline py::object property(py::object fget, py::object fset = py::none(), const char* doc = nullptr) {
    py::object builtins = import("builtins");
    return builtins.attr("property")(fget, fset, py::none(), doc ? py::object(py::str(doc)) : py::none());
}

}  // namespace lk
