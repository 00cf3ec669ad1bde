// What the table and its paginated twin (`rowpager`) share: the module flags, where the rows come
// from, pandas' records of a DataFrame, the automatic columns, the style rule, the column loop of
// the template, the selection commands and the steps of updateData. Each module compiles its own
// copy and reads its own module globals.
#pragma once

#include "lk/component.hpp"
#include "lk/kit.hpp"

namespace lk::tablerows {

namespace component = lk::component;

// ---- the module body --------------------------------------------------------------------------

// The runtime's names both modules call: myprint, vuetify and send_message.
inline void bind_runtime(py::module_& m) {
    m.attr("myprint") = from_import("lk_core.print", "myprint");
    m.attr("vuetify") = from_import("lk_core", "vuetify");
    m.attr("send_message") = from_import("lk_core", "send_message");
}

// `import <library> as <alias>` with the module flag true, or the flag false (and no alias) when
// the import raises ImportError: the module then works without the library.
inline void flag_import(py::module_& m, const char* library, const char* alias, const char* flag) {
    PyObject* module = PyImport_ImportModule(library);
    if (!module) {
        if (!PyErr_ExceptionMatches(PyExc_ImportError)) throw py::error_already_set();
        PyErr_Clear();
    }
    m.attr(flag) = py::bool_(module != nullptr);
    if (module) m.attr(alias) = steal(module);
}

// ---- rows and columns -------------------------------------------------------------------------

// The rows given: `table_data`, else the `tableData` option, else the `data` option, else [].
inline py::object rows_option(py::handle table_data, py::handle kw) {
    if (!table_data.is_none()) return py::reinterpret_borrow<py::object>(table_data);
    if (py::object rows = dict_get(kw, "tableData"_id)) return rows;
    return component::option(kw, "data"_id, py::list());
}

// A pandas DataFrame, while the module's flag says pandas is there (read at every use).
inline bool is_frame(py::handle value) {
    if (!truthy(global("PANDAS_AVAILABLE"_id))) return false;
    py::object frame_type = attr(global("pd"_id), "DataFrame"_id);
    return check(PyObject_IsInstance(value.ptr(), frame_type.ptr())) != 0;
}

// `df.reset_index().to_dict("records")`: pandas' own records, the index first.
inline py::object frame_records(py::handle frame) {
    return method(method(frame, "reset_index"_id), "to_dict"_id, "records"_id);
}

// ---- cells ------------------------------------------------------------------------------------

// What the send channel writes in JSON: str, int, float, bool, None, lists, tuples and dicts,
// subclasses too. It writes anything else as `true`.
inline bool channel_writes(PyObject* v) {
    PyTypeObject* t = Py_TYPE(v);
    if (t == &PyUnicode_Type || t == &PyLong_Type || t == &PyFloat_Type || t == &PyBool_Type || v == Py_None)
        return true;
    return PyUnicode_Check(v) || PyLong_Check(v) || PyFloat_Check(v) || PyList_Check(v) || PyTuple_Check(v) ||
           PyDict_Check(v);
}

// A cell as the browser shows it: itself, or its text (a date, a Decimal) when the channel has
// no form for it.
inline py::object shown_cell(PyObject* v) {
    return channel_writes(v) ? borrow(v) : steal(PyObject_Str(v));
}

// One descriptor per key of the first row: {"prop": key, "label": key.capitalize(), "sortable":
// False}. The interpreter's errors for a first row without `keys` or a key that is no text.
inline py::list build_auto_columns(py::handle rows) {
    py::object first = getitem(rows, py::int_(0));
    py::object keys = steal(PyObject_GetIter(method(first, "keys"_id).ptr()));
    py::list columns;
    while (PyObject* next = PyIter_Next(keys.ptr())) {
        py::object key = steal(next);
        py::dict column;
        setitem(column, "prop"_id, key);
        setitem(column, "label"_id, method(key, "capitalize"_id));
        setitem(column, "sortable"_id, Py_False);
        columns.append(column);
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return columns;
}

// The inline style: a true width joins the style as "width: <w>" (a bare number in pixels)
// unless the style sets a width itself; without one, an empty style spans the whole row.
inline py::object style_rule(py::handle style, py::handle width) {
    if (!truthy(width)) return truthy(style) ? py::reinterpret_borrow<py::object>(style) : py::str("width: 100%");
    py::object text = steal(PyObject_Str(width.ptr()));
    bool has_unit = false;
    if (PyUnicode_Check(width.ptr()))
        for (PyObject* unit : {"%"_id, "px"_id, "em"_id, "rem"_id}) has_unit = has_unit || contains(width, unit);
    if (!has_unit) text = steal(PyNumber_Add(text.ptr(), "px"_id));
    if (!truthy(style)) return steal(PyNumber_Add("width: "_id, text.ptr()));
    if (contains(style, "width"_id)) return py::reinterpret_borrow<py::object>(style);
    py::object joined = steal(PyNumber_Add(style.ptr(), "; width: "_id));
    return steal(PyNumber_Add(joined.ptr(), text.ptr()));
}

// The data dictionary, its "options" entry first; `put` writes a key and its copy there (the
// same object), `own` the key alone.
struct TableData {
    py::dict data, options;
    TableData() { setitem(data, "options"_id, options); }
    void put(PyObject* key, py::handle value) {
        setitem(data, key, value);
        setitem(options, key, value);
    }
    void own(PyObject* key, py::handle value) { setitem(data, key, value); }

    // The keys both tables take, in order, from "_css" to "fixed_columns"; the width is kept
    // for the style rule.
    py::object put_look(py::handle kw) {
        put("_css"_id, component::option(kw, "_css"_id, ""_id));
        put("show_overflow_tooltip"_id, component::option(kw, "show_overflow_tooltip"_id, Py_False));
        put("show_selection"_id, component::option(kw, "show_selection"_id, Py_False));
        put("height"_id, component::option(kw, "height"_id, ""_id));
        py::object width = component::option(kw, "width"_id, ""_id);
        put("width"_id, width);
        put("highlight_current_row"_id, component::option(kw, "highlight_current_row"_id, Py_False));
        put("fixed_columns"_id, component::option(kw, "fixed_columns"_id, py::list()));
        return width;
    }
};

// The column loop inside `el-table`, the same in both templates.
constexpr const char* kColumns = R"vue(
        <el-table-column v-if="data.show_selection" type="selection" width="55" />
        <el-table-column
            v-for="col in data.columns"
            :key="col.prop"
            :prop="col.prop"
            :label="col.label"
            :width="col.width || ''"
            :fixed="col.fixed || false"
            :show-overflow-tooltip="col.showOverflowTooltip || data.show_overflow_tooltip"
            :sortable="col.sortable || false"
        >
            <template #default="scope" v-if="col.customTemplate">
                <mycell :item="scope.row" :code="col.customTemplate"></mycell>
            </template>
        </el-table-column>
)vue";

// ---- the component's methods ------------------------------------------------------------------

// One "call_method" command that runs `script` on the browser's table ref; `setCurrent` hands
// its row index on in "args". The rows are read from the ref's props: newer Element Plus tables
// expose their methods on the ref, not the `data` prop.
struct TableScript {
    py::object component;
    const char* script;
    bool with_row = false;
    void refs(auto&& visit) { visit(component); }

