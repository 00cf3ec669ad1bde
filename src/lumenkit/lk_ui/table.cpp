// Table: rows from a DataFrame or a list of dictionaries shown in an Element Plus table, every
// missing or infinite cell shown empty and a date as its text; row clicks reach the page script, selection is
// commanded from the server, and a later write of the rows goes through the same cleaning.
// A `vuetify` template component.
#include "lk/kit.hpp"

#include "tablerows.hpp"

#include <cmath>
#include <utility>

namespace lk::table {

namespace {

namespace component = lk::component;
namespace rows = lk::tablerows;

const std::string kTemplateText = std::string(R"vue(
<div style="margin-bottom: 15px;">
    <el-table
        :key="data.render_key"
        :data="data.tableData"
        :style="data.style"
        ref="myTableRef"
        :border="(!data.tableData || data.tableData.length === 0) ? true : data._border")vue") + rows::kTableLook + R"vue(
        :empty-text="data.empty_text"
        \@row-click="(row, column, event) => onserver('onrowclick', row)"
    >)vue" + rows::kColumns + R"vue(    </el-table>
</div>
)vue";
const lk::Text kTemplate = kTemplateText.c_str();

// ---- the cell rule ----------------------------------------------------------------------------

// A cell becomes "" when pandas calls it missing (NaN, None, NaT, NA), when NumPy calls a float
// infinite or NaN, or when it is None; the flags say which tests are there, read as the rows
// are cleaned. Any other cell that the send channel has no form for is shown as its text.
// Exact str, int, bool, None and float cells, pandas' Timestamps and NaT are answered here, as
// those tests answer them; every other cell is asked of pandas and NumPy themselves.
class Cells {
public:
    Cells() : pandas_(truthy(global("PANDAS_AVAILABLE"_id))), numpy_(truthy(global("NP_AVAILABLE"_id))) {
        if (!pandas_) return;
        py::object pd = global("pd"_id);
        isna_ = attr(pd, "isna"_id);
        timestamp_ = attr(pd, "Timestamp"_id);
        nat_ = attr(pd, "NaT"_id);
    }

    bool missing(PyObject* v) {
        if (v == Py_None) return true;
        PyTypeObject* t = Py_TYPE(v);
        if (t == &PyUnicode_Type || t == &PyLong_Type || t == &PyBool_Type) return false;
        if (t == &PyFloat_Type) {
            double d = PyFloat_AS_DOUBLE(v);
            if (std::isfinite(d)) return false;
            if (std::isnan(d)) return pandas_ || numpy_;
            if (numpy_ || !pandas_) return numpy_;
            // An infinity with pandas alone: pandas' own option may count it as missing.
        } else if (pandas_) {
            if ((PyObject*)t == timestamp_.ptr()) return false;
            if (v == nat_.ptr()) return true;
        }
        return asked(v);
    }

    // The cell as the table shows it: "", its text, or itself.
    py::object shown(PyObject* v) { return missing(v) ? borrow(""_id) : rows::shown_cell(v); }

    // The cells of one row replaced in place (a dict subclass through its own item writes).
    void clean(PyObject* row) {
        if (!PyDict_CheckExact(row)) {
            for_each_item(row, [&](PyObject* key, PyObject* value) {
                py::object cell = shown(value);
                if (cell.ptr() != value) check(PyObject_SetItem(row, key, cell.ptr()));
            });
            return;
        }
        rows::show_cells(row, *this);
    }

    // A new plain dictionary: the row's keys in order, its cells cleaned.
    py::object cleaned_copy(PyObject* row) {
        if (PyDict_CheckExact(row)) {
            py::object copy = steal(PyDict_Copy(row));
            clean(copy.ptr());
            return copy;
        }
        py::object copy = steal(PyDict_New());
        for_each_item(row, [&](PyObject* key, PyObject* value) {
            check(PyDict_SetItem(copy.ptr(), key, shown(value).ptr()));
        });
        return copy;
    }

private:
    bool asked(PyObject* v) {
        if (pandas_ && truthy(call(isna_, v))) return true;
        if (numpy_ && PyFloat_Check(v)) {
            if (!isinf_) {
                py::object np = global("np"_id);
                isinf_ = attr(np, "isinf"_id), isnan_ = attr(np, "isnan"_id);
            }
            return truthy(call(isinf_, v)) || truthy(call(isnan_, v));
        }
        return false;
    }

