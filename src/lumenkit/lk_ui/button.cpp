// Buttons: one Element Plus button whose clicks reach a Python callback and step chains, with
// methods for its label, loading and disabled states; a button group (a container) and a row
// of Vuetify toggle buttons. `vuetify` template components.
#include "lk/kit.hpp"

#include <string>
#include <utility>

namespace lk::button {

namespace {

namespace component = lk::component;
using component::PassOn;

// ---- button -----------------------------------------------------------------------------------

const lk::Text kButtonTemplate = R"vue(
<el-button
    :type="data.type"
    :size="data.size"
    :plain="data.plain"
    :text="data.text"
    :bg="data.bg"
    :link="data.link"
    :round="data.round"
    :circle="data.circle"
    :dashed="data.dashed"
    :color="data.color"
    :dark="data.dark"
    :disabled="data.disabled"
    :loading="data.loading"
    :class="['mybutton', data._unique_class, data._css_class, {'is-active': data.active}]"
    :style="data.styleObject"
    \@click="onserver('click', $event)"
>
    <!-- left icon: a Bootstrap Icons class, else an Element Plus icon component -->
    <template v-if="data.icon">
        <template v-if="data.icon.startsWith('bi-')">
            <i :class="data.icon" :style="{'margin-right': (data.label || data.rightIcon) ? '5px' : '0px', 'font-size': data.iconSize + 'px', 'color': data.iconColor}"></i>
        </template>
        <template v-else>
            <el-icon :style="{'margin-right': (data.label || data.rightIcon) ? '5px' : '0px', 'font-size': data.iconSize + 'px', 'color': data.iconColor}"><component :is="data.icon"></component></el-icon>
        </template>
    </template>
    <span v-if="data.label" style="pointer-events: none;">{{ data.label }}</span>
    <!-- right icon -->
    <template v-if="data.rightIcon">
        <template v-if="data.rightIcon.startsWith('bi-')">
            <i :class="data.rightIcon" class="el-icon--right" :style="{'margin-left': data.label ? '5px' : '0px', 'font-size': data.iconSize + 'px', 'color': data.iconColor}"></i>
        </template>
        <template v-else>
            <el-icon class="el-icon--right" :style="{'margin-left': data.label ? '5px' : '0px', 'font-size': data.iconSize + 'px', 'color': data.iconColor}"><component :is="data.rightIcon"></component></el-icon>
        </template>
    </template>
</el-button>
)vue";

// Each button carries this sheet in its data as `_css`. Its selector relies on the `mybutton`
// class that the template puts on the element; the margin rule sits inside a CSS comment and has
// no effect.
const lk::Text kButtonCss = R"css(
/* 默认间距已移除，推荐使用父容器的 gap 属性或自定义 css_class
.mybutton {
    margin-right: 12px;
}
*/
.mybutton.is-link:hover {
    text-decoration: underline;
}
)css";

// {"cursor": "pointer", "user-select": "none", "width": ...}, then the declarations of the
// style text ("a: b; c: d"), later ones overwriting earlier ones.
py::object style_object(bool block, py::handle style) {
    // The defaults go in first so that the style text can replace them: with block false, "width:
    // 50%; color: red" turns the width from "auto" into "50%" and adds a color entry.
    py::dict styles;
    setitem(styles, "cursor"_id, "pointer"_id);
    setitem(styles, "user-select"_id, "none"_id);
    setitem(styles, "width"_id, block ? "100%"_id : "auto"_id);
    if (!truthy(style)) return styles;
    for (py::handle raw : method(style, "split"_id, ";"_id)) {
        py::object part = method(raw, "strip"_id);
        // A piece without a colon is skipped, which covers the empty piece left after a closing
        // ";".
        if (!contains(part, ":"_id)) continue;
        // Splits at the first colon only, so a value that has a colon of its own stays whole: "a:
        // b:c" gives "a" and "b:c".
        py::object pair = call(attr(part, "split"_id), {":"_id, py::int_(1)}, {});
        setitem(styles, method(getitem(pair, py::int_(0)), "strip"_id), method(getitem(pair, py::int_(1)), "strip"_id));
    }
    return styles;
}

