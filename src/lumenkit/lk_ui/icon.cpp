// Icons from two sets: Element Plus icon components inside `el-icon`, and Bootstrap Icons (an `i`
// with the classes "bi" and "bi-<name>"). A name bound to a state gets one template holding both
// forms, so a later state change can even switch the set; `icon_with_bg` puts a Bootstrap icon on
// a coloured square.
#include "lk/kit.hpp"

#include <string>

namespace lk::icon {
namespace {

namespace component = lk::component;

// The semantic colour names and their Element Plus colours.
py::dict semantic_colors() {
    // Keys stay in lower case because both lookups, resolve_color here and the bound template in
    // the browser, lower the name before searching.
    py::dict colors;
    colors["primary"] = "#409EFF";
    colors["success"] = "#67C23A";
    colors["info"] = "#909399";
    colors["warning"] = "#E6A23C";
    colors["danger"] = "#F56C6C";
    return colors;
}

// An empty name renders neither branch. The browser repeats what Python does for fixed names:
// "arrow-left" becomes "ArrowLeft", and a colour such as "Danger" is lowered and looked up in
// data.semantic_colors, giving "#F56C6C", while an unlisted colour is used as given.
const lk::Text kBoundTemplate = R"vue(<el-icon v-if="data.name && !data.name.startsWith('bi-')" :size="data.size" :color="(data.color && data.semantic_colors[data.color.toLowerCase()]) || data.color" :class="data.class_name + (data.loading ? ' is-loading' : '')" :style="'vertical-align: ' + data.align + '; ' + data.style">
  <component :is="(data.name || '').split('-').map(function(w){return w.charAt(0).toUpperCase() + w.slice(1)}).join('')"></component>
</el-icon>
<i v-else-if="data.name && data.name.startsWith('bi-')" :class="'bi ' + data.name + ' ' + data.class_name + (data.loading ? ' spin' : '')" :style="'font-size: ' + data.size + 'px; color: ' + ((data.color && data.semantic_colors[data.color.toLowerCase()]) || data.color) + '; vertical-align: ' + data.align + '; ' + data.style"></i>)vue";

// Holds no logic of its own: icon() has already turned the name into a component name, resolved
// the colour and folded the alignment into the style.
const lk::Text kElementTemplate = R"vue(<el-icon :size="data.size" :color="data.color" :class="data.class_name" :style="data.style">
  <component :is="data.name"></component>
</el-icon>)vue";

// check raises when isinstance itself fails; without it the error value -1 would count as true.
bool is_binding(py::handle value) {
    return check(PyObject_IsInstance(value.ptr(), global("StatePropBinding"_id).ptr())) != 0;
}

py::object starts_bootstrap(py::handle text) { return method(text, "startswith"_id, "bi-"_id); }

// A binding unchanged; a semantic name, in any letter case, its colour; anything else unchanged.
py::object resolve_color(py::handle color) {
    // A binding has to stay a binding so that later changes still reach the browser, and a value
    // that is no text has no lower() to call.
    if (is_binding(color) || !PyUnicode_Check(color.ptr())) return py::reinterpret_borrow<py::object>(color);
    // dict_get gives an empty object for a missing key: "Primary" finds "#409EFF", while "#123456"
    // finds nothing and comes back unchanged.
    py::object found = dict_get(global("SEMANTIC_COLORS"_id), method(color, "lower"_id));
    return found ? found : py::reinterpret_borrow<py::object>(color);
}

// None for a binding (only its value can tell), False for what is no text.
py::object is_bootstrap_icon(py::handle name) {
    // None is falsy, so a caller testing the result for truth must examine a binding's current
    // value separately, as icon() does for its loading class.
    if (is_binding(name)) return py::none();
    if (!PyUnicode_Check(name.ptr())) return py::bool_(false);
    return starts_bootstrap(name);
}

const FuncSpec resolve_color_spec{"_resolve_color", sig({"color"}),
                                  "语义颜色名（不区分大小写）换成 Element Plus 的颜色，其余原样返回。"};

py::object resolve_color_fn(Args& a) { return resolve_color(a[0]); }

const FuncSpec is_bootstrap_icon_spec{"_is_bootstrap_icon", sig({"name"}),
                                      "是否 Bootstrap 图标名（以 bi- 开头）；状态绑定返回 None。"};

py::object is_bootstrap_icon_fn(Args& a) { return is_bootstrap_icon(a[0]); }

