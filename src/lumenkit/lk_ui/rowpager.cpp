// Paginated table: the earlier table with a pagination bar under it. The page script does the
// paging: the bar reports size and page changes, and `updateData` brings the page's rows, the
// total and the current page. Rows are shown as given (a DataFrame as pandas' records, its dates
// as their text).
// A `vuetify` template component.
#include "lk/kit.hpp"

#include "tablerows.hpp"

namespace lk::rowpager {

namespace {

namespace component = lk::component;
namespace rows = lk::tablerows;

// Both pagination events reach the one handler 'onpagechange' and differ by their `type`: choosing
// page 3 sends {type: 'current', value: 3}. The table's `:key` is bound to the render key, so Vue
// builds the table anew whenever that number changes.
const std::string kTemplateText = std::string(R"vue(
<div>
    <el-table
        :key="data.render_key"
        :data="data.tableData"
        :style="data.style"
        ref="myTableRef"
        :border="data.border")vue") + rows::kTableLook + R"vue(
        \@row-click="(row, column, event) => onserver('onrowclick', row)"
    >)vue" + rows::kColumns + R"vue(    </el-table>
    <!-- 分页组件 -->
    <div style="margin-top: 16px; display: flex; justify-content: flex-end;">
        <el-pagination
            v-model:current-page="data.pagination.current_page"
            v-model:page-size="data.pagination.page_size"
            :page-sizes="data.pagination.page_sizes"
            :layout="data.pagination.layout"
            :total="data.pagination.total"
            :background="data.pagination.background"
            :hide-on-single-page="data.pagination.hide_on_single_page"
            \@size-change="(size) => onserver('onpagechange', { type: 'size', value: size })"
            \@current-change="(current) => onserver('onpagechange', { type: 'current', value: current })"
        />
    </div>
</div>
)vue";
// Must stay below kTemplateText: globals of one source file are initialised in order of
// declaration. Keeping the string as a named global also keeps its characters alive for as long as
// the template may be used.
const lk::Text kTemplate = kTemplateText.c_str();

// A cell of a DataFrame's records as sent: a cell that the send channel has no form for (a
// date) is shown as its text; nothing else is cleaned.
struct AsSent {
    py::object shown(PyObject* cell) const { return rows::shown_cell(cell); }
};

void show_records(py::handle records) {
    // The size and item macros below do no type check, so anything but a list has to leave here,
    // unchanged.
    if (!PyList_Check(records.ptr())) return;  // a DataFrame subclass's own to_dict
    AsSent rule;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(records.ptr()); ++i) {
        py::object row = borrow(PyList_GET_ITEM(records.ptr(), i));
        // Cells are changed inside the row itself, and only in exact dicts; rows of another type,
        // dict subclasses included, stay as they are.
        if (PyDict_CheckExact(row.ptr())) rows::show_cells(row.ptr(), rule);
    }
}

py::object frame_rows(py::handle frame) {
    AsSent rule;
    return rows::frame_rows(frame, rule, show_records);
}

// A DataFrame as its records (none for an empty one); anything else as it is.
py::object shown_rows(py::handle given) {
    // Rows that are no DataFrame come back as the same object, so no copy separates them from the
    // caller's list at this point.
    if (!rows::is_frame(given)) return py::reinterpret_borrow<py::object>(given);
    return truthy(attr(given, "empty"_id)) ? py::object(py::list()) : frame_rows(given);
}

// The seven keys of the bar, each from the `pagination` option or its default; others dropped.
py::object pagination_of(py::handle option, py::handle table_rows) {
    // Values are read through the option's own `get`, so a default applies only when the key is
    // absent; a key present with None keeps None. With 35 rows, {"page_size": 20} gives total 35,
    // page size 20 and current page 1.
    py::object get = attr(option, "get"_id);
    // The rows need a length even when the option brings its own total, because this default is
    // computed first.
    py::object total = steal(PyLong_FromSsize_t(check(PyObject_Size(table_rows.ptr()))));
    py::dict bar;
    auto put = [&](PyObject* key, py::handle fallback) { setitem(bar, key, call(get, key, fallback)); };
    put("total"_id, total);
    put("page_size"_id, py::int_(10));
    put("current_page"_id, py::int_(1));
    py::list sizes;
    for (int size : {10, 20, 30, 50, 100}) sizes.append(py::int_(size));
    put("page_sizes"_id, sizes);
    put("layout"_id, py::str("prev, pager, next, jumper, ->, total, sizes"));
    put("background"_id, Py_False);
    // With the defaults, 8 rows at 10 a page make a single page, so the bar stays hidden until
    // there are more rows or a larger total.
    put("hide_on_single_page"_id, Py_True);
    return bar;
}

// myonpagechange(event): the page information (the browser's {"type", "value"}) to onpagechange.
struct PageChange {
    py::object onpagechange;
    void refs(auto&& visit) { visit(onpagechange); }

