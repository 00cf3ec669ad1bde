// Markup and styles: raw HTML and style sheets, page namespaces for CSS, groups, backgrounds,
// themes, titles and anchors.
#pragma once

#include "shared.hpp"

namespace lk::pagewire {
namespace {

// ---- markup and styles -----------------------------------------------------------------

const FuncSpec html_spec{
    "html", sig({"html", {"visible", true}, {"handlers", nullptr}, {"is_root_style", false}}),
    "把一段 HTML 作为组件放进当前页面。\n\n只接受可信的标记：内容原样交给浏览器，不做任何转义或过滤。"};

// The handlers travel beside the content dict, not inside it, and the caller gets what the
// module's `props` returns for the new record, not the record itself.
py::object html(Args& a) {
    py::dict content;
    setitem(content, "html"_id, a["html"]);
    setitem(content, "visible"_id, a["visible"]);
    setitem(content, "is_root_style"_id, a["is_root_style"]);
    py::object record = lk::component::add_component({"html"_id, content, a["handlers"]}, {}, getcm());
    return global("props"_id)(record);
}

const FuncSpec add_namespace_spec{"add_namespace_to_selector", sig({"match"}), nullptr,
                                   "css.<locals>.add_namespace_to_selector"};

// The replacement callable that css() gives to re.sub, run once for each match. Group 1 is the
// selector list and group 0 the whole match, brace included. With the prefix ".page-main ", the
// match "h1, .a  {" comes back as ".page-main h1,.page-main .a {".
struct AddNamespace {
    py::object prefix;  // "#" or "." + namespace + " "
    void refs(auto&& visit) { visit(prefix); }
    py::object operator()(Args& a) {
        py::object match = a["match"];
        py::object selector = method(attr(match, "group"_id)(1), "strip"_id);
        // An empty selector, an at-rule such as "@media (min-width: 600px)" or text that opens
        // with a comment is no selector list, so the match goes back untouched, its own whitespace
        // included.
        if (!truthy(selector) || starts_with(selector, "@") || starts_with(selector, "/*"))
            return attr(match, "group"_id)(0);
        py::list pieces;
        for (py::handle raw : attr(selector, "split"_id)(",")) {
            py::object piece = method(raw, "strip"_id);
            // Drops the empty pieces that a doubled or trailing comma leaves; "a,,b" yields two
            // selectors, not a bare prefix between them.
            if (!truthy(piece)) continue;
            if (equal(piece, py::str("{")) || equal(piece, py::str("}")))
                pieces.append(piece);
            else
                pieces.append(plus(prefix, piece));
        }
        // The match consumed the opening brace and the whitespace before it, so the brace has to
        // be put back here.
        return plus(attr(py::str(","), "join"_id)(pieces), py::str(" {"));
    }
};

const FuncSpec css_spec{
    "css", sig({"css_string", {"use_namespace", false}, {"scoped", false}}),
    "把一段样式表放进页面；use_namespace 为真时把选择器限定在当前页面。\n\n"
    "只接受可信的样式表：内容原样交给浏览器，不做任何转义或过滤。"};

// Rewrites the selectors first if asked, then wraps the text in a style element and hands it to
// the module's current `html` as an invisible component. `scoped` arrives there inverted:
// scoped=False gives is_root_style=True.
py::object css(Args& a) {
    py::object css_string = a["css_string"];
    if (truthy(a["use_namespace"])) {
        py::object ns = global("get_namespace"_id)();
        // Pages whose name starts with "second_" are addressed by element id, the rest by class.
        // The space added after the name makes it a descendant selector.
        py::str prefix(starts_with(ns, "second_") ? "#" : ".");
        py::object rewrite = lk::function(add_namespace_spec, AddNamespace{plus(plus(prefix, ns), py::str(" "))});
        // Group 1 is lazy and the whitespace before the brace is matched outside it, so "h1  {" is
        // seen as the selector "h1".
        css_string = attr(global("re"_id), "sub"_id)(R"((.*?)\s*\{)", rewrite, css_string);
    }
    py::object markup = plus(plus("<style>", py::str(css_string)), py::str("</style>"));
    py::object h = call(global("html"_id), {markup}, {{"visible"_id, Py_False}, {"is_root_style"_id, py::bool_(!truthy(a["scoped"]))}});
    return global("props"_id)(h);
}

// A page name as a CSS identifier, escaped as CSS.escape does ("second_a/b" -> "second_a\/b").
py::object css_identifier(py::handle name) {
    // Anything but a str is returned unchanged, because the loop below reads characters with
    // PyUnicode calls.
    if (!PyUnicode_Check(name.ptr())) return py::reinterpret_borrow<py::object>(name);
    Py_ssize_t n = PyUnicode_GetLength(name.ptr());
    std::u32string out;
    // Kept for the second character's test: a digit straight after a leading hyphen needs a hex
    // escape too, so "-1a" becomes "-\31 a".
    char32_t first = n ? PyUnicode_ReadChar(name.ptr(), 0) : 0;
    // Writes a backslash, the code point in lowercase hex and a space. The digits come out lowest
    // first, hence the insertion at the front. The space ends the escape: "7a" becomes "\37 a",
    // and without it CSS would read the "a" as one more hex digit.
    auto hex = [&out](char32_t c) {
        static const char digits[] = "0123456789abcdef";
        std::u32string h;
        do h.insert(h.begin(), char32_t(digits[c % 16])), c /= 16; while (c);
        out += U'\\' + h + U' ';
    };
    // The order of the tests matters. Control characters and misplaced digits must be caught
    // before the branch that copies digits as they are, and a name that is only "-" before the one
    // that copies hyphens. What no branch claims gets a backslash, as in "a.b" to "a\.b".
    for (Py_ssize_t i = 0; i < n; ++i) {
        char32_t c = PyUnicode_ReadChar(name.ptr(), i);
        bool digit = c >= U'0' && c <= U'9';
        if (c == 0)
            out += U'\uFFFD';
        else if ((c >= 0x1 && c <= 0x1F) || c == 0x7F || (i == 0 && digit) || (i == 1 && digit && first == U'-'))
            hex(c);
        else if (i == 0 && n == 1 && c == U'-')
            out += U"\\-";
        else if (c >= 0x80 || c == U'-' || c == U'_' || digit || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))
            out += c;
        else
            out += U'\\', out += c;
    }
    // `out` holds one 32-bit unit per character, which is the 4-byte kind; the new str copies
    // them, so `out` may go away afterwards.
    return steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(), Py_ssize_t(out.size())));
}

