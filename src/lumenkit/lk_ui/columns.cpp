// Columns: one row on the 24-span grid in one bordered box, optionally with a divider between
// neighbouring columns; returns one area handle per column. The twin of `panes` (grid.hpp).
#include "lk/kit.hpp"

#include "grid.hpp"

namespace lk::columns {
namespace {

namespace component = lk::component;

// Turns a column count or a list of relative widths into one block of markup, creates a component
// from it and returns an area for each column. Spans, ids, alignment and border are written into
// the text itself, so the ids generated in the loop are what later tie each area to its element.
// The class names here must match those in `column` and the outer element. "middle" and "bottom"
// have rules of their own; another `align` value, "top" included, leaves content in normal flow
// from the top.
const lk::Text kStyleSheet = R"vue(
.column-container {
  width: 100%;
  box-sizing: border-box;
  overflow: hidden;
}
.column-container > .el-row {
  display: flex;
  align-items: stretch;
}
.column-container .el-col {
  box-sizing: border-box;
  position: relative;
  display: flex;
  flex-direction: column;
}
.column-container .mycol {
  position: relative;
  min-height: 1px;
  flex: 1;
  display: flex;
  flex-direction: column;
}
.column-container .mycol > .col-container {
  flex: 1;
}
.column-container .column-divider {
  width: 1px;
}
.column-container .col-container {
  box-sizing: border-box;
  width: 100%;
  flex: 1;
  position: relative;
}
.column-container .col-container[data-align="middle"] {
  display: flex;
  flex-direction: column;
  justify-content: center;
}
.column-container .col-container[data-align="bottom"] {
  display: flex;
  flex-direction: column;
  justify-content: flex-end;
}
)vue";

// Has a width but no height: it gets its height from `align-items: stretch` on the row, and would
// collapse without it.
constexpr const char* kDivider =
    R"vue(<div class='column-divider' style='width: 1px; background-color: #dcdfe6;'></div>)vue";

constexpr const char* kRowBorder = "border: 1px solid #dcdfe6; border-radius: 4px; padding: 16px;";

std::string column(const std::string& span, const py::str& id, const std::string& align) {
    return "<el-col :span='" + span +
           "' :xs='24' class='mycol is-guttered' style='min-width:0; position: relative;'><div id='" +
           text_of(id) + "' class='col-container' data-align='" + align +
           "' style='height:100%; position: relative;'></div></el-col>";
}

const FuncSpec columns_spec{"columns", sig({{"cols", 2}, "**kwargs"}),
                            "创建分栏布局：一行等宽或按比例分配的栏，返回各栏的区域句柄。"};

py::object columns(Args& a) {
    std::vector<std::string> spans = grid::spans(a[0]);
    py::dict kw = a.kwargs();
    grid::Options options(kw);
    py::object show_divider = component::option(kw, "show_divider"_id, Py_False);
    bool divided = truthy(show_divider), bordered = truthy(options.border);

    std::string prefix = component::element_prefix();
    std::string align = component::escaped(options.align);
    std::vector<py::str> ids;
    std::string markup;
    for (size_t i = 0; i < spans.size(); ++i) {
        ids.push_back(grid::column_id(prefix, i));
        if (i > 0 && divided) markup += kDivider;
        markup += column(spans[i], ids.back(), align);
    }

    py::dict data;
    setitem(data, "align"_id, options.align);
    setitem(data, "justify"_id, options.justify);
    setitem(data, "show_divider"_id, show_divider);
    setitem(data, "border"_id, options.border);
    setitem(data, "_css"_id, kStyleSheet);
    py::str border_style(bordered ? kRowBorder : "");
    std::string template_text = std::string("<div class=\"column-container\" data-show-divider=\"") +
                                (divided ? "true" : "false") + "\" data-border=\"" + (bordered ? "true" : "false") +
                                "\" style=\"" + options.row_style(border_style.ptr()) + "\">" + options.row(markup);

    py::object row = component::vuetify(py::str(template_text), {{"data"_id, data}});
    return grid::areas(row, ids);
}

}  // namespace
}  // namespace lk::columns

LK_MODULE(columns, "lumenkit.lk_ui.columns") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});
    lk::define(m, lk::columns::columns_spec, lk::columns::columns);
}