    // A missing key and a false value both give a null object, which lets page_info test the
    // result directly and move on to its next source.
    static py::object item_if_true(py::handle d, PyObject* key) {
        if (!contains(d, key)) return {};
        py::object item = getitem(d, key);
        return truthy(item) ? item : py::object();
    }

    static py::object page_info(py::handle event) {
        // An event with `_data` is settled here: its "value" comes first, then its "data", then an
        // empty dict. The attributes are not tried afterwards. For _data = {"value": {"type":
        // "current", "value": 3}} the callback receives the inner dict.
        if (py::object held = lookup_attr(event, "_data"_id)) {
            if (py::object value = item_if_true(held, "value"_id)) return value;
            if (py::object data = item_if_true(held, "data"_id)) return data;
            return py::dict();
        }
        for (PyObject* name : {"value"_id, "data"_id})
            if (py::object v = lookup_attr(event, name); v && truthy(v)) return v;
        // A plain dict has no `value` or `data` attribute, so it gets past the loop above and is
        // itself taken as the page information.
        if (PyDict_Check(event.ptr()) && truthy(event)) return py::reinterpret_borrow<py::object>(event);
        return py::dict();
    }

    py::object operator()(Args& a) const {
        if (!truthy(onpagechange)) return py::none();
        return component::call_back(onpagechange, page_info(a[0]));
    }
};

// Rows, columns and render key through the component's `data`, then the bar's total and current
// page in place (sent with the next push).
const FuncSpec update_data_spec{"updateData", sig({"new_data", {"total", nullptr}, {"current_page", nullptr}}),
                                "以新数据替换表格的行，并设置分页的总数（默认为行数）和当前页；空数据清空行和列。",
                                "table.<locals>.updateData"};

// Holds the component, while attach_update hands the resulting function to that same component, so
// the two refer to each other.
struct UpdateData {
    py::object component;
    void refs(auto&& visit) { visit(component); }

    // Looked up afresh each time, because `table` gives the component a new data object after
    // building it; a bar remembered from before would no longer be the one shown.
    py::object bar() const { return getitem(attr(component, "data"_id), "pagination"_id); }