    // `for key, value in row.items()`, over a snapshot of the pairs.
    template <class F>
    static void for_each_item(PyObject* row, F f) {
        py::object pairs = steal(PySequence_List(method(row, "items"_id).ptr()));
        for (Py_ssize_t i = 0, n = PyList_GET_SIZE(pairs.ptr()); i < n; ++i) {
            py::object pair = steal(PySequence_Tuple(PyList_GET_ITEM(pairs.ptr(), i)));
            if (PyTuple_GET_SIZE(pair.ptr()) != 2) raise(PyExc_ValueError, "items() must yield pairs");
            f(PyTuple_GET_ITEM(pair.ptr(), 0), PyTuple_GET_ITEM(pair.ptr(), 1));
        }
    }

    bool pandas_, numpy_;
    py::object isna_, timestamp_, nat_, isinf_, isnan_;
};

// `for row in rows`, each element held while it is worked on.
template <class F>
void for_each_row(py::handle rows, F f) {
    if (PyList_CheckExact(rows.ptr())) {
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(rows.ptr()); ++i) {
            py::object row = borrow(PyList_GET_ITEM(rows.ptr(), i));
            f(row.ptr());
        }
        return;
    }
    py::object it = steal(PyObject_GetIter(rows.ptr()));
    while (PyObject* next = PyIter_Next(it.ptr())) f(steal(next).ptr());
    if (PyErr_Occurred()) throw py::error_already_set();
}

// The creation form: the dictionaries of the list cleaned in place, the list itself kept.
void clean_in_place(py::handle list, Cells& cells) {
    for_each_row(list, [&](PyObject* row) {
        if (PyDict_Check(row)) cells.clean(row);
    });
}
void clean_in_place(py::handle list) {
    Cells cells;
    clean_in_place(list, cells);
}

// The write form: a new list whose dictionaries are new ones with cleaned cells; every other
// element as it is.
py::object cleaned_copy(py::handle list) {
    Cells cells;
    py::list out;
    for_each_row(list, [&](PyObject* row) {
        check(PyList_Append(out.ptr(), PyDict_Check(row) ? cells.cleaned_copy(row).ptr() : row));
    });
    return out;
}

// The DataFrame form: pandas' records, cleaned.
py::object frame_rows(py::handle frame) {
    Cells cells;
    return rows::frame_rows(frame, cells, [&](py::handle records) { clean_in_place(records, cells); });
}

// The rows at creation: a DataFrame's records (none for an empty one), a list cleaned in place,
// anything else as it is.
py::object creation_rows(py::object given) {
    if (rows::is_frame(given)) return truthy(attr(given, "empty"_id)) ? py::list() : frame_rows(given);
    if (PyList_Check(given.ptr())) clean_in_place(given);
    return given;
}

// The rows of a later write: a DataFrame's records, a list copied and cleaned, anything else.
py::object written_rows(py::handle given) {
    if (rows::is_frame(given)) return frame_rows(given);
    if (PyList_Check(given.ptr())) return cleaned_copy(given);
    return py::reinterpret_borrow<py::object>(given);
}

// ---- the table dictionary ---------------------------------------------------------------------

bool is_table_data(PyObject* key) {
    if (key == "tableData"_id) return true;
    if (PyUnicode_CheckExact(key)) return PyUnicode_Compare(key, "tableData"_id) == 0;
    return equal(key, "tableData"_id);
}

// A write of "tableData" that is not None cleans the rows; a non-empty list of rows also brings
// its automatic columns and a new render key. Everything is stored by the base class's item
// write; an empty DataFrame stores nothing.
struct TableDictWrite {
    py::object base;  // the component base's AutoUpdateDict this class was made from
    PyObject* base_method;
    void refs(auto&& visit) { visit(base); }

