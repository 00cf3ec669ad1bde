"""lk_ui.card: the card with its body, header and footer areas; the sheet container and section."""
import importlib
import inspect
import re

import pytest

import lumenkit as lk
from fakebrowser import needs_node, run

card_module = importlib.import_module("lumenkit.lk_ui.card")
card, container, section = card_module.card, card_module.container, card_module.section

CARD_TEMPLATE = """<el-card :id="data.card_id" :class="data._css_class" v-bind="data.options" \
@hook:mounted="invoke_js('_mounted')">
  <template #header>
    <div :id="data.header_id" class="card-section" :style="data.header_style"></div>
  </template>
  <div data-content="true" :style="data.body_style"></div>
  <template #footer>
    <div :id="data.footer_id" class="card-section" :style="data.footer_style"></div>
  </template>
</el-card>"""
SHEET_TEMPLATE = """<v-sheet v-bind="data.options">
  <div data-content="true"></div>
</v-sheet>"""
CARD_KEYS = ["options", "card_id", "header_id", "footer_id", "body_style", "header_style", "footer_style",
             "card_header_padding", "card_body_padding", "_css", "header_class", "footer_class", "_mounted"]
HIDING = [
    ("/* 隐藏空的header和footer区域 */\n/* 当card-section为空时，隐藏其父元素（header或footer） */\n"
     ".el-card__header:has(.card-section:empty)", ["display: none !important"]),
    (".el-card__footer:has(.card-section:empty)", ["display: none !important"]),
]
ID = "#card-00000001"
BORDER = " border: 1px solid rgba(0,0,0,0.12);"


def header_padding(value="10px 10px"):
    return (f"/* 自定义卡片头部内边距 */\n{ID} .el-card__header", [f"padding: {value} !important"])


def body_padding(value="10px 10px"):
    return (f"/* 自定义卡片内容区域内边距 */\n{ID} .el-card__body", [f"padding: {value} !important"])


def class_rule(area, classes):
    comment = {"body": "body_class", "header": "header_class", "footer": "footer_class"}[area]
    declarations = ["all: unset", "flex: 1", "overflow: auto"] if area == "body" else ["all: unset"]
    return (f"/* 确保 {comment} 样式优先级高于 Element Plus 默认样式 */\n{ID} .el-card__{area}.{classes}",
            declarations)


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(card_module)


def record_of(client):
    (record,) = client.manager.components.values()
    return record


# ---- card ---------------------------------------------------------------------------------------

def test_card_defaults(client, uuids, css_rules):
    c = card()
    assert client.updates == [c.id, c.id]  # each area write is pushed at once: nothing stays pending
    record = record_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == CARD_TEMPLATE
    assert list(record["content"]["options"]) == ["data", "visible"]
    data = c.data
    # header and footer come last: attribute writes on the component reach its data
    assert list(data) == CARD_KEYS + ["header", "footer"]
    assert data["options"] == {}
    assert [data[k] for k in CARD_KEYS[1:9]] == [
        "card-00000001", "00000002-header", "00000003-footer", "", "", "", "10px 10px", "10px 10px"]
    assert (data["header_class"], data["footer_class"]) == ("", "")
    assert css_rules(data["_css"]) == HIDING + [header_padding(), body_padding()]
    assert [(h.parent_id, h.key, h.element_id) for h in (c.header, c.footer)] == [
        (c.id, 0, "00000002-header"), (c.id, 0, "00000003-footer")]
    assert data["header"] is c.header and data["footer"] is c.footer


@pytest.mark.parametrize("kwargs, body_class, extra_rules", [
    ({"bg_color": "primary"}, "bg-primary", [class_rule("body", "bg-primary")]),
    ({"body_class": "a b", "bg_color": "red"}, "a b bg-red", [class_rule("body", "a.b.bg-red")]),
    ({"body_class": "a b"}, "a b", [class_rule("body", "a.b")]),
    ({"body_class": "", "bg_color": "x"}, "bg-x", [class_rule("body", "bg-x")]),
    ({"header_class": "h1 h2"}, None, [class_rule("header", "h1.h2")]),
    ({"footer_class": "f"}, None, [class_rule("footer", "f")]),
    ({"body_class": "b", "header_class": "h", "footer_class": "f"}, "b",
     [class_rule("body", "b"), class_rule("header", "h"), class_rule("footer", "f")]),
])
def test_class_rules(client, uuids, css_rules, kwargs, body_class, extra_rules):
    c = card(**kwargs)
    assert c.data["options"].get("body-class") == body_class
    assert css_rules(c.data["_css"]) == HIDING + [header_padding(), body_padding()] + extra_rules
    assert c.data["header_class"] == kwargs.get("header_class", "")


