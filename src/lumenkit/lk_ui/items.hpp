// The items manager that `collapse` and `carousel` hand out as their component's `items`: the
// areas of panels or slides fixed at creation, by index. Each module compiles its own copy and
// makes its own class of it.
#pragma once

#include "lk/kit.hpp"

namespace lk::items {

// __init__(self, parent_res, item_ids): the component, its item ids and, filled by the caller
// one item per id, the returned list of items.
inline py::list init(Args& a) {
    py::object self = a[0];
    set_attr(self, "parent_res"_id, a[1]);
    set_attr(self, "item_ids"_id, a[2]);
    py::list items;
    set_attr(self, "items"_id, items);
    return items;
}

// manager[index]: negative indexes are refused, not counted from the end, and the IndexError past
// the last item is what ends an iteration over the manager.
inline const FuncSpec get_spec{"__getitem__", sig({"self", "index"})};

inline py::object get(Args& a) {
    py::object index = a[1];
    py::object items = attr(a[0], "items"_id);
    py::int_ zero(0);
    if (check(PyObject_RichCompareBool(index.ptr(), zero.ptr(), Py_LT)) ||
        check(PyObject_RichCompareBool(index.ptr(), py::int_(py::len(items)).ptr(), Py_GE)))
        raise_with(PyExc_IndexError, steal(PyUnicode_FromFormat("Item index %S out of range", index.ptr())));
    return getitem(items, index);
}

}  // namespace lk::items
