// Pick list: an el-select over a normalised option list. Keeps a value label beside the value,
// selects every enabled option from a header check box, and follows a State given as its list.
#include "lk/kit.hpp"

#include <vector>

namespace lk::picklist {
namespace {

namespace component = lk::component;
using py::object;

const Text kTemplate = R"vue(
<div class="picklist-container" :style="data.container_style">
    <!-- 直接使用 div 显示标签 -->
    <div v-if="data.label" style="margin-bottom: 8px; font-weight: normal; font-size: smaller; color: #606266;">{{ data.label }}</div>
    <!-- 选择框 -->
    <el-select
        v-model="data.value"
        placeholder="Select"
        :style="{width: data.width}"
        v-bind="data.el_select_options"
        \@change="(value) => { 
                    // 只返回value，不返回label 
                    onserver('onchange', value); 
                }"
    >
        <!-- 只有当all_selectable为true且multiple为true时,才显示全选复选框 -->
        <template #header v-if="data.el_select_options['all-selectable'] && data.el_select_options['multiple']">
            <el-checkbox v-model="data.is_all_selected" \@change="(checked) => onserver('handle_all_select', {checked: checked})">{{data.el_select_options['all-text'] || 'All'}}</el-checkbox>
        </template>
        <!-- 渲染选项列表 -->
        <el-option
            v-for="(option, index) in data.select_options"
            :key="index"
            :label="typeof option === 'object' ? option.label : option"
            :value="typeof option === 'object' ? option.value : option"
            :selectable="typeof option === 'object' ? option.selectable !== false : true"
        ></el-option>
    </el-select>
</div>
)vue";

const Text kCss = R"css(
/* 当 picklist 是父容器的最后一个子元素时，移除 margin-bottom */
* > .picklist-container:last-child {
    margin-bottom: 0 !important;
}
)css";

const Text kInlineStyle = "margin-right:16px; display: block; margin-bottom: 16px;";
const Text kBlockStyle = "display: block; margin-bottom: 16px;";

// The keywords that become el-select attributes; every other one goes to the options dictionary.
PyObject* supported_names() {
    static lk::Once made;
    return made.get([] {
        py::object set = steal(PyFrozenSet_New(nullptr));
        for (PyObject* name : {"clearable"_id, "collapse_tags"_id, "collapse_tags_tooltip"_id, "disabled"_id,
                               "filterable"_id, "max_collapse_tags"_id, "multiple"_id, "size"_id,
                               "all_selectable"_id, "placeholder"_id})
            check(PySet_Add(set.ptr(), name));
        return set;
    });
}

// Entries written after the routing, each from its keyword or its default: kebab key, keyword.
struct Default {
    PyObject* key;
    PyObject* keyword;
    object value;
};

const std::vector<Default>& el_select_defaults() {
    static const auto* table = new std::vector<Default>{
        {"clearable"_id, "clearable"_id, py::bool_(false)},
        {"collapse-tags"_id, "collapse_tags"_id, py::bool_(false)},
        {"collapse-tags-tooltip"_id, "collapse_tags_tooltip"_id, py::bool_(true)},
        {"disabled"_id, "disabled"_id, py::bool_(false)},
        {"filterable"_id, "filterable"_id, py::bool_(false)},
        {"max-collapse-tags"_id, "max_collapse_tags"_id, py::int_(1)},
        {"multiple"_id, "multiple"_id, py::bool_(false)},
        {"size"_id, "size"_id, borrow(""_id)},
        {"all-selectable"_id, "all_selectable"_id, py::bool_(false)},
    };
    return *table;
}

