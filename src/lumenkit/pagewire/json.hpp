// The JSON text of the channel's frames: what json.dumps(value, default=lambda o: True) writes
// through the interpreter's C encoder with the default settings, byte for byte, errors included.
// One growing buffer, one ASCII str at the end; an explicit stack instead of C recursion, so
// deep payloads end in the interpreter's RecursionError and never overflow the C stack.
#pragma once

#include "lk/kit.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

namespace lk::pagewire {

namespace json {

// The interpreter's encoder walks a snapshot of each dict's items on 3.11 and a plain dict as it
// stands on 3.13; the difference shows only when a subclass's own code changes an open dict.
constexpr bool kSnapshotDicts = PY_VERSION_HEX < 0x030D0000;

constexpr const char* kRecursion = " while encoding a JSON object";

// The output: the storage of an ASCII str, grown by doubling and cut to length at the end, so
// the text is never copied.
class Buffer {
public:
    Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer() { Py_XDECREF(text_); }

    // Room for n more bytes; write through the pointer, then hand its end to `advance`.
    [[gnu::always_inline]] char* room(size_t n) {
        if (size_t(limit_ - end_) < n) [[unlikely]]
            grow(n);
        return end_;
    }
    [[gnu::always_inline]] void advance(char* end) { end_ = end; }
    [[gnu::always_inline]] void put(char c) { *room(1) = c, ++end_; }
    void put(const char* s, size_t n) { std::memcpy(room(n), s, n), end_ += n; }
    // A literal: a fixed-size copy the compiler turns into a few stores.
    template <size_t N>
    [[gnu::always_inline]] void put(const char (&s)[N]) {
        char* w = room(N - 1);
        std::memcpy(w, s, N - 1);
        end_ = w + N - 1;
    }

    // The str written so far; the buffer is empty afterwards.
    py::object str() {
        resize(size_t(end_ - begin_));
        begin_ = end_ = limit_ = nullptr;
        return py::reinterpret_steal<py::object>(std::exchange(text_, nullptr));
    }

private:
    [[gnu::noinline]] void grow(size_t n) {
        size_t used = end_ - begin_, capacity = limit_ - begin_;
        resize(std::max({used + n, capacity * 2, size_t(1024)}));
        end_ = begin_ + used;
    }

    // A str made here has no other reference and no hash yet, so PyUnicode_Resize reallocates
    // it in place.
    void resize(size_t length) {
        if (!text_)
            text_ = check(PyUnicode_New(Py_ssize_t(length), 127));
        else if (PyUnicode_Resize(&text_, Py_ssize_t(length)) < 0)
            throw py::error_already_set();
        begin_ = reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(text_));
        limit_ = begin_ + length;
    }

