// What the twin grid layouts `columns` and `panes` share: the span rule on the 24-span grid, the
// options both read, the row around the columns and the areas handed out. Each module compiles
// its own copy.
#pragma once

#include "lk/component.hpp"
#include "lk/kit.hpp"

#include <string>
#include <vector>

namespace lk::grid {

namespace component = lk::component;

// A span as the `:span` text, which the browser reads as an expression: the number's own value,
// so an operand with arithmetic of its own cannot put code there.
inline std::string span_text(py::handle span) {
    auto text = component::number_text(span);
    if (!text) raise(PyExc_ValueError, "cols必须是整数或数字序列");
    return *text;
}

// Spans of the columns, as `:span` texts: `cols` equal columns (an int; a bool counts as one),
// else one column per entry of a sized sequence of relative widths. Python's own arithmetic, so
// its errors as well.
inline std::vector<std::string> spans(py::handle cols) {
    std::vector<std::string> out;
    py::int_ full(24);
    if (PyLong_Check(cols.ptr())) {
        py::object base = steal(PyNumber_FloorDivide(full.ptr(), cols.ptr()));  // 0: ZeroDivisionError
        py::object more = steal(PyNumber_Remainder(full.ptr(), cols.ptr()));
        Py_ssize_t n = PyLong_AsSsize_t(cols.ptr());
        if (n == -1 && PyErr_Occurred()) throw py::error_already_set();
        Py_ssize_t longer = PyLong_AsSsize_t(more.ptr());
        if (longer == -1 && PyErr_Occurred()) throw py::error_already_set();
        std::string narrow = span_text(base);
        std::string wider = span_text(steal(PyNumber_Add(base.ptr(), py::int_(1).ptr())));
        for (Py_ssize_t i = 0; i < n; ++i) out.push_back(i < longer ? wider : narrow);
        return out;
    }
    check(PyObject_Size(cols.ptr()));  // no length: TypeError
    py::object widths = steal(PySequence_Fast(cols.ptr(), "cols must be a sequence"));
    // A private snapshot holding its own references: a width's own `+` or `/` may clear or
    // grow the caller's list while we walk it.
    if (PyList_Check(widths.ptr())) widths = steal(PyList_AsTuple(widths.ptr()));
    Py_ssize_t k = PyTuple_GET_SIZE(widths.ptr());
    auto width = [&](Py_ssize_t i) { return PyTuple_GET_ITEM(widths.ptr(), i); };
    py::object total = py::int_(0);
    for (Py_ssize_t i = 0; i < k; ++i) total = steal(PyNumber_Add(total.ptr(), width(i)));
    py::object used = py::int_(0);
    for (Py_ssize_t i = 0; i + 1 < k; ++i) {
        py::object share = steal(PyNumber_TrueDivide(width(i), total.ptr()));
        py::object span = steal(PyNumber_Long(steal(PyNumber_Multiply(share.ptr(), full.ptr())).ptr()));
        out.push_back(span_text(span));
        used = steal(PyNumber_Add(used.ptr(), span.ptr()));
    }
    if (k > 0) out.push_back(span_text(steal(PyNumber_Subtract(full.ptr(), used.ptr()))));
    return out;
}

// The options both twins read, with their defaults.
struct Options {
    py::object border, align, justify, background_color, style;
    std::string gutter;  // checked: the row's `:gutter` is read as an expression

    explicit Options(py::handle kw) {
        border = component::option(kw, "border"_id, Py_True);
        align = component::option(kw, "align"_id, "top"_id);
        justify = component::option(kw, "justify"_id, "start"_id);
        py::int_ twenty(20);
        auto text = component::number_text(component::option(kw, "gutter"_id, twenty));
        if (!text) raise(PyExc_ValueError, "gutter必须是数字");
        gutter = *text;
        background_color = component::option(kw, "background_color"_id, ""_id);
        style = component::option(kw, "style"_id, ""_id);
    }

    // The row's style: `first`, the background colour when it is set and the style option,
    // joined by blanks and stripped; escaped for the template.
    std::string row_style(PyObject* first) const {
        py::object background = truthy(background_color)
            ? steal(PyUnicode_FromFormat("background-color: %S;", background_color.ptr()))
            : py::reinterpret_borrow<py::object>(""_id);
        py::object joined = steal(PyUnicode_FromFormat("%U %U %S", first, background.ptr(), style.ptr()));
        return component::escaped(method(joined, "strip"_id));
    }

    // The row inside the outer element, holding the columns' markup.
    std::string row(const std::string& columns) const {
        return "\n  <el-row type=\"flex\" justify=\"" + component::escaped(justify) + "\" :gutter=\"" + gutter +
               "\">" + columns + "</el-row>\n</div>";
    }
};

// The element id of column i: one prefix per call, then "-column-" and the index.
inline py::str column_id(const std::string& prefix, size_t i) {
    return py::str(prefix + "-column-" + std::to_string(i));
}

// Column areas, in column order: each made with its element id as the key as well.
inline py::list areas(py::handle row, const std::vector<py::str>& ids) {
    py::list handles;
    for (const py::str& id : ids) handles.append(component::area(row, id, id));
    return handles;
}

}  // namespace lk::grid
