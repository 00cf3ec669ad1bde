// What the table and its paginated twin (`rowpager`) share: the module flags, where the rows come
// from, the cells as sent, a DataFrame's rows, the automatic columns, the style rule, the table's
// look and column loop in the templates, the selection commands and the steps of updateData. Each
// module compiles its own copy and reads its own module globals.
#pragma once

#include "lk/component.hpp"
#include "lk/kit.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lk::tablerows {

namespace component = lk::component;

// ---- the module body --------------------------------------------------------------------------

// The runtime's names both modules call: myprint, vuetify and send_message.
inline void bind_runtime(py::module_& m) {
    m.attr("myprint") = from_import("lk_core.print", "myprint");
    from_import_into(m, "lk_core", {"vuetify", "send_message"});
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

// The cells of an exact dict replaced in place by what `rule.shown(cell)` gives.
template <class Rule>
void show_cells(PyObject* row, Rule& rule) {
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(row, &pos, &key, &value)) {
        py::object held_key = borrow(key), held_value = borrow(value);  // the rule may run code
        py::object cell = rule.shown(value);
        if (cell.ptr() != value) check(PyDict_SetItem(row, key, cell.ptr()));
    }
}

// ---- a DataFrame's rows ---------------------------------------------------------------------

namespace frames {

// str(Timestamp) of a naive datetime64[ns] value: "YYYY-MM-DD HH:MM:SS", ".ffffff" when there
// are microseconds or nanoseconds, and three more digits for the nanoseconds.
inline PyObject* timestamp_text(std::int64_t ns) {
    std::int64_t secs = ns / 1000000000, frac = ns % 1000000000;
    if (frac < 0) frac += 1000000000, --secs;
    std::int64_t days = secs / 86400, clock = secs % 86400;
    if (clock < 0) clock += 86400, --days;
    // Days since 1970-01-01 as a proleptic Gregorian date.
    std::int64_t z = days + 719468;
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    int day = int(doy - (153 * mp + 2) / 5 + 1), month = int(mp < 10 ? mp + 3 : mp - 9);
    int year = int(yoe + era * 400 + (month <= 2));
    char text[32];
    char* w = text;
    auto digits = [&w](std::int64_t v, int n) {
        for (int i = n - 1; i >= 0; --i, v /= 10) w[i] = char('0' + v % 10);
        w += n;
    };
    digits(year, 4), *w++ = '-', digits(month, 2), *w++ = '-', digits(day, 2), *w++ = ' ';
    digits(clock / 3600, 2), *w++ = ':', digits(clock / 60 % 60, 2), *w++ = ':', digits(clock % 60, 2);
    if (frac) {
        *w++ = '.', digits(frac / 1000, 6);
        if (frac % 1000) digits(frac % 1000, 3);
    }
    PyObject* out = PyUnicode_New(w - text, 127);
    if (out) std::memcpy(PyUnicode_1BYTE_DATA(out), text, size_t(w - text));
    return out;
}

// The pandas releases whose records this reading was checked against, cell type by cell type.
inline bool proven(py::handle pd) {
    py::object version = attr(pd, "__version__"_id);
    if (!PyUnicode_Check(version.ptr())) return false;
    std::string v = utf8_of(version.ptr());
    return v.rfind("1.5.", 0) == 0 || v.rfind("2.2.", 0) == 0;
}

inline bool instance(py::handle o, py::handle type) { return check(PyObject_IsInstance(o.ptr(), type.ptr())) != 0; }

// The types of an object column's cells that pandas' records give through its own boxing
// (`maybe_box_native`) without running any code of the cell's own: dates, times, Decimal,
// Timedelta, NA and NumPy's scalars. Read when a column first holds one.
class BoxedCells {
public:
    bool known(PyObject* v) {
        if (!box_) load();
        if (v == na_.ptr()) return true;
        for (const py::object& t : types_)
            if ((PyObject*)Py_TYPE(v) == t.ptr()) return true;
        return false;
    }
    py::object boxed(PyObject* v) const { return call(box_, v); }

private:
    void load() {
        py::object datetime = import("datetime"), np = import("numpy"), pd = import("pandas");
        for (const char* name : {"date", "datetime", "time", "timedelta"}) types_.push_back(attr(datetime, py::str(name)));
        types_.push_back(attr(import("decimal"), py::str("Decimal")));
        types_.push_back(attr(pd, "Timedelta"_id));
        for (const char* name : {"bool_", "int8", "int16", "int32", "int64", "uint8", "uint16", "uint32", "uint64",
                                 "float16", "float32", "float64", "datetime64", "timedelta64"})
            types_.push_back(attr(np, py::str(name)));
        na_ = attr(pd, "NA"_id);
        box_ = attr(import("pandas.core.dtypes.cast"), py::str("maybe_box_native"));
    }
    std::vector<py::object> types_;
    py::object na_, box_;
};

// One column of the reset frame: its cells as a list, or naive datetime64[ns] values read as
// int64 and shown as text.
struct Column {
    py::object cells;                // a list of shown cells
    py::object raw;                  // the int64 view of a naive datetime column
    const std::int64_t* ns = nullptr;
    Py_ssize_t stride = 0;
    bool as_is = false;
    Py_buffer view{};
    bool viewed = false;
    Column() = default;
    Column(const Column&) = delete;
    Column& operator=(const Column&) = delete;
    ~Column() {
        if (viewed) PyBuffer_Release(&view);
    }
};

// The cells of a list replaced by what `rule` shows.
template <class Rule>
void show_all(PyObject* list, Rule& rule) {
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(list); i < n; ++i) {
        PyObject* cell = PyList_GET_ITEM(list, i);
        py::object shown = rule.shown(cell);
        if (shown.ptr() != cell) PyList_SetItem(list, i, shown.release().ptr());
    }
}

