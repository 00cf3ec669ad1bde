// Tabs: a row of tabs with one pane per title; returns one area handle per tab. Choosing,
// closing or adding a tab stays in the browser: the component registers no handler.
#include "lk/kit.hpp"

#include <string>

namespace lk::tabs {
namespace {

namespace component = lk::component;

// Each pane's div carries the same id that tabs() hands to component::area, so changing how the id
// is bound here detaches the returned handles from their panes.
const lk::Text kTemplate = R"vue(<el-tabs :type="data.type" :tab-position="data.tab_position" :closable="data.closable" :addable="data.addable" :editable="data.editable" :stretch="data.stretch" :model-value="data.active_name">
  <el-tab-pane v-for="tab in data.tab_list" :key="tab.id" :name="tab.name" :label="tab.label" :closable="data.closable">
    <div :id="tab.id" class="tab-pane-container" style="padding: 16px; min-height: 100px;"></div>
  </el-tab-pane>
</el-tabs>)vue";

const FuncSpec tabs_spec{"tabs", sig({"tab_titles", "**kwargs"}),
                         "创建标签页：每个标题一个标签页，返回各标签页的区域句柄。"};

py::object tabs(Args& a) {
    py::object titles = a[0];
    // Only a list or a list subclass passes; a tuple or a plain string raises ValueError. The
    // items themselves are not checked.
    if (!PyList_Check(titles.ptr())) raise(PyExc_ValueError, "tab_titles必须是字符串数组");
    Py_ssize_t count = check(PyObject_Size(titles.ptr()));
    if (count == 0) raise(PyExc_ValueError, "tab_titles不能为空数组");

    py::dict kw = a.kwargs();
    py::dict data;
    setitem(data, "type"_id, component::option(kw, "type"_id, ""_id));
    setitem(data, "tab_position"_id, component::option(kw, "tab_position"_id, "top"_id));
    for (PyObject* flag : {"closable"_id, "addable"_id, "editable"_id, "stretch"_id})
        setitem(data, flag, component::option(kw, flag, Py_False));
    // The value must equal a tab's name, which is its zero-based index as text: the default "0"
    // opens the first tab, and "2" opens the third.
    setitem(data, "active_name"_id, component::option(kw, "active_name"_id, "0"_id));

    std::string prefix = component::element_prefix();
    py::list ids, tab_list;
    for (Py_ssize_t i = 0; i < count; ++i) {
        // With three titles the ids end in -tab-0, -tab-1 and -tab-2, so equal titles still get
        // distinct ids and names.
        py::str id(prefix + "-tab-" + std::to_string(i));
        ids.append(id);
        py::dict tab;
        setitem(tab, "id"_id, id);
        setitem(tab, "name"_id, py::str(std::to_string(i)));
        setitem(tab, "label"_id, steal(PySequence_GetItem(titles.ptr(), i)));
        tab_list.append(tab);
    }
    setitem(data, "tab_list"_id, tab_list);

    py::object pane_row = component::vuetify(kTemplate, {{"data"_id, data}});
    py::list handles;
    // Runs after the component is built because area takes pane_row. Handle i pairs with title i,
    // and ids keeps the borrowed id alive during the call.
    for (Py_ssize_t i = 0; i < count; ++i)
        handles.append(component::area(pane_row, py::int_(i), py::handle(PyList_GET_ITEM(ids.ptr(), i))));
    return handles;
}

}  // namespace
}  // namespace lk::tabs

LK_MODULE(tabs, "lumenkit.lk_ui.tabs") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});
    lk::define(m, lk::tabs::tabs_spec, lk::tabs::tabs);
}
