// Card, container and section. A card is an Element Plus card whose body is its own child area
// and whose header and footer are area handles; a container is a Vuetify sheet whose layout
// options fold into one inline style; a section is a container with a title attribute.
#include "lk/kit.hpp"

#include <string>

namespace lk::card {
namespace {

namespace component = lk::component;

// Both slots are filled unconditionally, so an unused header or footer still renders and is hidden
// by the kHideEmpty rules. The ids come from data and must be those card() gives to its area
// handles; mounting triggers the script stored as `_mounted`.
const lk::Text kCardTemplate = R"vue(<el-card :id="data.card_id" :class="data._css_class" v-bind="data.options" @hook:mounted="invoke_js('_mounted')">
  <template #header>
    <div :id="data.header_id" class="card-section" :style="data.header_style"></div>
  </template>
  <div data-content="true" :style="data.body_style"></div>
  <template #footer>
    <div :id="data.footer_id" class="card-section" :style="data.footer_style"></div>
  </template>
</el-card>)vue";

// Header and footer classes go on the pack's own elements, which exist only once it has rendered.
const lk::Text kMounted = R"vue(setTimeout(function () {
  var card = document.getElementById(data.card_id);
  if (!card) return;
  function addClasses(selector, classes) {
    if (!classes) return;
    var element = card.querySelector(selector);
    if (!element) return;
    classes.split(' ').forEach(function (name) {
      if (name) element.classList.add(name);
    });
  }
  addClasses('.el-card__header', data.header_class);
  addClasses('.el-card__footer', data.footer_class);
}, 100);)vue";

// These selectors are page-wide on purpose: any card's empty header or footer is hidden.
constexpr const char* kHideEmpty = R"vue(
/* 隐藏空的header和footer区域 */
/* 当card-section为空时，隐藏其父元素（header或footer） */
.el-card__header:has(.card-section:empty) {
  display: none !important;
}
.el-card__footer:has(.card-section:empty) {
  display: none !important;
}
)vue";

// The sheet takes its whole appearance from data.options, including the inline style composed in
// sheet(). The inner div is the child area.
const lk::Text kSheetTemplate = R"vue(<v-sheet v-bind="data.options">
  <div data-content="true"></div>
</v-sheet>)vue";

// str(value) as an exact str, so no method of a subclass answers for the text afterwards.
py::object exact_text(py::handle value) {
    // PyObject_Str may return an instance of a str subclass; PyUnicode_FromObject then makes a
    // true str copy of it.
    py::object text = steal(PyObject_Str(value.ptr()));
    return PyUnicode_CheckExact(text.ptr()) ? text : steal(PyUnicode_FromObject(text.ptr()));
}

// The text of an option pasted into the card's style sheet, read once: what is checked is what
// is written. None may close its rule, start a new one, or make its selector a list (",").
py::object css_text(PyObject* name, py::handle value) {
    // The result, not the original value, is what callers must write into the sheet, because
    // converting the value again could give another text. "10px 10px" passes, while "red;" raises
    // a ValueError naming the option.
    py::object text = exact_text(value);
    for (Py_UCS4 c : {'{', '}', '<', ';', ','})
        if (PyUnicode_FindChar(text.ptr(), c, 0, PyUnicode_GET_LENGTH(text.ptr()), 1) != -1)
            raise(PyExc_ValueError, text_of(name) + "不能包含“{”“}”“<”“;”或“,”");
    return text;
}

// One rule of the style sheet, after its comment line.
void rule(std::string& css, const char* comment, const std::string& selector, const std::string& declarations) {
    // Callers supply declarations that each end in a newline, so the closing brace lands on its
    // own line.
    css += std::string("/* ") + comment + " */\n" + selector + " {\n" + declarations + "}\n";
}

// "#card-... .el-card__body.a.b": the classes as a compound selector, from their checked text.
// Class options are text: any other value fails as its `replace(" ", ".")` would.
std::string classes_selector(const std::string& scope, py::handle classes, py::handle text) {
    // The type test looks at the original option, since `text` has already been converted to str
    // and would pass for a number too.
    if (!PyUnicode_Check(classes.ptr()))
        raise(PyExc_AttributeError,
              "'" + std::string(Py_TYPE(classes.ptr())->tp_name) + "' object has no attribute 'replace'");
    // With scope "#card-x .el-card__body" and text "a b" this yields "#card-x .el-card__body.a.b",
    // which matches only an element having both classes.
    return scope + "." + text_of(steal(PyUnicode_Replace(text.ptr(), " "_id, "."_id, -1)));
}

const FuncSpec card_spec{"card", sig({"**kwargs"}),
                         "创建卡片：组件本身是卡片主体区域，返回对象的 header 与 footer 是页眉与页脚的区域句柄。"};

