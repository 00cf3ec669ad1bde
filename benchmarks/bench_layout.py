"""Per-call cost of the layout components, beside a plain-Python floor.

The floor builds the same data dictionary and template text (escaping, the gutter check and the
card's CSS refusals included) and makes the same `vuetify` and `inner_context` calls; the
components created in the areas are the same in both. It skips nothing the output depends on,
so it is the cost of the same work written in Python.

    /usr/bin/python3 benchmarks/bench_layout.py [--repeat 30] [--number 2000]
"""
import argparse
import gc
import importlib
import math
import os
import sys
import timeit
import uuid

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import lumenkit  # noqa: E402,F401  (the package's import hooks)
from lumenkit.standin import testkit  # noqa: E402

columns = importlib.import_module("lumenkit.lk_ui.columns").columns
card = importlib.import_module("lumenkit.lk_ui.card").card
lk_core = importlib.import_module("lumenkit.lk_core")
lk_ui = importlib.import_module("lumenkit.lk_ui")
vuetify, inner_context, text = lk_core.vuetify, lk_core.inner_context, lk_ui.text


# ---- the floor ------------------------------------------------------------------------------

_ESCAPES = str.maketrans({"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;",
                          "{": "&#123;", "}": "&#125;", "\\": "&#92;"})


def escaped(value):
    return str(value).translate(_ESCAPES)


