// Raw HTML pane: a whole HTML document, as text or as a URL, shown in an inline frame that by
// default sizes itself once to its content. A `vuetify` template component. The document is
// shown as given (it is markup on purpose): callers pass trusted markup only.
#include "lk/kit.hpp"

namespace lk::markuppane {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(
        <iframe id="myIframe" :srcdoc="data.srcdoc" :src="data.src" :onload="data.js" :style="data.style"></iframe>
    )vue";

// The frame's load handler (`this` is the frame): at the first change of the body's tree after
// a load, the frame takes the body's height.
const lk::Text kResizeScript = R"js(
            var iframe = this;
            var only = false;
            var observer = new MutationObserver(function() {
                // 每次 DOM 变动时调整高度
                if(!only){ iframe.style.height = iframe.contentWindow.document.body.scrollHeight + 5 + 'px'; only = true; }
            });
            // 观察 iframe 内部的 DOM 变动
            observer.observe(iframe.contentWindow.document.body, {childList: true, subtree: true});
        )js";

const FuncSpec markuppane_spec{
    "markuppane", sig({{"srcdoc", nullptr}, {"height", "auto"}, "**kwargs"}),
    "在内嵌框架中显示一份完整的 HTML 文档（srcdoc 文本或 src 网址）；height 为 \"auto\" 时按内容自动调整高度。"
    "文档原样显示，不做转义，只传入可信的标记。"};

py::object markuppane(Args& a) {
    py::object height = a[1];
    py::dict kw = a.kwargs();
    bool sized = check(PyObject_RichCompareBool(height.ptr(), "auto"_id, Py_NE)) != 0;
    bool bordered = truthy(component::option(kw, "border"_id, Py_True));

    py::dict data;
    setitem(data, "srcdoc"_id, a[0]);
    setitem(data, "src"_id, component::option(kw, "src"_id, ""_id));
    setitem(data, "js"_id, sized ? py::handle(""_id) : py::handle(kResizeScript));
    py::object style = steal(PyUnicode_FromFormat("width: 100%%; height: %S%s; %s max-height:1200px", height.ptr(),
                                                  sized ? "px" : "",
                                                  bordered ? "border: 1px solid #ccc;" : "border: none;"));
    setitem(data, "style"_id, style);
    return component::vuetify(kTemplate, {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::markuppane

LK_MODULE(markuppane, "lumenkit.lk_ui.markuppane") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::markuppane::markuppane_spec, lk::markuppane::markuppane);
}
