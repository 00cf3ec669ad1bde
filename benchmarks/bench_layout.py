"""Per-call cost of the layout components, beside a plain-Python floor.

The floor builds the same data dictionary and template text (escaping and the gutter check
included) and makes the same `vuetify` and `inner_context` calls; the components created in the
areas are the same in both. It skips nothing the output depends on, so it is the cost of the
same work written in Python.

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


def fill(areas):
    for area in areas:
        with area:
            text("x")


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


def run(number, repeat):
    client = testkit.new_client()
    same_records(client)
    env = {"columns": columns, "floor_columns": floor_columns, "fill": fill}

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
