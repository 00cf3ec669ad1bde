// Python classes built from C++: `type(name, bases, namespace)` whose methods are kit functions
// (they bind as methods), so instances behave exactly as instances of a Python class would.
#pragma once

#include "module.hpp"

namespace lk {

// A class of this module; `qualname` defaults to `name` ("loadvue.<locals>.myprops" for local ones).
inline py::object make_class(const char* name, py::tuple bases, py::dict ns, const char* qualname = nullptr) {
    ns["__module__"] = py::str(this_module_name());
    ns["__qualname__"] = py::str(qualname ? qualname : name);
    return py::reinterpret_borrow<py::object>((PyObject*)&PyType_Type)(name, bases, ns);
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
