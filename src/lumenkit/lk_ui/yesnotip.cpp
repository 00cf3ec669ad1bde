// Yesnotip: a trigger that opens a confirmation bubble with two buttons; the answer arrives as
// one of two events. The bubble's content is the component's with-block area, and `ref_slot`
// is the area after the trigger button.
#include "lk/kit.hpp"

namespace lk::yesnotip {
namespace {

namespace component = lk::component;

// Fills a data dictionary with texts and button types, renders it through one template, and
// attaches a second area to the resulting component. The template has two places for content: the
// marked div inside the bubble, and a div in the trigger whose id is generated here. That id must
// be in the data before the component is made, and the area is then made from the same id. Both
// answers always have an entry in the handlers, a do-nothing callable standing in for an absent
// callback.
const lk::Text kTemplate = R"vue(<div style="display: contents">
  <el-popconfirm :title="data.title" :confirm-button-text="data.confirm_button_text" :cancel-button-text="data.cancel_button_text" :confirm-button-type="data.confirm_button_type" :cancel-button-type="data.cancel_button_type" :placement="data.placement" \@confirm="onserver('onconfirm')" \@cancel="onserver('cancel')">
    <template #reference>
      <div>
        <el-button v-show="data.button_text">{{ data.button_text }}</el-button>
        <div :id="data.ref_slot_id"></div>
      </div>
    </template>
    <div data-content="true"></div>
  </el-popconfirm>
</div>)vue";

// An answer without a callback: a callable of no parameters that does nothing, one per entry.
py::object nothing() {
    // Made on the first call and shared by all later ones; only the function object is new each
    // time.
    static const Sig* no_parameters = sig({});
    return function({"<lambda>", no_parameters, nullptr, "yesnotip.<locals>.<lambda>"}, [](Args&) {});
}

const FuncSpec yesnotip_spec{
    "yesnotip", sig({"**kwargs"}),
    "创建气泡确认框组件：点击触发按钮弹出带确认、取消两个按钮的气泡。\n"
    "在 with 块中创建的组件放入气泡内；ref_slot 是触发按钮之后的区域。\n\n"
    "参数:\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    title: 气泡标题，默认 \"yesnotip\"\n"
    "    confirm_button_text: 确认按钮文字，默认 \"确认\"\n"
    "    cancel_button_text: 取消按钮文字，默认 \"取消\"\n"
    "    confirm_button_type: 确认按钮类型，默认 \"primary\"\n"
    "    cancel_button_type: 取消按钮类型，默认 \"default\"\n"
    "    placement: 气泡位置，默认 \"top-start\"\n"
    "    button_text: 触发按钮文字，默认与 placement 相同；为空字符串时不显示按钮\n"
    "    onconfirm: 按确认时的回调，默认什么也不做\n"
    "    oncancel: 按取消时的回调，默认什么也不做\n\n"
    "返回:\n"
    "    气泡确认框组件，带触发区域 ref_slot"};

py::object yesnotip(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    setitem(data, "title"_id, component::option(kw, "title"_id, "yesnotip"_id));
    setitem(data, "confirm_button_text"_id, component::option(kw, "confirm_button_text"_id, "确认"_id));
    setitem(data, "cancel_button_text"_id, component::option(kw, "cancel_button_text"_id, "取消"_id));
    setitem(data, "confirm_button_type"_id, component::option(kw, "confirm_button_type"_id, "primary"_id));
    setitem(data, "cancel_button_type"_id, component::option(kw, "cancel_button_type"_id, "default"_id));
    setitem(data, "placement"_id, component::option(kw, "placement"_id, "top-start"_id));
    py::object button_text = dict_get(kw, "button_text"_id);
    setitem(data, "button_text"_id, button_text ? button_text : getitem(data, "placement"_id));
    py::str ref_slot_id(component::element_prefix() + "-ref_slot");
    setitem(data, "ref_slot_id"_id, ref_slot_id);

    py::object onconfirm = dict_get(kw, "onconfirm"_id);
    py::object oncancel = dict_get(kw, "oncancel"_id);
    py::dict handlers;
    setitem(handlers, "onconfirm"_id, onconfirm ? onconfirm : nothing());
    setitem(handlers, "cancel"_id, oncancel ? oncancel : nothing());

    py::object tip = component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, handlers}});
    set_attr(tip, "ref_slot"_id, component::area(tip, py::int_(0), ref_slot_id));
    return tip;
}

}  // namespace
}  // namespace lk::yesnotip

LK_MODULE(yesnotip, "lumenkit.lk_ui.yesnotip") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});
    lk::define(m, lk::yesnotip::yesnotip_spec, lk::yesnotip::yesnotip);
}
