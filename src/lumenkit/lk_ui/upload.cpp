// Upload: an Element Plus upload widget that posts the chosen files to the runtime's "/upload"
// endpoint and tells the page script of each success. A `vuetify` template component.
#include "lk/kit.hpp"

namespace lk::upload {

namespace {

namespace component = lk::component;
using component::PassOn;

const lk::Text kTemplate = R"vue(
<el-upload
    v-model:file-list="data.value"
    action="/upload"
    :drag = "data.drag"
    :multiple = "data.multiple"
    :on-success = "(uploadFile) => onserver('on_uploaded', uploadFile)"
>
    <template v-if="!data.drag">
        <el-button type="primary">Click to upload</el-button>
    </template>
    <template v-else>
        <el-icon class="el-icon--upload"><upload-filled></upload-filled></el-icon>
        <div class="el-upload__text">Drop file here or <em>click to upload</em></div>
    </template>
</el-upload>
)vue";

// A whole number of pixels is written as CSS; any other width stays as given.
py::object css_width(py::object width) {
    if (check(PyObject_RichCompareBool(width.ptr(), ""_id, Py_NE)) && PyLong_Check(width.ptr()))
        return steal(PyUnicode_FromFormat("%Spx", width.ptr()));
    return width;
}

const FuncSpec upload_spec{
    "upload", sig({"**kwargs"}),
    "创建文件上传组件，文件由浏览器上传到 \"/upload\"。\n\n"
    "参数（只接受关键字）:\n"
    "    data: 数据字典（直接写入，不复制）\n"
    "    width: 宽度；整数按像素处理（300 即 \"300px\"）\n"
    "    drag: 为真时显示拖放区域，否则显示上传按钮\n"
    "    multiple: 是否允许一次选择多个文件\n"
    "    value: 文件列表，默认空列表\n"
    "    onsuccess: 每次上传成功时的回调，参数为事件对象\n\n"
    "返回:\n"
    "    组件对象"};

py::object upload(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    setitem(data, "width"_id, css_width(component::option(kw, "width"_id, ""_id)));
    setitem(data, "drag"_id, component::option(kw, "drag"_id, Py_False));
    setitem(data, "multiple"_id, component::option(kw, "multiple"_id, Py_False));
    py::object value = dict_get(kw, "value"_id);
    setitem(data, "value"_id, value ? value : py::list());
    py::dict handlers;
    setitem(handlers, "on_uploaded"_id,
            component::handler("myuploaded", "upload.<locals>.myuploaded",
                               PassOn{component::option(kw, "onsuccess"_id, Py_None)}));
    return component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, handlers}});
}

}  // namespace

}  // namespace lk::upload

LK_MODULE(upload, "lumenkit.lk_ui.upload") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::upload::upload_spec, lk::upload::upload);
}
