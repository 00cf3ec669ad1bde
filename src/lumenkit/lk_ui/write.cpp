// Write: any values joined into one text, shown as Markdown, or as the runtime's text component
// when a tag is given. Values bound to state make a combined state whose text is computed again
// from all the values whenever one of them changes; the component follows that state.
#include "lk/kit.hpp"

#include <vector>

namespace lk::write {
namespace {

namespace component = lk::component;

bool is_binding(py::handle arg) {
    return has_attribute(arg, "value"_id) && has_attribute(arg, "_state"_id) && has_attribute(arg, "_attr_name"_id);
}

// The piece of the first pass; bindings are collected in order, repeats kept.
py::object first_piece(py::handle arg, std::vector<py::object>& bindings) {
    PyObject* o = arg.ptr();
    if (PyList_Check(o) || PyTuple_Check(o) || PyLong_Check(o)) return steal(PyObject_Str(o));
    if (PyDict_Check(o)) return steal(PyUnicode_Concat(steal(PyObject_Str(o)).ptr(), "\u200b"_id));
    if (is_binding(arg)) {
        bindings.push_back(py::reinterpret_borrow<py::object>(arg));
        return attr(arg, "value"_id);
    }
    if (PyUnicode_Check(o)) return py::reinterpret_borrow<py::object>(arg);
    return steal(PyObject_Str(o));
}

// The recompute reads every value through `value` where there is one, and adds no marker.
py::object later_piece(py::handle arg) {
    py::object value = lookup_attr(arg, "value"_id);
    return value ? value : py::reinterpret_borrow<py::object>(arg);
}

// " " before every piece, a text piece dedented first.
void add_piece(py::handle parts, py::handle piece) {
    py::object shown = PyUnicode_Check(piece.ptr()) ? call(global("dedent"_id), piece) : py::reinterpret_borrow<py::object>(piece);
    check(PyList_Append(parts.ptr(), " "_id));
    check(PyList_Append(parts.ptr(), steal(PyObject_Str(shown.ptr())).ptr()));
}

py::object joined(py::handle parts) { return steal(PyUnicode_Join(""_id, parts.ptr())); }

// One per binding, so that two bindings of one state value are two callbacks.
struct Recompute {
    py::object args, combined;
    void refs(auto&& visit) { visit(args), visit(combined); }
    void operator()(Args&) {
        py::object parts = steal(PyList_New(0));
        for (py::handle arg : args) add_piece(parts, later_piece(arg));
        set_attr(combined, "combined_text"_id, joined(parts));
    }
};

py::object show(py::handle shown, py::handle tag, py::handle kwargs) {
    py::object args = steal(PyTuple_Pack(1, shown.ptr()));
    if (!truthy(tag)) return steal(PyObject_Call(global("markdown"_id).ptr(), args.ptr(), kwargs.ptr()));
    py::object kw = steal(PyDict_New());
    setitem(kw, "tag"_id, tag);
    check(PyDict_Update(kw.ptr(), kwargs.ptr()));
    return steal(PyObject_Call(global("text"_id).ptr(), args.ptr(), kw.ptr()));
}

const FuncSpec write_spec{
    "write", sig({"*args", "**kwargs"}),
    "把任意多个值连成一段文本显示：默认为 Markdown，给出 tag 时为文本组件；"
    "其中的状态绑定变化时整段文本随之更新。"};

py::object write(Args& a) {
    static const Sig* change_sig = sig({"new_value"});
    py::tuple args = a.varargs();
    py::dict kwargs = a.kwargs();
    py::object tag = component::take(kwargs, "tag"_id, Py_None);

    std::vector<py::object> bindings;
    py::object parts = steal(PyList_New(0));
    for (py::handle arg : args) add_piece(parts, first_piece(arg, bindings));
    py::object res = joined(parts);
    if (bindings.empty()) return show(res, tag, kwargs);

    py::object state_class = py::reinterpret_borrow<py::object>((PyObject*)Py_TYPE(attr(bindings[0], "_state"_id).ptr()));
    py::object combined = call(state_class, {}, {{"combined_text"_id, res}});
    for (const py::object& binding : bindings) {
        py::object state = attr(binding, "_state"_id);
        if (!has_attribute(state, "watch"_id)) continue;
        py::object decorator = method(state, "watch"_id, attr(binding, "_attr_name"_id));
        call(decorator, function({"_on_change", change_sig, nullptr, "write.<locals>._on_change"}, Recompute{args, combined}));
    }
    return show(attr(combined, "combined_text"_id), tag, kwargs);
}

}  // namespace
}  // namespace lk::write

LK_MODULE(write, "lumenkit.lk_ui.write") {
    m.attr("markdown") = lk::from_import_relative("markdown", "markdown");
    m.attr("dedent") = lk::from_import("textwrap", "dedent");
    m.attr("text") = lk::from_import_relative("text", "text");
    lk::define(m, lk::write::write_spec, lk::write::write);
}
