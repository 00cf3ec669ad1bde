// Check boxes: a single el-checkbox that hands the caller's keywords on to the component base,
// and an el-checkbox-group over an option list that writes the selection into `bind` itself.
#include "lk/kit.hpp"

namespace lk::checkbox {
namespace {

namespace component = lk::component;
using component::WriteBack;
using py::object;

// v-model changes data.checked in the browser, and the change event sends the new value to the
// server under "onchange", the name the handler is registered with.
const Text kCheckbox = R"vue(
<el-checkbox
    :label="data.label"
    v-model="data.checked"
    :disabled="data.disabled"
    :border="data.border"
    :indeterminate="data.indeterminate"
    \@change="(value) => onserver('onchange', value)"
/>
)vue";

// A box is disabled by its own flag or by the group's. min and max bound how many boxes may be
// checked at once, not their values.
const Text kCheckboxes = R"vue(
<el-checkbox-group
    v-model="data.model_value"
    :disabled="data.disabled"
    :min="data.min"
    :max="data.max"
    \@change="(value) => onserver('onchange', value)"
>
    <el-checkbox
        v-for="(option, index) in data.options_list"
        :key="index"
        :label="option.label"
        :value="option.value"
        :disabled="option.disabled || data.disabled"
    />
</el-checkbox-group>
)vue";

// ---- checkbox -------------------------------------------------------------------------------

const FuncSpec checkbox_spec{"checkbox", sig({{"label", ""}, {"checked", false}, "**kwargs"}), R"doc(创建一个复选框组件

参数:
    label: 复选框旁的文字，默认空字符串
    checked: 是否选中，默认 False
    disabled: 是否禁用，默认 False
    border: 是否显示边框，默认 False
    indeterminate: 是否显示为半选状态，默认 False
    data: 数据字典，就地写入
    onchange: 选中状态改变后的回调函数，参数为事件
    eventData: 随每个事件交给 handle_event_data 的数据
    其他关键字原样交给组件基类（如 visible、css_class）

事件:
    "onchange": 浏览器送来新的选中状态；先写入数据的 "checked"，再把 handle_event_data 给出的事件交给 onchange

返回:
    组件对象)doc"};

object checkbox(Args& a) {
    py::dict kw = a.kwargs();
    object data = component::data_from(kw);
    setitem(data, "label"_id, a[0]);
    setitem(data, "checked"_id, a[1]);
    component::fill(data, kw, {
        {"disabled"_id, Py_False},
        {"border"_id, Py_False},
        {"indeterminate"_id, Py_False},
    });

    // The raw value is stored before handle_event_data makes the callback's event.
    component::SoleHandler<WriteBack> handle_change(
        "onchange"_id, "handle_change", "checkbox.<locals>.handle_change",
        WriteBack{.key = "checked"_id,
                  .callback = component::option(kw, "onchange"_id, Py_None),
                  .through = component::Through::after_write,
                  .event_data = component::option(kw, "eventData"_id, Py_None)});
    component::take(kw, "data"_id, Py_None);
    return handle_change.bound(
        component::vuetify(kCheckbox, {{"data"_id, data}, {"handlers"_id, handle_change.handlers}}, kw));
}

// ---- checkboxes -----------------------------------------------------------------------------

object entry(py::handle value, py::handle label, py::handle disabled) {
    // These three keys are the ones the group's template reads from each option.
    object e = steal(PyDict_New());
    setitem(e, "value"_id, value);
    setitem(e, "label"_id, label);
    setitem(e, "disabled"_id, disabled);
    return e;
}

object text(py::handle o) { return steal(PyObject_Str(o.ptr())); }