@pytest.mark.parametrize("kwargs, paddings", [
    ({"card_header_padding": ""}, [body_padding()]),
    ({"card_body_padding": None, "card_header_padding": "0"}, [header_padding("0")]),
    ({"card_header_padding": "4px", "card_body_padding": 0}, [header_padding("4px")]),
    ({"card_body_padding": 12}, [header_padding(), body_padding(12)]),
])
def test_padding_rules(client, uuids, css_rules, kwargs, paddings):
    c = card(**kwargs)
    assert css_rules(c.data["_css"]) == HIDING + paddings
    assert c.data["card_body_padding"] == kwargs.get("card_body_padding", "10px 10px")


def test_every_keyword_is_copied_in_kebab_case_and_handed_on(client):
    c = card(shadow="never", max_width="20em", style_body="color: red", header_style="h: 1", footer_style="f: 2",
             css_class="wide", eventData={"k": 1}, visible=False)
    options = record_of(client)["content"]["options"]
    assert c.data["options"] == {"shadow": "never", "max-width": "20em", "style-body": "color: red",
                                 "header-style": "h: 1", "footer-style": "f: 2", "css-class": "wide",
                                 "eventData": {"k": 1}, "visible": False}
    assert (c.data["body_style"], c.data["header_style"], c.data["footer_style"]) == ("color: red", "h: 1", "f: 2")
    assert c.data["_css_class"] == "wide" and options["visible"] is False
    assert options["eventData"] == {"k": 1} and options["shadow"] == "never"


def test_option_names_built_at_run_time(client):
    c = card(**{"".join(["bg", "_color"]): "ok", "".join(["header", "_class"]): "h"})
    assert c.data["options"]["body-class"] == "bg-ok" and c.data["header_class"] == "h"


def test_with_blocks_fill_body_header_and_footer(client):
    c = lk.card()
    with c.header:
        title = lk.text("title")
    with c:
        body = lk.text("body")
    with c.footer:
        note = lk.text("note")
    assert [r["id"] for r in client.children(c)] == [body.id]
    assert [r["id"] for r in client.children(c.header)] == [title.id]
    assert [r["id"] for r in client.children(c.footer)] == [note.id]


def test_areas_are_made_once_the_card_is_registered(client, monkeypatch):
    calls = []

    def spy(*args, **kwargs):
        calls.append((args, kwargs, args[0] in client.manager.components))
        return ("area", args[2])

    monkeypatch.setattr(card_module, "inner_context", spy)
    c = card()
    assert [(c_[0][1:], c_[1], c_[2]) for c_ in calls] == [
        ((0, c.data["header_id"]), {}, True), ((0, c.data["footer_id"]), {}, True)]
    assert (c.header, c.footer) == (("area", c.data["header_id"]), ("area", c.data["footer_id"]))


def test_the_three_ids_come_from_three_uuids(client):
    d = card().data
    prefixes = {d["card_id"][5:], d["header_id"][:8], d["footer_id"][:8]}
    assert len(prefixes) == 3 and all(len(p) == 8 for p in prefixes)


@pytest.mark.parametrize("call, error", [
    (lambda: card("x"), TypeError),
    (lambda: card(data={}), TypeError),
    (lambda: card(header_class=5), AttributeError),
    (lambda: card(body_class=["a"]), AttributeError),
])
def test_card_failures_register_nothing(client, call, error):
    with pytest.raises(error):
        call()
    assert client.manager.components == {}


def test_a_data_keyword_meets_the_cards_own(client):
    with pytest.raises(TypeError, match="got multiple values for keyword argument 'data'$"):
        card(data={"a": 1})


# ---- mended: CSS options cannot break out of their rule ------------------------------------------

@pytest.mark.parametrize("option", ["card_header_padding", "card_body_padding", "body_class", "bg_color",
                                    "header_class", "footer_class"])
@pytest.mark.parametrize("text", ["1px} body {display:none", "x{", "a</style><script>", "1px; color: red",
                                  "x,*", "a, .el-button"])
