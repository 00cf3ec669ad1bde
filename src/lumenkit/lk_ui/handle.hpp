// Handles for components that register their record themselves (audio player, video): a class
// on the runtime's `props`, made anew by every call of the factory as a class statement inside
// it would be, whose properties look the record up again through the manager on each access.
#pragma once

#include "lk/kit.hpp"

#include <string>

namespace lk::handle {

// getcm().components[self.id]: KeyError once the record is gone.
inline py::object record(py::handle self) {
    py::object components = attr(call(global("getcm"_id)), "components"_id);
    return getitem(components, attr(self, "id"_id));
}

// The live record's content "options".
inline py::object options(py::handle self) {
    return getitem(getitem(record(self), "content"_id), "options"_id);
}

// `super().__init__(res)`: the record handed to the base the class was made on.
struct BaseInit {
    py::object base;
    void refs(auto&& visit) { visit(base); }
    void operator()(Args& a) { call(attr(base, "__init__"_id), a[0], a[1]); }
};

// The class `name` on the module's `props` as bound now, its methods those of `methods` (made
// once; the same functions in every class), with an `__init__` of its own, and one instance of
// it on `record`.
inline py::object make(const char* name, const char* qualname, py::handle methods, py::handle record) {
    static const Sig* init_sig = sig({"self", "res"});
    py::object props = global("props"_id);
    py::dict ns = py::reinterpret_steal<py::dict>(check(PyDict_Copy(methods.ptr())));
    std::string init = std::string(qualname) + ".__init__";
    ns["__init__"] = function({"__init__", init_sig, nullptr, init.c_str()}, BaseInit{props});
    return call(make_class(name, py::make_tuple(props), ns, qualname), record);
}

}  // namespace lk::handle
