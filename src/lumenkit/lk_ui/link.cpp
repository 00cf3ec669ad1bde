// Link: a text link with optional icons and image. Every click is handled in the browser by a
// script kept in the component's data: web addresses open in a new tab, mail addresses go to the
// browser, anything else is an in-app route. No event reaches the server.
#include "lk/kit.hpp"

namespace lk::link {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(<el-link \@click="invoke_js('handleLinkClick')" :type="data.type || undefined" :href="data.href" :target="data.target" :disabled="data.disabled" :underline="data.underline" :style="data.style">
  <el-icon v-if="data.icon" :color="data.typeColor" style="margin-right: 5px;">
    <component :is="data.icon"></component>
  </el-icon>
  <el-image v-if="data.image" :src="data.image" style="width: 18px; height: 18px; margin-right: 3px; vertical-align: middle;"></el-image>
  {{ data.label }}
  <el-icon v-if="data.right_icon" :color="data.typeColor" style="margin-left: 5px;">
    <component :is="data.right_icon"></component>
  </el-icon>
</el-link>)vue";

// Pages opened in a new tab get no handle on this one (noopener) and no referrer.
const lk::Text kClickScript = R"vue(event.preventDefault();
var path = data.href_spa || data.href;
if (path) {
  if (path.startsWith('http://') || path.startsWith('https://')) {
    window.open(path, '_blank', 'noopener,noreferrer');
  } else if (path.startsWith('mailto:')) {
    window.location.href = path;
  } else if (data.target === '_blank') {
    window.open(window.location.origin + window.location.pathname + '#' + path, '_blank', 'noopener,noreferrer');
  } else {
    window.router.push(path);
  }
})vue";

// Link type -> icon colour; any other type gets the first one's.
py::object type_color(py::handle type) {
    static lk::Once made;
    PyObject* colors = made.get([] {
        py::dict map;
        map["primary"] = "#409eff";
        map["success"] = "#67c23a";
        map["warning"] = "#e6a23c";
        map["danger"] = "#f56c6c";
        map["info"] = "#909399";
        map[""] = "#409eff";
        return map;
    });
    py::object found = dict_get(colors, type);
    return found ? found : py::reinterpret_borrow<py::object>("#409eff"_id);
}

const FuncSpec link_spec{"link", sig({"label", "**kwargs"}),
                         "创建链接：网址在新标签页打开，mailto: 地址交给浏览器，其余作为应用内路由。"};

py::object link(Args& a) {
    py::object label = a[0];
    py::dict kw = a.kwargs();
    py::object type = component::option(kw, "type"_id, ""_id);
    py::object href = component::option(kw, "href"_id, ""_id);
    py::object href_spa = component::option(kw, "href_spa"_id, ""_id);
    // Without an href the label is the target, opened in a new tab.
    py::object target = truthy(href) ? component::option(kw, "target"_id, "_self"_id) : py::str("_blank");
    if (!truthy(href)) href = label;
    if (truthy(href_spa)) href = py::str("");  // the click script navigates by href_spa

    py::dict data;
    setitem(data, "type"_id, type);
    setitem(data, "typeColor"_id, type_color(type));
    setitem(data, "href"_id, href);
    setitem(data, "target"_id, target);
    setitem(data, "disabled"_id, component::option(kw, "disabled"_id, Py_False));
    setitem(data, "underline"_id, component::option(kw, "underline"_id, "hover"_id));
    setitem(data, "label"_id, label);
    setitem(data, "icon"_id, component::option(kw, "icon"_id, ""_id));
    setitem(data, "right_icon"_id, component::option(kw, "right_icon"_id, ""_id));
    setitem(data, "image"_id, component::option(kw, "image"_id, ""_id));
    setitem(data, "style"_id, "margin:4px"_id);
    setitem(data, "href_spa"_id, href_spa);
    setitem(data, "handleLinkClick"_id, kClickScript);
    return component::vuetify(kTemplate, {{"data"_id, data}}, kw);
}

}  // namespace
}  // namespace lk::link

LK_MODULE(link, "lumenkit.lk_ui.link") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::link::link_spec, lk::link::link);
}