def number_text(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return None
    if isinstance(value, float):
        return float.__repr__(value) if math.isfinite(value) else None
    return int.__repr__(value)


COLUMNS_CSS = None  # the style sheet text, taken from a record once


def floor_columns(cols=2, **kwargs):
    if isinstance(cols, int):
        spans = [24 // cols] * cols
        for i in range(24 % cols):
            spans[i] += 1
    else:
        total = sum(cols)
        spans = [int(w / total * 24) for w in cols[:-1]]
        spans.append(24 - sum(spans))
    border = kwargs.get("border", True)
    align = kwargs.get("align", "top")
    justify = kwargs.get("justify", "start")
    gutter = number_text(kwargs.get("gutter", 20))
    if gutter is None:
        raise ValueError("gutter必须是数字")
    background_color = kwargs.get("background_color", "")
    style = kwargs.get("style", "")
    show_divider = kwargs.get("show_divider", False)
    prefix = str(uuid.uuid4())[:8]
    ids, markup, align_text = [], [], escaped(align)
    for i, span in enumerate(spans):
        ids.append(f"{prefix}-column-{i}")
        if i > 0 and show_divider:
            markup.append("<div class='column-divider' style='width: 1px; background-color: #dcdfe6;'></div>")
        markup.append(f"<el-col :span='{span}' :xs='24' class='mycol is-guttered' style='min-width:0; "
                      f"position: relative;'><div id='{ids[-1]}' class='col-container' data-align='{align_text}' "
                      "style='height:100%; position: relative;'></div></el-col>")
    data = {"align": align, "justify": justify, "show_divider": show_divider, "border": border,
            "_css": COLUMNS_CSS}
    border_style = "border: 1px solid #dcdfe6; border-radius: 4px; padding: 16px;" if border else ""
    background = f"background-color: {background_color};" if background_color else ""
    row_style = escaped(f"{border_style} {background} {style}".strip())
    template = (f'<div class="column-container" data-show-divider="{"true" if show_divider else "false"}" '
                f'data-border="{"true" if border else "false"}" style="{row_style}">\n'
                f'  <el-row type="flex" justify="{escaped(justify)}" :gutter="{gutter}">{"".join(markup)}'
                "</el-row>\n</div>")
    row = vuetify(template, data=data)
    return [inner_context(row.id, i, i) for i in ids]


CARD_TEMPLATE = CARD_MOUNTED = None  # taken from a record once

HIDE_EMPTY = """
/* 隐藏空的header和footer区域 */
/* 当card-section为空时，隐藏其父元素（header或footer） */
.el-card__header:has(.card-section:empty) {
  display: none !important;
}
.el-card__footer:has(.card-section:empty) {
  display: none !important;
}
"""
CSS_OPTIONS = ("card_header_padding", "card_body_padding", "body_class", "bg_color", "header_class", "footer_class")


def css_rule(comment, selector, declarations):
    return f"/* {comment} */\n{selector} {{\n{declarations}}}\n"


def floor_card(**kwargs):
    for name in CSS_OPTIONS:
        if name in kwargs and any(c in str(kwargs[name]) for c in "{}<;"):
            raise ValueError(f"{name}不能包含“{{”“}}”“<”或“;”")
    options = {name.replace("_", "-"): value for name, value in kwargs.items()}
    data = {"options": options}
    bg_color = kwargs.get("bg_color", "")
    body_class = kwargs.get("body_class", "")
    header_class = kwargs.get("header_class", "")
    footer_class = kwargs.get("footer_class", "")
    if bg_color:
        body_class = f"{body_class} bg-{bg_color}".strip()
        if body_class:
            options["body-class"] = body_class
    header_padding = kwargs.get("card_header_padding", "10px 10px")
    body_padding = kwargs.get("card_body_padding", "10px 10px")
    card_id = "card-" + str(uuid.uuid4())[:8]
    header_id = str(uuid.uuid4())[:8] + "-header"
    footer_id = str(uuid.uuid4())[:8] + "-footer"
    data.update(card_id=card_id, header_id=header_id, footer_id=footer_id,
                body_style=kwargs.get("style_body", ""), header_style=kwargs.get("header_style", ""),
                footer_style=kwargs.get("footer_style", ""), card_header_padding=header_padding,
                card_body_padding=body_padding)
    scope, css = "#" + card_id, HIDE_EMPTY
    if header_padding:
        css += css_rule("自定义卡片头部内边距", f"{scope} .el-card__header", f"  padding: {header_padding} !important;\n")
    if body_padding:
        css += css_rule("自定义卡片内容区域内边距", f"{scope} .el-card__body", f"  padding: {body_padding} !important;\n")
    if body_class:
        css += css_rule("确保 body_class 样式优先级高于 Element Plus 默认样式",
                        f"{scope} .el-card__body." + body_class.replace(" ", "."),
                        "  all: unset;\n  flex: 1;\n  overflow: auto;\n")
    if header_class:
        css += css_rule("确保 header_class 样式优先级高于 Element Plus 默认样式",
                        f"{scope} .el-card__header." + header_class.replace(" ", "."), "  all: unset;\n")
    if footer_class:
        css += css_rule("确保 footer_class 样式优先级高于 Element Plus 默认样式",
                        f"{scope} .el-card__footer." + footer_class.replace(" ", "."), "  all: unset;\n")
    data.update(_css=css, header_class=header_class, footer_class=footer_class, _mounted=CARD_MOUNTED)
    made = vuetify(CARD_TEMPLATE, data=data, **kwargs)
    header, footer = inner_context(made.id, 0, header_id), inner_context(made.id, 0, footer_id)
    made.header = header
    made.footer = footer
    return made


CARD_OPTIONS = {"shadow": "hover", "bg_color": "primary", "header_class": "title bold", "style_body": "gap: 4px"}


def fill(areas):
    for area in areas:
        with area:
            text("x")


def fill_card(made):
    fill((made.header, made, made.footer))


# ---- measuring ------------------------------------------------------------------------------

def same_records(client):
    """The floor's record is the module's, but for the element id prefix."""
    global COLUMNS_CSS
    made = columns(3, gutter=8, show_divider=True, style="a<b")
    COLUMNS_CSS = client.record(made[0].parent_id)["content"]["options"]["data"]["_css"]
    floor = floor_columns(3, gutter=8, show_divider=True, style="a<b")
    ours, theirs = (client.record(areas[0].parent_id)["content"] for areas in (made, floor))
    prefix, floor_prefix = made[0].element_id[:8], floor[0].element_id[:8]
    assert ours["template"].replace(prefix, "P") == theirs["template"].replace(floor_prefix, "P")
    assert list(ours["options"]["data"].items()) == list(theirs["options"]["data"].items())

    global CARD_TEMPLATE, CARD_MOUNTED
    made = card(**CARD_OPTIONS)
    CARD_TEMPLATE = client.record(made)["content"]["template"]
    CARD_MOUNTED = made.data["_mounted"]
    floor = floor_card(**CARD_OPTIONS)
    ours, theirs = (client.record(c)["content"] for c in (made, floor))
    assert ours["template"] == theirs["template"]

    def same(value, prefixes):
        for prefix, floor_prefix in prefixes:
            value = value.replace(floor_prefix, prefix) if isinstance(value, str) else value
        return value

    ids = ("card_id", "header_id", "footer_id")
    prefixes = [(made.data[k], floor.data[k]) for k in ids]
    assert list(ours["options"]) == list(theirs["options"])
    mine, other = ours["options"]["data"], theirs["options"]["data"]
    assert list(mine) == list(other)
    assert all(same(other[k], prefixes) == mine[k] for k in mine if k not in ("header", "footer"))
    assert [(h.parent_id, h.key, same(h.element_id, prefixes)) for h in (floor.header, floor.footer)] == [
        (floor.id, 0, made.data["header_id"]), (floor.id, 0, made.data["footer_id"])]


def run(number, repeat):
    client = testkit.new_client()
    same_records(client)
    env = {"columns": columns, "floor_columns": floor_columns, "fill": fill, "card": card,
           "floor_card": floor_card, "fill_card": fill_card, "options": CARD_OPTIONS}

    def forget():
        client.manager.components.clear()
        client.updates.clear()
        gc.collect()

    def measure(cpp_stmt, floor_stmt):
        # Rounds alternate between the two, so both see the same machine.
        timers = [timeit.Timer(stmt, globals=env) for stmt in (cpp_stmt, floor_stmt)]
        best = [float("inf")] * 2
        for _ in range(repeat):
            for i, timer in enumerate(timers):
                forget()
                best[i] = min(best[i], timer.timeit(number) / number * 1e9)
        return best

    return [
        ("columns(3), one component in each area", *measure("fill(columns(3))", "fill(floor_columns(3))")),
        ("columns(3) alone", *measure("columns(3)", "floor_columns(3)")),
        ("card(...), one component in each area",
         *measure("fill_card(card(**options))", "fill_card(floor_card(**options))")),
        ("card(...) with header and footer areas", *measure("card(**options)", "floor_card(**options)")),
    ]


def main_():
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=30)
    parser.add_argument("--number", type=int, default=2000)
    args = parser.parse_args()
    testkit.reset()
    rows = run(args.number, args.repeat)
    print(f"Python {sys.version.split()[0]}; best of {args.repeat} x {args.number}; ns per operation")
    print(f"{'operation':44} {'C++':>9} {'floor':>9} {'ratio':>7}")
    for label, cpp, flo in rows:
        print(f"{label:44} {cpp:9.0f} {flo:9.0f} {cpp / flo:7.2f}")


if __name__ == "__main__":
    main_()
