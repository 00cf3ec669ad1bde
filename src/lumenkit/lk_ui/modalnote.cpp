// Modal note: one message box (alert, confirm or prompt) popped up as the browser mounts the
// single-file component, and `onclose` told how the user closed it.
#include "lk/kit.hpp"

namespace lk::modalnote {
namespace {

namespace component = lk::component;

// The template is empty because the box is drawn by ElMessageBox and not by this component.
// Mounting reads `data.type` and runs one of the three methods, and a type other than "confirm" or
// "prompt" falls through to the alert. Each box is a promise: OK fulfils it and sends true, or the
// typed text for a prompt, while Cancel and the close button both reject it and send false. The
// alert has a rejection callback that does nothing, since without one a dismissed alert would end
// as an unhandled rejection.
const lk::Text kComponent = R"vue(<template></template>

<script>
module.exports = {
  mounted() {
    const data = this.fetchData();
    if (data.type === "confirm") {
      this.confirm();
    } else if (data.type === "prompt") {
      this.prompt();
    } else {
      this.alert();
    }
  },
  methods: {
    alert() {
      const data = this.fetchData();
      ElMessageBox.alert(data.message, data.title, {
        confirmButtonText: "OK",
        type: "warning",
      }).then(
        () => this.webbridge.forwardData(this, "onclose", true),
        // Closed other than by OK: nothing to tell, and nothing left unhandled.
        () => {},
      );
    },
    confirm() {
      const data = this.fetchData();
      ElMessageBox.confirm(data.message, data.title, {
        confirmButtonText: "OK",
        cancelButtonText: "Cancel",
        type: "warning",
      }).then(
        () => this.webbridge.forwardData(this, "onclose", true),
        () => this.webbridge.forwardData(this, "onclose", false),
      );
    },
    prompt() {
      const data = this.fetchData();
      ElMessageBox.prompt(data.message, data.title, {
        confirmButtonText: "OK",
        cancelButtonText: "Cancel",
      }).then(
        ({ value }) => this.webbridge.forwardData(this, "onclose", value),
        () => this.webbridge.forwardData(this, "onclose", false),
      );
    },
  },
};
</script>
)vue";

const FuncSpec modalnote_spec{
    "modalnote",
    sig({{"title", "title"}, {"message", "this is a message"}, {"msg_type", ""}, {"onclose", nullptr}}),
    "弹出一个消息框：提示（alert）、确认（confirm）或输入（prompt），每次调用弹出一个。\n\n"
    "参数:\n"
    "    title: 标题，默认 \"title\"\n"
    "    message: 消息文字，默认 \"this is a message\"\n"
    "    msg_type: \"confirm\" 为确认框，\"prompt\" 为输入框，其他值（默认空字符串）为提示框\n"
    "    onclose: 关闭后的回调，按参数个数调用；事件的值：按 OK 为 True（输入框为输入的文字），"
    "按 Cancel 为 False；提示框不经 OK 关闭时不调用。默认 None\n\n"
    "返回:\n"
    "    组件句柄，带 id 和可读写的 data 属性"};

py::object modalnote(Args& a) {
    py::dict data, handlers;
    setitem(data, "title"_id, a[0]);
    setitem(data, "message"_id, a[1]);
    setitem(data, "type"_id, a[2]);
    setitem(handlers, "onclose"_id, a[3]);
    return component::loadvue({{"template"_id, kComponent}, {"data"_id, data}, {"handlers"_id, handlers}});
}

}  // namespace
}  // namespace lk::modalnote

LK_MODULE(modalnote, "lumenkit.lk_ui.modalnote") {
    m.attr("loadvue") = lk::from_import("lk_core", "loadvue");
    lk::define(m, lk::modalnote::modalnote_spec, lk::modalnote::modalnote);
}