    PyObject* text_ = nullptr;
    char *begin_ = nullptr, *end_ = nullptr, *limit_ = nullptr;
};

inline const char kHex[] = "0123456789abcdef";

// \uXXXX for a code unit of the Basic Multilingual Plane (a lone surrogate as well).
inline char* u_escape(Py_UCS4 c, char* w) {
    *w++ = '\\', *w++ = 'u';
    *w++ = kHex[c >> 12 & 0xf], *w++ = kHex[c >> 8 & 0xf], *w++ = kHex[c >> 4 & 0xf], *w++ = kHex[c & 0xf];
    return w;
}

// A character not written as it is: a short escape, \uXXXX, or past the Basic Multilingual
// Plane a surrogate pair (the worst case, 12 bytes).
inline char* escape(Py_UCS4 c, char* w) {
    char short_form = 0;
    switch (c) {
        case '\\': short_form = '\\'; break;
        case '"': short_form = '"'; break;
        case '\b': short_form = 'b'; break;
        case '\f': short_form = 'f'; break;
        case '\n': short_form = 'n'; break;
        case '\r': short_form = 'r'; break;
        case '\t': short_form = 't'; break;
    }
    if (short_form) {
        *w++ = '\\', *w++ = short_form;
        return w;
    }
    if (c >= 0x10000) {
        w = u_escape(0xd800 | ((c - 0x10000) >> 10), w);
        c = 0xdc00 | ((c - 0x10000) & 0x3ff);
    }
    return u_escape(c, w);
}

// Printable ASCII other than the quote and the backslash goes out as it is.
constexpr bool plain(Py_UCS4 c) { return c >= ' ' && c <= '~' && c != '\\' && c != '"'; }

inline constexpr struct PlainBytes {
    bool at[256] = {};
    constexpr PlainBytes() {
        for (int c = 0; c < 256; ++c) at[c] = plain(Py_UCS4(c));
    }
} kPlainByte;

template <class Unit>
void escaped_units(Buffer& out, const Unit* p, Py_ssize_t n) {
    constexpr size_t worst = sizeof(Unit) == 4 ? 12 : 6;
    constexpr Py_ssize_t chunk = 4096;  // bounds the room asked for a long string
    while (n > 0) {
        Py_ssize_t m = n < chunk ? n : chunk;
        char* w = out.room(size_t(m) * worst + 1);
        for (Py_ssize_t i = 0; i < m; ++i) {
            Py_UCS4 c = p[i];
            if (c < 0x80) {
                if (kPlainByte.at[c]) [[likely]]
                    *w++ = char(c);
                else
                    w = escape(c, w);
            } else if (c < 0x10000) {
                w = u_escape(c, w);
            } else {
                w = escape(c, w);
            }
        }
        out.advance(w);
        p += m, n -= m;
    }
}

// A str (or subclass: its own characters, as the encoder reads them) as a quoted ASCII string.
inline void write_string(Buffer& out, PyObject* s) {
#if PY_VERSION_HEX < 0x030C0000
    if (PyUnicode_READY(s) < 0) throw py::error_already_set();
#endif
    Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    const void* data = PyUnicode_DATA(s);
    out.put('"');
    switch (PyUnicode_KIND(s)) {
        case PyUnicode_1BYTE_KIND: escaped_units(out, static_cast<const Py_UCS1*>(data), n); break;
        case PyUnicode_2BYTE_KIND: escaped_units(out, static_cast<const Py_UCS2*>(data), n); break;
        default: escaped_units(out, static_cast<const Py_UCS4*>(data), n); break;
    }
    out.put('"');
}

// Decimal digits of u, written backwards ending at `end`; returns where they start.
inline char* digits_before(char* end, unsigned long long u) {
    static constexpr char pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    while (u >= 100) {
        unsigned i = unsigned(u % 100) * 2;
        u /= 100;
        *--end = pairs[i + 1], *--end = pairs[i];
    }
    if (u >= 10)
        *--end = pairs[u * 2 + 1], *--end = pairs[u * 2];
    else
        *--end = char('0' + u);
    return end;
}

inline char* write_decimal(char* w, long long v) {
    char digits[20], *end = digits + sizeof digits;
    if (v < 0) *w++ = '-';
    char* start = digits_before(end, v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
    std::memcpy(w, start, size_t(end - start));
    return w + (end - start);
}

// int.__repr__ of an int or a subclass (IntEnum writes its value); big ones by the interpreter,
// with its digit limit.
inline void write_int(Buffer& out, PyObject* o) {
    auto l = reinterpret_cast<PyLongObject*>(o);
#if PY_VERSION_HEX >= 0x030C0000
    if (PyUnstable_Long_IsCompact(l)) [[likely]]
        return out.advance(write_decimal(out.room(21), PyUnstable_Long_CompactValue(l)));
#else
    Py_ssize_t size = Py_SIZE(o);
    if (size >= -1 && size <= 1) [[likely]]
        return out.advance(write_decimal(out.room(21), size * static_cast<long long>(l->ob_digit[0])));
#endif
    int overflow = 0;
    long long v = PyLong_AsLongLongAndOverflow(o, &overflow);
    if (!overflow) {
        if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
        return out.advance(write_decimal(out.room(21), v));
    }
    PyObject* text = check(PyLong_Type.tp_repr(o));
    out.put(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(text)), size_t(PyUnicode_GET_LENGTH(text)));
    Py_DECREF(text);
}

// float.__repr__: the shortest digits that read back as the same double, in positional form
// for 1e-4 <= |v| < 1e16 (with ".0" when the value is whole), else as d.ddde+XX.
inline char* repr_finite(double v, char* w) {
    char text[32];
    const char* p = text;
    const char* end = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific).ptr;
    if (*p == '-') *w++ = *p++;
    char digits[20];
    int n = 0;
    digits[n++] = *p++;
    if (*p == '.')
        for (++p; *p != 'e'; ++p) digits[n++] = *p;
    ++p;
    bool negative = *p++ == '-';
    int exponent = 0;
    for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
    if (negative) exponent = -exponent;
    int point = exponent + 1;  // digits before the decimal point
    if (point <= -4 || point > 16) {
        *w++ = digits[0];
        if (n > 1) *w++ = '.', w = std::copy(digits + 1, digits + n, w);
        *w++ = 'e', *w++ = negative ? '-' : '+';
        int e = negative ? -exponent : exponent;
        if (e >= 100) *w++ = char('0' + e / 100);
        *w++ = char('0' + e / 10 % 10), *w++ = char('0' + e % 10);
    } else if (point <= 0) {
        *w++ = '0', *w++ = '.';
        w = std::fill_n(w, -point, '0');
        w = std::copy(digits, digits + n, w);
    } else if (point < n) {
        w = std::copy(digits, digits + point, w);
        *w++ = '.';
        w = std::copy(digits + point, digits + n, w);
    } else {
        w = std::copy(digits, digits + n, w);
        w = std::fill_n(w, point - n, '0');
        *w++ = '.', *w++ = '0';
    }
    return w;
}

