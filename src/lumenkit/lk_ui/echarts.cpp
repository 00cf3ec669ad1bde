// Charts: an ECharts option that the browser draws in an area of a given size. A record of its
// own kind ("echarts"), registered directly; the handle it returns reads and writes the record
// that the current client's manager holds under its id, afresh on every access.
#include "lk/kit.hpp"

#include "handle.hpp"

namespace lk::echarts {
namespace {

namespace component = lk::component;

constexpr const char* kHandle = "echarts.<locals>.myprops";

// ---- the handle -------------------------------------------------------------------------------

py::object content_of(py::handle self) { return getitem(handle::record(self), "content"_id); }

// One content key, the private attribute that keeps the last value seen (none: no copy), and
// the property's docstring.
struct Key {
    PyObject* key;
    PyObject* copy;
    const char* doc;
};

Key option_key() {
    return {"option"_id, "_option"_id,
            "图表的 ECharts 配置：读取时返回记录中的当前配置；赋值时整体替换并推送到浏览器（不与旧配置合并）。"};
}
Key width_key() {
    return {"width"_id, "_width"_id, "图表区域的 CSS 宽度：读取记录中的当前值；赋值时写入记录并推送到浏览器。"};
}
Key height_key() {
    return {"height"_id, "_height"_id, "图表区域的 CSS 高度：读取记录中的当前值；赋值时写入记录并推送到浏览器。"};
}
Key border_key() {
    return {"border"_id, nullptr, "图表区域是否带边框：读取记录中的当前值；赋值时写入记录并推送到浏览器。"};
}

struct Read {
    Key k;
    py::object operator()(Args& a) {
        py::object value = getitem(content_of(a[0]), k.key);
        if (k.copy) set_attr(a[0], k.copy, value);
        return value;
    }
};

// The record first, then the push, then the copy: a setter that finds no record changes nothing.
struct Write {
    Key k;
    void operator()(Args& a) {
        setitem(content_of(a[0]), k.key, a[1]);
        method(a[0], "update_cm"_id);
        if (k.copy) set_attr(a[0], k.copy, a[1]);
    }
};

// `props.__init__(self, res)`, then the copies of what was registered.
struct Init : handle::BaseInit {
    void operator()(Args& a) {
        BaseInit::operator()(a);
        py::object content = getitem(a[1], "content"_id);
        for (const Key& k : {option_key(), width_key(), height_key()}) set_attr(a[0], k.copy, getitem(content, k.key));
    }
};

const FuncSpec update_option_spec{"update_option", sig({"self", "option"}),
                                  "用新的配置整体替换图表配置（不与旧配置合并），并推送到浏览器。\n\n"
                                  "参数:\n"
                                  "    option: 新的 ECharts 配置字典\n\n"
                                  "返回:\n"
                                  "    None"};

void update_option(Args& a) { set_attr(a[0], "option"_id, a[1]); }

void send_method(py::handle self, PyObject* name) {
    py::dict payload;
    setitem(payload, "cid"_id, attr(self, "id"_id));
    setitem(payload, "method"_id, name);
    call(global("send_message"_id), "call_method"_id, payload);
}

const FuncSpec resize_spec{"resize", sig({"self"}),
                           "让浏览器按图表区域的当前大小重绘图表（发送 call_method 命令，记录不变）。\n\n"
                           "返回:\n"
                           "    None"};

void resize(Args& a) { send_method(a[0], "resize"_id); }

const FuncSpec clear_spec{"clear", sig({"self"}),
                          "清空浏览器中的图表（发送 call_method 命令；记录中的配置不变）。\n\n"
                          "返回:\n"
                          "    None"};

void clear(Args& a) { send_method(a[0], "clear"_id); }

// Server side only: the dispatcher reads "handlers" at every event, so nothing is pushed.
const FuncSpec on_click_spec{"on_click", sig({"self", "handler"}),
                             "绑定图表的点击回调，替换先前的点击回调；只改服务端的处理函数表，不推送到浏览器。\n\n"
                             "参数:\n"
                             "    handler: 浏览器的 \"click\" 事件交给它，按参数个数调用（无参数或事件对象）\n\n"
                             "返回:\n"
                             "    None"};

void on_click(Args& a) {
    py::object record = handle::record(a[0]);
    if (!contains(record, "handlers"_id) || getitem(record, "handlers"_id).is_none())
        setitem(record, "handlers"_id, steal(PyDict_New()));
    setitem(getitem(record, "handlers"_id), "click"_id, a[1]);
}

// The handle's members but the constructor, made once: every call's class holds the same ones.
py::handle methods() {
    static lk::Once made;
    return made.get([] {
        Class proto("myprops", {}, kHandle);
        py::dict ns;
        for (auto [name, k] : {std::pair{"option", option_key()}, {"width", width_key()},
                                  {"height", height_key()}, {"border", border_key()}})
            ns[name] = lk::property(proto.method(name, Class::getter_sig(), Read{k}),
                                    proto.method(name, Class::setter_sig(), Write{k}), k.doc);
        for (auto [spec, impl] : {std::pair{&update_option_spec, &update_option}, {&resize_spec, &resize},
                                  {&clear_spec, &clear}, {&on_click_spec, &on_click}})
            ns[spec->name] = proto.method(*spec, impl);
        return ns;
    });
}

// ---- the component ----------------------------------------------------------------------------

const FuncSpec echarts_spec{
    "echarts",
    sig({{"option", nullptr}, {"width", "100%"}, {"height", "400px"}, {"border", true}, {"handlers", nullptr}, "**kwargs"}),
    "创建 ECharts 图表：option 为图表配置，返回可读写配置、宽高与边框的句柄，可调整大小、清空和绑定点击。"};

py::object echarts(Args& a) {
    py::object option = a[0].is_none() ? steal(PyDict_New()) : a[0];
    py::dict content;
    setitem(content, "option"_id, option);
    setitem(content, "width"_id, a[1]);
    setitem(content, "height"_id, a[2]);
    setitem(content, "border"_id, a[3]);
    py::object record =
        component::add_component({"echarts"_id}, {{"content"_id, content}, {"handlers"_id, a[4]}}, {}, a.kwargs());

    return handle::make<Init>("myprops", kHandle, methods(), record);
}

}  // namespace
}  // namespace lk::echarts

LK_MODULE(echarts, "lumenkit.lk_ui.echarts") {
    lk::from_import_into(m, "lk_core", {"getcm", "send_message"});
    m.attr("props") = lk::from_import("lk_core.component", "props");
    lk::define(m, lk::echarts::echarts_spec, lk::echarts::echarts);
}
