// Collapse: a stack of panels that open and close, one per title, each with a header area (the
// title slot) and a body area; the component's `items` hands them out. Opening and closing stay
// in the browser: the component registers no handler.
#include "lk/kit.hpp"

#include "items.hpp"

#include <string>

namespace lk::collapse {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(<el-collapse v-model="data.value" :accordion="data.accordion" :expand_icon_position="data.expand_icon_position">
  <el-collapse-item v-for="(title, index) in data.titles_list" :key="data.item_ids[index]" :title="title" :name="index.toString()">
    <!-- 使用title插槽支持自定义标题内容 -->
    <template v-slot:title>
      <div :id="`title_${data.item_ids[index]}`">
        <!-- 默认显示标题文本 -->
        {{ title }}
      </div>
    </template>
    <div :id="data.item_ids[index]" class="collapse-item-content"></div>
  </el-collapse-item>
</el-collapse>)vue";

const lk::Text kNoBorder = R"vue(
/* 移除Collapse面板头部的底边和顶边 */
.no_border, .el-collapse, .el-collapse-item__header {
  border-bottom: none !important;
  border-top: none !important;
}
)vue";

// Each panel's item: its `title` ("title_" and the index), and the areas `header` (the title
// slot's element, "title_" and the item id) and `content` (the body, the item id).
const FuncSpec manager_init_spec{"__init__", sig({"self", "parent_res", "item_ids"})};

void manager_init(Args& a) {
    py::list items = items::init(a);
    py::object item_class = global("CollapseItem"_id);
    py::int_ key(0);
    size_t index = 0;
    for (py::handle item_id : a[2]) {
        py::object item = call(item_class);
        set_attr(item, "title"_id, py::str("title_" + std::to_string(index++)));
        set_attr(item, "header"_id, component::area(a[1], key, steal(PyUnicode_Concat("title_"_id, item_id.ptr()))));
        set_attr(item, "content"_id, component::area(a[1], key, item_id));
        items.append(item);
    }
}

// The panels are fixed at creation: nothing can be added, and saying so beats handing back an
// existing item as if it were new.
const FuncSpec manager_add_spec{"add", sig({"self", {"title", "新面板"}}),
                                "不能添加面板：面板在创建时已固定，调用时总是引发 NotImplementedError。"};

void manager_add(Args&) { raise(PyExc_NotImplementedError, "collapse的面板在创建时已固定，不能再添加"); }

const FuncSpec manager_len_spec{"__len__", sig({"self"})};

py::object manager_len(Args& a) { return py::int_(py::len(attr(a[0], "items"_id))); }

// An item holds nothing but the attributes the manager sets on it.
py::object make_item() {
    Class cls("CollapseItem");
    cls.doc("折叠面板的一个面板：title 为面板名，header 为标题区域，content 为内容区域。");
    return cls.make();
}

py::object make_manager() {
    Class cls("CollapseItemsManager");
    cls.doc("折叠面板各面板的条目：按索引取得面板的标题区域 header 与内容区域 content。")
        .def(manager_init_spec, manager_init)
        .def(items::get_spec, items::get)
        .def(manager_add_spec, manager_add)
        .def(manager_len_spec, manager_len);
    return cls.make();
}

const FuncSpec collapse_spec{"collapse", sig({"**kwargs"}),
                             "创建折叠面板：每个标题一个面板，组件的 items 按索引给出各面板的标题与内容区域。"};

py::object collapse(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    py::object given_items = component::option(kw, "items"_id, Py_None);
    py::object titles_in = given_items.is_none() ? py::list(py::make_tuple(py::str("默认标题"))) : given_items;
    setitem(data, "accordion"_id, component::option(kw, "accordion"_id, Py_False));
    setitem(data, "value"_id, component::option(kw, "value"_id, ""_id));
    setitem(data, "expand_icon_position"_id, component::option(kw, "expand_icon_position"_id, "right"_id));
    py::object border = component::option(kw, "border"_id, Py_True);

    py::list ids, titles;
    size_t index = 0;
    for (py::handle title : titles_in) {
        ids.append(py::str(component::element_prefix() + "-collapse-" + std::to_string(index++)));
        titles.append(title);
    }
    setitem(data, "item_ids"_id, ids);
    setitem(data, "titles_list"_id, titles);
    setitem(data, "item_count"_id, py::int_(check(PyObject_Size(titles_in.ptr()))));
    if (!truthy(border)) setitem(data, "_css"_id, kNoBorder);

    py::object stack = component::vuetify(kTemplate, {{"data"_id, data}});
    set_attr(stack, "items"_id, call(global("CollapseItemsManager"_id), stack, ids));
    return stack;
}

}  // namespace
}  // namespace lk::collapse

LK_MODULE(collapse, "lumenkit.lk_ui.collapse") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});

    m.attr("CollapseItem") = lk::collapse::make_item();
    m.attr("CollapseItemsManager") = lk::collapse::make_manager();
    lk::define(m, lk::collapse::collapse_spec, lk::collapse::collapse);
}
