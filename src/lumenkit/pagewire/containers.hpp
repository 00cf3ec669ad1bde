// Containers of the page API: the sidebar and the conditional `when` block.
#pragma once

#include "shared.hpp"

namespace lk::pagewire {
namespace {

// ---- the sidebar -----------------------------------------------------------------------

const FuncSpec sidebar_init_spec{"__init__", sig({"self", "**kwargs"})};

// Creates the record at construction, before any with block is entered. The record is kept in
// `resource`, where entering later finds its id.
void sidebar_init(Args& a) {
    py::object self = a["self"];
    py::dict kwargs = a.kwargs();
    py::object handlers = lk::component::option(kwargs, "handlers"_id, Py_None);
    py::dict content;
    // The options are the keyword dictionary itself, not a copy.
    setitem(content, "options"_id, kwargs);
    set_attr(self, "resource"_id,
             lk::component::add_component({"sidebar"_id}, {{"content"_id, content}, {"handlers"_id, handlers}}, getcm()));
    set_attr(self, "system_files"_id, lk::component::option(kwargs, "system_files"_id, Py_False));
}

const FuncSpec sidebar_enter_spec{"__enter__", Class::getter_sig()};
const FuncSpec enter_spec{"enter", Class::getter_sig(), "\n        进入容器上下文，替代 with 语句\n        "};

// Makes the sidebar the innermost open container. The id is returned, so `with sidebar() as s`
// binds the id and not the sidebar object.
py::object sidebar_enter(Args& a) {
    py::object id = getitem(attr(a["self"], "resource"_id), "id"_id);
    method(attr(getcm(), "container_stack"_id), "append"_id, id);
    return id;
}

const FuncSpec sidebar_exit_spec{"__exit__", sig({"self", "exc_type", "exc_val", "exc_tb"})};
const FuncSpec exit_spec{"exit", Class::getter_sig(), "\n        退出容器上下文，替代 with 语句\n        "};

// Removes the top entry without checking whose it is, so enter and exit must be paired and
// properly nested. The exception arguments are ignored, which lets one function serve both
// `__exit__` and `exit`.
void sidebar_exit(Args&) { method(attr(getcm(), "container_stack"_id), "pop"_id); }

const FuncSpec testme_spec{"testme", Class::getter_sig(),
                           "测试用的空方法：什么也不做。\n\n"
                           "返回:\n"
                           "    None"};

void testme(Args&) {}

py::object make_sidebar() {
    Class cls("sidebar", {(PyObject*)&PyBaseObject_Type});
    cls.def(sidebar_init_spec, sidebar_init)
        .def(sidebar_enter_spec, sidebar_enter)
        .def(sidebar_exit_spec, sidebar_exit)
        .def(enter_spec, sidebar_enter)
        .def(exit_spec, sidebar_exit)
        .def(testme_spec, testme)
        .doc("侧边栏容器：在 with 块（或 enter()/exit() 之间）创建的组件放进侧边栏。");
    return cls.make();
}

// ---- the conditional block ---------------------------------------------------------------

const FuncSpec when_spec{"when", sig({"conditioner", "**kwargs"}), "条件容器：with 块中创建的组件的显示由条件对象决定。"};

// A generator for contextlib.contextmanager: the record's container is open for the block.
lk::Generator when(Args a) {
    // Held as a Local because it lives across the yield.
    lk::Local record;
    {
        py::dict content;
        // The block starts with its condition false; the conditioner itself travels separately in
        // the component's description.
        setitem(content, "when_condition"_id, Py_False);
        setitem(content, "options"_id, a.kwargs());
        record = lk::component::add_component({"when"_id, content, Py_None, a["conditioner"]}, {}, getcm());
    }
    method(attr(getcm(), "container_stack"_id), "append"_id, getitem(record, "id"_id));
    try {
        // The with statement's `as` target receives this record.
        co_yield record;
    } catch (py::error_already_set&) {
        // An exception from the block arrives at the yield. Without this pop the container would
        // stay open and take in components created later; the rethrow lets the caller still see
        // the error.
        method(attr(getcm(), "container_stack"_id), "pop"_id);
        throw;
    }
    // The normal end of the block, so each path pops exactly once.
    method(attr(getcm(), "container_stack"_id), "pop"_id);
    co_return py::none();
}

}  // namespace
}  // namespace lk::pagewire
