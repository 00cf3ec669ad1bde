// C++20 coroutines as Python coroutines.
//
// A function whose state returns `lk::Async` is a coroutine function: calling it binds the
// arguments and returns a coroutine object (send, throw, close, __await__) that asyncio runs.
// Inside, `co_await` on any Python awaitable suspends until it is done and yields its result;
// a Python error it raises comes back as py::error_already_set.
// `co_yield v` instead hands v to the driver: declared as returning `lk::Generator`, such a
// body is a generator function for `contextlib.contextmanager` (it then awaits nothing).
//
//   lk::Async background_send_task(lk::Args a) {
//       for (;;) { lk::Local item = co_await lk::method(queue, "get"_id); ... }
//   }
//
// The coroutine object is seen by the garbage collector: it visits the call's arguments, what
// is awaited or sent in, and the frame's `lk::Local` variables. A Python object that the body
// keeps across a `co_await` lives in a Local (or is one of its Args, by reference): a plain
// py::object there is invisible, and a cycle through it is never freed. Await an lvalue or a
// plain py::object value (`co_await lk::call(f)`); an accessor chain (`o.attr("f")()`) keeps a
// hidden temporary alive until the await ends.
#pragma once

#include "func.hpp"

#include <coroutine>
#include <exception>

namespace lk {

namespace detail {
// A link of a frame's list of Locals; the promise holds the list's head (`held` null).
struct LocalLink {
    LocalLink *prev = this, *next = this;
    py::object* held = nullptr;
    LocalLink() = default;
    LocalLink(const LocalLink&) = delete;
    LocalLink& operator=(const LocalLink&) = delete;
};
}  // namespace detail

class Async {
public:
    struct promise_type {
        py::object result;
        py::object pending;  // iterator of the Python awaitable being awaited
        py::object sent;     // value to resume with
        py::object yielded;  // `co_yield` value handed to the caller of send/next
        bool at_yield = false;
        bool failed = false;  // the awaited iterator raised; the error is in error_*
        PyObject *error_type = nullptr, *error_value = nullptr, *error_tb = nullptr;
        bool body_failed = false;
        Args* args = nullptr;       // the frame's copy of the call's arguments
        detail::LocalLink locals;   // the frame's Locals, while they are in scope

        // Given the frame's copies of the parameters: the Args among them are visited.
        promise_type() = default;
        template <class... T>
        explicit promise_type(T&... params) {
            (note_parameter(params), ...);
        }
        void note_parameter(Args& a) { args = &a; }
        void note_parameter(auto&) {}

        int traverse(visitproc visit, void* arg) {
            for (PyObject* o : {result.ptr(), pending.ptr(), sent.ptr(), yielded.ptr(), error_type,
                                error_value, error_tb})
                Py_VISIT(o);
            if (args)
                for (size_t i = 0; i < args->size(); ++i) Py_VISIT((*args)[i].ptr());
            for (detail::LocalLink* l = locals.next; l != &locals; l = l->next) Py_VISIT(l->held->ptr());
            return 0;
        }
        ~promise_type() {
            Py_XDECREF(error_type);
            Py_XDECREF(error_value);
            Py_XDECREF(error_tb);
        }

