// Dialog: a modal dialog with a child area and Cancel and Confirm buttons, hidden until its
// first open(). `onclose` hears which button closed it.
#include "lk/kit.hpp"

namespace lk::dialog {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(<div :style="{ display: data.dialogInited ? 'contents' : 'none' }">
  <!-- 对话框组件 -->
  <el-dialog :model-value="data.dialogVisible" @update:model-value="data.dialogVisible = $event" v-bind="data.options" \@closed="onserver('onclose', data.confirm);">
    <!-- 使用同一个数据容器引用 -->
    <div ref="dialogContent" data-content="true" style="padding: 20px;"></div>
    <template #footer>
      <div class="dialog-footer">
        <el-button \@click="data.dialogVisible = false; data.confirm = false">Cancel</el-button>
        <el-button type="primary" \@click="data.dialogVisible = false; data.confirm = true">Confirm</el-button>
      </div>
    </template>
  </el-dialog>
</div>)vue";

// open() and close() write through the `data` property, which pushes what is pending before
// each write, and push their own last write before returning.
struct Show {
    bool open;
    py::object dialog;
    void refs(auto&& visit) { visit(dialog); }

    void operator()(Args&) {
        setitem(attr(dialog, "data"_id), "dialogVisible"_id, py::bool_(open));
        if (open) setitem(attr(dialog, "data"_id), "dialogInited"_id, Py_True);
        method(dialog, "_check_data_update"_id);
    }
};

const FuncSpec dialog_spec{
    "dialog", sig({{"title", "对话框"}, "**kwargs"}),
    "创建对话框组件：在 with 块中创建的组件放入对话框内容区，底部有 Cancel 与 Confirm 按钮。\n"
    "对话框在第一次调用 open() 之前不显示。\n\n"
    "参数:\n"
    "    title: 标题，默认 \"对话框\"\n"
    "    onclose: 对话框关闭后的回调，事件的值为是否按了 Confirm（True 或 False），默认 None\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    handlers: 事件处理字典（直接写入 onclose，不复制）\n"
    "    其他关键字（如 width、close_on_click_modal、destroy_on_close），下划线换成连字符后"
    "作为 el-dialog 的属性；width 默认 \"50%\"，destroy_on_close 默认 False\n\n"
    "返回:\n"
    "    对话框组件，带方法 open() 与 close()"};

py::object dialog(Args& a) {
    static const Sig* no_parameters = sig({});
    py::dict kw = a.kwargs();
    py::object onclose = component::take(kw, "onclose"_id, Py_None);
    py::object handlers = component::take(kw, "handlers"_id, py::dict());
    if (truthy(onclose)) setitem(handlers, "onclose"_id, onclose);

    // The data holds the options: neither the data nor the handlers go among them.
    py::object data = component::take(kw, "data"_id, py::dict());
    setitem(data, "dialogVisible"_id, Py_True);
    setitem(data, "dialogInited"_id, Py_False);
    setitem(data, "confirm"_id, Py_False);

    py::dict options;
    component::copy_kebab(kw, options);
    if (!contains(options, "width"_id)) setitem(options, "width"_id, "50%"_id);
    if (!contains(options, "destroy-on-close"_id)) setitem(options, "destroy-on-close"_id, Py_False);
    setitem(options, "title"_id, a[0]);
    setitem(data, "options"_id, options);

    py::object box = component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, handlers}});
    set_attr(box, "open"_id,
             function({"open", no_parameters, "打开对话框。", "dialog.<locals>.open"}, Show{true, box}));
    set_attr(box, "close"_id,
             function({"close", no_parameters, "关闭对话框。", "dialog.<locals>.close"}, Show{false, box}));
    return box;
}

}  // namespace
}  // namespace lk::dialog

LK_MODULE(dialog, "lumenkit.lk_ui.dialog") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::dialog::dialog_spec, lk::dialog::dialog);
}