    void store(py::handle self, PyObject* key, py::handle value) const {
        call(attr(base, "__setitem__"_id), {self, key, value}, {});
    }

    void store_rows(py::handle self, py::handle value) const {
        if (rows::is_frame(value) && truthy(attr(value, "empty"_id))) return;
        store_written(self, written_rows(value));
    }

    // Rows as the write form made them, stored with their columns and a new render key.
    void store_written(py::handle self, py::handle result) const {
        store(self, "tableData"_id, result);
        if (!PyList_Check(result.ptr()) || PyList_GET_SIZE(result.ptr()) == 0) return;
        store(self, "columns"_id, rows::build_auto_columns(result));
        py::object current = dict_get(self, "render_key"_id);
        store(self, "render_key"_id, steal(PyNumber_Add(current ? current.ptr() : py::int_(0).ptr(), py::int_(1).ptr())));
    }

    void operator()(Args& a) const {  // (self, key or name, value)
        if (!a[2].is_none() && is_table_data(a[1].ptr()))
            store_rows(a[0], a[2]);
        else
            call(attr(base, base_method), {a[0], a[1], a[2]}, {});
    }
};

const FuncSpec table_dict_setattr_spec{"__setattr__", sig({"self", "name", "value"})};
const FuncSpec table_dict_setitem_spec{"__setitem__", sig({"self", "key", "value"})};

// Made anew for every table, on the component base's AutoUpdateDict as this module holds it;
// its own item write comes back with it.
std::pair<py::object, py::object> table_dict_class() {
    py::object base = global("AutoUpdateDict"_id);
    lk::Class cls("TableAutoUpdateDict", {base}, "table.<locals>.TableAutoUpdateDict");
    cls.doc("表格数据字典：写入 tableData 时清洗行数据，非空行列表同时重建自动列并递增 render_key。");
    cls.def(table_dict_setattr_spec, TableDictWrite{base, "__setattr__"_id});
    cls.def(table_dict_setitem_spec, TableDictWrite{base, "__setitem__"_id});
    return {cls.make(), cls.get("__setitem__")};
}

// ---- methods of the component -----------------------------------------------------------------

// Empty data clears rows and columns; otherwise the cleaned rows, then their automatic columns.
// Every step writes through the component's `data`.
const FuncSpec update_data_spec{"updateData", sig({"new_data"}), "以新数据替换表格的行；空数据清空行和列。",
                                "table.<locals>.updateData"};

struct UpdateData {
    py::object component;
    py::object own_write;  // the item write of this table's dictionary class
    void refs(auto&& visit) { visit(component), visit(own_write); }

    // `component.data["tableData"] = rows` for rows the write form has just made. While the data
    // dictionary's item write is still this table's own, it would only make the same rows again
    // (cleaning twice changes nothing), so they are stored as they are.
    void write_rows(py::handle written) const {
        py::object data = attr(component, "data"_id);
        if (_PyType_Lookup(Py_TYPE(data.ptr()), "__setitem__"_id) == own_write.ptr())
            lk::state_of<TableDictWrite>(own_write).store_written(data, written);
        else
            setitem(data, "tableData"_id, written);
    }