// The options are read and checked first, then the data and style sheet are put together, and the
// component is created after that. A rejected option therefore raises before there is a card. The
// header and footer areas come last because they refer to the created component.
py::object card(Args& a) {
    py::dict kw = a.kwargs();
    py::object header_padding = component::option(kw, "card_header_padding"_id, "10px 10px"_id);
    py::object body_padding = component::option(kw, "card_body_padding"_id, "10px 10px"_id);
    py::object body_class = component::option(kw, "body_class"_id, ""_id);
    py::object bg_color = component::option(kw, "bg_color"_id, ""_id);
    py::object header_class = component::option(kw, "header_class"_id, ""_id);
    py::object footer_class = component::option(kw, "footer_class"_id, ""_id);
    // Each option now exists twice: the original value decides truth and goes into data, while the
    // checked text goes into the style sheet.
    py::object header_padding_text = css_text("card_header_padding"_id, header_padding);
    py::object body_padding_text = css_text("card_body_padding"_id, body_padding);
    py::object body_text = css_text("body_class"_id, body_class);
    py::object bg_text = css_text("bg_color"_id, bg_color);
    py::object header_text = css_text("header_class"_id, header_class);
    py::object footer_text = css_text("footer_class"_id, footer_class);

    py::dict options;
    component::copy_kebab(kw, options);
    py::dict data;
    setitem(data, "options"_id, options);

    // Body "p-2" with colour "red" becomes "p-2 bg-red"; with an empty body the leading space is
    // stripped, leaving "bg-red". The combined text replaces both variables, so the element's
    // attribute and the selector below name the same classes.
    py::object body_classes = body_class, body_classes_text = body_text;
    if (truthy(bg_color)) {
        // The colour class comes last.
        body_classes = body_classes_text =
            method(steal(PyUnicode_FromFormat("%U bg-%U", body_text.ptr(), bg_text.ptr())), "strip"_id);
        // Replaces the body-class attribute that copy_kebab may have taken from the body_class
        // keyword, which lacks the colour.
        if (truthy(body_classes)) setitem(options, "body-class"_id, body_classes);
    }

    std::string card_id = "card-" + component::element_prefix();
    std::string header_id = component::element_prefix() + "-header";
    std::string footer_id = component::element_prefix() + "-footer";
    // The same two strings serve as element ids in data and as area keys further down, which is
    // what links each area to its div.
    py::str header_key(header_id), footer_key(footer_id);
    setitem(data, "card_id"_id, py::str(card_id));
    setitem(data, "header_id"_id, header_key);
    setitem(data, "footer_id"_id, footer_key);
    // The body style is read from the keyword `style_body`, unlike the header and footer styles,
    // whose keywords match their data names.
    setitem(data, "body_style"_id, component::option(kw, "style_body"_id, ""_id));
    setitem(data, "header_style"_id, component::option(kw, "header_style"_id, ""_id));
    setitem(data, "footer_style"_id, component::option(kw, "footer_style"_id, ""_id));
    setitem(data, "card_header_padding"_id, header_padding);
    setitem(data, "card_body_padding"_id, body_padding);

    // Apart from the shared hiding rules, each rule starts with this card's id, so its padding and
    // class resets do not reach other cards.
    std::string css = kHideEmpty, scope = "#" + card_id;
    // An empty padding option drops the rule altogether, which leaves the padding to the styles
    // already in force.
    if (truthy(header_padding))
        rule(css, "自定义卡片头部内边距", scope + " .el-card__header",
             "  padding: " + text_of(header_padding_text) + " !important;\n");
    if (truthy(body_padding))
        rule(css, "自定义卡片内容区域内边距", scope + " .el-card__body",
             "  padding: " + text_of(body_padding_text) + " !important;\n");
    // `all: unset` clears the library's styling for the body, so flex and overflow are set again
    // after it. The padding rule above survives the reset because it is marked !important.
    if (truthy(body_classes))
        rule(css, "确保 body_class 样式优先级高于 Element Plus 默认样式",
             classes_selector(scope + " .el-card__body", body_classes, body_classes_text),
             "  all: unset;\n  flex: 1;\n  overflow: auto;\n");
    if (truthy(header_class))
        rule(css, "确保 header_class 样式优先级高于 Element Plus 默认样式",
             classes_selector(scope + " .el-card__header", header_class, header_text), "  all: unset;\n");
    if (truthy(footer_class))
        rule(css, "确保 footer_class 样式优先级高于 Element Plus 默认样式",
             classes_selector(scope + " .el-card__footer", footer_class, footer_text), "  all: unset;\n");
    setitem(data, "_css"_id, py::str(css));
    // kMounted reads these two entries to add the classes in the browser; the header and footer
    // selectors above match only after it has done so.
    setitem(data, "header_class"_id, header_class);
    setitem(data, "footer_class"_id, footer_class);
    setitem(data, "_mounted"_id, kMounted);

    py::object made = component::vuetify(kCardTemplate, {{"data"_id, data}}, kw);
    py::int_ key(0);
    // Both handles share the component and the key 0 and differ only in the element id they point
    // to.
    py::object header = component::area(made, key, header_key);
    py::object footer = component::area(made, key, footer_key);
    set_attr(made, "header"_id, header);
    set_attr(made, "footer"_id, footer);
    return made;
}