// The rows read from the columns of `reset` (an exact DataFrame fresh from reset_index), or
// nothing when a column is of a kind, or holds a cell, whose records were not checked.
template <class Rule>
py::object read_columns(py::handle reset, py::handle pd, Rule& rule) {
    py::object keys = method(attr(reset, "columns"_id), "tolist"_id);
    if (!PyList_CheckExact(keys.ptr())) return {};
    Py_ssize_t width = PyList_GET_SIZE(keys.ptr());
    py::object distinct = steal(PyDict_New());
    for (Py_ssize_t c = 0; c < width; ++c) check(PyDict_SetItem(distinct.ptr(), PyList_GET_ITEM(keys.ptr(), c), Py_None));
    if (PyDict_GET_SIZE(distinct.ptr()) != width) return {};  // equal names share one key

    py::object np = import("numpy");
    py::object np_dtype = attr(np, "dtype"_id);
    py::object ns_dtype = call(np_dtype, py::str("M8[ns]"));
    py::object zoned = attr(pd, "DatetimeTZDtype"_id);
    py::object timestamp = attr(pd, "Timestamp"_id), nat = attr(pd, "NaT"_id);
    BoxedCells boxed;

    std::vector<Column> columns(static_cast<size_t>(width));
    Py_ssize_t length = -1;
    py::object items = steal(PyObject_GetIter(method(reset, "items"_id).ptr()));
    for (Py_ssize_t c = 0; c < width; ++c) {
        PyObject* next = PyIter_Next(items.ptr());
        if (!next) {
            if (PyErr_Occurred()) throw py::error_already_set();
            return {};
        }
        py::object pair = steal(next);
        if (!PyTuple_Check(pair.ptr()) || PyTuple_GET_SIZE(pair.ptr()) != 2) return {};
        py::handle series = PyTuple_GET_ITEM(pair.ptr(), 1);
        py::object dtype = attr(series, "dtype"_id);
        Column& column = columns[size_t(c)];
        if (instance(dtype, np_dtype)) {
            std::string kind = text_of(attr(dtype, "kind"_id));
            Py_ssize_t size = as_ssize(attr(dtype, "itemsize"_id));
            if (kind == "M" && equal(dtype, ns_dtype)) {
                column.raw = method(method(series, "to_numpy"_id), "view"_id, "i8"_id);
                check(PyObject_GetBuffer(column.raw.ptr(), &column.view, PyBUF_STRIDES | PyBUF_FORMAT));
                column.viewed = true;
                if (column.view.ndim != 1 || column.view.itemsize != 8) return {};
                column.ns = static_cast<const std::int64_t*>(column.view.buf);
                column.stride = column.view.strides[0] / 8;
                if (column.view.strides[0] % 8) return {};
                if (length < 0) length = column.view.shape[0];
                if (column.view.shape[0] != length) return {};
                continue;
            }
            if (!(kind == "i" || kind == "u" || kind == "b" || kind == "O" || (kind == "f" && size <= 8))) return {};
            column.cells = method(series, "tolist"_id);
            column.as_is = kind != "f" && kind != "O";  // ints and bools: the rule keeps each
            if (kind == "O")
                for (Py_ssize_t i = 0, n = PyList_GET_SIZE(column.cells.ptr()); i < n; ++i) {
                    PyObject* v = PyList_GET_ITEM(column.cells.ptr(), i);
                    PyTypeObject* t = Py_TYPE(v);
                    bool plain = t == &PyUnicode_Type || t == &PyLong_Type || t == &PyFloat_Type ||
                                 t == &PyBool_Type || v == Py_None || (PyObject*)t == timestamp.ptr() || v == nat.ptr();
                    if (plain) continue;
                    if (!boxed.known(v)) return {};
                    PyList_SetItem(column.cells.ptr(), i, boxed.boxed(v).release().ptr());
                }
        } else if ((PyObject*)Py_TYPE(dtype.ptr()) == zoned.ptr() && equal(attr(dtype, "unit"_id), py::str("ns"))) {
            column.cells = method(series, "tolist"_id);
        } else {
            return {};
        }
        if (!PyList_CheckExact(column.cells.ptr())) return {};
        Py_ssize_t n = PyList_GET_SIZE(column.cells.ptr());
        if (length < 0) length = n;
        if (n != length) return {};
    }
    if (length < 0) length = 0;

    // Every column is known: only now are cells shown, so no cell is asked of pandas twice.
    py::object nat_shown = rule.shown(nat.ptr());
    for (Column& column : columns)
        if (column.cells && !column.as_is) show_all(column.cells.ptr(), rule);
    py::object rows = steal(PyList_New(length));
    for (Py_ssize_t r = 0; r < length; ++r) {
        py::object row = steal(PyDict_New());
        for (Py_ssize_t c = 0; c < width; ++c) {
            Column& column = columns[size_t(c)];
            PyObject* key = PyList_GET_ITEM(keys.ptr(), c);
            if (column.cells) {
                check(PyDict_SetItem(row.ptr(), key, PyList_GET_ITEM(column.cells.ptr(), r)));
                continue;
            }
            std::int64_t value = column.ns[r * column.stride];
            py::object cell = value == INT64_MIN ? nat_shown : steal(timestamp_text(value));
            check(PyDict_SetItem(row.ptr(), key, cell.ptr()));
        }
        PyList_SET_ITEM(rows.ptr(), r, row.release().ptr());
    }
    return rows;
}

}  // namespace frames

