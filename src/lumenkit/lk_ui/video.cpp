// Video: a component of kind "video" that the front end renders from its record alone (no
// template, no events); the handle's `src` reads and replaces the current source.
#include "lk/kit.hpp"
#include "handle.hpp"

namespace lk::video {

namespace {

constexpr const char* kQualname = "video.<locals>.myprops";

py::object src_get(Args& a) { return getitem(handle::options(a[0]), "src"_id); }

void src_set(Args& a) {
    setitem(handle::options(a[0]), "src"_id, a[1]);
    method(a[0], "update_cm"_id);
}

// The handle's methods, made once: every call's class holds the same functions.
py::handle methods() {
    static lk::Once made;
    return made.get([] {
        lk::Class proto("myprops", {}, kQualname);
        py::dict ns;
        ns["src"] = lk::property(proto.method("src", lk::Class::getter_sig(), src_get),
                                 proto.method("src", lk::Class::setter_sig(), src_set),
                                 "视频地址：读取当前记录中的 src；赋值时写入记录并推送到浏览器。");
        return ns;
    });
}

const FuncSpec video_spec{
    "video", sig({{"src", ""}, "**kwargs"}),
    "创建视频播放器组件。\n\n"
    "参数:\n"
    "    src: 视频地址，原样交给浏览器（本地路径不转换为 URL）\n"
    "    **kwargs: 其他视频属性与选项，按调用顺序原样传给浏览器\n\n"
    "返回:\n"
    "    组件句柄；其 src 属性读取并替换当前视频地址"};

py::object video(Args& a) {
    py::dict options = a.kwargs();  // the caller's options, the source last
    options["src"] = a[0];
    py::dict content;
    content["src"] = a[0];
    content["options"] = options;
    py::object record = component::add_component({"video"_id}, {{"content"_id, content}});
    return handle::make("myprops", kQualname, methods(), record);
}

}  // namespace

}  // namespace lk::video

LK_MODULE(video, "lumenkit.lk_ui.video") {
    lk::from_import_into(m, "lk_core", {"getcm", "props"});
    lk::define(m, lk::video::video_spec, lk::video::video);
}