// The handle's methods write through its `prop` mapping, which pushes what is pending before
// each write; the last write is pushed before the method returns.
void write(py::handle self, PyObject* key, py::handle value) { set_attr(attr(self, "prop"_id), key, value); }
// Sends the last write, which no later write would push, and returns the handle itself so that
// calls can be chained, as in loading(False).caption("Done").
py::object pushed(py::handle self) {
    method(self, "_check_data_update"_id);
    return py::reinterpret_borrow<py::object>(self);
}

const FuncSpec loading_spec{
    "loading", sig({"self", {"value", true}, {"loading_text", nullptr}}),
    "开始或结束加载状态。value 为 False 时结束并恢复原来的标签；为字符串时作为加载中显示的标签，"
    "否则显示 loading_text（如果给出）。返回按钮本身。",
    "button.<locals>.loading"};

// The label from before loading is kept on the handle as `_original_label`, and its presence marks
// that a label is waiting to be restored. With label "Save", loading(True, "Saving") stores "Save"
// and shows "Saving"; loading(False) puts "Save" back and removes the attribute.
py::object loading(Args& a) {
    py::object self = a[0], value = a[1], loading_text = a[2];
    // This compares identity, not truth: only the False object ends the loading state, while 0,
    // None or an empty string goes on to the start branch.
    if (value.ptr() == Py_False) {
        write(self, "loading"_id, Py_False);
        if (py::object saved = lookup_attr(self, "_original_label"_id)) {
            write(self, "label"_id, saved);
            // Removing the saved label lets the next loading() store whatever label the button has
            // by then. If it stayed, a later caption() would be undone by an outdated label.
            check(PyObject_DelAttr(self.ptr(), "_original_label"_id));
        }
        return pushed(self);
    }
    // Saves only when nothing is saved yet. A second call during loading, such as loading("Step
    // 2") after loading("Step 1"), would otherwise store "Step 1" as the label to restore.
    if (!lookup_attr(self, "_original_label"_id))
        set_attr(self, "_original_label"_id, attr(attr(self, "prop"_id), "label"_id));
    write(self, "loading"_id, Py_True);
    // A text given as `value` wins over loading_text. When neither supplies a label the current
    // one stays, and just the loading flag changes.
    py::object shown = is_str(value) ? value : loading_text;
    if (!shown.is_none()) write(self, "label"_id, shown);
    return pushed(self);
}

const FuncSpec caption_spec{"caption", sig({"self", "new_caption"}), "设置按钮标签，返回按钮本身。",
                            "button.<locals>.caption"};

// This writes the label alone and leaves `_original_label` as it is, so a caption set during
// loading is replaced by the saved label when loading(False) runs.
py::object caption(Args& a) {
    write(a[0], "label"_id, a[1]);
    return pushed(a[0]);
}

const FuncSpec disabled_spec{"disabled", sig({"self", {"value", true}}), "设置禁用状态（默认禁用），返回按钮本身。",
                             "button.<locals>.disabled"};

py::object disabled(Args& a) {
    write(a[0], "disabled"_id, a[1]);
    return pushed(a[0]);
}

const FuncSpec enabled_spec{"enabled", sig({"self"}), "启用按钮，返回按钮本身。", "button.<locals>.enabled"};

// The counterpart of disabled(): both write the same "disabled" property, so the later call
// decides.
py::object enabled(Args& a) {
    write(a[0], "disabled"_id, Py_False);
    return pushed(a[0]);
}

// A step chain on the click event, carrying the button's eventData.
const FuncSpec click_spec{"click", sig({"self", {"handler", nullptr}, "**kwargs"}),
                          "在点击事件上挂一串步骤，返回步骤链 StepSeries。", "button.<locals>.click"};

// The body of the handle's click() method. It holds the eventData of one button, which is why each
// button gets its own instance, and refs() hands that held object to a visitor.
struct Click {
    py::object event_data;
    void refs(auto&& visit) { visit(event_data); }

