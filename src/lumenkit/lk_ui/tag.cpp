// Tag: a short label as a tag, or a check tag when `checked` is set. Clicks and closes reach
// the page script's callbacks, and only the callbacks given get a handler.
#include "lk/kit.hpp"

namespace lk::tag {
namespace {

namespace component = lk::component;
using component::PassOn;

// Splits the keywords into two groups: Element Plus attributes, gathered in `options` and spread
// onto the element by v-bind, and the label, class and style, which the template reads by name.
// The truth of `checked` then picks one of two templates that differ only in the element they
// render. Both send the same two event names, so one handler dictionary serves either.
const lk::Text kTagTemplate =
    R"vue(<el-tag v-bind="data.options" :class="['mytag', data.css_name]" :style="data.style ? data.style : {}" \@click="onserver('onclick', $event)" \@close="onserver('onclose', $event)">{{ data.label }}</el-tag>)vue";

// Keep its bindings in step with the template above: both are fed the same data and handlers.
const lk::Text kCheckTagTemplate =
    R"vue(<el-check-tag v-bind="data.options" :class="['mytag', data.css_name]" :style="data.style ? data.style : {}" \@click="onserver('onclick', $event)" \@close="onserver('onclose', $event)">{{ data.label }}</el-check-tag>)vue";

// Turns any Python value into a real bool, so 1 or "yes" reaches the browser as true, and None or
// "" as false.
py::object flag(py::handle value) { return py::bool_(truthy(value)); }

const FuncSpec tag_spec{
    "tag", sig({"label", "**kwargs"}),
    "创建标签组件。\n\n"
    "参数:\n"
    "    label: 标签文字\n"
    "    type: 类型（primary、success、warning、danger、info），默认空字符串\n"
    "    closable: 是否可关闭，默认 False\n"
    "    disable_transitions: 是否禁用渐变动画，默认 False\n"
    "    hit: 是否有边框描边，默认 False\n"
    "    color: 背景色，默认空字符串\n"
    "    size: 尺寸（large、default、small），默认空字符串\n"
    "    effect: 主题（dark、light、plain），默认 \"light\"\n"
    "    round: 是否为圆形，默认 False\n"
    "    checked: 为真时显示为可选中的标签（el-check-tag），默认 False\n"
    "    onclick: 点击回调，参数为事件对象，默认 None\n"
    "    onclose: 关闭回调，参数为事件对象，默认 None\n"
    "    css_name: 附加的 CSS 类名（未给出时取 className），默认空字符串\n"
    "    style: CSS 样式，默认空字符串\n\n"
    "返回:\n"
    "    标签组件"};

py::object tag(Args& a) {
    py::dict kw = a.kwargs();
    py::object onclick = component::take(kw, "onclick"_id, Py_None);
    py::object onclose = component::take(kw, "onclose"_id, Py_None);

    py::dict options;
    setitem(options, "type"_id, component::take(kw, "type"_id, ""_id));
    setitem(options, "closable"_id, flag(component::take(kw, "closable"_id, Py_False)));
    setitem(options, "disable-transitions"_id, flag(component::take(kw, "disable_transitions"_id, Py_False)));
    setitem(options, "hit"_id, flag(component::take(kw, "hit"_id, Py_False)));
    setitem(options, "color"_id, component::take(kw, "color"_id, ""_id));
    setitem(options, "size"_id, component::take(kw, "size"_id, ""_id));
    setitem(options, "effect"_id, component::take(kw, "effect"_id, "light"_id));
    setitem(options, "round"_id, flag(component::take(kw, "round"_id, Py_False)));
    py::object checked = component::take(kw, "checked"_id, Py_False);
    bool is_checked = truthy(checked);
    setitem(options, "checked"_id, py::bool_(is_checked));
    py::object class_name = component::take(kw, "className"_id, ""_id);
    py::object css_name = component::take(kw, "css_name"_id, class_name);
    py::object style = component::take(kw, "style"_id, ""_id);

    py::dict data;
    setitem(data, "options"_id, options);
    setitem(data, "label"_id, a[0]);
    setitem(data, "css_name"_id, css_name);
    setitem(data, "style"_id, style);

    py::dict handlers;
    if (truthy(onclick))
        setitem(handlers, "onclick"_id, component::handler("myonclick", "tag.<locals>.myonclick", PassOn{onclick}));
    if (truthy(onclose))
        setitem(handlers, "onclose"_id, component::handler("myonclose", "tag.<locals>.myonclose", PassOn{onclose}));
    return component::vuetify(is_checked ? kCheckTagTemplate : kTagTemplate,
                              {{"data"_id, data}, {"handlers"_id, handlers}});
}

}  // namespace
}  // namespace lk::tag

LK_MODULE(tag, "lumenkit.lk_ui.tag") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::tag::tag_spec, lk::tag::tag);
}