// A float or subclass: float.__repr__ of its value, or the encoder's words for what JSON has
// no number for.
inline void write_float(Buffer& out, PyObject* o) {
    double v = PyFloat_AS_DOUBLE(o);
    if (!std::isfinite(v)) {
        if (v > 0)
            out.put("Infinity");
        else if (v < 0)
            out.put("-Infinity");
        else
            out.put("NaN");
        return;
    }
    char* w = out.room(32);
    // Whole numbers below 2**53 have their own digits as the shortest form.
    if (v == std::trunc(v) && std::fabs(v) < 9007199254740992.0 && v != 0) {
        w = write_decimal(w, static_cast<long long>(v));
        *w++ = '.', *w++ = '0';
        return out.advance(w);
    }
    out.advance(repr_finite(v, w));
}

// None, True or False.
inline void write_constant(Buffer& out, PyObject* o) {
    if (o == Py_None)
        out.put("null");
    else if (o == Py_True)
        out.put("true");
    else
        out.put("false");
}

class Writer {
public:
    explicit Writer(Buffer& out) : out_(out) { stack_.reserve(16); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;
    ~Writer() {
        while (!stack_.empty()) pop();  // after an error: what the open containers hold
    }

    void write(PyObject* root) {
        value(root);
        while (!stack_.empty()) step();
    }

private:
    // An open, non-empty container. `container` (owned) is what marks a cycle; `items` (owned)
    // is what is walked: the list or tuple PySequence_Fast gives, or the list of a dict's
    // (key, value) pairs; none for a plain dict walked with PyDict_Next from `next`.
    struct Frame {
        enum Kind : char { List, Tuple, Pairs, Dict } kind;
        PyObject* container;
        PyObject* items;
        Py_ssize_t next;
        Py_ssize_t written;
    };

    // Containers this deep and deeper are also kept in a set, so a cycle check stays cheap.
    static constexpr size_t kScanned = 32;

    // Exact types first, then the encoder's order of tests: the constants, str, int, float,
    // list or tuple, dict.
    void value(PyObject* o) {
        PyTypeObject* type = Py_TYPE(o);
        if (type == &PyUnicode_Type)
            write_string(out_, o);
        else if (type == &PyLong_Type)
            write_int(out_, o);
        else if (type == &PyFloat_Type)
            write_float(out_, o);
        else if (type == &PyDict_Type)
            open_dict(o);
        else if (type == &PyList_Type || type == &PyTuple_Type)
            open_sequence(o);
        else if (o == Py_None || o == Py_True || o == Py_False)
            write_constant(out_, o);
        else if (PyUnicode_Check(o))
            write_string(out_, o);
        else if (PyLong_Check(o))
            write_int(out_, o);
        else if (PyFloat_Check(o))
            write_float(out_, o);
        else if (PyList_Check(o) || PyTuple_Check(o))
            open_sequence(o);
        else if (PyDict_Check(o))
            open_dict(o);
        else
            fallback();
    }

    static void enter() {
        if (Py_EnterRecursiveCall(kRecursion)) throw py::error_already_set();
    }

    // What the encoder cannot write goes through default=, whose answer is written one level down.
    void fallback() {
        enter();
        Py_LeaveRecursiveCall();
        out_.put("true");
    }

    // A container being opened: its references and its recursion level, given back unless it
    // is pushed.
    struct Opening {
        PyObject* container;
        PyObject* items = nullptr;
        explicit Opening(PyObject* o) : container(o) { Py_INCREF(o); }
        Opening(const Opening&) = delete;
        Opening& operator=(const Opening&) = delete;
        ~Opening() {
            if (!container) return;
            Py_XDECREF(items);
            Py_DECREF(container);
            Py_LeaveRecursiveCall();
        }
    };

    void open_sequence(PyObject* o) {
        enter();
        Opening opening(o);  // a subclass's __iter__ may drop the last other reference
        if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
            Py_INCREF(o);    // what PySequence_Fast hands back for these
            opening.items = o;
        } else {
            before_foreign_code();
            opening.items = check(PySequence_Fast(o, "_iterencode_list needs a sequence"));
        }
        bool list = PyList_CheckExact(opening.items);
        if ((list ? PyList_GET_SIZE(opening.items) : PyTuple_GET_SIZE(opening.items)) == 0) return out_.put("[]");
        if (on_path(o)) circular();
        out_.put('[');
        push(opening, list ? Frame::List : Frame::Tuple);
    }