const FuncSpec get_namespace_spec{"get_namespace", sig({}), "当前页面在 CSS 选择器中的名字（已按 CSS 标识符转义）。"};

// A "second_" page keeps its name, escaped only. In other names each character outside ASCII
// letters and digits turns into a hyphen, and "page-" goes in front: "my/page" gives
// "page-my-page".
py::object get_namespace(Args&) {
    py::object page = attr(global("config"_id), "cp"_id);
    if (starts_with(page, "second_")) return css_identifier(page);
    py::object ns = attr(global("re"_id), "sub"_id)("[^a-zA-Z0-9]", "-", page);
    // The emptiness test has to come first, since indexing an empty str raises. A name that does
    // not start with a letter gets a "page-" here and another on return: "2024/a" ends as
    // "page-page-2024-a".
    if (!truthy(ns) || !truthy(method(getitem(ns, py::int_(0)), "isalpha"_id))) ns = plus("page-", ns);
    return plus("page-", ns);
}

const FuncSpec update_style_with_defaults_spec{
    "update_style_with_defaults", sig({"style", "**kwargs"}),
    "把关键字参数作为默认声明合并进内联样式字符串；样式中已有的声明优先。"};

// Parses the style into a dict, adds the keywords whose names are not there yet, and joins it
// again. "color: red; margin:0" with color="blue" and width="5px" gives "color: red; margin: 0;
// width: 5px;". Names are compared and written as passed, so an underscore is not turned into a
// hyphen. A property repeated in the style keeps its last value.
py::object update_style_with_defaults(Args& a) {
    py::object style = a["style"];
    // None comes back as None and the keyword defaults are dropped with it.
    if (equal(style, py::none())) return py::none();
    py::dict declarations;
    for (py::handle raw : attr(style, "split"_id)(";")) {
        py::object piece = method(raw, "strip"_id);
        if (!truthy(piece) || !contains(piece, ":")) continue;
        // Splits at the first colon only, so a value with colons of its own, such as
        // "url(data:image/png)", stays whole.
        py::list parts = attr(piece, "split"_id)(":", 1);
        declarations[method(parts[0], "strip"_id)] = method(parts[1], "strip"_id);
    }
    for (auto [name, value] : a.kwargs())
        if (!contains(declarations, name)) declarations[name] = value;
    py::list texts;
    for (auto [name, value] : declarations) texts.append(plus(plus(py::str(name), py::str(": ")), py::str(value)));
    py::object text = attr(py::str("; "), "join"_id)(texts);
    // The result ends in a semicolon even when there was nothing to join; then it is just ";".
    if (!truthy(attr(text, "endswith"_id)(";"))) text = plus(text, py::str(";"));
    return text;
}