// A str subclass answers `rstrip` and `endswith` for itself, whatever it returns.
bool open_ended(py::handle style) {
    // Trailing blanks are dropped first, so "color:red; " counts as closed. An empty or blank
    // style has length 0 here and counts as closed too, which avoids a leading "; ".
    py::object end = method(style, "rstrip"_id);
    if (!PyUnicode_CheckExact(end.ptr())) return truthy(end) && !truthy(method(end, "endswith"_id, ";"_id));
    Py_ssize_t n = PyUnicode_GET_LENGTH(end.ptr());
    return n && PyUnicode_READ_CHAR(end.ptr(), n - 1) != ';';
}

// The user's style, then a declaration of ours: a style without its closing ";" gets "; ", so
// our declaration is never swallowed by the user's last one.
py::object style_then(py::handle style, py::handle declaration) {
    // "color:red" with "vertical-align: middle;" gives "color:red; vertical-align: middle;", while
    // "color:red;" is joined directly with no separator added.
    if (PyUnicode_Check(style.ptr())) {
        if (open_ended(style)) {
            py::object closed = steal(PyNumber_Add(style.ptr(), "; "_id));
            return steal(PyNumber_Add(closed.ptr(), declaration.ptr()));
        }
    }
    return steal(PyNumber_Add(style.ptr(), declaration.ptr()));  // no text: the interpreter's TypeError
}

// "arrow-left" -> "ArrowLeft", as `name.replace("-", " ").title().replace(" ", "")`.
py::object pascal_case(py::handle name) {
    // None and the empty string both end here as empty text, before replace is called on them.
    if (!truthy(name)) return py::reinterpret_borrow<py::object>(""_id);
    py::object spaced = call(attr(name, "replace"_id), {"-"_id, " "_id}, {});
    return call(attr(method(spaced, "title"_id), "replace"_id), {" "_id, ""_id}, {});
}

const FuncSpec icon_spec{
    "icon", sig({"name", "**kwargs"}),
    "创建图标：Element Plus 图标组件名、以 bi- 开头的 Bootstrap 图标名，或绑定到状态的图标名。"};

// Takes one of three paths: a bound name is left for the browser to interpret, a fixed Bootstrap
// name becomes literal markup, and any other name fills the Element Plus template. The size,
// class, style, alignment and loading options are read before the split because all three use
// them.
py::object icon(Args& a) {
    py::object name = a[0];
    py::dict kw = a.kwargs();
    py::int_ twenty(20);
    py::object size = component::option(kw, "size"_id, twenty);
    py::object class_name = component::option(kw, "class_name"_id, ""_id);
    py::object style = component::option(kw, "style"_id, ""_id);
    py::object align = component::take(kw, "align"_id, "middle"_id);
    py::object loading = component::take(kw, "loading"_id, Py_False);

    bool loading_bound = is_binding(loading), name_bound = is_binding(name);
    // A bound loading flag is read once here, to choose the class text for this call.
    py::object loading_value = loading_bound ? attr(loading, "value"_id) : loading;
    py::object bootstrap = is_bootstrap_icon(name);

    py::object class_text = class_name;
    if (truthy(loading_value)) {
        // The two icon sets use different class words for the animation. For a bound name
        // bootstrap is None, so the set is told from the name's current value.
        bool spins = truthy(bootstrap) || (name_bound && truthy(starts_bootstrap(attr(name, "value"_id))));
        py::object word = spins ? py::str("spin") : py::str("is-loading");
        // A class "big" on a loading Bootstrap icon becomes "big spin"; with no class the word
        // stands alone, without a leading blank.
        class_text = truthy(class_name) ? steal(PyUnicode_FromFormat("%S %U", class_name.ptr(), word.ptr())) : word;
    }
    if (loading_bound) setitem(kw, "_loading_state"_id, loading);

    // The name and colour go in unresolved, since converting them here would fix the result to the
    // present state; the template does that work on each render.
    if (name_bound) {
        py::dict data;
        setitem(data, "name"_id, name);
        setitem(data, "size"_id, size);
        setitem(data, "color"_id, component::option(kw, "color"_id, "#409eff"_id));
        setitem(data, "class_name"_id, class_text);
        setitem(data, "align"_id, align);
        setitem(data, "style"_id, style);
        setitem(data, "semantic_colors"_id, global("SEMANTIC_COLORS"_id));
        setitem(data, "loading"_id, loading);
        return component::vuetify(kBoundTemplate, {{"data"_id, data}}, kw);
    }

    py::object color = resolve_color(component::option(kw, "color"_id, "#409eff"_id));
    if (truthy(bootstrap)) {
        // With the defaults, "bi-house" gives the classes "bi bi-house " and a style starting
        // "font-size: 20px; color: #409eff; vertical-align: middle; ". The user's style comes
        // last, so it wins over these declarations for the same property.
        std::string classes = "bi " + text_of(name) + " " + text_of(class_text);
        std::string inline_style = "font-size: " + text_of(size) + "px; color: " + text_of(color) +
                                   "; vertical-align: " + text_of(align) + "; " + text_of(style);
        // Each attribute is escaped as a whole after joining, so a quote in a name, class or style
        // cannot end the attribute early.
        py::str template_text("<i class=\"" + component::escaped(classes) + "\" style=\"" +
                              component::escaped(inline_style) + "\"></i>");
        return component::vuetify(template_text, {}, kw);
    }

    py::dict data;
    setitem(data, "name"_id, pascal_case(name));
    setitem(data, "size"_id, size);
    setitem(data, "color"_id, color);
    setitem(data, "class_name"_id, class_text);
    // The alignment is added after the user's style and so overrides a vertical-align given there.
    setitem(data, "style"_id, style_then(style, steal(PyUnicode_FromFormat("vertical-align: %S;", align.ptr()))));
    return component::vuetify(kElementTemplate, {{"data"_id, data}});
}