// Unlike the pick list's, each element is judged by itself.
object process_options(py::handle given) {
    // Accepts any iterable and returns a new list of entries; None or an empty collection gives an
    // empty list. "a" becomes value "a" with label "a", ("Red", 1) becomes value 1 with label
    // "Red", and {"value": 2} becomes value 2 with label "2".
    object out = steal(PyList_New(0));
    if (!truthy(given)) return out;
    object it = steal(PyObject_GetIter(given.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        // PyIter_Next returns a new reference, so the element is owned here and released even if a
        // later step throws.
        object e = steal(raw);
        PyObject* p = e.ptr();
        object made;
        // The value keeps its type and only the label becomes text: 5 gives value 5 and label "5".
        // A bool is an int to Python and takes this branch too.
        if (PyUnicode_Check(p) || PyLong_Check(p) || PyFloat_Check(p)) {
            made = entry(e, text(e), Py_False);
        } else if (PyTuple_Check(p) && PyTuple_GET_SIZE(p) == 2) {
            // Pairs are in label, value order. Only a tuple of exactly two counts; a two-element
            // list falls through to the last branch.
            made = entry(borrow(PyTuple_GET_ITEM(p, 1)), text(PyTuple_GET_ITEM(p, 0)), Py_False);
        } else if (PyDict_Check(p)) {
            // A missing value becomes "", and a missing label is then made from the value, so an
            // empty dict gives an option with both empty. A label that is present is kept as it
            // is, even None.
            object value = dict_get(e, "value"_id);
            if (!value) value = borrow(""_id);
            object label = dict_get(e, "label"_id);
            object disabled = dict_get(e, "disabled"_id);
            made = entry(value, label ? label : text(value), disabled ? disabled : borrow(Py_False));
        } else {
            // Here the value is the text as well, so None is offered as "None" and the selection
            // reports that string.
            object shown = text(e);
            made = entry(shown, shown, Py_False);
        }
        check(PyList_Append(out.ptr(), made.ptr()));
    }
    // PyIter_Next returns null both at the end and on an error, so without this test a failing
    // iterator would pass for a shorter list.
    if (PyErr_Occurred()) throw py::error_already_set();
    return out;
}

// handle_event_data first; its event's value is stored, handed to `bind`, then to the callback.
struct HandleChange {
    object onchange, event_data, bind, component;
    void refs(auto&& visit) { visit(onchange), visit(event_data), visit(bind), visit(component); }
    object operator()(Args& a) {
        object event = component::handle_event_data(a[0], event_data);
        object value = attr(event, "value"_id);
        setitem(attr(component, "_data"_id), "model_value"_id, value);
        if (!bind.is_none() && has_attribute(bind, "value"_id)) set_attr(bind, "value"_id, value);
        return truthy(onchange) ? component::call_back(onchange, event) : py::none();
    }
};

const FuncSpec checkboxes_spec{"checkboxes", sig({"*args", "**kwargs"}), R"doc(创建一组复选框组件

参数:
    options_list: 选项列表（或第一个位置参数）：字符串或数字、(标签, 值) 二元组、带 "value"、"label"、
        "disabled" 的字典；其他值取其文字
    model_value: 选中的值的列表，默认空列表
    disabled: 是否禁用整组，默认 False
    min: 最少选中项数，默认 0
    max: 最多选中项数，默认为选项数
    bind: 带 value 属性的对象（如状态绑定），选中的值改变时写入其 value
    onchange: 选中的值改变后的回调函数，参数为事件
    eventData: 随每个事件交给 handle_event_data 的数据

事件:
    "onchange": 浏览器送来选中的值的列表；先经 handle_event_data 得到事件，其 value 写入数据的 "model_value"
    和 bind，再交给 onchange

返回:
    组件对象)doc"};

object checkboxes(Args& a) {
    py::tuple args = a.varargs();
    py::dict kw = a.kwargs();
    object onchange = component::take(kw, "onchange"_id, Py_None);
    object event_data = component::take(kw, "eventData"_id, Py_None);
    object bind = component::take(kw, "bind"_id, Py_None);
    bool positional = PyTuple_GET_SIZE(args.ptr()) > 0;
    object options = process_options(positional ? object(args[0]) : component::option(kw, "options_list"_id, Py_None));

    object data = steal(PyDict_New());
    setitem(data, "options_list"_id, options);
    object model_value = component::option(kw, "model_value"_id, Py_None);
    setitem(data, "model_value"_id, model_value.is_none() ? object(py::list()) : model_value);
    setitem(data, "disabled"_id, component::option(kw, "disabled"_id, Py_False));
    setitem(data, "min"_id, component::option(kw, "min"_id, py::int_(0)));
    object max = dict_get(kw, "max"_id);
    setitem(data, "max"_id, max ? max : object(py::int_(PyList_GET_SIZE(options.ptr()))));

    component::SoleHandler<HandleChange> handle_change(
        "onchange"_id, "handle_change", "checkboxes.<locals>.handle_change",
        HandleChange{onchange, event_data, bind});
    return handle_change.bound(component::vuetify(
        kCheckboxes, {{"data"_id, data}, {"handlers"_id, handle_change.handlers}, {"bind"_id, bind}}));
}

}  // namespace
}  // namespace lk::checkbox

LK_MODULE(checkbox, "lumenkit.lk_ui.checkbox") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("handle_event_data") = lk::from_import("lk_core.utils", "handle_event_data");
    lk::define(m, lk::checkbox::checkbox_spec, lk::checkbox::checkbox);
    lk::define(m, lk::checkbox::checkboxes_spec, lk::checkbox::checkboxes);
}
