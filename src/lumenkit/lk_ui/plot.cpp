// Chart builders: line, bar, scatter and pie options made from plain data (dictionaries, lists,
// tuples) and shown through `echarts`. Values the page script passes go into the option as they
// are; nothing is validated, so an unsupported value fails with the interpreter's own error.
#include "lk/kit.hpp"

#include <utility>
#include <vector>

namespace lk::plot {
namespace {

// ---- option pieces ----------------------------------------------------------------------------

using Entry = std::pair<PyObject*, py::handle>;

// Each Entry holds plain handles and owns nothing. Temporaries such as a nested dict_of or list_of
// live until the end of the caller's full expression, and by then PyDict_SetItem has taken its own
// references. Storing the entries for later use would leave them dangling. A key given twice keeps
// the last value.
py::object dict_of(std::initializer_list<Entry> entries) {
    py::object d = steal(PyDict_New());
    for (const Entry& e : entries) check(PyDict_SetItem(d.ptr(), e.first, e.second.ptr()));
    return d;
}

py::object empty_dict() { return steal(PyDict_New()); }
py::object new_list() { return steal(PyList_New(0)); }
void append(py::handle list, py::handle item) { check(PyList_Append(list.ptr(), item.ptr())); }
py::object list_of(std::initializer_list<py::handle> items) {
    py::object list = new_list();
    for (py::handle item : items) append(list, item);
    return list;
}

// One name serves both the series and the legend's data, because ECharts matches legend entries to
// series by name. Changing it in only one place would lose the legend entry.
PyObject* series_name() { return "数据"_id; }

// None, an empty string or any other false title gives an empty dict, so the "title" key is still
// present in the option but sets nothing.
py::object title_entry(py::handle title) {
    return truthy(title) ? dict_of({{"text"_id, title}, {"left"_id, "center"_id}}) : empty_dict();
}
py::object legend_entry(py::handle legend) {
    return truthy(legend) ? dict_of({{"data"_id, list_of({series_name()})}, {"bottom"_id, "0"_id}}) : empty_dict();
}
py::object grid_entry(py::handle grid) { return dict_of({{"show"_id, grid}}); }
// Without a colour the style stays empty and ECharts picks one from its own palette. Callers place
// the result under lineStyle for lines and under itemStyle for bars and points.
py::object color_entry(py::handle color) {
    return truthy(color) ? dict_of({{"color"_id, color}}) : empty_dict();
}

// ---- reading the data -------------------------------------------------------------------------

bool is_sequence(py::handle o) { return PyList_Check(o.ptr()) || PyTuple_Check(o.ptr()); }

// Every element a list or tuple of exactly two elements (an empty sequence passes); stops at the
// first element that fails.
bool all_pairs(py::handle sequence) {
    // A string of two characters is no pair here, since only lists and tuples count: ["ab", "cd"]
    // fails at its first element and is then read as plain values.
    for (py::handle element : sequence) {
        if (!is_sequence(element)) return false;
        Py_ssize_t n = PyObject_Size(element.ptr());
        if (n < 0) throw py::error_already_set();
        if (n != 2) return false;
    }
    return true;
}

// Positions stand in for missing categories: three values give [0, 1, 2]. The list is created at
// full length with empty slots, and PyList_SET_ITEM takes over each new reference, so none is
// released here.
py::object indices(py::handle sequence) {
    Py_ssize_t n = PyObject_Size(sequence.ptr());
    if (n < 0) throw py::error_already_set();
    py::object list = steal(PyList_New(n));
    for (Py_ssize_t i = 0; i < n; ++i) PyList_SET_ITEM(list.ptr(), i, check(PyLong_FromSsize_t(i)));
    return list;
}

py::object item(py::handle o, Py_ssize_t i) { return getitem(o, steal(PyLong_FromSsize_t(i))); }

// The category axis and the series values of `line` and `bar`.
std::pair<py::object, py::object> categories(py::handle x, py::handle y, py::handle data) {
    // Both results are owned references, which lets callers overwrite a["x"] and a["y"] with them
    // even when they are the very same objects.
    auto as_given = std::pair{py::reinterpret_borrow<py::object>(x), py::reinterpret_borrow<py::object>(y)};
    if (data.is_none()) return as_given;
    // A dict wins over x and y. Its keys and values come in the same insertion order, so category
    // i belongs to value i; the views are copied into real lists.
    if (PyDict_Check(data.ptr()))
        return {steal(PySequence_List(method(data, "keys"_id).ptr())),
                steal(PySequence_List(method(data, "values"_id).ptr()))};
    if (!is_sequence(data)) return as_given;
    // Plain values are plotted against their positions: [5, 7, 9] gives the categories [0, 1, 2]
    // and the values [5, 7, 9]. One element that isn't a pair is enough to treat the whole
    // sequence this way.
    if (!all_pairs(data)) return {indices(data), py::reinterpret_borrow<py::object>(data)};
    // Pairs are split into two lists: [("a", 1), ("b", 2)] gives ["a", "b"] and [1, 2]. An empty
    // sequence also lands here and gives two empty lists.
    py::object xs = new_list(), ys = new_list();
    for (py::handle pair : data) append(xs, item(pair, 0)), append(ys, item(pair, 1));
    return {xs, ys};
}

// The result is a new list of two-element lists, [x, y], whatever form the input has. `scatter`
// relies on it being a real list, because it reads the size and the items with unchecked list
// macros.
py::object points(py::handle x, py::handle y, py::handle data) {
    py::object found = new_list();
    if (!data.is_none()) {
        if (PyDict_Check(data.ptr())) {
            for (py::handle entry : method(data, "items"_id)) append(found, list_of({item(entry, 0), item(entry, 1)}));
        } else if (is_sequence(data)) {
            if (all_pairs(data)) {
                // Each pair is copied into a new list, so tuples become lists and the caller's own
                // pairs are not shared with the option.
                for (py::handle pair : data) append(found, steal(PySequence_List(pair.ptr())));
            } else {
                // Plain values take their position as x: [5, 7] becomes [[0, 5], [1, 7]].
                Py_ssize_t i = 0;
                for (py::handle element : data) append(found, list_of({steal(PyLong_FromSsize_t(i++)), element}));
            }
        }
        // Any `data` other than None settles the result. Unlike in `categories`, a value of
        // another type does not fall back to x and y but gives no points.
        return found;
    }
    if (x.is_none() || y.is_none()) return found;
    Py_ssize_t nx = PyObject_Size(x.ptr());
    if (nx < 0) throw py::error_already_set();
    Py_ssize_t ny = PyObject_Size(y.ptr());
    if (ny < 0) throw py::error_already_set();
    // The longer side is cut off: three x values and five y values give three points.
    for (Py_ssize_t i = 0; i < std::min(nx, ny); ++i) append(found, list_of({item(x, i), item(y, i)}));
    return found;
}

// Builds the name/value dicts of the slices. `data` wins over labels and values whenever it is not
// None, even if nothing usable is found in it.
py::object pie_items(py::handle data, py::handle labels, py::handle values) {
    py::object found = new_list();
    if (!data.is_none()) {
        if (PyDict_Check(data.ptr())) {
            for (py::handle entry : method(data, "items"_id))
                append(found, dict_of({{"name"_id, item(entry, 0)}, {"value"_id, item(entry, 1)}}));
        } else if (is_sequence(data)) {
            // List elements that are not dicts, or lack either key, are skipped without an error.
            // Those kept are the caller's own dicts, not copies, so extra keys in them reach the
            // option too.
            for (py::handle element : data)
                if (PyDict_Check(element.ptr()) && contains(element, "name"_id) && contains(element, "value"_id))
                    append(found, element);
        }
        return found;
    }
    if (!truthy(labels) || !truthy(values)) return found;
    // The two are walked in step by iterators, so they need no indexing, and the walk ends with
    // the shorter one: three labels and two values give two slices.
    py::iterator label = py::iter(labels), value = py::iter(values);
    for (; label != py::iterator::sentinel() && value != py::iterator::sentinel(); ++label, ++value)
        append(found, dict_of({{"name"_id, *label}, {"value"_id, *value}}));
    return found;
}

// ---- the builders -----------------------------------------------------------------------------

py::object show(py::handle option, py::handle width, py::handle height) {
    // `echarts` is looked up by name at each call, so the module must have bound it before the
    // first chart is shown.
    return call(global("echarts"_id), {}, {{"option"_id, option}, {"width"_id, width}, {"height"_id, height}});
}

// line and bar: the same option but for their one series.
py::object category_chart(Args& a, py::handle series) {
    // Reads the axis data from a["x"], so the caller must first have stored the result of
    // `categories` there. The values themselves are already inside `series`.
    return dict_of({{"title"_id, title_entry(a["title"])},
                    {"tooltip"_id, dict_of({{"trigger"_id, "axis"_id}})},
                    {"legend"_id, legend_entry(a["legend"])},
                    {"xAxis"_id, dict_of({{"type"_id, "category"_id}, {"data"_id, a["x"]}, {"name"_id, a["x_label"]}})},
                    {"yAxis"_id, dict_of({{"type"_id, "value"_id}, {"name"_id, a["y_label"]}})},
                    {"grid"_id, grid_entry(a["grid"])},
                    {"series"_id, list_of({series})}});
}

// The names in the signature are the keys the builder reads through a["..."], so renaming one
// means changing both. Defaults of nullptr arrive as None, which `categories` tests for.
const FuncSpec line_spec{
    "line",
    sig({"self", {"x", nullptr}, {"y", nullptr}, {"data", nullptr}, {"x_label", nullptr}, {"y_label", nullptr},
         {"title", nullptr}, {"color", nullptr}, {"width", "800px"}, {"height", "400px"}, {"smooth", false},
         {"grid", true}, {"legend", true}}),
    "折线图：x、y 或 data（字典、二元组列表或数值列表），返回图表句柄。"};

py::object line(Args& a) {
    // The right side is finished before either argument is overwritten, so `categories` still sees
    // the original x and y. From here on a["x"] and a["y"] hold the normalised axis and values.
    std::tie(a["x"], a["y"]) = categories(a["x"], a["y"], a["data"]);
    py::object series = dict_of({{"name"_id, series_name()}, {"type"_id, "line"_id}, {"data"_id, a["y"]},
                                 {"smooth"_id, a["smooth"]}, {"lineStyle"_id, color_entry(a["color"])}});
    return show(category_chart(a, series), a["width"], a["height"]);
}

const FuncSpec bar_spec{
    "bar",
    sig({"self", {"x", nullptr}, {"y", nullptr}, {"data", nullptr}, {"x_label", nullptr}, {"y_label", nullptr},
         {"title", nullptr}, {"color", nullptr}, {"width", "800px"}, {"height", "400px"}, {"grid", true},
         {"legend", true}}),
    "柱状图：x、y 或 data（字典、二元组列表或数值列表），返回图表句柄。"};

py::object bar(Args& a) {
    std::tie(a["x"], a["y"]) = categories(a["x"], a["y"], a["data"]);
    py::object series = dict_of({{"name"_id, series_name()}, {"type"_id, "bar"_id}, {"data"_id, a["y"]},
                                 {"itemStyle"_id, color_entry(a["color"])}});
    return show(category_chart(a, series), a["width"], a["height"]);
}

// Palette of the hue groups, taken in turn.
py::object palette_entry(size_t k) {
    // The strings are created once, at the first call. The remainder keeps any group number in
    // range: the fourth group, k = 3, gets the first colour again.
    static PyObject* const colours[] = {interned("#4C72B0"), interned("#DD8452"), interned("#55A868")};
    return borrow(colours[k % 3]);
}

const FuncSpec scatter_spec{
    "scatter",
    sig({"self", {"x", nullptr}, {"y", nullptr}, {"data", nullptr}, {"x_label", nullptr}, {"y_label", nullptr},
         {"title", nullptr}, {"color", nullptr}, {"width", "800px"}, {"height", "400px"}, {"grid", true},
         {"legend", true}, {"hue", nullptr}, {"hue_data", nullptr}}),
    "散点图：x 与 y 或 data 给出各点，hue_data 按值分组着色，返回图表句柄。"};

py::object scatter(Args& a) {
    py::object found = points(a["x"], a["y"], a["data"]);
    py::object hue_data = a["hue_data"];
    py::object legend = legend_entry(a["legend"]);
    py::object series = new_list();
    Py_ssize_t n = PyList_GET_SIZE(found.ptr());
    // With no hue_data the count is -1, which can never equal the number of points, so the
    // single-series branch is taken. A real -1 from PyObject_Size is told apart by the pending
    // Python error.
    Py_ssize_t hues = hue_data.is_none() ? -1 : PyObject_Size(hue_data.ptr());
    if (hues < 0 && PyErr_Occurred()) throw py::error_already_set();
    // Grouping needs exactly one hue per point. With any other length the points form one series,
    // coloured by `color`; when grouping applies, the palette is used and `color` is not read.
    if (hues == n) {
        // Groups in the order their hue value first appears: hue value -> its points.
        py::dict groups;
        Py_ssize_t i = 0;
        for (py::handle hue : hue_data) {
            // Guards the unchecked item read below in case iterating hue_data yields more elements
            // than its length promised.
            if (i == n) break;
            // The dict and `members` share one list, so appending fills the group in place. Hues
            // ["a", "b", "a"] put points 0 and 2 under "a" and point 1 under "b".
            py::object members = dict_get(groups, hue);
            if (!members) setitem(groups, hue, members = new_list());
            append(members, PyList_GET_ITEM(found.ptr(), i++));
        }
        py::object legend_data = new_list();
        size_t k = 0;
        for (auto [hue, members] : groups) {
            append(series, dict_of({{"name"_id, steal(PyObject_Str(hue.ptr()))}, {"type"_id, "scatter"_id},
                                    {"data"_id, members}, {"itemStyle"_id, dict_of({{"color"_id, palette_entry(k++)}})}}));
            append(legend_data, hue);
        }
        // Replaces the single default name with the hue values. With the legend off, its dict
        // stays empty.
        if (truthy(a["legend"])) setitem(legend, "data"_id, legend_data);
    } else {
        append(series, dict_of({{"name"_id, series_name()}, {"type"_id, "scatter"_id}, {"data"_id, found},
                                {"itemStyle"_id, color_entry(a["color"])}}));
    }
    // Both axes are numeric here, unlike the category axis of line and bar. The `scale` setting
    // lets an axis start near the data instead of being forced to include zero.
    py::object option = dict_of(
        {{"title"_id, title_entry(a["title"])},
         {"tooltip"_id, dict_of({{"trigger"_id, "item"_id}})},
         {"legend"_id, legend},
         {"xAxis"_id, dict_of({{"type"_id, "value"_id}, {"name"_id, a["x_label"]}, {"nameLocation"_id, "middle"_id},
                               {"nameGap"_id, py::int_(30)}, {"scale"_id, Py_True}, {"boundaryGap"_id, Py_False}})},
         {"yAxis"_id, dict_of({{"type"_id, "value"_id}, {"name"_id, a["y_label"]}, {"nameLocation"_id, "middle"_id},
                               {"nameGap"_id, py::int_(40)}, {"nameRotate"_id, py::int_(90)},
                               {"axisLabel"_id, dict_of({{"rotate"_id, py::int_(0)}})}, {"scale"_id, Py_True},
                               {"boundaryGap"_id, Py_False}})},
         {"grid"_id, grid_entry(a["grid"])},
         {"series"_id, series}});
    return show(option, a["width"], a["height"]);
}

const FuncSpec pie_spec{"pie",
                        sig({"self", {"data", nullptr}, {"labels", nullptr}, {"values", nullptr}, {"title", nullptr},
                             {"width", "800px"}, {"height", "400px"}, {"legend", true}}),
                        "饼图：data（字典或 name/value 字典的列表）或 labels 与 values，返回图表句柄。"};

py::object pie(Args& a) {
    py::object items = pie_items(a["data"], a["labels"], a["values"]);
    // No names are listed, since ECharts then takes the legend entries from the slices' own names.
    py::object legend = truthy(a["legend"]) ? dict_of({{"orient"_id, "vertical"_id}, {"left"_id, "left"_id}})
                                            : empty_dict();
    py::object series = dict_of({{"name"_id, series_name()}, {"type"_id, "pie"_id}, {"radius"_id, "55%"_id},
                                 {"center"_id, list_of({"50%"_id, "60%"_id})}, {"data"_id, items}});
    py::object option = dict_of(
        {{"title"_id, title_entry(a["title"])},
         {"tooltip"_id, dict_of({{"trigger"_id, "item"_id}, {"formatter"_id, "{a} <br/>{b}: {c} ({d}%)"_id}})},
         {"legend"_id, legend},
         {"series"_id, list_of({series})}});
    return show(option, a["width"], a["height"]);
}

py::object make_plot() {
    Class cls("Plot");
    cls.doc("图表构建器：由字典、列表或元组生成折线图、柱状图、散点图和饼图的 ECharts 配置并显示。")
        .def(line_spec, line)
        .def(bar_spec, bar)
        .def(scatter_spec, scatter)
        .def(pie_spec, pie);
    return cls.make();
}

}  // namespace
}  // namespace lk::plot

// The builders read only their arguments and keep nothing on `self`, so the one shared instance
// bound as `plot` can serve all callers, and each chart is independent of the last.
LK_MODULE(plot, "lumenkit.lk_ui.plot") {
    m.attr("echarts") = lk::from_import_relative("echarts", "echarts");
    py::object Plot = lk::plot::make_plot();
    m.attr("Plot") = Plot;
    m.attr("plot") = Plot();
}