    void operator()(Args& a) const {
        py::object given = a[0], total = a[1], current_page = a[2];
        // Empty data ends the update here: the total becomes 0 whatever `total` says, and the
        // current page is left alone.
        if (rows::empty_rows(given)) {
            rows::write_data(component, "columns"_id, py::list());
            rows::write_data(component, "tableData"_id, py::list());
            rows::advance_render_key(component);
            if (contains(attr(component, "data"_id), "pagination"_id)) setitem(bar(), "total"_id, py::int_(0));
            return;
        }
        py::object result = shown_rows(given);
        rows::write_data(component, "tableData"_id, result);
        // Columns are always derived from the new rows, so those passed to `table` do not survive
        // an update. A result that is not a list, or has no rows, gets no columns.
        bool listed = PyList_Check(result.ptr()) && PyList_GET_SIZE(result.ptr()) > 0;
        rows::write_data(component, "columns"_id,
                         listed ? py::object(rows::build_auto_columns(result)) : py::object(py::list()));
        rows::advance_render_key(component);
        // The default counts only the rows just given. When a page of 10 out of 95 is loaded, the
        // script must pass total=95, or the bar would count a single page.
        if (total.is_none()) total = steal(PyLong_FromSsize_t(check(PyObject_Size(result.ptr()))));
        setitem(bar(), "total"_id, total);
        // None keeps the page the bar already holds, so replacing rows does not by itself jump
        // back to page 1.
        if (!current_page.is_none()) setitem(bar(), "current_page"_id, current_page);
    }
};

const FuncSpec table_spec{
    "table", sig({{"table_data", nullptr}, "**kwargs"}),
    "创建带分页栏的表格组件，分页由页面脚本完成。\n\n"
    "参数:\n"
    "    table_data: 行数据，pandas DataFrame 或字典列表；为 None 时取 tableData，其次取 data 关键字\n"
    "    columns: 列描述的列表；为空时按第一行的键自动生成\n"
    "    pagination: 分页设置字典（total、page_size、current_page、page_sizes、layout、background、\n"
    "        hide_on_single_page），total 默认为行数\n"
    "    border, stripe, height, width, style, table_layout, highlight_current_row: 表格外观\n"
    "    show_selection: 显示选择列\n"
    "    show_overflow_tooltip: 单元格内容溢出时显示提示\n"
    "    row_class_name: 浏览器为每行运行的 JavaScript 脚本，返回该行的类名\n"
    "    onrowclick: 点击行时的回调，参数为事件对象，其 value 为被点击的行\n"
    "    onpagechange: 页码或每页条数改变时的回调，参数为 {\"type\": \"size\" 或 \"current\", \"value\": 新值}\n\n"
    "返回:\n"
    "    表格组件，带方法 setCurrent、clearSelection、toggleAllSelection 和\n"
    "    updateData(new_data, total=None, current_page=None)"};

py::object table(Args& a) {
    py::dict kw = a.kwargs();
    rows::TableData d;
    d.put("border"_id, component::option(kw, "border"_id, Py_False));
    d.put("row_class_name"_id, component::option(kw, "row_class_name"_id, ""_id));
    d.put("stripe"_id, component::option(kw, "stripe"_id, Py_False));
    // Converted before the bar and the columns are worked out, since both read the final rows: the
    // bar for its default total, the columns for their keys.
    py::object table_rows = shown_rows(rows::rows_option(a[0], kw));
    d.put("tableData"_id, table_rows);
    // The width is kept because the style rule below combines it with the `style` option.
    py::object width = d.put_look(kw);
    d.put("testme"_id, component::option(kw, "testme"_id, ""_id));
    d.put("table_layout"_id, component::option(kw, "table_layout"_id, "auto"_id));
    d.put("pagination"_id, pagination_of(component::option(kw, "pagination"_id, py::dict()), table_rows));
    d.put("render_key"_id, py::int_(0));
    d.put("style"_id, rows::style_rule(component::option(kw, "style"_id, ""_id), width));

    py::dict handlers;
    setitem(handlers, "onrowclick"_id, rows::row_click_handler(component::option(kw, "onrowclick"_id, Py_None)));
    // The handler is registered even without a callback, as the template sends 'onpagechange'
    // regardless; PageChange then returns None.
    setitem(handlers, "onpagechange"_id,
            component::handler("myonpagechange", "table.<locals>.myonpagechange",
                               PageChange{component::option(kw, "onpagechange"_id, Py_None)}));
    py::object columns = component::option(kw, "columns"_id, py::list());
    // Given columns win. They are generated only when none were passed and there are rows to take
    // the keys from.
    if (!truthy(columns) && truthy(table_rows)) columns = rows::build_auto_columns(table_rows);
    d.own("columns"_id, columns);

    py::object c = component::vuetify(kTemplate, {{"data"_id, d.data}, {"handlers"_id, handlers}});
    rows::attach_selection(c);
    rows::set_data(c, rows::data_copy(c));   // a fresh AutoUpdateDict of the copy

    // The function keeps the component rather than `d`, so later updates reach the data object set
    // just above.
    py::object update = function(update_data_spec, UpdateData{c});
    rows::attach_update(c, update);
    return c;
}

}  // namespace

}  // namespace lk::rowpager

LK_MODULE(rowpager, "lumenkit.lk_ui.rowpager") {
    namespace rows = lk::tablerows;
    rows::bind_runtime(m);
    rows::flag_import(m, "pandas", "pd", "PANDAS_AVAILABLE");
    lk::call(lk::global("myprint"_id), py::str("this is module rowpager"));

    lk::define(m, lk::rowpager::table_spec, lk::rowpager::table);
    // A second name for the same function object, so it has to follow the definition of `table`.
    m.attr("testme") = m.attr("table");
}
