// Divider: a divider line whose border style rides in its style text. The only display wrapper
// that hands its keywords on to `vuetify`, so the component-level options act on it.
#include "lk/kit.hpp"

namespace lk::divider {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(<el-divider :style="data.style" :direction="data.direction"></el-divider>)vue";

const lk::Text kSpanAcross = "margin:10px -20px !important; width:auto";

const FuncSpec divider_spec{
    "divider", sig({"**kwargs"}),
    "创建分割线组件。\n\n"
    "参数:\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    span_across: 为真时分割线向两侧延伸，样式固定为 \"margin:10px -20px !important; width:auto\"，默认 False\n"
    "    border_style: 线条样式（solid、dashed、dotted 等），默认 \"solid\"\n"
    "    style: CSS 样式文本，默认 \"height:1px\"\n"
    "    direction: 方向（horizontal、vertical），默认 \"horizontal\"\n"
    "    其他关键字作为组件选项交给 vuetify（如 visible、css_class、eventData）\n\n"
    "返回:\n"
    "    分割线组件"};

py::object divider(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::take(kw, "data"_id, py::dict());
    py::object span_across = component::option(kw, "span_across"_id, Py_False);
    py::object border_style = component::option(kw, "border_style"_id, "solid"_id);
    py::object style = component::option(kw, "style"_id, "height:1px"_id);
    py::object direction = component::option(kw, "direction"_id, "horizontal"_id);

    py::object style_text;
    if (truthy(span_across)) {
        style_text = py::reinterpret_borrow<py::object>(kSpanAcross.ptr());
        setitem(kw, "style"_id, style_text);
    } else {
        // `style + "; --el-border-style: " + str(border_style)`: a style that takes no text fails here.
        style_text = steal(PyNumber_Add(style.ptr(), "; --el-border-style: "_id));
        style_text = steal(PyNumber_Add(style_text.ptr(), str_of(border_style).ptr()));
    }
    setitem(data, "style"_id, style_text);
    setitem(data, "direction"_id, direction);
    return component::vuetify(kTemplate, {{"data"_id, data}}, kw);
}

}  // namespace
}  // namespace lk::divider

LK_MODULE(divider, "lumenkit.lk_ui.divider") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::divider::divider_spec, lk::divider::divider);
}