// A declaration appended after the user's style starts a new one even when the style lacks its
// closing ";".
py::object closed_style(py::handle style) {
    // The trimmed copy is used just for looking at the last character. "color: red" gains a ";",
    // while "color: red; " and a blank style come back unchanged, trailing spaces included.
    py::object text = exact_text(style);
    py::object end = method(text, "rstrip"_id);
    if (PyUnicode_GET_LENGTH(end.ptr()) && PyUnicode_READ_CHAR(end.ptr(), PyUnicode_GET_LENGTH(end.ptr()) - 1) != ';')
        return steal(PyUnicode_Concat(text.ptr(), ";"_id));
    return text;
}

// Shared by container() and section(). Layout options are folded into one style text, colour,
// elevation and corner rounding become attributes when set, and the remaining keywords are passed
// along as attributes.
py::object sheet(py::dict kw) {
    py::object style = component::option(kw, "style"_id, ""_id);
    py::object color = component::option(kw, "color"_id, ""_id);
    py::object justify = component::option(kw, "justify"_id, ""_id);
    py::object align = component::option(kw, "align"_id, ""_id);
    py::object direction = component::option(kw, "direction"_id, "row"_id);
    py::int_ zero(0);
    py::object elevation = component::option(kw, "elevation"_id, zero);
    py::object rounded = component::option(kw, "rounded"_id, ""_id);
    py::object border = component::option(kw, "border"_id, Py_True);
    py::object display = component::option(kw, "display"_id, ""_id);

    std::string text;
    if (truthy(display)) {
        text += "display: " + text_of(display) + ";";
        // Direction, justify and align are used only with display "flex". With justify "center"
        // the text starts "display: flex; flex-direction: row; justify-content: center;".
        if (equal(display, "flex"_id)) {
            text += " flex-direction: " + text_of(direction) + ";";
            if (truthy(justify)) text += " justify-content: " + text_of(justify) + ";";
            if (truthy(align)) text += " align-items: " + text_of(align) + ";";
        }
    }
    // The fixed padding precedes the user's style, so a padding given there wins as the later
    // declaration.
    text += " padding: 20px;";
    bool bordered = truthy(border);
    // The ";" is added only if the border declaration will follow. That border comes last and so
    // overrides one in the user's style; border=False leaves the user's in effect.
    if (truthy(style)) text += " " + text_of(bordered ? closed_style(style) : style);

    py::dict options;
    if (truthy(color)) setitem(options, "color"_id, color);
    if (truthy(elevation)) setitem(options, "elevation"_id, elevation);
    if (truthy(rounded)) setitem(options, "rounded"_id, rounded);
    if (bordered) text += " border: 1px solid rgba(0,0,0,0.12);";
    setitem(options, "style"_id, py::str(text));
    PyObject *key, *value;
    Py_ssize_t pos = 0;
    // PyDict_Next yields borrowed references and requires that the dictionary keep its size during
    // the walk; the loop writes to options, not to kw.
    while (PyDict_Next(kw.ptr(), &pos, &key, &value)) {
        bool held_back = false;
        // These names were already dealt with above. Letting "style" through would overwrite the
        // composed text, and a falsy color would return as an attribute. `display` is not on the
        // list, so it is also passed on as an attribute.
        for (PyObject* name : {"style"_id, "color"_id, "justify"_id, "align"_id, "direction"_id, "elevation"_id,
                               "rounded"_id, "border"_id})
            held_back = held_back || PyUnicode_Compare(key, name) == 0;
        if (!held_back) setitem(options, key, value);
    }

    py::dict data;
    setitem(data, "options"_id, options);
    return component::vuetify(kSheetTemplate, {{"data"_id, data}});
}

const FuncSpec container_spec{
    "container", sig({"**kwargs"}), "创建容器：一个 Vuetify 面板，布局选项（显示方式、排列、对齐、边框）合成一段行内样式。"};

py::object container(Args& a) { return sheet(a.kwargs()); }

const FuncSpec section_spec{"section", sig({{"title", nullptr}, "**kwargs"}), "创建分区：带可选标题的容器。"};

// The title travels as an ordinary keyword: sheet() does not hold it back, so it ends up as an
// attribute of the panel. None or an empty title adds nothing.
py::object section(Args& a) {
    py::dict kw = a.kwargs();
    if (truthy(a[0])) setitem(kw, "title"_id, a[0]);
    return sheet(kw);
}

}  // namespace
}  // namespace lk::card

LK_MODULE(card, "lumenkit.lk_ui.card") {
    m.attr("uuid") = lk::import("uuid");
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    m.attr("inner_context") = lk::from_import("lk_core.container", "inner_context");
    lk::define(m, lk::card::card_spec, lk::card::card);
    lk::define(m, lk::card::container_spec, lk::card::container);
    lk::define(m, lk::card::section_spec, lk::card::section);
}
