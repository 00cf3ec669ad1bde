// Badge: a badge mark around one empty div. Every keyword becomes an attribute of the element,
// kebab-cased, through the bound "options" dictionary.
#include "lk/kit.hpp"

namespace lk::badge {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(<el-badge v-bind="data.options"><div></div></el-badge>)vue";

const FuncSpec badge_spec{
    "badge", sig({"**kwargs"}),
    "创建徽章组件：包住一个空的 div。\n\n"
    "参数:\n"
    "    任意关键字，下划线换成连字符后作为 el-badge 的属性（如 value、max、is_dot、type、hidden）\n\n"
    "返回:\n"
    "    徽章组件"};

py::object badge(Args& a) {
    py::dict options, data;
    component::copy_kebab(a.kwargs(), options);
    setitem(data, "options"_id, options);
    return component::vuetify(kTemplate, {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::badge

LK_MODULE(badge, "lumenkit.lk_ui.badge") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("myprint") = lk::from_import("lk_core.print", "myprint");
    lk::call(lk::global("myprint"_id), py::str("this is module badge"));
    lk::define(m, lk::badge::badge_spec, lk::badge::badge);
}
