// Colour picker: the chosen colour text is written into "color" before the callback runs.
#include "lk/kit.hpp"

namespace lk::huewell {
namespace {

namespace component = lk::component;
using component::WriteBack;
using py::object;

// v-model writes the picked colour into the browser's data.color, and the change event sends the
// same value to the server under the name "onchange".
const Text kTemplate = R"vue(
    <div display:contents>
        <el-color-picker v-model="data.color"
            :size="data.size"
            :show-alpha="data.show_alpha"
            :predefine="data.predefine"
            \@change="(value) => onserver('onchange', value)"
        />
    </div>
    )vue";

const FuncSpec huewell_spec{"huewell", sig({"**kwargs"}), R"doc(创建一个颜色选择器组件

参数:
    color: 当前颜色，默认空字符串
    size: 尺寸，默认空字符串
    show_alpha: 是否支持透明度选择，默认 False
    predefine: 预定义颜色列表，默认空列表
    data: 数据字典，就地写入
    onchange: 颜色改变后的回调函数，参数为事件

返回:
    组件对象)doc"};

object huewell(Args& a) {
    py::dict kw = a.kwargs();
    object data = component::data_from(kw);
    // The predefine default is a new list on each call, so two pickers made without one never
    // share a list.
    component::fill(data, kw, {
        {"color"_id, ""_id},
        {"size"_id, ""_id},
        {"show_alpha"_id, Py_False},
        {"predefine"_id, py::list()},
    });

    // Two names must agree with the template: "onchange" with the first argument of onserver, and
    // "color" with the key behind v-model. Changing one side alone breaks the link between browser
    // and server.
    component::SoleHandler<WriteBack> myonchange(
        "onchange"_id, "myonchange", "huewell.<locals>.myonchange",
        WriteBack{.key = "color"_id, .callback = component::option(kw, "onchange"_id, Py_None)});
    return myonchange.bound(component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, myonchange.handlers}}));
}

}  // namespace
}  // namespace lk::huewell

LK_MODULE(huewell, "lumenkit.lk_ui.huewell") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::huewell::huewell_spec, lk::huewell::huewell);
}
