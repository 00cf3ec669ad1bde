// Avatar: a picture, text or icon. Every keyword becomes an attribute of the element, kebab-cased,
// through the bound "options" dictionary; the text is also the element's content.
#include "lk/kit.hpp"

namespace lk::avatar {
namespace {

namespace component = lk::component;

const lk::Text kTemplate =
    R"vue(<el-avatar v-bind="data.options" \@change="(value) => onserver('onchange', value)">{{ data.text }}</el-avatar>)vue";

const FuncSpec avatar_spec{
    "avatar", sig({"**kwargs"}),
    "创建头像组件：图片、文字或图标。\n\n"
    "参数:\n"
    "    src: 图片地址，默认空字符串\n"
    "    text: 显示的文字，默认空字符串\n"
    "    任意关键字（含 src、text），下划线换成连字符后作为 el-avatar 的属性（如 size、shape、icon、fit）\n\n"
    "返回:\n"
    "    头像组件"};

py::object avatar(Args& a) {
    py::dict kw = a.kwargs();
    py::dict options, data;
    component::copy_kebab(kw, options);
    setitem(data, "options"_id, options);
    setitem(data, "src"_id, component::option(kw, "src"_id, ""_id));
    setitem(data, "text"_id, component::option(kw, "text"_id, ""_id));
    return component::vuetify(kTemplate, {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::avatar

LK_MODULE(avatar, "lumenkit.lk_ui.avatar") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::avatar::avatar_spec, lk::avatar::avatar);
}