    py::object operator()(Args& a) {
        py::dict kw = a.kwargs();
        // The chain is tied to the "click" event, the same name the template emits through
        // onserver.
        py::object chain = call(global("StepSeries"_id), {a[0], "click"_id, event_data}, {});
        // The keyword `fn` takes precedence over the positional handler, which serves as its
        // default.
        py::object func = component::option(kw, "fn"_id, a[1]);
        if (truthy(func)) {
            py::dict step;
            setitem(step, "func"_id, func);
            setitem(step, "inputs"_id, component::option(kw, "inputs"_id, Py_None));
            setitem(step, "outputs"_id, component::option(kw, "outputs"_id, Py_None));
            // The step has to be in the queue before build() runs. Without a handler both calls
            // are skipped and the chain is returned with no step added here.
            method(attr(chain, "queue"_id), "append"_id, step);
            method(chain, "build"_id);
        }
        return chain;
    }
};

// The methods every button shares, bound to each handle, in the order they are attached: made once.
py::handle methods() {
    // The order of this tuple is a contract with button(), which picks the functions by index 0 to
    // 3. The click function is not among them because it depends on the eventData of its button.
    static lk::Once made;
    return made.get([] {
        return py::make_tuple(function(loading_spec, loading), function(caption_spec, caption),
                              function(disabled_spec, disabled), function(enabled_spec, enabled));
    });
}

// Binds the function to this one handle, so the handle arrives as argument 0 when the method is
// called. The attribute is set on the handle, not on its class, and the bound method keeps a
// reference to the handle.
void attach(py::handle handle, PyObject* name, py::handle function) {
    set_attr(handle, name, steal(PyMethod_New(function.ptr(), handle.ptr())));
}

const FuncSpec button_spec{
    "button", sig({"label", {"block", false}, "**kwargs"}),
    "创建按钮组件。\n\n"
    "参数:\n"
    "    label: 按钮文字\n"
    "    block: 为真时按钮占满整行宽度\n"
    "    onclick: 点击回调，按参数个数调用（无参数，或传入事件对象）\n"
    "    eventData: 随每次点击事件传给回调的数据\n"
    "    icon, rightIcon: 左侧、右侧图标（Element Plus 图标名，或以 bi- 开头的 Bootstrap 图标类）\n"
    "    iconSize, iconColor: 图标大小（像素）与颜色\n"
    "    style: CSS 声明文本，如 \"width: 50%; color: red\"\n"
    "    其他关键字（type、size、round 等）写入数据，下划线换成连字符\n\n"
    "返回:\n"
    "    按钮组件，带方法 loading、caption、disabled、enabled 和 click"};

// Collects the data the template reads, adds a click handler if there is a callback, creates the
// component, and then attaches the methods, which need the finished handle to bind to.
py::object button(Args& a) {
    py::dict kw = a.kwargs();
    py::object onclick = component::take(kw, "onclick"_id, Py_None);
    py::object event_data = component::take(kw, "eventData"_id, Py_None);
    py::dict data;
    setitem(data, "label"_id, a[0]);
    setitem(data, "rightIcon"_id, component::take(kw, "rightIcon"_id, ""_id));
    setitem(data, "icon"_id, component::take(kw, "icon"_id, ""_id));
    setitem(data, "iconSize"_id, component::take(kw, "iconSize"_id, py::int_(14)));
    setitem(data, "iconColor"_id, component::take(kw, "iconColor"_id, "currentColor"_id));
    bool block = truthy(a[1]);
    // The key is present only for a block button. The width itself comes from style_object(),
    // which receives the same flag.
    if (block) setitem(data, "block"_id, Py_True);
    setitem(data, "styleObject"_id, style_object(block, component::take(kw, "style"_id, ""_id)));
    component::copy_kebab(kw, data, {"css_class"_id, "className"_id});
    setitem(data, "_css"_id, kButtonCss);

    // Without a callback the handlers stay None rather than an empty dictionary. The key "click"
    // must match the event name in the template.
    py::object handlers = py::none();
    if (truthy(onclick)) {
        handlers = py::dict();
        // The number of positional arguments the callback takes is worked out here, once, when the
        // button is made, and travels with the handler together with eventData.
        setitem(handlers, "click"_id,
                component::handler("wrapped_click", "button.<locals>.wrapped_click",
                                   PassOn{onclick, component::positional_count(onclick), true, event_data}));
    }
    py::object handle = component::vuetify(
        kButtonTemplate, {{"data"_id, data}, {"handlers"_id, handlers}, {"with_context"_id, Py_False}}, kw);

    // These are borrowed pointers: the tuple is kept alive by the static in methods(), and
    // PyTuple_GET_ITEM checks neither type nor bounds, so the indices must follow the tuple's
    // order.
    PyObject* shared = methods().ptr();
    attach(handle, "loading"_id, PyTuple_GET_ITEM(shared, 0));
    attach(handle, "caption"_id, PyTuple_GET_ITEM(shared, 1));
    attach(handle, "disabled"_id, PyTuple_GET_ITEM(shared, 2));
    attach(handle, "enabled"_id, PyTuple_GET_ITEM(shared, 3));
    // A new function is made for each button because it carries that button's eventData.
    attach(handle, "click"_id, function(click_spec, Click{event_data}));
    return handle;
}

