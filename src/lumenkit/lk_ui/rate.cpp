// Star rating: the browser's rating is written back before the callback hears of it.
#include "lk/kit.hpp"

namespace lk::rate {
namespace {

namespace component = lk::component;
using component::WriteBack;
using py::object;

// The names after `data.` must match the keys filled in `rate`, and 'onchange' must match the name
// of its handler. The check on `texts` hands the component an empty list when the value is not an
// array.
const Text kTemplate = R"vue(
    <el-rate v-model="data.value"
        :allow-half = "data.allow_half"
        :clearable = "data.clearable"
        :colors = "data.colors"
        :disabled = "data.disabled"
        :disabled-void-icon = "data.disabled_void_icon"
        :icons = "data.icons"
        :show-text = "data.show_text"
        :show-score = "data.show_score"
        :score-template = "data.score_template"
        :size = "data.size"
        :text-color = "data.text_color"
        :texts = "Array.isArray(data.texts) ? data.texts : []"
        :void-icon = "data.void_icon"
        \@change="(value) => onserver('onchange', value)" />
    )vue";

// Builds a three-element list holding the same object three times, one for each score band.
// PyList_SET_ITEM takes over a reference per slot, so each slot needs its own Py_NewRef; without
// it the item would be released too often.
object repeated(PyObject* item) {
    object list = steal(PyList_New(3));
    for (Py_ssize_t i = 0; i < 3; ++i) PyList_SET_ITEM(list.ptr(), i, Py_NewRef(item));
    return list;
}

// The signature takes keyword arguments only, so even the starting score is given by name.
const FuncSpec rate_spec{"rate", sig({"**kwargs"}), R"doc(创建评分组件

参数:
    allow_half: 是否允许半选，默认 False
    clearable: 是否可以再次点击清除评分，默认 False
    disabled: 是否只读，默认 False
    disabled_void_icon: 只读时未选中的图标，默认 "StarFilled"
    colors: 三档分数的图标颜色，默认三个 "#f7ba2a"
    icons: 三档分数的图标，默认三个 "StarFilled"
    size: 尺寸，默认空字符串
    show_text: 是否显示辅助文字，默认 False
    show_score: 是否显示当前分数，默认 False
    score_template: 分数显示模板，默认 "{value} points"
    text_color: 辅助文字的颜色，默认空字符串
    texts: 辅助文字列表，默认空列表
    void_icon: 未选中的图标，默认 "Star"
    value: 当前分数，默认 0
    data: 数据字典，就地写入
    onchange: 分数改变后的回调函数，参数为事件

返回:
    组件对象)doc"};

object rate(Args& a) {
    py::dict kw = a.kwargs();
    // The handler writes under "value", the key that v-model shows, so the dict obtained here has
    // to be the one the component is built with.
    object data = component::data_from(kw);
    // The default lists are new on every call: no two ratings share one.
    component::fill(data, kw, {
        {"allow_half"_id, Py_False},
        {"clearable"_id, Py_False},
        {"disabled"_id, Py_False},
        {"disabled_void_icon"_id, "StarFilled"_id},
        {"colors"_id, repeated("#f7ba2a"_id)},
        {"icons"_id, repeated("StarFilled"_id)},
        {"size"_id, ""_id},
        {"show_text"_id, Py_False},
        {"show_score"_id, Py_False},
        {"score_template"_id, "{value} points"_id},
        {"text_color"_id, ""_id},
        {"texts"_id, py::list()},
        {"void_icon"_id, "Star"_id},
        {"value"_id, py::int_(0)},
    });

    // The key given here must stay the one bound by v-model, or the browser's rating would be
    // written where the template does not read it. Without an onchange option the callback is
    // None.
    component::SoleHandler<WriteBack> myonchange(
        "onchange"_id, "myonchange", "rate.<locals>.myonchange",
        WriteBack{.key = "value"_id, .callback = component::option(kw, "onchange"_id, Py_None)});
    return myonchange.bound(component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, myonchange.handlers}}));
}

}  // namespace
}  // namespace lk::rate

LK_MODULE(rate, "lumenkit.lk_ui.rate") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::rate::rate_spec, lk::rate::rate);
}
