// Panes: one row on the 24-span grid whose columns are framed one by one, each optionally with a
// small label tab in its top-left corner; returns one area handle per column. The twin of
// `columns` (grid.hpp).
#include "lk/kit.hpp"

#include "grid.hpp"

namespace lk::panes {
namespace {

namespace component = lk::component;

// The column is a flex box so that the pane inside, with `flex: 1`, fills its height. Only
// "middle" and "bottom" have alignment rules; other values leave the content at the top. Below
// 768px the columns take the full width and stack, so each but the last gets a gap under it. The
// `!important` on the margins is needed to win over margins set in inline styles, such as the
// row's own 16px.
const lk::Text kStyleSheet = R"vue(
.panes-container .el-col {
  display: flex;
  flex-direction: column;
}
.panes-container .col-container {
  flex: 1;
}
.panes-container .col-container[data-align="middle"] {
  display: flex;
  flex-direction: column;
  justify-content: center;
}
.panes-container .col-container[data-align="bottom"] {
  display: flex;
  flex-direction: column;
  justify-content: flex-end;
}
* > .panes-container:last-child {
  margin-bottom: 0 !important;
}
@media only screen and (max-width: 767px) {
  .panes-container .el-col-xs-24.is-guttered {
    margin-bottom: 16px !important;
    display: block !important;
    height:100px !important;
  }
  .panes-container .el-col-xs-24.is-guttered:last-child {
    margin-bottom: 0 !important;
  }
}
)vue";

// Positioned against the `position: relative` of the el-col that `column` writes. The text lands
// inside a single-quoted attribute, so it must hold no single quote.
constexpr const char* kLabelStyle =
    "position: absolute; top: 0; left: 10px; background: transparent; border: 1px solid #dcdfe6; "
    "border-left: none; border-top: none; border-radius: 0 0 4px 0; padding: 2px 8px; font-weight: normal; "
    "font-size: smaller; color: #606266; z-index: 1;";

std::string column(const std::string& span, const py::str& id, const std::string& align, py::handle label,
                   bool bordered) {
    bool labelled = truthy(label);
    std::string markup = "<el-col :span='" + span +
                         "' :xs='24' class='is-guttered' style='min-width:0; position: relative;'>";
    if (labelled)
        markup += std::string("<div class='pane-label' style='") + kLabelStyle + "'>" + component::escaped(label) +
                  "</div>";
    const char* padding = !bordered ? "0" : labelled ? "32px 16px 16px 16px" : "16px 16px 16px 16px";
    const char* border = bordered ? "border:1px solid #dcdfe6; border-radius:4px;" : "";
    return markup + "<div id='" + text_of(id) + "' class='col-container' data-align='" + align +
           "' style='padding:" + padding + "; " + border + " height:100%; position: relative;'></div></el-col>";
}

const FuncSpec panes_spec{"panes", sig({{"cols", 2}, "**kwargs"}),
                          "创建分栏面板：每栏单独加框，可在左上角显示标签，返回各栏的区域句柄。"};

py::object panes(Args& a) {
    std::vector<std::string> spans = grid::spans(a[0]);
    py::dict kw = a.kwargs();
    grid::Options options(kw);
    py::object labels = component::option(kw, "labels"_id, py::list());
    py::object css_class = component::option(kw, "css_class"_id, ""_id);
    bool bordered = truthy(options.border);

    std::string prefix = component::element_prefix();
    std::string align = component::escaped(options.align);
    std::vector<py::str> ids;
    std::vector<py::object> pane_labels;
    std::string markup;
    for (size_t i = 0; i < spans.size(); ++i) {
        ids.push_back(grid::column_id(prefix, i));
        bool listed = Py_ssize_t(i) < check(PyObject_Size(labels.ptr()));
        pane_labels.push_back(listed ? getitem(labels, py::int_(i)) : py::str(""));
        markup += column(spans[i], ids.back(), align, pane_labels.back(), bordered);
    }

    py::dict data;
    setitem(data, "align"_id, options.align);
    setitem(data, "css_class"_id, css_class);
    setitem(data, "_css"_id, kStyleSheet);
    std::string template_text = "<div :class=\"['panes-container', data.css_class]\" style=\"" +
                                options.row_style("margin-bottom: 16px;"_id) + "\">" + options.row(markup);

    py::object row = component::vuetify(py::str(template_text), {{"data"_id, data}});
    py::list handles = grid::areas(row, ids);
    // Each handle tells its pane's label; the tab itself is fixed in the template.
    for (size_t i = 0; i < pane_labels.size(); ++i) set_attr(handles[i], "label"_id, pane_labels[i]);
    return handles;
}

}  // namespace
}  // namespace lk::panes

LK_MODULE(panes, "lumenkit.lk_ui.panes") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});
    lk::define(m, lk::panes::panes_spec, lk::panes::panes);
}