        Async get_return_object() { return Async(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_value(py::object v) { result = std::move(v); }
        void unhandled_exception() {
            restore_current_exception();
            PyErr_Fetch(&error_type, &error_value, &error_tb);
            body_failed = true;
        }

        // Holds nothing across the suspension: the awaited iterator is the promise's `pending`.
        struct Awaiter {
            promise_type* p;
            py::object awaitable;
            bool await_ready() {
                if (awaitable) p->pending = get_iterator(std::exchange(awaitable, py::object()));
                return false;
            }
            void await_suspend(std::coroutine_handle<>) noexcept {}
            py::object await_resume() {
                if (p->failed) {
                    p->failed = false;
                    PyErr_Restore(p->error_type, p->error_value, p->error_tb);
                    p->error_type = p->error_value = p->error_tb = nullptr;
                    throw py::error_already_set();
                }
                return std::move(p->sent);
            }
        };
        // `co_yield v` hands v to whoever drives the object (generator use: contextlib), and
        // evaluates to the value sent back in; a thrown error comes back as an exception.
        struct Yielder {
            promise_type* p;
            bool await_ready() noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) noexcept {}
            py::object await_resume() { return Awaiter{p, py::object()}.await_resume(); }
        };
        Yielder yield_value(py::object v) {
            yielded = std::move(v);
            at_yield = true;
            return Yielder{this};
        }

        // A value is taken over (its temporary is left empty); an lvalue, already seen by the
        // collector, is only looked at.
        Awaiter await_transform(py::object&& awaitable) { return Awaiter{this, std::move(awaitable)}; }
        Awaiter await_transform(const py::handle& awaitable) {
            return Awaiter{this, py::reinterpret_borrow<py::object>(awaitable)};
        }

        static py::object get_iterator(py::handle awaitable) {
            PyTypeObject* tp = Py_TYPE(awaitable.ptr());
            if (PyCoro_CheckExact(awaitable.ptr()))
                return py::reinterpret_borrow<py::object>(awaitable);
            if (tp->tp_as_async && tp->tp_as_async->am_await)
                return py::reinterpret_steal<py::object>(check(tp->tp_as_async->am_await(awaitable.ptr())));
            raise(PyExc_TypeError, std::string("object ") + tp->tp_name +
                                       " can't be used in 'await' expression");
        }
    };

    explicit Async(std::coroutine_handle<promise_type> h) : handle(h) {}
    Async(Async&& o) noexcept : handle(std::exchange(o.handle, {})) {}
    Async(const Async&) = delete;
    ~Async() {
        if (handle) handle.destroy();
    }