    void operator()(Args& a) {
        py::dict args;
        if (with_row) setitem(args, "rowIndex"_id, a[0]);
        py::dict payload;
        setitem(payload, "cid"_id, attr(component, "id"_id));
        setitem(payload, "method"_id, "eval_js"_id);
        setitem(payload, "args"_id, args);
        setitem(payload, "script"_id, py::str(script));
        call(global("send_message"_id), "call_method"_id, payload);
    }
};

// setCurrent(rowIndex), clearSelection() and toggleAllSelection() of one table, as plain
// attributes of the component ("table.<locals>.setCurrent").
inline void attach_selection(py::handle component) {
    static const Sig* row_sig = sig({"rowIndex"});
    static const Sig* no_args = sig({});
    py::object c = py::reinterpret_borrow<py::object>(component);
    set_attr(component, "setCurrent"_id,
             function({"setCurrent", row_sig, "选中并高亮第 rowIndex 行（按浏览器中当前显示的行计）。",
                       "table.<locals>.setCurrent"},
                      TableScript{c, "inner_refs.myTableRef.setCurrentRow(inner_refs.myTableRef.$props.data[rowIndex]);", true}));
    set_attr(component, "clearSelection"_id,
             function({"clearSelection", no_args, "清除所有选中的行。", "table.<locals>.clearSelection"},
                      TableScript{c, "inner_refs.myTableRef.clearSelection();"}));
    set_attr(component, "toggleAllSelection"_id,
             function({"toggleAllSelection", no_args, "切换全部行的选中状态。", "table.<locals>.toggleAllSelection"},
                      TableScript{c, "inner_refs.myTableRef.toggleAllSelection();"}));
}

// The row-click handler: the Event, unchanged, to `onrowclick` when that is true.
inline py::object row_click_handler(py::handle onrowclick) {
    return component::handler("myonrowclick", "table.<locals>.myonrowclick",
                              component::PassOn{py::reinterpret_borrow<py::object>(onrowclick)});
}

// `dict(component.data)`, and the setter of the component's `data` property called with a new
// data dictionary (an attribute write of `data` would land in the data itself).
inline py::object data_copy(py::handle component) {
    return call(borrow((PyObject*)&PyDict_Type), attr(component, "data"_id));
}
inline void set_data(py::handle component, py::handle value) {
    py::object property = attr(borrow((PyObject*)Py_TYPE(component.ptr())), "data"_id);
    call(attr(property, "fset"_id), component, value);
}

// `component.data[key] = value` and `component.data.get(key, 0) + 1`: through the property,
// which first sends what the previous write left pending.
inline void write_data(py::handle component, PyObject* key, py::handle value) {
    setitem(attr(component, "data"_id), key, value);
}
inline void advance_render_key(py::handle component) {
    py::object current = call(attr(attr(component, "data"_id), "get"_id), {"render_key"_id, py::int_(0)}, {});
    write_data(component, "render_key"_id, steal(PyNumber_Add(current.ptr(), py::int_(1).ptr())));
}

// testme(new_data): updateData(new_data).
struct TestMe {
    py::object update;
    void refs(auto&& visit) { visit(update); }
    void operator()(Args& a) const { call(update, a[0]); }
};

// `updateData` and its second name `testme` as plain attributes of the component.
inline void attach_update(py::handle component, py::handle update) {
    static const Sig* testme_sig = sig({"new_data"});
    set_attr(component, "updateData"_id, update);
    set_attr(component, "testme"_id, function({"testme", testme_sig, "同 updateData(new_data)。", "table.<locals>.testme"},
                                              TestMe{py::reinterpret_borrow<py::object>(update)}));
}

// Emptiness as updateData reads it: a DataFrame's `empty`, anything else `not value`.
inline bool empty_rows(py::handle rows) {
    if (is_frame(rows)) return truthy(attr(rows, "empty"_id));
    return !truthy(rows);
}

}  // namespace lk::tablerows
