// What both parts of soundpane share: the kit and the length of a chunk.
#pragma once

#include "lk/kit.hpp"

namespace lk::soundpane {
namespace {

// len(o), the interpreter's error when it has none.
Py_ssize_t length(py::handle o) {
    const Py_ssize_t n = PyObject_Size(o.ptr());
    if (n < 0) throw py::error_already_set();
    return n;
}

}  // namespace
}  // namespace lk::soundpane