const std::vector<Default>& other_defaults() {
    static const auto* table = new std::vector<Default>{
        {"texts"_id, "texts"_id, borrow(""_id)},
        {"void-icon"_id, "void_icon"_id, borrow(""_id)},
        {"label-position"_id, "label_position"_id, borrow("top"_id)},
        {"label-width"_id, "label_width"_id, borrow("auto"_id)},
        {"required"_id, "required"_id, py::bool_(false)},
        {"horizontal"_id, "horizontal"_id, py::bool_(true)},
        {"direction"_id, "direction"_id, borrow("row"_id)},
        {"gap"_id, "gap"_id, borrow("16px"_id)},
    };
    return *table;
}

// `d.get(key, fallback)` for any mapping; exact dicts without the method call.
object get(py::handle d, PyObject* key, py::handle fallback = Py_None) {
    if (PyDict_CheckExact(d.ptr())) {
        object v = dict_get(d, key);
        return v ? v : borrow(fallback.ptr());
    }
    return call(attr(d, "get"_id), {key, fallback}, {});
}

object own_data(py::handle component) { return attr(component, "_data"_id); }

// ---- the option list ------------------------------------------------------------------------

object entry(py::handle value, py::handle label) {
    object e = steal(PyDict_New());
    setitem(e, "value"_id, value);
    setitem(e, "label"_id, label);
    return e;
}

// Plain values and (label, value) pairs become entries; the first element decides the form.
// A binding (anything with `value`) gives its current value.
object process_select_options(py::handle given) {
    object options = borrow(given.ptr());
    PyObject* g = given.ptr();
    if (!PyList_CheckExact(g) && !PyUnicode_CheckExact(g) && g != Py_None)
        if (object v = lookup_attr(given, "value"_id)) options = v;
    PyObject* list = options.ptr();
    if (!PyList_Check(list)) return steal(PyList_New(0));
    if (PyList_GET_SIZE(list) == 0) return options;
    PyObject* first = PyList_GET_ITEM(list, 0);
    bool plain = PyUnicode_Check(first) || PyLong_Check(first) || PyFloat_Check(first);
    bool pairs = !plain && PyTuple_Check(first) && PyTuple_GET_SIZE(first) == 2;
    if (!plain && !pairs) return options;
    object out = steal(PyList_New(0));
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        object e = borrow(PyList_GET_ITEM(list, i));
        if (plain) {
            check(PyList_Append(out.ptr(), entry(e, steal(PyObject_Str(e.ptr()))).ptr()));
            continue;
        }
        // p[1], then p[0]: item access, so a later mapping answers (or raises KeyError) for itself.
        object value = getitem(e, py::int_(1));
        check(PyList_Append(out.ptr(), entry(value, getitem(e, py::int_(0))).ptr()));
    }
    return out;
}

// ---- value label ----------------------------------------------------------------------------