const FuncSpec icon_with_bg_spec{"icon_with_bg", sig({"name", "**kwargs"}),
                                 "创建带背景的图标：Bootstrap 图标居中显示在圆角彩色方块上。"};

py::object icon_with_bg(Args& a) {
    py::object name = a[0];
    py::dict kw = a.kwargs();
    py::int_ twenty(20), forty_eight(48), eight(8);
    py::object size = component::option(kw, "size"_id, twenty);
    // The default "blue" is not a semantic name, so it passes through as a plain CSS colour.
    py::object color = resolve_color(component::option(kw, "color"_id, "blue"_id));
    py::object bg_color = component::option(kw, "bg_color"_id, "rgba(59, 130, 246, 0.1)"_id);
    py::object bg_size = component::option(kw, "bg_size"_id, forty_eight);
    py::object bg_radius = component::option(kw, "bg_radius"_id, eight);
    // Both "house" and "bi-house" end up as "bi-house". The type test comes first because only
    // text is asked for startswith; other values are converted to text and prefixed.
    bool prefixed = PyUnicode_Check(name.ptr()) && truthy(starts_bootstrap(name));
    std::string icon_name = (prefixed ? "" : "bi-") + text_of(name);

    // One text serves as both width and height, which keeps the box square: the default 48 gives
    // 48px for each.
    std::string box = component::escaped(text_of(bg_size));
    // Values are escaped one by one as they are inserted, because the surrounding markup must stay
    // unescaped. A new option placed in this string needs the same treatment.
    std::string template_text = "<div style=\"\n    width: " + box + "px;\n    height: " + box +
                                "px;\n    background: " + component::escaped(bg_color) +
                                ";\n    border-radius: " + component::escaped(bg_radius) +
                                "px;\n    display: flex;\n    align-items: center;\n    justify-content: center;\n"
                                "    color: " + component::escaped(color) +
                                ";\n    font-size: " + component::escaped(size) +
                                "px;\n    flex-shrink: 0;\n\">\n  <i class=\"bi " + component::escaped(icon_name) +
                                "\"></i>\n</div>";
    return component::vuetify(py::str(template_text), {}, kw);
}

}  // namespace
}  // namespace lk::icon

LK_MODULE(icon, "lumenkit.lk_ui.icon") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    // is_binding looks this class up by name at call time, and resolve_color does the same with
    // SEMANTIC_COLORS, so both attributes must exist under exactly these names before any icon is
    // made.
    m.attr("StatePropBinding") = lk::from_import("lk_core.reactive", "StatePropBinding");
    m.attr("SEMANTIC_COLORS") = lk::icon::semantic_colors();
    lk::define(m, lk::icon::icon_spec, lk::icon::icon);
    lk::define(m, lk::icon::icon_with_bg_spec, lk::icon::icon_with_bg);
    lk::define(m, lk::icon::resolve_color_spec, lk::icon::resolve_color_fn);
    lk::define(m, lk::icon::is_bootstrap_icon_spec, lk::icon::is_bootstrap_icon_fn);
}
