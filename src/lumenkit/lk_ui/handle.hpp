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

// The class `name` on the module's `props` as bound now: first an `__init__` of its own (from
// `Init`, a BaseInit that may do more once the base is set up), then the members of `methods`
// (made once; the same functions in every class); and one instance of it on `record`.
template <class Init = BaseInit>
py::object make(const char* name, const char* qualname, py::handle methods, py::handle record) {
    static const Sig* init_sig = sig({"self", "res"});
    py::object props = global("props"_id);
    Init init;
    init.base = props;
    py::dict ns;
    std::string init_name = std::string(qualname) + ".__init__";
    ns["__init__"] = function({"__init__", init_sig, nullptr, init_name.c_str()}, std::move(init));
    check(PyDict_Update(ns.ptr(), methods.ptr()));
    return call(make_class(name, py::make_tuple(props), ns, qualname), record);
}

}  // namespace lk::handle
