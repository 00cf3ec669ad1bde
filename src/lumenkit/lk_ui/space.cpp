// Space: without a size, a spacing container (kind "space", registered with the component manager
// directly) that lays out the components created inside it; with a number or utility classes, an
// empty `div` that makes room.
#include "lk/kit.hpp"

#include <string>

namespace lk::space {
namespace {

namespace component = lk::component;

py::object manager() { return call(global("getcm"_id)); }

// __init__(self, **kwargs): the keyword dict itself becomes the options, completed in place.
void init(Args& a) {
    py::object self = a[0];
    py::dict options = a.kwargs();
    py::str empty("");
    const std::pair<PyObject*, py::handle> defaults[] = {
        {"direction"_id, "horizontal"_id}, {"size"_id, "default"_id}, {"wrap"_id, Py_False},
        {"customSize"_id, empty},          {"align"_id, "flex-start"_id}, {"justify"_id, "start"_id},
    };
    for (auto [key, fallback] : defaults) setitem(options, key, component::option(options, key, fallback));
    py::object classname = component::option(options, "cls"_id, Py_None);
    if (!truthy(classname)) classname = component::option(options, "class_name"_id, Py_None);
    setitem(options, "classname"_id, truthy(classname) ? classname : empty);

    py::dict content;
    setitem(content, "options"_id, options);
    py::object record = component::add_component({"space"_id}, {{"content"_id, content}});
    set_attr(self, "resource"_id, record);
    set_attr(self, "id"_id, getitem(record, "id"_id));
}

py::object start(Args& a) {  // (self)
    py::object id = attr(a[0], "id"_id);
    method(attr(manager(), "container_stack"_id), "append"_id, id);
    return id;
}

void end(Args&) {  // (self): the last entry, whoever's it is; an empty stack raises
    method(attr(manager(), "container_stack"_id), "pop"_id);
}

py::object enter(Args& a) { return method(a[0], "start"_id); }  // (self)

void exit_(Args& a) { method(a[0], "end"_id); }  // (self, exc_type, exc_val, exc_tb): errors go on

// A spacer: one empty div, from the template alone (no data, no keywords).
py::object spacer(const std::string& attributes) {
    return component::vuetify(py::str("<div " + attributes + "></div>"), {});
}

py::object space(Args& a) {  // (cls=None, **kwargs)
    py::object cls = a[0];
    py::dict kw = a.kwargs();
    if (cls.is_none()) return steal(PyObject_Call(global("__space"_id).ptr(), py::tuple().ptr(), kw.ptr()));
    if (PyLong_Check(cls.ptr())) {  // bool included
        std::string n = component::escaped(cls);
        if (equal(component::option(kw, "direction"_id, "horizontal"_id), "vertical"_id))
            return spacer("style=\"display:block; margin: " + n + "px 0;\"");
        return spacer("style=\"display:inline-flex; margin: 0 " + n + "px;\"");
    }
    bool class_only = truthy(component::option(kw, "wrap"_id, Py_False)) || contains(cls, "mt-"_id) ||
                      contains(cls, "mb-"_id);
    std::string classes = "class=\"" + component::escaped(cls) + "\"";
    return spacer(class_only ? classes : "style=\"display:inline-flex\" " + classes);
}

}  // namespace
}  // namespace lk::space

LK_MODULE(space, "lumenkit.lk_ui.space") {
    m.attr("getcm") = lk::from_import("lk_core", "getcm");
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");

    static const lk::Sig* init_sig = lk::sig({"self", "**kwargs"});
    static const lk::Sig* self_sig = lk::sig({"self"});
    static const lk::Sig* exit_sig = lk::sig({"self", "exc_type", "exc_val", "exc_tb"});
    lk::Class cls("__space");
    cls.doc("间距容器：在 with 块中创建的组件按容器的选项排布。")
        .def("__init__", init_sig, lk::space::init)
        .def("__enter__", self_sig, lk::space::enter)
        .def("__exit__", exit_sig, lk::space::exit_)
        .def("start", self_sig, lk::space::start, "开始容器，将组件添加到容器栈")
        .def("end", self_sig, lk::space::end, "结束容器，从容器栈中移除组件");
    m.attr("__space") = cls.make();

    static const lk::Sig* sig = lk::sig({{"cls", nullptr}, "**kwargs"});
    m.attr("space") = lk::function(
        {"space", sig, "间距：不给尺寸时返回间距容器；给数字时留出该像素数的外边距，给文字时作为工具类名。"},
        lk::space::space);
}