const Text kGroupTemplate = "\n    <div v-show=\"data.visible\">\n    </div>\n    ";

const FuncSpec group_spec{"group", sig({"**kwargs"}), "可显示和隐藏的分组容器。"};

py::object group(Args& a) {
    py::dict kwargs = a.kwargs();
    // Only a missing key is filled in, so visible=False from the caller stands. The whole dict
    // becomes the template's `data`, where v-show reads `data.visible`.
    if (!contains(kwargs, "visible"_id)) kwargs["visible"] = true;
    return lk::component::vuetify(kGroupTemplate, {{"data"_id, kwargs}, {"with_context"_id, Py_True}});
}

const Text kBackgroundTemplate =
    "\n        <div class=\"page-bg-wrapper\">\n            <slot></slot>\n        </div>\n    ";

const FuncSpec page_background_spec{"page_background", sig({"**kwargs"}), "页面背景容器；没有 background 时什么也不做。"};

py::object page_background(Args& a) {
    py::object background = dict_get(a.kwargs(), "background"_id);
    if (!background) background = py::str("");
    // Leaves before anything is added to the page, so an absent or empty background creates
    // neither the sheet nor the wrapper.
    if (!truthy(background)) return py::none();
    std::string b = text_of(background);
    // The 60px of extra width is the 30px negative margin on the left plus the 30px on the right;
    // in a 1000px column the wrapper is 1060px wide. Change margin, padding and width together.
    std::string sheet =
        "\n"
        "        /* 背景容器样式 */\n"
        "        .page-bg-wrapper {\n"
        "            position: relative;\n"
        "            background: " + b + ";\n"
        "            margin: -15px -30px -0px -30px;  /* 负 margin 覆盖 lk_app_page 的 padding/margin */\n"
        "            padding: 15px 30px;  /* 内部 padding 恢复内容间距 */\n"
        "            width: calc(100% + 60px);  /* 宽度补偿负 margin */\n"
        "            box-sizing: border-box;\n"
        "            overflow: hidden;\n"
        "        }\n"
        "    ";
    // use_namespace keeps its default of false, so the selectors go out without a page prefix.
    call(global("css"_id), {py::str(sheet)}, {{"scoped"_id, Py_False}});
    return lk::component::vuetify(kBackgroundTemplate, {{"data"_id, py::dict()}});
}

const FuncSpec theme_spec{"theme", sig({"**kwargs"}), "设置页面和侧边栏的背景颜色。"};

py::object theme(Args& a) {
    py::dict kwargs = a.kwargs();
    py::object background = dict_get(kwargs, "background"_id);
    if (!background) background = py::str("");
    py::object sidebar_bg = dict_get(kwargs, "sidebar_bg"_id);
    if (!sidebar_bg) sidebar_bg = py::str("white");
    // The page background decides alone: with only sidebar_bg given, nothing is set.
    if (!truthy(background)) return py::none();
    std::string b = text_of(background), s = text_of(sidebar_bg);
    std::string sheet =
        "\n"
        "        /* 页面背景 */\n"
        "        .lk_app_page {\n"
        "            background: " + b + ";\n"
        "        }\n"
        "        .el-main {\n"
        "            background-color: " + b + " !important;\n"
        "        }\n"
        "        .el-main .el-scrollbar {\n"
        "            background-color: " + b + " !important;\n"
        "        }\n"
        "        /* 侧边栏背景 */\n"
        "        .el-aside {\n"
        "            background-color: " + s + " !important;\n"
        "        }\n"
        "        #left-sidebar-content {\n"
        "            background-color: " + s + " !important;\n"
        "        }\n"
        "    ";
    call(global("css"_id), {py::str(sheet)}, {{"scoped"_id, Py_False}});
    return py::none();
}

const FuncSpec title_spec{"title", sig({"text_str"}), "在当前页面写一个一级标题。"};

// The "# " prefix is Markdown's first-level heading; the text follows it unchanged.
py::object title(Args& a) {
    global("write"_id)(plus("# ", a["text_str"]));
    return py::none();
}

const FuncSpec anchor_point_spec{"anchor_point", sig({"anchor_id"}), "页内锚点链接的目标：一个带 id 的空元素。"};

// The id lands in an attribute value: escaped, so it can neither close the attribute nor add a
// binding; plain ids come out as given.
py::object anchor_point(Args& a) {
    std::string tpl = "<span id=\"" + component::escaped(a["anchor_id"]) + "\"></span>";
    return global("vuetify"_id)(py::str(tpl));
}

}  // namespace
}  // namespace lk::pagewire