def test_css_options_that_leave_their_rule_are_refused_before_registering(client, option, text):
    with pytest.raises(ValueError) as e:
        card(**{option: text})
    assert str(e.value) == f"{option}不能包含“{{”“}}”“<”“;”或“,”"
    assert client.manager.components == {}


class Sneaky(str):
    """Reads harmless, but shows as a new rule."""

    def __str__(self):
        return "x} * {display: none"


def test_css_options_are_checked_as_they_would_be_written(client):
    with pytest.raises(ValueError):
        card(header_class=Sneaky("fine"))
    assert client.manager.components == {}


class Posing(str):
    """Checked as its harmless text, but its own value leaves the rule."""

    def __str__(self):
        return "fine one"


@pytest.mark.parametrize("option, selector", [
    ("header_class", ".el-card__header.fine.one"),
    ("footer_class", ".el-card__footer.fine.one"),
    ("body_class", ".el-card__body.fine.one"),
    ("bg_color", ".el-card__body.bg-fine.one"),
])
def test_css_options_are_written_from_the_text_that_was_checked(client, option, selector):
    css = card(**{option: Posing("x} body {display:none")}).data["_css"]
    assert "display:none" not in css and f"{selector} {{" in css


def test_a_class_option_that_is_no_text_fails_as_its_replace_would(client):
    with pytest.raises(AttributeError, match=r"^'int' object has no attribute 'replace'$"):
        card(footer_class=5)
    assert client.manager.components == {}


def test_other_style_options_are_not_css_text(client):
    c = card(style_body="color: red; margin: 0", header_style="{x}", style="a; b")
    assert c.data["body_style"] == "color: red; margin: 0" and c.data["options"]["style"] == "a; b"


# ---- the mount script -------------------------------------------------------------------------

@needs_node
@pytest.mark.parametrize("header_class, footer_class, ids, parts, added", [
    ("h1  h2", "f", ["card-1"], {"card-1": [".el-card__header", ".el-card__footer"]},
     [("card-1 .el-card__header", "h1"), ("card-1 .el-card__header", "h2"), ("card-1 .el-card__footer", "f")]),
    ("h", "f", ["card-1"], {"card-1": [".el-card__footer"]}, [("card-1 .el-card__footer", "f")]),
    ("h", "f", [], {}, []),
    ("", "", ["card-1"], {"card-1": [".el-card__header", ".el-card__footer"]}, []),
])
def test_mount_script_adds_the_classes_after_100_ms(client, header_class, footer_class, ids, parts, added):
    script = card().data["_mounted"]
    scope = {"data": {"card_id": "card-1", "header_class": header_class, "footer_class": footer_class}}
    calls, _ = run(script, scope, ids=ids, parts=parts)
    assert calls[0] == ("setTimeout", 100)
    assert [c[1:] for c in calls if c[0] == "classList.add"] == added
    asked = [c[2] for c in calls if c[0] == "querySelector"]
    assert asked == [s for s, cls in [(".el-card__header", header_class), (".el-card__footer", footer_class)]
                     if cls and ids]


# ---- container and section --------------------------------------------------------------------

def test_container_defaults(client):
    c = container()
    record = record_of(client)
    assert record["content"]["template"] == SHEET_TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert c.data == {"options": {"style": " padding: 20px;" + BORDER}}


@pytest.mark.parametrize("kwargs, options", [
    ({"border": False, "elevation": 2, "color": "teal"},
     {"color": "teal", "elevation": 2, "style": " padding: 20px;"}),
    ({"display": "grid", "justify": "center"},
     {"style": "display: grid; padding: 20px;" + BORDER, "display": "grid"}),
    ({"display": "flex", "direction": "column", "align": "center"},
     {"style": "display: flex; flex-direction: column; align-items: center; padding: 20px;" + BORDER,
      "display": "flex"}),
    ({"display": "flex", "justify": "end"},
     {"style": "display: flex; flex-direction: row; justify-content: end; padding: 20px;" + BORDER,
      "display": "flex"}),
    ({"style": "color: red;"}, {"style": " padding: 20px; color: red;" + BORDER}),
    ({"rounded": "lg", "elevation": 0, "color": ""}, {"rounded": "lg", "style": " padding: 20px;" + BORDER}),
    ({"max_width": 300, "css_class": "k", "data": {"x": 1}},
     {"style": " padding: 20px;" + BORDER, "max_width": 300, "css_class": "k", "data": {"x": 1}}),
])
def test_container_sheet_options(client, kwargs, options):
    c = container(**kwargs)
    assert c.data["options"] == options and list(c.data["options"]) == list(options)