    void open_dict(PyObject* o) {
        enter();
        if (PyDict_GET_SIZE(o) == 0) {
            Py_LeaveRecursiveCall();
            return out_.put("{}");
        }
        Opening opening(o);
        if (on_path(o)) circular();
        out_.put('{');
        if (PyDict_CheckExact(o)) return push(opening, Frame::Dict);
        before_foreign_code();
        opening.items = check(PyMapping_Items(o));  // a subclass's own items()
        push(opening, Frame::Pairs);
    }

    [[noreturn]] static void circular() {
        PyErr_SetString(PyExc_ValueError, "Circular reference detected");
        throw py::error_already_set();
    }

    // One item of the innermost container, or its end. `value` may push, so no reference to the
    // frame outlives the call.
    void step() {
        Frame& f = stack_.back();
        switch (f.kind) {
            case Frame::List:  // read as it stands: a subclass's code may change it
                if (f.next < PyList_GET_SIZE(f.items)) return item(f, PyList_GET_ITEM(f.items, f.next));
                return close(']');
            case Frame::Tuple:
                if (f.next < PyTuple_GET_SIZE(f.items)) return item(f, PyTuple_GET_ITEM(f.items, f.next));
                return close(']');
            case Frame::Pairs:
                if (f.next < PyList_GET_SIZE(f.items)) {
                    PyObject* pair = PyList_GET_ITEM(f.items, f.next++);
                    if (!PyTuple_Check(pair) || PyTuple_GET_SIZE(pair) != 2) {
                        PyErr_SetString(PyExc_ValueError, "items must return 2-tuples");
                        throw py::error_already_set();
                    }
                    entry(f, PyTuple_GET_ITEM(pair, 0), PyTuple_GET_ITEM(pair, 1));
                    return;
                }
                return close('}');
            case Frame::Dict: {
                PyObject *key, *item;
                if (PyDict_Next(f.container, &f.next, &key, &item)) return entry(f, key, item);
                return close('}');
            }
        }
    }

