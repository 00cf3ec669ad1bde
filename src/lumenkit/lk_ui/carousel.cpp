// Carousel: a slide show of empty slides, each an area; the component's `items` hands them out.
// Further keywords go to the carousel pack as attributes. It registers no handler.
#include "lk/kit.hpp"

#include "items.hpp"

#include <string>

namespace lk::carousel {
namespace {

namespace component = lk::component;

const lk::Text kTemplate = R"vue(<el-carousel min-height="100px" :style="{width: data.width, textAlign: 'center'}" v-bind="data.options">
  <el-carousel-item v-for="(id, index) in data.item_ids" :key="id">
    <div :id="id" class="carousel-item-content"></div>
  </el-carousel-item>
</el-carousel>)vue";

const lk::Text kStyleSheet = R"vue(
.carousel-item-content {
  height: 100%;
  display: flex;
  align-items: center;
  justify-content: center;
}
/* Element Plus Carousel默认奇偶项背景色效果 */
.el-carousel__item:nth-child(2n) {
  background-color: #99a9bf;
}
.el-carousel__item:nth-child(2n + 1) {
  background-color: #d3dce6;
}
)vue";

// Each item is the slide's area itself.
const FuncSpec manager_init_spec{"__init__", sig({"self", "parent_res", "item_ids"})};

void manager_init(Args& a) {
    py::list items = items::init(a);
    py::int_ key(0);
    for (py::handle item_id : a[2]) items.append(component::area(a[1], key, item_id));
}

// The slides are fixed at creation: nothing can be added, and saying so beats handing back an
// existing slide as if it were new.
const FuncSpec manager_add_spec{"add", sig({"self"}),
                                "不能添加幻灯片：幻灯片在创建时已固定，调用时总是引发 NotImplementedError。"};

void manager_add(Args&) { raise(PyExc_NotImplementedError, "carousel的幻灯片在创建时已固定，不能再添加"); }

py::object make_manager() {
    Class cls("CarouselItemsManager");
    cls.doc("走马灯各幻灯片的区域：按索引取得。")
        .def(manager_init_spec, manager_init)
        .def(items::get_spec, items::get)
        .def(manager_add_spec, manager_add);
    return cls.make();
}

const FuncSpec carousel_spec{"carousel", sig({"**kwargs"}),
                             "创建走马灯：给定数量的空白幻灯片，组件的 items 按索引给出各幻灯片的区域。"};

py::object carousel(Args& a) {
    py::dict kw = a.kwargs();
    py::object data = component::data_from(kw);
    setitem(data, "_css"_id, kStyleSheet);
    py::object width = component::take(kw, "width"_id, "200px"_id);
    py::int_ three(3);
    py::object count = component::take(kw, "items"_id, three);

    // The caller's `data` is never forwarded: the data would then hold itself, and no record that
    // holds itself can be sent as JSON.
    py::dict options;
    component::copy_kebab(kw, options, {"data"_id});
    if (!lk::contains(options, "autoplay"_id)) setitem(options, "autoplay"_id, Py_True);
    if (!lk::contains(options, "direction"_id)) setitem(options, "direction"_id, "horizontal"_id);
    setitem(data, "options"_id, options);
    setitem(data, "width"_id, width);
    setitem(data, "items_count"_id, count);

    Py_ssize_t slides = PyLong_AsSsize_t(steal(PyNumber_Index(count.ptr())).ptr());  // range(items)
    if (slides == -1 && PyErr_Occurred()) throw py::error_already_set();
    py::list ids;
    for (Py_ssize_t i = 0; i < slides; ++i)
        ids.append(py::str(component::element_prefix() + "-item-" + std::to_string(i)));
    setitem(data, "item_ids"_id, ids);

    py::object show = component::vuetify(kTemplate, {{"data"_id, data}});
    set_attr(show, "items"_id, call(global("CarouselItemsManager"_id), show, ids));
    return show;
}

}  // namespace
}  // namespace lk::carousel

LK_MODULE(carousel, "lumenkit.lk_ui.carousel") {
    m.attr("uuid") = lk::import("uuid");
    lk::from_import_into(m, "lk_core", {"vuetify", "inner_context"});

    m.attr("CarouselItemsManager") = lk::carousel::make_manager();
    lk::define(m, lk::carousel::carousel_spec, lk::carousel::carousel);
}