// ---- button group -------------------------------------------------------------------------------

const lk::Text kGroupTemplate = R"vue(
<el-button-group :direction="data.direction" v-show="data.visible"></el-button-group>
)vue";

const FuncSpec button_group_spec{
    "button_group", sig({"**kwargs"}),
    "创建按钮组容器，在 with 块中创建的按钮放入组内。\n\n"
    "参数:\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    visible: 是否显示\n"
    "    direction: 排列方向，默认 \"horizontal\"\n\n"
    "返回:\n"
    "    按钮组组件"};

// `visible` comes from the keyword or falls back to True, and this overwrites an entry already
// present in the data dictionary. `direction` is treated differently and respects such an entry.
py::object button_group(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    setitem(data, "visible"_id, component::option(kw, "visible"_id, Py_True));
    // The order is keyword, then the data dictionary's own entry, then "horizontal". With data
    // {"direction": "vertical"} and no keyword, "vertical" stays. The null test detects an absent
    // key, so an explicit None counts as given.
    py::object direction = dict_get(kw, "direction"_id);
    if (!direction) direction = contains(data, "direction"_id) ? getitem(data, "direction"_id) : borrow("horizontal"_id);
    setitem(data, "direction"_id, direction);
    return component::vuetify(kGroupTemplate, {{"data"_id, data}, {"with_context"_id, Py_True}});
}

// ---- toggle -------------------------------------------------------------------------------------

// `label, value = item`, with the interpreter's own errors for what does not unpack into two.
std::pair<py::object, py::object> unpack_pair(py::handle item) {
    PyObject* it = PyObject_GetIter(item.ptr());
    if (!it) {
        PyTypeObject* tp = Py_TYPE(item.ptr());
        // The message is replaced only when the type offers no way to iterate, so 5 gives "cannot
        // unpack non-iterable int object". An exception raised by an object's own __iter__ passes
        // through unchanged.
        if (PyErr_ExceptionMatches(PyExc_TypeError) && !tp->tp_iter && !PySequence_Check(item.ptr())) {
            PyErr_Clear();
            PyErr_Format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", tp->tp_name);
        }
        throw py::error_already_set();
    }
    // Takes ownership of the iterator, so it is released on each exit below, including the throws;
    // `it` stays usable as a plain pointer meanwhile.
    py::object iterator = steal(it);
    py::object values[2];
    for (int i = 0; i < 2; ++i) {
        values[i] = py::reinterpret_steal<py::object>(PyIter_Next(it));
        if (!values[i]) {
            // A null from PyIter_Next means either the end or an error, and only the error
            // indicator tells them apart. For ("a",) the second pass ends with i equal to 1,
            // giving "expected 2, got 1".
            if (PyErr_Occurred()) throw py::error_already_set();
            PyErr_Format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
            throw py::error_already_set();
        }
    }
    // A third fetch is the only way to notice surplus values in an arbitrary iterator. Here null
    // is the good outcome, unless the iterator itself failed, which is checked last.
    py::object extra = py::reinterpret_steal<py::object>(PyIter_Next(it));
    if (extra) raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    if (PyErr_Occurred()) throw py::error_already_set();
    return {std::move(values[0]), std::move(values[1])};
}

// `:multiple` is read as an expression: a bool or a number goes in as its own text (True as
// "true"), any other value as its truth value, so that no pasted text becomes code.
std::string multiple_text(py::handle multiple) {
    // bool is a subclass of int, so it is ruled out before the number test. A text goes by its
    // truth value: even "false" yields "true", because it is not empty.
    if (!PyBool_Check(multiple.ptr()))
        if (auto number = component::number_text(multiple)) return *number;
    return truthy(multiple) ? "true" : "false";
}