    void operator()(Args& a) const {
        py::object given = a[0];
        if (rows::empty_rows(given)) {
            rows::write_data(component, "columns"_id, py::list());
            rows::write_data(component, "tableData"_id, py::list());
            rows::advance_render_key(component);
            return;
        }
        py::object result = written_rows(given);
        write_rows(result);
        bool listed = PyList_Check(result.ptr()) && PyList_GET_SIZE(result.ptr()) > 0;
        rows::write_data(component, "columns"_id,
                         listed ? py::object(rows::build_auto_columns(result)) : py::object(py::list()));
        rows::advance_render_key(component);
    }
};

// ---- the component ----------------------------------------------------------------------------

const FuncSpec table_spec{
    "table", sig({{"table_data", nullptr}, "**kwargs"}),
    "创建表格组件（Element Plus 表格）。\n\n"
    "参数:\n"
    "    table_data: 行数据，pandas DataFrame 或字典列表；为 None 时取 tableData，其次取 data 关键字\n"
    "    columns: 列描述的列表（prop、label、width、fixed、showOverflowTooltip、sortable、customTemplate）；\n"
    "        为空时按第一行的键自动生成\n"
    "    border, stripe, height, width, style, table_layout, highlight_current_row: 表格外观\n"
    "    show_selection: 显示选择列\n"
    "    show_overflow_tooltip: 单元格内容溢出时显示提示\n"
    "    empty_text（或 empty-text）: 没有数据时显示的文字，默认 \"No Data\"\n"
    "    row_class_name: 浏览器为每行运行的 JavaScript 脚本，返回该行的类名\n"
    "    onrowclick: 点击行时的回调，参数为事件对象，其 value 为被点击的行\n\n"
    "缺失值（NaN、None、NaT）和无穷大显示为空字符串；日期、Decimal 等其他对象显示为其文本。\n\n"
    "返回:\n"
    "    表格组件，带方法 setCurrent、clearSelection、toggleAllSelection 和 updateData；\n"
    "    之后写入其数据的 tableData 同样清洗行数据并重建自动列"};

py::object table(Args& a) {
    py::dict kw = a.kwargs();
    rows::TableData d;
    py::object border = component::option(kw, "border"_id, Py_False);
    d.put("border"_id, border);
    d.own("_border"_id, border);
    d.put("row_class_name"_id, component::option(kw, "row_class_name"_id, ""_id));
    d.put("stripe"_id, component::option(kw, "stripe"_id, Py_False));
    py::object table_rows = creation_rows(rows::rows_option(a[0], kw));
    d.put("tableData"_id, table_rows);
    py::object width = d.put_look(kw);
    py::object empty_text = dict_get(kw, "empty-text"_id);
    d.put("empty_text"_id, empty_text ? empty_text : component::option(kw, "empty_text"_id, "No Data"_id));
    d.put("testme"_id, component::option(kw, "testme"_id, ""_id));
    d.put("table_layout"_id, component::option(kw, "table_layout"_id, "auto"_id));
    d.put("render_key"_id, py::int_(0));
    d.put("style"_id, rows::style_rule(component::option(kw, "style"_id, ""_id), width));

    py::object myonrowclick = rows::row_click_handler(component::option(kw, "onrowclick"_id, Py_None));
    py::object columns = component::option(kw, "columns"_id, py::list());
    if (!truthy(columns) && truthy(table_rows)) columns = rows::build_auto_columns(table_rows);
    d.own("columns"_id, columns);

    py::dict handlers;
    setitem(handlers, "onrowclick"_id, myonrowclick);
    py::object c = component::vuetify(kTemplate, {{"data"_id, d.data}, {"handlers"_id, handlers}});

    // The component's data becomes a table dictionary holding a copy of it.
    auto [table_dict, own_write] = table_dict_class();
    rows::set_data(c, call(table_dict, attr(c, "_on_data_changed"_id), rows::data_copy(c)));

    rows::attach_selection(c);
    py::object update = function(update_data_spec, UpdateData{c, own_write});
    rows::attach_update(c, update);
    return c;
}

}  // namespace

}  // namespace lk::table

LK_MODULE(table, "lumenkit.lk_ui.table") {
    namespace rows = lk::tablerows;
    rows::bind_runtime(m);
    m.attr("AutoUpdateDict") = lk::from_import("lk_core.vuetify", "AutoUpdateDict");
    rows::flag_import(m, "pandas", "pd", "PANDAS_AVAILABLE");
    rows::flag_import(m, "numpy", "np", "NP_AVAILABLE");
    lk::call(lk::global("myprint"_id), py::str("this is module table"));

    lk::define(m, lk::table::table_spec, lk::table::table);
}