    void item(Frame& f, PyObject* o) {
        if (f.next++) out_.put(", ");
        value(o);
    }

    // A key as the encoder turns it into a string, then its value.
    void entry(Frame& f, PyObject* key, PyObject* item) {
        bool str = Py_IS_TYPE(key, &PyUnicode_Type) || PyUnicode_Check(key);
        if (!str && !PyFloat_Check(key) && key != Py_True && key != Py_False && key != Py_None && !PyLong_Check(key)) {
            PyErr_Format(PyExc_TypeError, "keys must be str, int, float, bool or None, not %.100s",
                         Py_TYPE(key)->tp_name);
            throw py::error_already_set();
        }
        if (f.written++) out_.put(", ");
        if (str) {
            write_string(out_, key);
        } else {
            out_.put('"');
            if (PyFloat_Check(key))
                write_float(out_, key);
            else if (key == Py_True || key == Py_False || key == Py_None)
                write_constant(out_, key);
            else
                write_int(out_, key);
            out_.put('"');
        }
        out_.put(": ");
        value(item);
    }

    // The frame takes over the opening's references; nothing can fail once they are handed over.
    void push(Opening& opening, Frame::Kind kind) {
        if (stack_.size() == stack_.capacity()) stack_.reserve(stack_.size() * 2);
        if (stack_.size() >= kScanned) deep_.insert(opening.container);
        stack_.push_back({kind, opening.container, opening.items, 0, 0});
        opening.container = opening.items = nullptr;
    }

    void pop() {
        Frame f = stack_.back();
        stack_.pop_back();
        if (stack_.size() >= kScanned) deep_.erase(f.container);
        Py_XDECREF(f.items);
        Py_DECREF(f.container);
        Py_LeaveRecursiveCall();
    }

    void close(char bracket) {
        pop();
        out_.put(bracket);
    }

    // The containers being written: the encoder's markers.
    bool on_path(PyObject* o) const {
        size_t scanned = std::min(stack_.size(), kScanned);
        for (size_t i = 0; i < scanned; ++i)
            if (stack_[i].container == o) return true;
        return stack_.size() > kScanned && deep_.count(o);
    }

    // Before a subclass's own code runs (it may change a dict that is open): on 3.11 each open
    // plain dict goes on from a snapshot of the pairs it has left, as the encoder's own
    // snapshot would.
    void before_foreign_code() {
        if constexpr (kSnapshotDicts) {
            for (Frame& f : stack_) {
                if (f.kind != Frame::Dict) continue;
                PyObject* pairs = check(PyList_New(0));
                PyObject *key, *item;
                while (PyDict_Next(f.container, &f.next, &key, &item)) {
                    PyObject* pair = PyTuple_Pack(2, key, item);
                    if (!pair || PyList_Append(pairs, pair) < 0) {
                        Py_XDECREF(pair);
                        Py_DECREF(pairs);
                        throw py::error_already_set();
                    }
                    Py_DECREF(pair);
                }
                f.kind = Frame::Pairs, f.items = pairs, f.next = 0;
            }
        }
    }

    Buffer& out_;
    std::vector<Frame> stack_;
    std::unordered_set<PyObject*> deep_;
};

}  // namespace json

// The JSON text of a value, as a str.
inline py::object json_text(py::handle value) {
    try {
        json::Buffer out;
        json::Writer(out).write(value.ptr());
        return out.str();
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        throw py::error_already_set();
    }
}

}  // namespace lk::pagewire