// The buttons are written into the template text itself, one per pair, so each call yields its own
// template. The pair ("Day", "d") becomes a button with value "d" and content "Day". Everything
// pasted in passes through escaped() or multiple_text().
std::string toggle_template(py::handle color, py::handle rounded, py::handle density, py::handle multiple,
                            py::handle pairs) {
    using component::escaped;
    std::string t = "\n<v-btn-toggle v-model=\"data.text\" color=\"" + escaped(color) + "\" rounded=\"" +
                    escaped(rounded) + "\" density=\"" + escaped(density) + "\" group :multiple=\"" +
                    multiple_text(multiple) + "\" \\@update:modelValue=\"onserver('change', $event)\">\n";
    for (py::handle pair : pairs) {
        // An item that is not a pair raises here, which happens before the component is created.
        auto [label, value] = unpack_pair(pair);
        t += "    <v-btn class=\"text-grey-darken-1\" value=\"" + escaped(value) + "\">" + escaped(label) + "</v-btn>\n";
    }
    return t + "</v-btn-toggle>\n";
}

const FuncSpec button_toggle_spec{
    "button_toggle", sig({{"items", nullptr}, {"value", 0}, {"onchange", nullptr}, "**kwargs"}),
    "创建切换按钮组，选中项改变时调用 onchange(event)。\n\n"
    "参数:\n"
    "    items: 按钮列表，每项为 (标签, 值) 或字符串（标签与值相同）\n"
    "    value: 选中的值（multiple 时为值的列表）\n"
    "    onchange: 选择改变时的回调，参数为事件对象，其 value 为新的选中值\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    color, rounded, density: 切换组的颜色、圆角与密度\n"
    "    multiple: 是否可多选\n\n"
    "返回:\n"
    "    切换按钮组组件"};

py::object button_toggle(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    // The template binds its v-model to data.text, so this entry is the selection and not a
    // caption.
    setitem(data, "text"_id, a[1]);
    py::object items = a[0];
    if (items.is_none())
        items = py::make_tuple(py::make_tuple("Default", "default"), py::make_tuple("Primary", "primary"));
    py::list pairs;
    // A plain string is doubled into (item, item) first, since unpacking would split a two-letter
    // text such as "ab" into "a" and "b". Other items are kept as they are and get their shape
    // checked in toggle_template().
    for (py::handle item : items) pairs.append(is_str(item) ? py::object(py::make_tuple(item, item)) : py::reinterpret_borrow<py::object>(item));
    setitem(data, "items"_id, pairs);
    py::object color = component::option(kw, "color"_id, "lightgray"_id);
    py::object rounded = component::option(kw, "rounded"_id, "0"_id);
    py::object density = component::option(kw, "density"_id, "compact"_id);
    py::object multiple = component::option(kw, "multiple"_id, Py_False);
    std::string text = toggle_template(color, rounded, density, multiple, pairs);

    py::object handlers = py::none();
    py::object onchange = a[2];
    // As with the plain button, handlers remain None without a callback, and the key "change" must
    // equal the event name written into the template.
    if (truthy(onchange)) {
        handlers = py::dict();
        setitem(handlers, "change"_id,
                component::handler("wrapped_change", "button_toggle.<locals>.wrapped_change", PassOn{onchange}));
    }
    return component::vuetify(py::str(text),
                              {{"data"_id, data}, {"handlers"_id, handlers}, {"with_context"_id, Py_False}});
}

}  // namespace

}  // namespace lk::button

LK_MODULE(button, "lumenkit.lk_ui.button") {
    using namespace lk::button;
    m.attr("myprint") = lk::from_import("lk_core.print", "myprint");
    // This lookup by name needs the myprint attribute set just above. StepSeries is likewise bound
    // by name for the click() method.
    lk::call(lk::global("myprint"_id), py::str("this is module button"));
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("StepSeries") = lk::from_import("lk_core.stepseries", "StepSeries");
    m.attr("handle_event_data") = lk::from_import("lk_core.utils", "handle_event_data");

    lk::define(m, button_spec, button);
    lk::define(m, button_group_spec, button_group);
    lk::define(m, button_toggle_spec, button_toggle);
}
