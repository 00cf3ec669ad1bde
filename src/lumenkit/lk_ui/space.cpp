// Space: without a size, a spacing container (kind "space", registered with the component manager
// directly) that lays out the components created inside it; with a number or utility classes, an
// empty `div` that makes room.
#include "lk/kit.hpp"

#include <string>

namespace lk::space {
namespace {

namespace component = lk::component;

py::object manager() { return call(global("getcm"_id)); }

// The keyword dict itself becomes the options, completed in place.
const FuncSpec init_spec{"__init__", sig({"self", "**kwargs"})};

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

const FuncSpec start_spec{"start", sig({"self"}), "开始容器，将组件添加到容器栈"};

py::object start(Args& a) {
    py::object id = attr(a[0], "id"_id);
    method(attr(manager(), "container_stack"_id), "append"_id, id);
    return id;
}

const FuncSpec end_spec{"end", sig({"self"}), "结束容器，从容器栈中移除组件"};

// The last entry, whoever's it is; an empty stack raises.
void end(Args&) { method(attr(manager(), "container_stack"_id), "pop"_id); }

const FuncSpec enter_spec{"__enter__", sig({"self"})};

py::object enter(Args& a) { return method(a[0], "start"_id); }

// The block's errors go on.
const FuncSpec exit_spec{"__exit__", sig({"self", "exc_type", "exc_val", "exc_tb"})};

void exit_(Args& a) { method(a[0], "end"_id); }

py::object make_container() {
    Class cls("__space");
    cls.doc("间距容器：在 with 块中创建的组件按容器的选项排布。")
        .def(init_spec, init)
        .def(enter_spec, enter)
        .def(exit_spec, exit_)
        .def(start_spec, start)
        .def(end_spec, end);
    return cls.make();
}

// A spacer: one empty div, from the template alone (no data, no keywords).
py::object spacer(const std::string& attributes) {
    return component::vuetify(py::str("<div " + attributes + "></div>"), {});
}

const FuncSpec space_spec{"space", sig({{"cls", nullptr}, "**kwargs"}),
                          "间距：不给尺寸时返回间距容器；给数字时留出该像素数的外边距，给文字时作为工具类名。"};

py::object space(Args& a) {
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
    lk::from_import_into(m, "lk_core", {"getcm", "vuetify"});

    m.attr("__space") = lk::space::make_container();

    lk::define(m, lk::space::space_spec, lk::space::space);
}