    std::coroutine_handle<promise_type> handle;
};

// The same object driven as a generator (its body uses `co_yield` and awaits nothing): a
// function returning it is not marked as a coroutine function.
class Generator : public Async {
public:
    Generator(Async&& a) : Async(std::move(a)) {}  // NOLINT: the promise makes an Async
};

namespace detail {
// The promise whose body runs on this thread now: a Local made in the body joins its list.
inline Async::promise_type*& resuming() {
    static thread_local Async::promise_type* p = nullptr;
    return p;
}
}  // namespace detail

// A Python object kept by a coroutine body across `co_await`, visible to the collector for as
// long as it is in scope. Only for variables of a coroutine body (never stored elsewhere).
class Local : public py::object {
public:
    Local() { link(); }
    Local(py::object o) : py::object(std::move(o)) { link(); }  // NOLINT: reads as a py::object
    template <class T>
        requires(!std::is_base_of_v<py::object, std::remove_cvref_t<T>> && std::is_convertible_v<T, py::object>)
    Local(T&& v) : py::object(py::object(std::forward<T>(v))) {  // NOLINT: accessor results
        link();
    }
    Local(const Local& o) : py::object(o) { link(); }
    Local& operator=(const Local& o) {
        py::object::operator=(o);
        return *this;
    }
    Local& operator=(py::object o) {
        py::object::operator=(std::move(o));
        return *this;
    }
    ~Local() {
        link_.prev->next = link_.next;
        link_.next->prev = link_.prev;
    }

private:
    void link() {
        link_.held = this;
        if (Async::promise_type* p = detail::resuming()) {
            link_.prev = &p->locals;
            link_.next = p->locals.next;
            p->locals.next->prev = &link_;
            p->locals.next = &link_;
        }
    }
    detail::LocalLink link_;
};

namespace detail {

struct CoroObject {
    PyObject_HEAD
    std::coroutine_handle<Async::promise_type> handle;
    PyObject* qualname;
    PyObject* function;  // kept: a stateful body refers to its function's state
    bool started, running;
};

inline bool coro_done(CoroObject* c) { return !c->handle || c->handle.done(); }

// Drop the frame, its locals and promise; the handle is gone first, since what the frame
// releases may run code that looks at this object.
inline void coro_destroy(CoroObject* c) {
    if (auto h = std::exchange(c->handle, {})) h.destroy();
}

// Resume the C++ body and drive awaited iterators until something is yielded (returned, new
// ref) or the body ends (null, with StopIteration(value) or the body's error set). Given
// `returned`, a normal end puts the value there instead, with no StopIteration made.
inline PyObject* coro_drive(CoroObject* c, PyObject* value, bool throwing, PyObject** returned = nullptr) {
    auto& p = c->handle.promise();
    for (;;) {
        if (p.pending) {
            PyObject* yielded = nullptr;
            PySendResult r;
            if (throwing) {
                throwing = false;
                PyObject *t, *v, *tb;
                PyErr_Fetch(&t, &v, &tb);
                PyErr_NormalizeException(&t, &v, &tb);
                if (tb) PyException_SetTraceback(v, tb);
                PyObject* thrower = PyObject_GetAttrString(p.pending.ptr(), "throw");
                if (!thrower) {
                    PyErr_Clear();
                    PyErr_Restore(t, v, tb);
                    r = PYGEN_ERROR;
                } else {
                    Py_XDECREF(t);
                    Py_XDECREF(tb);
                    yielded = PyObject_CallOneArg(thrower, v);
                    Py_DECREF(thrower);
                    Py_DECREF(v);
                    if (yielded) {
                        r = PYGEN_NEXT;
                    } else if (PyErr_ExceptionMatches(PyExc_StopIteration)) {
                        PyObject *st, *sv, *stb;
                        PyErr_Fetch(&st, &sv, &stb);
                        PyErr_NormalizeException(&st, &sv, &stb);
                        yielded = sv ? PyObject_GetAttrString(sv, "value") : Py_NewRef(Py_None);
                        Py_XDECREF(st), Py_XDECREF(sv), Py_XDECREF(stb);
                        r = yielded ? PYGEN_RETURN : PYGEN_ERROR;
                    } else {
                        r = PYGEN_ERROR;
                    }
                }
            } else {
                r = PyIter_Send(p.pending.ptr(), value ? value : Py_None, &yielded);
            }
            value = nullptr;
            if (r == PYGEN_NEXT) return yielded;
            p.pending = py::object();
            if (r == PYGEN_RETURN) {
                p.sent = py::reinterpret_steal<py::object>(yielded);
            } else {
                PyErr_Fetch(&p.error_type, &p.error_value, &p.error_tb);
                p.failed = true;
            }
        } else if (p.at_yield) {
            p.at_yield = false;
            if (throwing) {
                throwing = false;
                PyErr_Fetch(&p.error_type, &p.error_value, &p.error_tb);
                p.failed = true;
            } else {
                p.sent = py::reinterpret_borrow<py::object>(value ? value : Py_None);
            }
            value = nullptr;
        } else if (throwing) {
            // Thrown into a body that awaits nothing: it never resumes, its frame is dropped.
            PyObject *t, *v, *tb;
            PyErr_Fetch(&t, &v, &tb);
            coro_destroy(c);
            PyErr_Restore(t, v, tb);
            return nullptr;
        }
        Async::promise_type* outer = std::exchange(resuming(), &p);
        c->handle.resume();
        resuming() = outer;
        if (c->handle.done()) {
            if (p.body_failed) {
                PyErr_Restore(p.error_type, p.error_value, p.error_tb);
                p.error_type = p.error_value = p.error_tb = nullptr;
                p.body_failed = false;
            } else if (returned) {
                *returned = Py_NewRef(p.result ? p.result.ptr() : Py_None);
            } else {
                PyObject* result = p.result ? p.result.ptr() : Py_None;
                PyObject* stop = PyObject_CallOneArg(PyExc_StopIteration, result);
                if (stop) {
                    PyErr_SetObject(PyExc_StopIteration, stop);
                    Py_DECREF(stop);
                }
            }
            PyObject *t, *v, *tb;
            PyErr_Fetch(&t, &v, &tb);
            coro_destroy(c);
            PyErr_Restore(t, v, tb);
            return nullptr;
        }
        if (p.at_yield) return p.yielded.release().ptr();
    }
}

inline PyObject* coro_send_impl(CoroObject* c, PyObject* value, bool throwing, PyObject** returned = nullptr) {
    if (c->running) {
        PyErr_SetString(PyExc_ValueError, "coroutine already executing");
        return nullptr;
    }
    if (coro_done(c)) {
        if (throwing) return nullptr;  // the thrown error stays set
        PyErr_SetString(PyExc_RuntimeError, "cannot reuse already awaited coroutine");
        return nullptr;
    }
    if (!c->started && value && value != Py_None && !throwing) {
        PyErr_SetString(PyExc_TypeError, "can't send non-None value to a just-started coroutine");
        return nullptr;
    }
    c->started = true;
    c->running = true;
    PyObject* r;
    try {
        r = coro_drive(c, value, throwing, returned);
    } catch (...) {
        restore_current_exception();
        r = nullptr;
    }
    c->running = false;
    return r;
}

inline PyObject* coro_send(PyObject* self, PyObject* value) {
    return coro_send_impl(reinterpret_cast<CoroObject*>(self), value, false);
}

inline PyObject* coro_iternext(PyObject* self) { return coro_send(self, Py_None); }

// What `await` and asyncio's tasks call: the end of the body is a return, not an exception.
inline PySendResult coro_am_send(PyObject* self, PyObject* value, PyObject** result) {
    PyObject* returned = nullptr;
    PyObject* yielded = coro_send_impl(reinterpret_cast<CoroObject*>(self), value, false, &returned);
    if (yielded) return *result = yielded, PYGEN_NEXT;
    if (returned) return *result = returned, PYGEN_RETURN;
    return *result = nullptr, PYGEN_ERROR;
}

inline PyObject* coro_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || nargs > 3) {
        PyErr_SetString(PyExc_TypeError, "throw expected at least 1 argument");
        return nullptr;
    }
    PyObject* typ = args[0];
    PyObject* val = nargs > 1 ? args[1] : nullptr;
    PyObject* tb = nargs > 2 && args[2] != Py_None ? args[2] : nullptr;
    if (PyExceptionInstance_Check(typ)) {
        PyErr_Restore(Py_NewRef((PyObject*)Py_TYPE(typ)), Py_NewRef(typ), Py_XNewRef(tb));
    } else if (PyExceptionClass_Check(typ)) {
        PyErr_Restore(Py_NewRef(typ), Py_XNewRef(val), Py_XNewRef(tb));
    } else {
        PyErr_SetString(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException");
        return nullptr;
    }
    return coro_send_impl(reinterpret_cast<CoroObject*>(self), nullptr, true);
}

inline PyObject* coro_close(PyObject* self, PyObject*) {
    auto* c = reinterpret_cast<CoroObject*>(self);
    if (coro_done(c) || !c->started) {
        coro_destroy(c);
        Py_RETURN_NONE;
    }
    PyErr_SetNone(PyExc_GeneratorExit);
    PyObject* r = coro_send_impl(c, nullptr, true);
    if (r) {
        Py_DECREF(r);
        PyErr_SetString(PyExc_RuntimeError, "coroutine ignored GeneratorExit");
        return nullptr;
    }
    if (PyErr_ExceptionMatches(PyExc_StopIteration) || PyErr_ExceptionMatches(PyExc_GeneratorExit)) {
        PyErr_Clear();
        Py_RETURN_NONE;
    }
    return nullptr;
}

inline PyObject* coro_await(PyObject* self) { return Py_NewRef(self); }

// As for a Python coroutine: a suspended body is closed (GeneratorExit thrown in at its await)
// when the object goes, whether by reference count or by the collector, so its handlers run.
inline void coro_finalize(PyObject* self) {
    auto* c = reinterpret_cast<CoroObject*>(self);
    if (coro_done(c) || c->running) return;
    PyObject *t, *v, *tb;
    PyErr_Fetch(&t, &v, &tb);
    if (PyObject* r = coro_close(self, nullptr))
        Py_DECREF(r);
    else
        PyErr_WriteUnraisable(self);
    PyErr_Restore(t, v, tb);
}

inline int coro_traverse(PyObject* self, visitproc visit, void* arg) {
    auto* c = reinterpret_cast<CoroObject*>(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(c->function);
    return c->handle ? c->handle.promise().traverse(visit, arg) : 0;
}

// What the collector calls on garbage, after the finalizer: a frame still there (its body
// ignored GeneratorExit) is dropped with what it holds. Never a running frame.
inline int coro_clear(PyObject* self) {
    auto* c = reinterpret_cast<CoroObject*>(self);
    if (c->running) return 0;
    coro_destroy(c);
    Py_CLEAR(c->function);
    return 0;
}

inline void coro_dealloc(PyObject* self) {
    if (PyObject_CallFinalizerFromDealloc(self) < 0) return;  // the body kept the object alive
    PyObject_GC_UnTrack(self);
    auto* c = reinterpret_cast<CoroObject*>(self);
    coro_clear(self);
    Py_XDECREF(c->qualname);
    PyTypeObject* tp = Py_TYPE(self);
    tp->tp_free(self);
    Py_DECREF(tp);
}

inline PyObject* coro_repr(PyObject* self) {
    auto* c = reinterpret_cast<CoroObject*>(self);
    return PyUnicode_FromFormat("<coroutine object %U at %p>", c->qualname, self);
}

inline PyObject* coro_get_qualname(PyObject* self, void*) {
    return Py_NewRef(reinterpret_cast<CoroObject*>(self)->qualname);
}
inline PyObject* coro_get_running(PyObject* self, void*) {
    return PyBool_FromLong(reinterpret_cast<CoroObject*>(self)->running);
}

inline PyTypeObject* coro_type() {
    static Once type;
    return reinterpret_cast<PyTypeObject*>(type.get([] {
        static PyMethodDef methods[] = {
            {"send", coro_send, METH_O, nullptr},
            {"throw", (PyCFunction)(void (*)())coro_throw, METH_FASTCALL, nullptr},
            {"close", coro_close, METH_NOARGS, nullptr},
            {nullptr, nullptr, 0, nullptr}};
        static PyGetSetDef getset[] = {
            {"__qualname__", coro_get_qualname, nullptr, nullptr, nullptr},
            {"__name__", coro_get_qualname, nullptr, nullptr, nullptr},
            {"cr_running", coro_get_running, nullptr, nullptr, nullptr},
            {nullptr, nullptr, nullptr, nullptr, nullptr}};
        static PyType_Slot slots[] = {
            {Py_tp_dealloc, (void*)coro_dealloc},
            {Py_tp_traverse, (void*)coro_traverse},
            {Py_tp_clear, (void*)coro_clear},
            {Py_tp_finalize, (void*)coro_finalize},
            {Py_tp_iter, (void*)coro_await},
            {Py_tp_iternext, (void*)coro_iternext},
            {Py_am_await, (void*)coro_await},
            {Py_am_send, (void*)coro_am_send},
            {Py_tp_methods, methods},
            {Py_tp_getset, getset},
            {Py_tp_repr, (void*)coro_repr},
            {0, nullptr}};
        static PyType_Spec spec = {"lumenkit.coroutine", sizeof(CoroObject), 0,
                                   Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC, slots};
        py::object t = steal(PyType_FromSpec(&spec));
        import("collections.abc").attr("Coroutine").attr("register")(t);
        return t;
    }));
}

inline py::object wrap_async(Async&& a, PyObject* function) {
    auto* c = PyObject_GC_New(CoroObject, coro_type());
    if (!c) throw py::error_already_set();
    c->handle = std::exchange(a.handle, {});
    static PyObject* qualname = PyUnicode_InternFromString("coroutine");
    c->qualname = Py_NewRef(qualname);
    c->function = Py_XNewRef(function);
    c->started = c->running = false;
    PyObject_GC_Track(c);
    return py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(c));
}

}  // namespace detail

// The coroutine object of a body called from C++ (`lk::coroutine(finish(std::move(run), at))`):
// for a plain function that hands back work still to be awaited. The collector sees the body's
// Args and Locals, as in a coroutine function's.
inline py::object coroutine(Async&& body) { return detail::wrap_async(std::move(body), nullptr); }

// Whether a result is a coroutine to await: an exact one, or any awaitable registered as
// collections.abc.Coroutine (the kit's own are). A future is not.
inline bool is_coroutine(py::handle result) {
    if (PyCoro_CheckExact(result.ptr())) return true;
    PyTypeObject* tp = Py_TYPE(result.ptr());
    if (!tp->tp_as_async || !tp->tp_as_async->am_await) return false;
    static Once coroutine_abc;
    PyObject* abc = coroutine_abc.get([] { return attr(import("collections.abc"), "Coroutine"_id); });
    return check(PyObject_IsInstance(result.ptr(), abc)) != 0;
}

}  // namespace lk
