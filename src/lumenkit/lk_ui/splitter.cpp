// Splitter: panels in a row or a column whose sizes the user drags in the browser, inside a box
// of fixed height; returns one area handle per panel. The sizes stay in the browser.
#include "lk/kit.hpp"

#include <string>
#include <vector>

namespace lk::splitter {
namespace {

namespace component = lk::component;

// Entry i of a per-panel sequence, or a null handle when the sequence is empty or shorter.
py::object entry(py::handle sequence, size_t i) {
    if (!truthy(sequence) || Py_ssize_t(i) >= check(PyObject_Size(sequence.ptr()))) return {};
    return getitem(sequence, py::int_(i));
}

// `:min` and `:max` are read by the browser as expressions: numbers only.
std::string bound_number(py::handle sequence, size_t i, const char* attribute, const char* refusal) {
    py::object value = entry(sequence, i);
    if (!value) return "";
    auto text = component::number_text(value);
    if (!text) raise(PyExc_ValueError, refusal);
    return std::string(" ") + attribute + "='" + *text + "'";
}

// The text as a single-quoted JavaScript string literal's body, then escaped for the template:
// a quote or a line break in it cannot end the literal.
std::string js_string_body(py::handle value) {
    std::string text = text_of(value), body;
    for (char c : text) {
        switch (c) {
            case '\\': body += "\\\\"; break;
            case '\'': body += "\\'"; break;
            case '\n': body += "\\n"; break;
            case '\r': body += "\\r"; break;
            default: body += c;
        }
    }
    return component::escaped(body);
}

const FuncSpec splitter_spec{
    "splitter",
    sig({{"panels", 2}, {"layout", "horizontal"}, {"panel_sizes", nullptr}, {"panel_mins", nullptr},
         {"panel_maxs", nullptr}, {"height", "200px"}, "**kwargs"}),
    "创建分割面板：可拖动调整大小的若干面板，横向或纵向排列，返回各面板的区域句柄。"};

py::object splitter(Args& a) {
    std::string prefix = component::element_prefix();
    py::object count = steal(PyNumber_Index(a[0].ptr()));  // range(panels): an integer
    Py_ssize_t panels = PyLong_AsSsize_t(count.ptr());
    if (panels == -1 && PyErr_Occurred()) throw py::error_already_set();
    py::dict kw = a.kwargs();

    std::vector<py::str> ids;
    std::string markup;
    for (Py_ssize_t i = 0; i < panels; ++i) {
        py::object size = entry(a[2], size_t(i));
        std::string size_attr = size ? " size='" + component::escaped(size) + "'" : "";
        std::string min_attr = bound_number(a[3], size_t(i), ":min", "panel_mins必须是数字数组");
        std::string max_attr = bound_number(a[4], size_t(i), ":max", "panel_maxs必须是数字数组");
        ids.push_back(py::str(prefix + "-panel-" + std::to_string(i)));
        const char* resizable = truthy(component::option(kw, "resizable"_id, Py_True)) ? "" : ":resizable=false";
        const char* collapsible = truthy(component::option(kw, "collapsible"_id, Py_False)) ? ":collapsible=true" : "";
        markup += "<el-splitter-panel" + size_attr + min_attr + max_attr + " " + resizable + " " + collapsible +
                  "><div id='" + text_of(ids.back()) + "' index='" + std::to_string(i) +
                  "' style='margin:10px'></div></el-splitter-panel>";
    }

    std::string template_text = "<div style=\"height: " + component::escaped(a[5]) +
                                "; margin:10px; box-shadow: 0 0 10px #e4e7ed;\">\n  <el-splitter :layout=\"'" +
                                js_string_body(a[1]) + "'\">" + markup + "</el-splitter>\n</div>";
    py::object split = component::vuetify(py::str(template_text), {});
    py::list handles;
    for (const py::str& id : ids) handles.append(component::area(split, id, id));
    return handles;
}

}  // namespace
}  // namespace lk::splitter

LK_MODULE(splitter, "lumenkit.lk_ui.splitter") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});
    lk::define(m, lk::splitter::splitter_spec, lk::splitter::splitter);
}
