// Radio group: options from the first positional argument, the value from the second; the
// browser's choice is written back before the callback hears of it through handle_event_data.
#include "lk/kit.hpp"

namespace lk::radio {
namespace {

namespace component = lk::component;
using component::WriteBack;
using py::object;

const Text kTemplate = R"vue(
    <el-radio-group v-model="data.value" :options="data.options"
        :border = "data.border"
        :disabled = "data.disabled"
        :size = "data.size"
        \@change="(value) => onserver('onchange', value)" />
    )vue";

// A list whose first item is a string gives one entry per item; any other list is kept as it
// is; anything else gives no options.
object options_of(py::tuple args) {
    object given = PyTuple_GET_SIZE(args.ptr()) ? object(args[0]) : object();
    if (!given || !PyList_Check(given.ptr())) return steal(PyList_New(0));
    PyObject* list = given.ptr();
    if (PyList_GET_SIZE(list) == 0 || !PyUnicode_Check(PyList_GET_ITEM(list, 0))) return given;
    object out = steal(PyList_New(0));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        object item = borrow(PyList_GET_ITEM(list, i));
        object e = steal(PyDict_New());
        setitem(e, "value"_id, item);
        setitem(e, "label"_id, item);
        check(PyList_Append(out.ptr(), e.ptr()));
    }
    return out;
}

const FuncSpec radio_spec{"radio", sig({"*args", "**kwargs"}), R"doc(创建一个单选框组件

参数:
    options: 选项列表（第一个位置参数）：字符串列表，或带 "value" 和 "label" 的字典列表
    value: 选中的值；不给时取第二个位置参数，否则为空字符串
    border: 是否显示边框，默认 False
    disabled: 是否禁用，默认 False
    size: 尺寸，默认空字符串
    data: 数据字典，就地写入
    onchange: 选中值改变后的回调函数，参数为事件
    eventData: 随每个事件交给 handle_event_data 的数据

返回:
    组件对象)doc"};

object radio(Args& a) {
    py::tuple args = a.varargs();
    py::dict kw = a.kwargs();
    object data = component::data_from(kw);
    setitem(data, "options"_id, options_of(args));
    object value = dict_get(kw, "value"_id);
    if (!value) value = PyTuple_GET_SIZE(args.ptr()) > 1 ? object(args[1]) : borrow(""_id);
    setitem(data, "value"_id, value);
    component::fill(data, kw, {
        {"border"_id, Py_False},
        {"disabled"_id, Py_False},
        {"size"_id, ""_id},
    });

    component::SoleHandler<WriteBack> myonchange(
        "onchange"_id, "myonchange", "radio.<locals>.myonchange",
        WriteBack{.key = "value"_id,
                  .callback = component::option(kw, "onchange"_id, Py_None),
                  .through = component::Through::after_write,
                  .event_data = component::option(kw, "eventData"_id, Py_None)});
    return myonchange.bound(component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, myonchange.handlers}}));
}

}  // namespace
}  // namespace lk::radio

LK_MODULE(radio, "lumenkit.lk_ui.radio") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("handle_event_data") = lk::from_import("lk_core.utils", "handle_event_data");
    lk::define(m, lk::radio::radio_spec, lk::radio::radio);
}
