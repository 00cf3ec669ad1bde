// Affix: content pinned while the page scrolls. Its children are template markup, written into
// the template as given.
#include "lk/kit.hpp"

#include <string>

namespace lk::affix {
namespace {

namespace component = lk::component;

// Used when the caller gives no children. It is template markup like any other children value, so
// it too goes into the template unescaped.
const lk::Text kChildren = "<el-button type='primary'>固定在顶部</el-button>";

// The four bindings read the keys that affix() writes into data, so a key renamed there must be
// renamed here too. The attribute is spelled z-index while its key is z_index.
constexpr const char* kOpen =
    R"vue(<el-affix :offset="data.offset" :position="data.position" :z-index="data.z_index" :target="data.target">)vue";
constexpr const char* kClose = "</el-affix>";

const FuncSpec affix_spec{
    "affix", sig({"**kwargs"}),
    "创建固钉组件：页面滚动时固定显示其中的内容。\n\n"
    "参数:\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    children: 固定显示的内容，Vue 模板标记，原样写入模板（不转义），只能传入可信的标记，"
    "不能含用户输入；默认 \"<el-button type='primary'>固定在顶部</el-button>\"\n"
    "    offset: 偏移距离，默认 0\n"
    "    position: 固定位置（top、bottom），默认 \"top\"\n"
    "    z_index: 层级，默认 100\n"
    "    target: 容器的选择器，默认空字符串\n\n"
    "返回:\n"
    "    固钉组件"};

py::object affix(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    py::object children = component::option(kw, "children"_id, kChildren);
    setitem(data, "offset"_id, component::option(kw, "offset"_id, py::int_(0)));
    setitem(data, "position"_id, component::option(kw, "position"_id, "top"_id));
    setitem(data, "z_index"_id, component::option(kw, "z_index"_id, py::int_(100)));
    setitem(data, "target"_id, component::option(kw, "target"_id, ""_id));
    // Markup by design: the page script's own, so it is not escaped. Joined as str objects, so
    // any text of it (a lone surrogate too) reaches the template as given.
    py::str template_text = concat({py::str(kOpen), py::str(children), py::str(kClose)});
    return component::vuetify(template_text, {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::affix

LK_MODULE(affix, "lumenkit.lk_ui.affix") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::affix::affix_spec, lk::affix::affix);
}