// Calls `each(item)` for every item of an iterable, as a for loop does.
template <class F>
void for_each(py::handle iterable, F&& each) {
    object it = steal(PyObject_GetIter(iterable.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) each(steal(raw));
    if (PyErr_Occurred()) throw py::error_already_set();
}

object label_of(py::handle entries, py::handle value) {
    object it = steal(PyObject_GetIter(entries.ptr()));
    while (PyObject* raw = PyIter_Next(it.ptr())) {
        object e = steal(raw);
        if (equal(get(e, "value"_id), value)) return get(e, "label"_id);
    }
    if (PyErr_Occurred()) throw py::error_already_set();
    return borrow(value.ptr());
}

// {"value": value, "label": its label}, looked up in the component's current option list.
void update_value_label(py::handle component, py::handle value) {
    object data = own_data(component);
    object entries = getitem(data, "select_options"_id);
    object label;
    if (truthy(get(getitem(data, "el_select_options"_id), "multiple"_id))) {
        label = steal(PyList_New(0));
        for_each(value, [&](object val) { check(PyList_Append(label.ptr(), label_of(entries, val).ptr())); });
    } else {
        label = label_of(entries, value);
    }
    setitem(data, "value_label"_id, entry(value, label));
}

// ---- handlers -------------------------------------------------------------------------------

// The browser's value goes into the data and the value label, then to `bind`, then the callback.
struct MyOnChange {
    object onchange, event_data, bind, component;
    void refs(auto&& visit) { visit(onchange), visit(event_data), visit(bind), visit(component); }
    object operator()(Args& a) {
        object event = component::handle_event_data(a[0], event_data);
        object value = attr(event, "value"_id);
        if (PyDict_Check(value.ptr())) value = get(value, "value"_id, value);
        setitem(own_data(component), "value"_id, value);
        update_value_label(component, value);
        if (!bind.is_none() && has_attribute(bind, "value"_id)) set_attr(bind, "value"_id, value);
        return truthy(onchange) ? component::call_back(onchange, event) : py::none();
    }
};

// The header check box: every enabled option, or none. The value goes out at once.
struct HandleAllSelect {
    object component;
    void refs(auto&& visit) { visit(component); }
    void operator()(Args& a) {
        bool checked = truthy(getitem(attr(a[0], "value"_id), "checked"_id));
        object values = steal(PyList_New(0));
        if (checked)
            for_each(getitem(own_data(component), "select_options"_id), [&](object e) {
                if (!truthy(get(e, "disabled"_id, Py_False)))
                    check(PyList_Append(values.ptr(), getitem(e, "value"_id).ptr()));
            });
        set_attr(component, "value"_id, values);
        setitem(own_data(component), "is_all_selected"_id, checked ? Py_True : Py_False);
        update_value_label(component, values);
    }
};

void replace_options(py::handle component, py::handle given) {
    setitem(own_data(component), "select_options"_id, process_select_options(given));
}

// Follows the State the list was given as. Reads the binding itself: the state hands a path
// binding's watcher the whole entry, not the part the path names.
const FuncSpec on_change_spec{"_on_change", sig({"new_value"}), nullptr, "picklist.<locals>._on_change"};

struct OnOptionsChange {
    object binding, component;
    void refs(auto&& visit) { visit(binding), visit(component); }
    void operator()(Args&) {
        replace_options(component, attr(binding, "value"_id));
        if (object update = lookup_attr(component, "update"_id)) {
            call(update);
        } else if (object prop = lookup_attr(component, "prop"_id)) {
            if (object update = lookup_attr(prop, "update"_id)) call(update);
        }
    }
};

// ---- the pick list's own attribute writes ----------------------------------------------------

bool names_the_option_list(PyObject* name) {
    if (name == "options"_id || name == "select_options"_id) return true;
    return PyUnicode_Check(name) && !PyUnicode_CHECK_INTERNED(name) &&
           (PyUnicode_Compare(name, "options"_id) == 0 || PyUnicode_Compare(name, "select_options"_id) == 0);
}

// `options` and `select_options` replace the list and push, as any public attribute write
// does; every other name takes the component class's own road.
const FuncSpec setattr_spec{"__setattr__", sig({"self", "name", "value"}),
                            "设置属性：给 options 或 select_options 赋值时，新的列表按选项列表的规则整理后替换"
                            "组件的选项列表，并推送到浏览器；其他属性与一般组件相同。\n\n"
                            "参数:\n"
                            "    name: 属性名\n"
                            "    value: 新的值\n\n"
                            "返回:\n"
                            "    None"};

struct SetAttr {
    object base_setattr;
    void refs(auto&& visit) { visit(base_setattr); }
    void operator()(Args& a) {
        if (!names_the_option_list(a[1].ptr())) {
            call(base_setattr, {a[0], a[1], a[2]}, {});
            return;
        }
        replace_options(a[0], a[2]);
        if (object update = lookup_attr(a[0], "update"_id)) call(update);
        method(a[0], "_check_data_update"_id);
    }
};

// A pick list takes on a subclass of its own class that carries only that write; every other
// component keeps its class. Made once for the class in use (a test may register through
// another); null for a class whose instances cannot change class.
PyObject* with_option_writes(PyTypeObject* tp) {
    static PyObject* made_for = nullptr;
    static PyObject* made = nullptr;
    PyObject* base = reinterpret_cast<PyObject*>(tp);
    if (base == made || !PyType_HasFeature(tp, Py_TPFLAGS_HEAPTYPE)) return nullptr;
    if (base != made_for) {
        Class cls(tp->tp_name, {base}, "picklist.<locals>.vuetify");
        cls.def(setattr_spec, SetAttr{attr(base, "__setattr__"_id)});
        Py_XSETREF(made, cls.make().release().ptr());
        Py_XSETREF(made_for, Py_NewRef(base));
    }
    return made;
}

// ---- the component --------------------------------------------------------------------------

// Numbers and digit strings get "px"; anything else (a percentage, a binding) stays.
object width_of(py::handle kw, bool block) {
    if (block) return borrow("100%"_id);
    object width = component::option(kw, "width"_id, "240px"_id);
    PyObject* w = width.ptr();
    bool number = PyLong_Check(w) || PyFloat_Check(w);
    if (!number && PyUnicode_Check(w)) number = truthy(method(width, "isdigit"_id));
    if (!number) return width;
    return steal(PyUnicode_Concat(steal(PyObject_Str(w)).ptr(), "px"_id));
}

// The first label: a falsy value is looked up as itself, but a multiple selection that holds
// no list yet starts from "".
object first_labelled(py::handle value, py::handle el) {
    bool multiple = truthy(get(el, "multiple"_id));
    if (!multiple || truthy(value) || PyList_Check(value.ptr())) return borrow(value.ptr());
    return borrow(""_id);
}

const FuncSpec picklist_spec{
    "picklist", sig({"*args", "**kwargs"}),
    "创建下拉选择组件（el-select）。\n\n"
    "参数:\n"
    "    第一个位置参数: 选项列表（其余位置参数忽略）。元素为字符串或数字时值与标签相同（标签为其文本），"
    "为 (标签, 值) 时分别取用，为字典时原样使用（可带 disabled、selectable）；由第一个元素决定所有元素的形式；"
    "不是列表时为空列表；可以是状态绑定，状态改变时选项随之更新\n"
    "    select_options, options: 没有位置参数时的选项列表，select_options 优先，默认空列表\n"
    "    value: 初始选中的值（multiple 时为值的列表）；未给出时取 index，默认空字符串\n"
    "    index: 未给出 value 时作为初始值（就是值本身，不是选项的位置）\n"
    "    onchange: 用户改变选择后的回调，参数为事件对象，其 value 为新的选中值，默认 None\n"
    "    eventData: 随每次改变事件交给 handle_event_data 的数据，默认 None\n"
    "    bind: 有 value 属性的对象（通常是状态绑定），用户改变选择时把新值写入其 value，默认 None\n"
    "    block: 为真时占满整行宽度（不看 width），默认 False\n"
    "    width: 选择框宽度；数字或纯数字字符串按像素处理，默认 \"240px\"\n"
    "    label: 显示在选择框上方的文字，默认空字符串\n"
    "    clearable, collapse_tags, disabled, filterable, multiple: el-select 的开关，默认 False\n"
    "    collapse_tags_tooltip: 默认 True；max_collapse_tags: 默认 1；size: 默认空字符串\n"
    "    placeholder: 占位文字，未给出时为 \"Select\"\n"
    "    all_selectable: 与 multiple 同为真时，下拉框顶部显示全选复选框，默认 False\n"
    "    all_text: 全选复选框的文字，默认 \"All\"\n"
    "    其他关键字写入数据的 options 字典（下划线换成连字符），不传给 el-select\n\n"
    "事件:\n"
    "    \"onchange\": 用户改变选择时浏览器发送，值为选中的值；写入组件的值与 value_label，"
    "再写入 bind，然后调用 onchange\n"
    "    \"handle_all_select\": 全选复选框改变时浏览器发送，值为 {\"checked\": 真或假}；"
    "选中全部未禁用的选项或清空选择并立即推送，不调用 onchange\n\n"
    "返回:\n"
    "    下拉选择组件：value 为选中的值，数据键 value_label 为 {\"value\": 值, \"label\": 标签}；"
    "给 options 或 select_options 赋值时替换选项列表"};

object picklist(Args& a) {
    py::tuple args = a.varargs();
    py::dict kw = a.kwargs();
    object onchange = component::take(kw, "onchange"_id, Py_None);
    object event_data = component::take(kw, "eventData"_id, Py_None);
    object bind = component::take(kw, "bind"_id, Py_None);
    bool block = truthy(component::take(kw, "block"_id, Py_False));

    object given;
    if (PyTuple_GET_SIZE(args.ptr())) {
        given = args[0];
    } else {
        object options = component::take(kw, "options"_id, ""_id);
        given = component::take(kw, "select_options"_id, options);
    }
    object select_options = process_select_options(given);

    object el = steal(PyDict_New()), other = steal(PyDict_New());
    PyObject *name, *value;
    Py_ssize_t pos = 0;
    while (PyDict_Next(kw.ptr(), &pos, &name, &value))
        setitem(check(PySet_Contains(supported_names(), name)) ? el : other, component::kebab(name), value);
    object width = width_of(kw, block);
    for (const Default& d : el_select_defaults()) setitem(el, d.key, component::option(kw, d.keyword, d.value));
    for (const Default& d : other_defaults()) setitem(other, d.key, component::option(kw, d.keyword, d.value));
    object initial = dict_get(kw, "value"_id);
    if (!initial) initial = component::option(kw, "index"_id, ""_id);
    setitem(el, "all-text"_id, component::option(kw, "all_text"_id, "All"_id));

    object data = steal(PyDict_New());
    setitem(data, "options"_id, other);
    setitem(data, "el_select_options"_id, el);
    setitem(data, "label"_id, get(other, "label"_id, ""_id));
    setitem(data, "select_options"_id, select_options);
    setitem(data, "value"_id, initial);
    setitem(data, "is_all_selected"_id, Py_False);
    setitem(data, "width"_id, width);
    setitem(data, "container_style"_id, block ? kBlockStyle : kInlineStyle);
    setitem(data, "_css"_id, kCss);

    object myonchange = component::handler("myonchange", "picklist.<locals>.myonchange",
                                           MyOnChange{onchange, event_data, bind});
    object handle_all_select =
        component::handler("handle_all_select", "picklist.<locals>.handle_all_select", HandleAllSelect{});
    py::dict handlers;
    handlers["onchange"] = myonchange;
    handlers["handle_all_select"] = handle_all_select;
    object c = component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, handlers}, {"bind"_id, bind}});
    state_of<MyOnChange>(myonchange).component = c;
    state_of<HandleAllSelect>(handle_all_select).component = c;

    if (has_attribute(given, "value"_id) && has_attribute(given, "_state"_id) && has_attribute(given, "_attr_name"_id))
        if (object watch = lookup_attr(attr(given, "_state"_id), "watch"_id)) {
            object follow = function(on_change_spec, OnOptionsChange{given, c});
            call(call(watch, attr(given, "_attr_name"_id)), follow);
        }

    // The value as the component holds it: a binding given as the value has become its value.
    update_value_label(c, first_labelled(get(own_data(c), "value"_id), el));
    if (PyObject* cls = with_option_writes(Py_TYPE(c.ptr()))) set_attr(c, "__class__"_id, cls);
    return c;
}

}  // namespace
}  // namespace lk::picklist

LK_MODULE(picklist, "lumenkit.lk_ui.picklist") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("handle_event_data") = lk::from_import("lk_core.utils", "handle_event_data");
    lk::define(m, lk::picklist::picklist_spec, lk::picklist::picklist);
}
