// Descriptions: a titled list of label and value rows, sample rows unless items are given.
#include "lk/kit.hpp"

namespace lk::descriptions {
namespace {

namespace component = lk::component;

// Renders rows of label and content from the component's data, with no handlers, so nothing is
// sent back from the browser. Each row is indexed by position, 0 for the label and 1 for the
// content, and the sample rows are built in that shape.
const lk::Text kTemplate = R"vue(<el-descriptions :title="data.title" :border="data.border" :direction="data.direction">
  <el-descriptions-item v-for="(item, index) in data.items" :key="index" :label="item[0]">{{ item[1] }}</el-descriptions-item>
</el-descriptions>)vue";

// A new list each call, so a page script that changes its rows changes only its own.
py::list sample_rows() {
    static const char* const rows[][2] = {
        {"用户名", "lumen_user"},
        {"手机号", "13800000000"},
        {"居住地", "苏州"},
        {"备注", "学校"},
        {"详细地址", "江苏省苏州市吴中区吴中大道1188号"},
    };
    py::list items;
    for (const auto& row : rows) {
        // A separate list per row as well, so editing one cell cannot reach another call's rows.
        py::list pair;
        pair.append(py::str(row[0]));
        pair.append(py::str(row[1]));
        items.append(pair);
    }
    return items;
}

const FuncSpec descriptions_spec{
    "descriptions", sig({"**kwargs"}),
    "创建描述列表组件：带标题的若干行“标签—内容”。\n\n"
    "参数:\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    border: 是否带边框，默认 False\n"
    "    direction: 排列方向（horizontal、vertical），默认 \"horizontal\"\n"
    "    title: 标题，默认空字符串\n"
    "    items: 行的列表，每行是 (标签, 内容) 两项；默认五行示例\n\n"
    "返回:\n"
    "    描述列表组件"};

py::object descriptions(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    setitem(data, "border"_id, component::option(kw, "border"_id, Py_False));
    setitem(data, "direction"_id, component::option(kw, "direction"_id, "horizontal"_id));
    setitem(data, "title"_id, component::option(kw, "title"_id, ""_id));
    py::object items = dict_get(kw, "items"_id);
    setitem(data, "items"_id, items ? items : sample_rows());
    return component::vuetify(kTemplate, {{"data"_id, data}});
}

}  // namespace
}  // namespace lk::descriptions

LK_MODULE(descriptions, "lumenkit.lk_ui.descriptions") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::descriptions::descriptions_spec, lk::descriptions::descriptions);
}