# mended: a style without its closing ";" no longer runs into the border declaration
@pytest.mark.parametrize("style, border, text", [
    ("color: red", True, " padding: 20px; color: red;" + BORDER),
    ("color: red;  ", True, " padding: 20px; color: red;  " + BORDER),
    ("color: red", False, " padding: 20px; color: red"),
    (7, True, " padding: 20px; 7;" + BORDER),
])
def test_container_style_is_closed_before_the_border(client, style, border, text):
    assert container(style=style, border=border).data["options"]["style"] == text


def test_a_style_is_closed_by_its_exact_text(fresh_python, monkeypatch):
    # A text whose own rstrip gives no str used to be read as one: a crash, in a process of its own.
    monkeypatch.setenv("PYTHONMALLOC", "debug")
    assert fresh_python("""
from lumenkit.standin import testkit
testkit.reset(); testkit.new_client()
from lumenkit.lk_ui.card import container
class Odd(str):
    def __str__(self): return self
    def rstrip(self, *args): return object()
    def endswith(self, *args): return True
for style in (Odd("color: red"), Odd("color: red;  ")):
    print(container(style=style).data["options"]["style"])
""")[-2:] == [" padding: 20px; color: red;" + BORDER, " padding: 20px; color: red;  " + BORDER]


def test_component_options_given_to_a_container_have_no_effect(client):
    c = container(handlers={"click": print}, with_context=False, visible=False)
    record = record_of(client)
    assert record["handlers"] is None and record["content"]["options"]["visible"] is True
    with c:
        inside = lk.text("x")
    assert [r["id"] for r in client.children(c)] == [inside.id]


@pytest.mark.parametrize("args, kwargs, title", [
    (("Report",), {}, "Report"),
    ((), {"title": "Kw"}, "Kw"),
    (("",), {}, None),
    ((None,), {}, None),
    ((), {}, None),
])
def test_section_title(client, args, kwargs, title):
    s = section(*args, color="blue", **kwargs)
    assert s.data["options"].get("title") == title
    assert list(s.data["options"])[:2] == ["color", "style"]
    assert record_of(client)["content"]["template"] == SHEET_TEMPLATE


def test_signatures_and_argument_errors(client):
    assert [str(inspect.signature(f)) for f in (card, container, section)] == [
        "(**kwargs)", "(**kwargs)", "(title=None, **kwargs)"]
    with pytest.raises(TypeError, match=r"^container\(\) takes 0 positional arguments but 1 was given$"):
        container("x")
    with pytest.raises(TypeError, match=r"^section\(\) takes from 0 to 1 positional arguments but 2 were given$"):
        section("a", "b")
    assert client.manager.components == {}
    assert (lk.card, lk.container, lk.section) == (card, container, section)


# ---- the README's headless example ------------------------------------------------------------

def test_headless_example_prints_the_card_layout_with_parents(headless_output):
    out = headless_output
    # up to the next section, if any
    section = out.split("== a card holding columns and tabs: records and their parents\n", 1)[1].split("\n\n")[0]
    rows = [re.fullmatch(r"\s*(c\d+)  (.+?)\s+in (.+)", line).groups() for line in section.splitlines()]
    ids = {what: id_ for id_, what, _ in rows}
    card_id, row_id, tabs_id = ids["<el-card>"], ids["<div>"], ids["<el-tabs>"]
    assert [(what, parent) for _, what, parent in rows] == [
        ("<el-card>", "the page"),
        ("<i>", f"{card_id}, area -header"),
        ("text 'Quarterly report'", f"{card_id}, area -header"),
        ("<div>", card_id),
        ("text 'Revenue up 12%'", f"{row_id}, area -column-0"),
        ("<el-icon>", f"{row_id}, area -column-1"),
        ("<el-tabs>", card_id),
        ("text 'Three regions grew.'", f"{tabs_id}, area -tab-0"),
        ("<el-breadcrumb>", f"{tabs_id}, area -tab-1"),
        ("<el-link>", f"{card_id}, area -footer"),
    ]
