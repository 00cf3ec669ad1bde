// Choice rows: a Vuetify list of rows with an icon and a text; a selection writes the chosen
// text and index into the component and reaches the page script's callback. A `vuetify`
// template component.
#include "lk/kit.hpp"

namespace lk::choicerows {

namespace {

namespace component = lk::component;

// Draws the rows in the browser and routes two events to Python, with handler names that must
// match the keys in `handlers`. A row click marks the row at once, then sends `mychange`, where
// WrapChange turns the bare index into text and index before calling `onchange`. `myaction` goes
// straight to `onaction`. The factory builds the handler first, then the component that carries
// it, then gives the handler its component, so an event can be written back to the same object.
const lk::Text kTemplate = R"vue(
<v-sheet :width=data.width :border=data.border>
    <v-list @click:select="(e) => {data.selected = e.id; onserver('mychange', e)}" density="compact">
        <v-list-subheader v-if=data.label>{{data.label}}</v-list-subheader>
        <v-list-item
            v-for="(item, i) in data.items"
            :key="i"
            :value="i"
            color="primary"
            :active = "data.selected == i"
            @mouseenter.native="item.isHovered = true"
            @mouseleave.native="item.isHovered = false"
        >
            <template v-slot:prepend>
                <v-icon :icon="item.icon"></v-icon>
            </template>
            <template v-slot:append v-if="data.moreActions && item.isHovered">
                <v-btn
                    color="grey-lighten-1"
                    icon="mdi-dots-horizontal"
                    variant="text"
                    density = "compact"
                    @click.native.stop="(e) => {data.selected = e.id; onserver('myaction', e)}"
                ></v-btn>
            </template>
            <v-list-item-title v-text="item.text"></v-list-item-title>
        </v-list-item>
    </v-list>
</v-sheet>
)vue";

// wrap_change(event): the row chosen in the browser, looked up in the component's data as it
// is now (the page script may have replaced the rows), written back, then the callback. The
// highlighted row goes into the data unpushed, so the push of "value" carries it: a front end
// that draws the pushed record anew keeps the chosen row highlighted.
struct WrapChange {
    // `component` stays empty until the factory assigns it. The three objects are listed again in
    // `refs`, so a new Python field here belongs there too.
    py::object onchange, event_data, component;
    void refs(auto&& visit) { visit(onchange), visit(event_data), visit(component); }

    py::object operator()(Args& a) {
        py::object event = a[0];
        py::object index = getitem(attr(event, "value"_id), "id"_id);
        py::object rows = getitem(attr(component, "_data"_id), "items"_id);
        py::object text = getitem(getitem(rows, index), "text"_id);
        set_attr(event, "index"_id, index);
        set_attr(event, "value"_id, text);
        setitem(attr(component, "_data"_id), "selected"_id, index);
        set_attr(component, "value"_id, text);
        set_attr(component, "index"_id, index);
        event = component::handle_event_data(event, event_data);
        if (check(PyObject_RichCompareBool(onchange.ptr(), Py_None, Py_NE))) return component::call_back(onchange, event);
        return py::none();
    }
};

const FuncSpec choicerows_spec{
    "choicerows", sig({"items", {"label", ""}, "**kwargs"}),
    "创建可选择的列表行组件，每行带图标和文字。\n\n"
    "参数:\n"
    "    items: 行的列表，每行是含 \"text\"（文字）和 \"icon\"（图标名）的字典\n"
    "    label: 列表上方的标题，为空时不显示\n"
    "    border: 是否显示边框，默认 True\n"
    "    width: 宽度，默认 200\n"
    "    more: 为真时鼠标悬停的行显示“更多操作”按钮\n"
    "    eventData: 随每次选择事件传给回调的数据\n"
    "    onchange: 选择某行时的回调，事件的 value 为该行文字，index 为行号\n"
    "    onaction: “更多操作”按钮的点击回调\n\n"
    "返回:\n"
    "    组件对象；选择后其数据的 value 和 index 为所选的行"};

py::object choicerows(Args& a) {
    py::dict kw = a.kwargs();
    py::dict data;
    setitem(data, "items"_id, a[0]);
    setitem(data, "label"_id, a[1]);
    setitem(data, "selected"_id, py::int_(0));
    setitem(data, "border"_id, component::option(kw, "border"_id, Py_True));
    setitem(data, "width"_id, component::option(kw, "width"_id, py::int_(200)));
    setitem(data, "moreActions"_id, component::option(kw, "more"_id, Py_False));
    py::object event_data = component::option(kw, "eventData"_id, Py_None);
    py::object onchange = component::option(kw, "onchange"_id, Py_None);
    py::object onaction = component::option(kw, "onaction"_id, Py_None);

    py::object wrap_change =
        component::handler("wrap_change", "choicerows.<locals>.wrap_change", WrapChange{onchange, event_data});
    py::dict handlers;
    setitem(handlers, "mychange"_id, wrap_change);
    setitem(handlers, "myaction"_id, onaction);
    py::object c = component::vuetify(kTemplate, {{"data"_id, data}, {"eventData"_id, event_data}, {"handlers"_id, handlers}});
    lk::state_of<WrapChange>(wrap_change).component = c;
    return c;
}

}  // namespace

}  // namespace lk::choicerows

LK_MODULE(choicerows, "lumenkit.lk_ui.choicerows") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("handle_event_data") = lk::from_import("lk_core.utils", "handle_event_data");
    lk::define(m, lk::choicerows::choicerows_spec, lk::choicerows::choicerows);
}
