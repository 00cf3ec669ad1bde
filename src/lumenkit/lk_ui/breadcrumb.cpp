// Breadcrumb: a trail of items whose route targets the browser pack's own items navigate to.
#include "lk/kit.hpp"

namespace lk::breadcrumb {
namespace {

namespace component = lk::component;

// An icon separator blanks the text one.
const lk::Text kTemplate = R"vue(<el-breadcrumb :separator="data.separator_icon ? '' : data.separator" :separator-icon="data.separator_icon">
  <el-breadcrumb-item v-for="(item, index) in data.items" :key="index" :to="item.to" :replace="item.replace">{{item.name}}</el-breadcrumb-item>
</el-breadcrumb>)vue";

const FuncSpec breadcrumb_spec{"breadcrumb", sig({"**kwargs"}),
                               "创建面包屑导航：各条目带路由目标，由浏览器端组件导航。"};

py::object breadcrumb(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    py::list no_items;
    setitem(data, "items"_id, component::option(kw, "items"_id, no_items));
    setitem(data, "separator"_id, component::option(kw, "separator"_id, "/"_id));
    setitem(data, "separator_icon"_id, component::option(kw, "separator_icon"_id, ""_id));
    return component::vuetify(kTemplate, {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::breadcrumb

LK_MODULE(breadcrumb, "lumenkit.lk_ui.breadcrumb") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::breadcrumb::breadcrumb_spec, lk::breadcrumb::breadcrumb);
}
