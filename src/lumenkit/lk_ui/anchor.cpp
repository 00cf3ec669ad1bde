// Anchor: an in-page table of contents. A click on an entry scrolls smoothly to the element whose
// id the entry names, by the entry's own binding rather than the browser's jump to a hash.
#include "lk/kit.hpp"

namespace lk::anchor {
namespace {

namespace component = lk::component;

// An entry whose id names no element leaves the page where it is.
const lk::Text kTemplate = R"vue(
    <el-anchor :offset="70">
        <el-anchor-link
            v-for="link in data.links"
            :href="link.href"
            mark="true"
            \@click.prevent="link.href = link.href.replace('#', ''); const anchorEl = $el.ownerDocument.getElementById(link.href); if (anchorEl) anchorEl.scrollIntoView({ behavior: 'smooth' });"
        >{{ link.title }}</el-anchor-link>
    </el-anchor>
)vue";

const lk::Text kStyleSheet = R"vue(
.el-anchor__link {
  font-size : smaller;
  color: #606266;
}
.el-anchor__link:hover {
  color: #409eff;
}
.el-anchor__link.is-active {
  color: #409eff;
  font-weight: bold;
}
)vue";

const FuncSpec anchor_spec{"anchor", sig({"links", "**kwargs"}),
                           "创建页内锚点目录：点击条目平滑滚动到条目所指 id 的元素。"};

py::object anchor(Args& a) {
    py::object data = component::data_from(a.kwargs());
    setitem(data, "links"_id, a[0]);
    setitem(data, "_css"_id, kStyleSheet);
    return component::vuetify(call(global("dedent"_id), kTemplate), {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::anchor

LK_MODULE(anchor, "lumenkit.lk_ui.anchor") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("dedent") = lk::from_import("textwrap", "dedent");
    lk::define(m, lk::anchor::anchor_spec, lk::anchor::anchor);
}
