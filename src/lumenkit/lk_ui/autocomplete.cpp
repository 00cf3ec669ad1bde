// Autocomplete: a text field whose suggestions the browser filters by prefix; the chosen item
// goes to the page script. A single-file Vue component registered through `loadvue`.
#include "lk/kit.hpp"

namespace lk::autocomplete {

namespace {

namespace component = lk::component;

// The suggestion list is read once, at mount, from the items of the fetched data, and stays empty
// when there are none. An empty query hands back the whole list; otherwise both sides are
// lowercased and the match must sit at index 0, so "ap" finds "Apple" but not "Grape". Each item
// therefore needs a text `value`.
const lk::Text kVueTemplateBasic = R"vue(<template>
  <div class="demo-autocomplete">
    <el-autocomplete
      v-model="state1"
      :fetch-suggestions="querySearch"
      clearable
      class="w-50"
      placeholder="Please enter search content"
      @select="handleSelect"
    />
  </div>
</template>

<script>
module.exports = {
  name: "AutoCompleteComponent",
  data() {
    return {
      state1: "",
      items: [],
    };
  },
  mounted() {
    const data = this.fetchData();
    if (data && data.items) {
      this.items = data.items;
    }
  },
  methods: {
    querySearch(queryString, cb) {
      const results = queryString ? this.items.filter(this.createFilter(queryString)) : this.items;
      cb(results);
    },
    createFilter(queryString) {
      return (item) => item.value.toLowerCase().indexOf(queryString.toLowerCase()) === 0;
    },
    handleSelect(item) {
      this.webbridge.forwardData(this, "onSelect", item);
    },
  },
};
</script>
)vue";

const FuncSpec autocomplete_spec{
    "autocomplete", sig({"autocomplete_data", {"onselect", nullptr}}),
    "创建一个自动补全输入框组件：输入时按前缀（不分大小写）筛选建议，选中一项时调用 onselect。\n\n"
    "参数:\n"
    "    autocomplete_data: 组件数据字典（直接使用，不复制），其 \"items\" 为建议列表，"
    "每项是带 \"value\"（显示与匹配的文字）的字典\n"
    "    onselect: 选中建议时的处理函数，按参数个数调用：无参数、事件对象（其 value 为所选项），"
    "或会话状态与所选项\n\n"
    "返回:\n"
    "    组件句柄，带 id 和可读写的 data 属性"};

// The handlers dictionary is passed even when it is empty. Its key must stay "onSelect", the name
// handleSelect forwards the chosen item under.
py::object autocomplete(Args& a) {
    py::dict handlers;
    if (truthy(a[1])) setitem(handlers, "onSelect"_id, a[1]);
    return component::loadvue(
        {{"template"_id, global("vue_template_basic"_id)}, {"data"_id, a[0]}, {"handlers"_id, handlers}});
}

}  // namespace

}  // namespace lk::autocomplete

LK_MODULE(autocomplete, "lumenkit.lk_ui.autocomplete") {
    m.attr("loadvue") = lk::from_import("lk_core", "loadvue");
    // Set as a module attribute because autocomplete() fetches the template by this name through
    // global() on each call, instead of using the constant directly.
    m.attr("vue_template_basic") = py::handle(lk::autocomplete::kVueTemplateBasic);
    lk::define(m, lk::autocomplete::autocomplete_spec, lk::autocomplete::autocomplete);
}
