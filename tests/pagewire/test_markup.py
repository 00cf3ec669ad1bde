"""Raw markup, style sheets and their page namespace, inline styles, and the small page components."""
import pytest

import pagewire
from lumenkit.standin.vuecheck import PAYLOADS, assert_inert


def records(kind):
    return [r for r in pagewire.getcm().components.values() if r["type"] == kind]


def on_page(name):
    pagewire.config.cp = name


def test_html_registers_the_markup_unchanged(client):
    handlers = {"click": print}
    handle = pagewire.html("<b>x</b>", False, handlers)
    record = client.record(handle)
    assert record["type"] == "html" and record["handlers"] is handlers
    assert list(record["content"].items()) == [("html", "<b>x</b>"), ("visible", False), ("is_root_style", False)]
    assert client.record(pagewire.html("<i/>"))["handlers"] is None


@pytest.mark.parametrize("kwargs, root", [({}, True), ({"scoped": True}, False), ({"scoped": False}, True)])
def test_css_registers_a_hidden_style_sheet(client, kwargs, root):
    handle = pagewire.css("a { color: red; }", **kwargs)
    assert client.record(handle)["content"] == {
        "html": "<style>a { color: red; }</style>", "visible": False, "is_root_style": root}


@pytest.mark.parametrize("page, sheet, rewritten", [
    ("main", ".btn, .x:hover {", ".page-main .btn,.page-main .x:hover {"),
    ("second_about", ".btn {", "#second_about .btn {"),
    ("main", "@media (max-width: 600px) {\n  .a {", "@media (max-width: 600px) {\n.page-main .a {"),
    ("main", "@keyframes k {\n  from {", "@keyframes k {\n.page-main from {"),
    ("main", "/* note */ .a {", "/* note */ .a {"),
    ("main", ".a,\n.b {", ".a,\n.page-main .b {"),
    ("main", ".a { x: 1; } .b {", ".page-main .a {.page-main x: 1; } .b {"),
    ("main", "  .a  {", ".page-main .a {"),
    # a page in a sub-folder: the id is escaped as CSS wants it
    ("second_docs/intro", ".a {", "#second_docs\\/intro .a {"),
])
def test_css_namespace_rewrites_selectors(client, page, sheet, rewritten):
    on_page(page)
    handle = pagewire.css(sheet, use_namespace=True)
    assert client.record(handle)["content"]["html"] == "<style>" + rewritten + "</style>"


def test_css_namespace_needs_text(client):
    with pytest.raises(TypeError):
        pagewire.css(5, use_namespace=True)
    assert records("html") == []
    assert client.record(pagewire.css(5))["content"]["html"] == "<style>5</style>"


@pytest.mark.parametrize("page, namespace", [
    ("main", "page-main"),
    ("header_bar", "page-header-bar"),
    ("second_about", "second_about"),
    ("9lives", "page-page-9lives"),
    ("", "page-page-"),
    ("second_docs/intro", "second_docs\\/intro"),
    ("second_a b.c", "second_a\\ b\\.c"),
    ("second_a\tb\x7f", "second_a\\9 b\\7f "),
    ("second_页", "second_页"),
])
def test_get_namespace(client, page, namespace):
    on_page(page)
    assert pagewire.get_namespace() == namespace


@pytest.mark.parametrize("style, kwargs, merged", [
    (None, {"a": 1}, None),
    ("", {}, ";"),
    ("no colon here", {}, ";"),
    ("color: red; width:10px", {"height": "5px", "color": "blue"}, "color: red; width: 10px; height: 5px;"),
    ("a:b:c", {}, "a: b:c;"),
    ("color: red; color: blue", {}, "color: blue;"),
    ("", {"background_color": "#fff", "n": 3}, "background_color: #fff; n: 3;"),
])
def test_update_style_with_defaults(style, kwargs, merged):
    assert pagewire.update_style_with_defaults(style, **kwargs) == merged


def test_update_style_with_defaults_needs_text():
    with pytest.raises(AttributeError):
        pagewire.update_style_with_defaults(5)


@pytest.mark.parametrize("kwargs, data", [({}, {"visible": True}), ({"visible": False, "x": 1}, {"visible": False, "x": 1})])
def test_group(client, kwargs, data):
    options = client.record(pagewire.group(**kwargs))["content"]
    assert options["template"] == '\n    <div v-show="data.visible">\n    </div>\n    '
    assert dict(options["options"]["data"]) == data


BACKGROUND = """
        /* 背景容器样式 */
        .page-bg-wrapper {
            position: relative;
            background: #eef;
            margin: -15px -30px -0px -30px;  /* 负 margin 覆盖 lk_app_page 的 padding/margin */
            padding: 15px 30px;  /* 内部 padding 恢复内容间距 */
            width: calc(100% + 60px);  /* 宽度补偿负 margin */
            box-sizing: border-box;
            overflow: hidden;
        }
    """

THEME = """
        /* 页面背景 */
        .lk_app_page {
            background: #123;
        }
        .el-main {
            background-color: #123 !important;
        }
        .el-main .el-scrollbar {
            background-color: #123 !important;
        }
        /* 侧边栏背景 */
        .el-aside {
            background-color: white !important;
        }
        #left-sidebar-content {
            background-color: white !important;
        }
    """


def test_page_background(client):
    wrapper = pagewire.page_background(background="#eef", other=1)
    sheet, = records("html")
    assert sheet["content"] == {"html": "<style>" + BACKGROUND + "</style>", "visible": False, "is_root_style": True}
    assert client.record(wrapper)["content"]["template"] == (
        '\n        <div class="page-bg-wrapper">\n            <slot></slot>\n        </div>\n    ')


def test_theme(client):
    assert pagewire.theme(background="#123") is None
    sheet, = records("html")
    assert sheet["content"]["html"] == "<style>" + THEME + "</style>"
    pagewire.theme(background="x", sidebar_bg="#000")
    assert "background-color: #000 !important;" in records("html")[1]["content"]["html"]


@pytest.mark.parametrize("call", [
    lambda: pagewire.page_background(),
    lambda: pagewire.page_background(background=None),
    lambda: pagewire.theme(sidebar_bg="red"),
    lambda: pagewire.theme(background=""),
])
def test_no_background_registers_nothing(client, call):
    assert call() is None
    assert pagewire.getcm().components == {}


def test_anchor_point(client):
    record = client.record(pagewire.anchor_point("sec-1"))
    assert record["content"]["template"] == '<span id="sec-1"></span>'


@pytest.mark.parametrize("payload", PAYLOADS)
def test_anchor_point_id_stays_an_attribute_value(client, payload):
    template = client.record(pagewire.anchor_point(payload))["content"]["template"]
    assert_inert(template, shown=payload)


def test_title_writes_a_heading(client, monkeypatch):
    written = []
    monkeypatch.setattr(pagewire, "write", lambda *args, **kwargs: written.append((args, kwargs)))
    assert pagewire.title("Intro") is None
    assert written == [(("# Intro",), {})]
    with pytest.raises(TypeError):
        pagewire.title(3)
    assert len(written) == 1


def test_title_renders_through_write(client):
    pagewire.title("Intro")
    (record,) = pagewire.getcm().components.values()
    assert record["type"] == "markdown" and record["content"] == {"markdown": " # Intro", "options": {}}
