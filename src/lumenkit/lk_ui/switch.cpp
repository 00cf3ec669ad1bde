// On/off switch: its colours are two CSS variables in one style text, which is also handed to
// the component base as the component's style.
#include "lk/kit.hpp"

namespace lk::switch_ {
namespace {

namespace component = lk::component;
using component::WriteBack;
using py::object;

// Each `data.` name read here needs an entry set in `switch_`, and the 'onchange' sent by the
// change event must match the handler's name there.
const Text kTemplate = R"vue(
    <el-switch v-model="data.value"
        :active-text = "data.active_text"
        :disabled = "data.disabled"
        :inactive-text = "data.inactive_text"
        :inline-prompt = "data.inline_prompt"
        :size = "data.size"
        :style="data.style"
        :width = "data.width"
        \@change="(value) => onserver('onchange', value)" />
    )vue";

object style_of(py::handle kw) {
    // `%S` formats each option through `str()`, so a colour need not be text. The options are
    // temporaries that live until this full expression ends, which keeps their raw pointers valid
    // during formatting.
    return steal(PyUnicode_FromFormat("--el-switch-on-color: %S; --el-switch-off-color: %S",
                                      component::option(kw, "active_color"_id, ""_id).ptr(),
                                      component::option(kw, "inactive_color"_id, ""_id).ptr()));
}

// An integer width is in pixels; any other value passes as it is.
object width_of(py::handle kw) {
    object width = component::option(kw, "width"_id, ""_id);
    // A width of 60 becomes "60px", while the text "60" stays "60".
    if (!PyLong_Check(width.ptr())) return width;
    return steal(PyUnicode_FromFormat("%Spx", width.ptr()));
}

const FuncSpec switch_spec{"switch", sig({"**kwargs"}), R"doc(创建一个开关组件

参数（只接受关键字）:
    value: 是否打开，默认 False
    active_color: 打开时的背景色，默认空字符串
    inactive_color: 关闭时的背景色，默认空字符串
    width: 宽度；整数按像素处理（40 即 "40px"），默认空字符串
    active_text: 打开时的文字，默认空字符串
    inactive_text: 关闭时的文字，默认空字符串
    inline_prompt: 文字是否显示在开关内，默认 False
    disabled: 是否禁用，默认 False
    size: 尺寸，默认空字符串
    data: 数据字典，就地写入
    onchange: 开关状态改变后的回调函数，参数为事件

事件:
    "onchange": 浏览器送来新的状态；写入数据的 "value"，再把事件交给 onchange

返回:
    组件对象)doc"};

object switch_(Args& a) {
    py::dict kw = a.kwargs();
    object data = component::data_from(kw);
    object style = style_of(kw);
    setitem(data, "style"_id, style);
    setitem(data, "width"_id, width_of(kw));
    component::fill(data, kw, {
        {"active_text"_id, ""_id},
        {"disabled"_id, Py_False},
        {"inactive_text"_id, ""_id},
        {"inline_prompt"_id, Py_False},
        {"size"_id, ""_id},
        {"value"_id, Py_False},
    });

    component::SoleHandler<WriteBack> myonchange(
        "onchange"_id, "myonchange", "switch.<locals>.myonchange",
        WriteBack{.key = "value"_id, .callback = component::option(kw, "onchange"_id, Py_None)});
    return myonchange.bound(component::vuetify(
        kTemplate, {{"data"_id, data}, {"handlers"_id, myonchange.handlers}, {"style"_id, style}}));
}

}  // namespace
}  // namespace lk::switch_

LK_MODULE(switch, "lumenkit.lk_ui.switch") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::switch_::switch_spec, lk::switch_::switch_);
}
