// Number field: step buttons around a number, its precision taken from the step. A value text
// beginning with "@" is the session's to resolve: the browser's value never overwrites it.
#include "lk/kit.hpp"

#include <string_view>

namespace lk::countfield {
namespace {

namespace component = lk::component;
using component::Into;
using component::WriteBack;
using py::object;

// Shows a number input bound to the component's data and sends each change to Python under
// `onchange`. The data is filled with defaults first, because the precision and the write-back
// rule are then derived from the `step` and `value` found in it. The handler is created before the
// component, since its dictionary is passed in at creation, and is bound to the component last.
const Text kTemplate = R"vue(
    <el-input-number v-model="data.value"
        :disabled = "data.disabled"
        :min = "data.min"
        :max = "data.max"
        :step = "data.step"
        :step-strictly = "data.step_strictly"
        :precision = "data.precision"
        :size = "data.size"
        :readonly = "data.readonly"
        :controls = "data.controls"
        :controls-position = "data.controls_position"
        :name = "data.name"
        :placeholder = "data.placeholder"
        :disabled-scientific = "data.disabled_scientific"
        :align = "data.align"
        \@change="(value) => onserver('onchange', value)" />
    )vue";

// Decimal places of a float as decimal.Decimal(repr(step)) counts them: the digits after the
// point less the exponent ("1.5e-07" gives 8, "2.0" gives 1, "1e+16" and "inf" give 0).
long decimal_places(double step) {
    // Format 'r' gives the shortest text that reads back as the same float, so 0.1 counts as one
    // place and not as its long binary expansion.
    char* text = PyOS_double_to_string(step, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (!text) throw py::error_already_set();
    std::string_view s(text);
    auto e = s.find('e');
    // Without an exponent `e` is npos and this is the whole text.
    std::string_view mantissa = s.substr(0, e);
    auto point = mantissa.find('.');
    long places = point == std::string_view::npos ? 0 : long(mantissa.size() - point - 1);
    // A negative exponent adds places: "1e-05" has no point, so 0 - (-5) gives 5. "2.5e+20" gives
    // 1 - 20 = -19, which the return raises to 0.
    if (e != std::string_view::npos) places -= std::strtol(text + e + 1, nullptr, 10);
    // Freed only here because `s` and `mantissa` are views into this buffer.
    PyMem_Free(text);
    return places > 0 ? places : 0;
}

const FuncSpec countfield_spec{"countfield", sig({"**kwargs"}), R"doc(创建一个数字输入框组件（带加减按钮）

参数（只接受关键字）:
    value: 当前值，默认 0；以 "@" 开头的文字由会话解析，浏览器送来的值不会写回
    min: 最小值，默认 0
    max: 最大值，默认 100
    step: 步长，默认 1
    step_strictly: 是否只能输入步长的倍数，默认 False
    precision: 小数位数，默认 0；为 0 且 step 为小数时取 step 的小数位数
    disabled: 是否禁用，默认 False
    size: 尺寸，默认空字符串
    readonly: 是否只读，默认 False
    controls: 是否显示加减按钮，默认 True
    controls_position: 加减按钮的位置，默认空字符串
    name: 输入框的 name 属性，默认空字符串
    placeholder: 占位文字，默认空字符串
    disabled_scientific: 是否禁止输入科学计数法，默认 False
    align: 文字对齐方式，默认 "center"
    data: 数据字典，就地写入
    onchange: 数值改变后的回调函数，参数为事件

事件:
    "onchange": 浏览器送来新的数值；写入数据的 "value"（由会话解析的值除外），再把事件交给 onchange

返回:
    组件对象)doc"};

object countfield(Args& a) {
    py::dict kw = a.kwargs();
    object data = component::data_from(kw);
    object zero = py::int_(0);
    component::fill(data, kw, {
        {"disabled"_id, Py_False},
        {"min"_id, zero},
        {"max"_id, py::int_(100)},
        {"step"_id, py::int_(1)},
        {"step_strictly"_id, Py_False},
        {"precision"_id, zero},
        {"size"_id, ""_id},
        {"readonly"_id, Py_False},
        {"controls"_id, Py_True},
        {"controls_position"_id, ""_id},
        {"name"_id, ""_id},
        {"placeholder"_id, ""_id},
        {"value"_id, zero},
        {"disabled_scientific"_id, Py_False},
        {"align"_id, "center"_id},
    });

    object step = getitem(data, "step"_id);
    if (PyFloat_Check(step.ptr()) && equal(getitem(data, "precision"_id), zero))
        setitem(data, "precision"_id, py::int_(decimal_places(PyFloat_AS_DOUBLE(step.ptr()))));
    object value = getitem(data, "value"_id);
    bool session_controlled = PyUnicode_Check(value.ptr()) && PyUnicode_GET_LENGTH(value.ptr()) > 0 &&
                              PyUnicode_READ_CHAR(value.ptr(), 0) == '@';

    component::SoleHandler<WriteBack> myonchange(
        "onchange"_id, "myonchange", "countfield.<locals>.myonchange",
        WriteBack{.key = "value"_id,
                  .callback = component::option(kw, "onchange"_id, Py_None),
                  .into = Into::data,
                  .skip_write = session_controlled});
    return myonchange.bound(component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, myonchange.handlers}}));
}

}  // namespace
}  // namespace lk::countfield

LK_MODULE(countfield, "lumenkit.lk_ui.countfield") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::countfield::countfield_spec, lk::countfield::countfield);
}