// `df.reset_index().to_dict("records")` with `rule` shown on every cell, made from the columns
// themselves where that gives the very same rows: `rule.shown(cell)` gives what a cell of
// pandas' records becomes (the cell itself when unchanged). Any other frame (a subclass, a
// MultiIndex, a pandas release not checked) takes pandas' own records, which `clean` treats.
template <class Rule, class Clean>
py::object frame_rows(py::handle frame, Rule& rule, Clean clean) {
    py::object pd = global("pd"_id);
    py::object reset = method(frame, "reset_index"_id);
    bool readable = (PyObject*)Py_TYPE(frame.ptr()) == attr(pd, "DataFrame"_id).ptr() && frames::proven(pd) &&
                    (PyObject*)Py_TYPE(reset.ptr()) == (PyObject*)Py_TYPE(frame.ptr()) &&
                    !frames::instance(attr(frame, "index"_id), attr(pd, "MultiIndex"_id)) &&
                    !frames::instance(attr(reset, "columns"_id), attr(pd, "MultiIndex"_id));
    if (readable)
        if (py::object rows = frames::read_columns(reset, pd, rule)) return rows;
    py::object records = method(reset, "to_dict"_id, "records"_id);
    clean(records);
    return records;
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

// The el-table attributes after the border binding, the same in both templates.
constexpr const char* kTableLook = R"vue(
        :highlight-current-row="data.highlight_current_row"
        :table-layout="data.table_layout"
        :row-class-name="(row, rowIndex) =>{{{{ return invoke_js('row_class_name', row, rowIndex) }}}}"
        :stripe="data.stripe"
        :height="data.height"
        :show-overflow-tooltip="data.show_overflow_tooltip"
        :show-selection="data.show_selection")vue";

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

inline const FuncSpec set_current_spec{"setCurrent", sig({"rowIndex"}),
                                       "选中并高亮第 rowIndex 行（按浏览器中当前显示的行计）。",
                                       "table.<locals>.setCurrent"};
inline const FuncSpec clear_selection_spec{"clearSelection", sig({}), "清除所有选中的行。",
                                           "table.<locals>.clearSelection"};
inline const FuncSpec toggle_all_selection_spec{"toggleAllSelection", sig({}), "切换全部行的选中状态。",
                                                "table.<locals>.toggleAllSelection"};

// setCurrent(rowIndex), clearSelection() and toggleAllSelection() of one table, as plain
// attributes of the component.
inline void attach_selection(py::handle component) {
    py::object c = py::reinterpret_borrow<py::object>(component);
    set_attr(component, "setCurrent"_id,
             function(set_current_spec,
                      TableScript{c, "inner_refs.myTableRef.setCurrentRow(inner_refs.myTableRef.$props.data[rowIndex]);", true}));
    set_attr(component, "clearSelection"_id,
             function(clear_selection_spec, TableScript{c, "inner_refs.myTableRef.clearSelection();"}));
    set_attr(component, "toggleAllSelection"_id,
             function(toggle_all_selection_spec, TableScript{c, "inner_refs.myTableRef.toggleAllSelection();"}));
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

inline const FuncSpec testme_spec{"testme", sig({"new_data"}), "同 updateData(new_data)。", "table.<locals>.testme"};

struct TestMe {
    py::object update;
    void refs(auto&& visit) { visit(update); }
    void operator()(Args& a) const { call(update, a[0]); }
};

// `updateData` and its second name `testme` as plain attributes of the component.
inline void attach_update(py::handle component, py::handle update) {
    set_attr(component, "updateData"_id, update);
    set_attr(component, "testme"_id, function(testme_spec, TestMe{py::reinterpret_borrow<py::object>(update)}));
}

// Emptiness as updateData reads it: a DataFrame's `empty`, anything else `not value`.
inline bool empty_rows(py::handle rows) {
    if (is_frame(rows)) return truthy(attr(rows, "empty"_id));
    return !truthy(rows);
}

}  // namespace lk::tablerows
