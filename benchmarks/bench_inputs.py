"""Per-call cost of the input components, each beside a plain-Python floor.

A floor is a plain-Python function that does what the component must do for the same call: it
builds the same dictionaries and the same template string and makes the same `vuetify` call
(the system's own, so both pay for it), counting a callback's parameters from its code as the
cheapest Python would. It skips what it can (argument rules, kit signatures, docstrings), so
it is a lower bound. Cases are rows of CASES: a label, the component's statement and the
floor's, run with the names of ENV.

    /usr/bin/python3 benchmarks/bench_inputs.py [--repeat 40] [--number 2000]
"""
import gc
import importlib
import inspect
import os
import sys
import timeit
import types

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import lumenkit  # noqa: E402,F401  (the package's import hooks)
from lumenkit.standin import testkit  # noqa: E402

import floortable  # noqa: E402
from floortable import best_ns  # noqa: E402

vuetify = importlib.import_module("lumenkit.lk_core.vuetify").vuetify
button_module = importlib.import_module("lumenkit.lk_ui.button")
StepSeries = importlib.import_module("lumenkit.lk_core.stepseries").StepSeries
handle_event_data = importlib.import_module("lumenkit.lk_core.utils").handle_event_data


# ---- floors -------------------------------------------------------------------------------------

def _button_texts():
    # The very template and CSS strings the module registers.
    testkit.reset()
    client = testkit.new_client()
    record = client.record(button_module.button("x"))
    return record["content"]["template"], record["content"]["options"]["data"]["_css"]


BUTTON_TEMPLATE, BUTTON_CSS = _button_texts()


def _write(self, key, value):
    setattr(self.prop, key, value)


def _loading(self, value=True, loading_text=None):
    if value is False:
        _write(self, "loading", False)
        if hasattr(self, "_original_label"):
            _write(self, "label", self._original_label)
            del self._original_label
    else:
        if not hasattr(self, "_original_label"):
            self._original_label = self.prop.label
        _write(self, "loading", True)
        shown = value if isinstance(value, str) else loading_text
        if shown is not None:
            _write(self, "label", shown)
    self._check_data_update()
    return self


def _caption(self, new_caption):
    _write(self, "label", new_caption)
    self._check_data_update()
    return self


def _disabled(self, value=True):
    _write(self, "disabled", value)
    self._check_data_update()
    return self


def _enabled(self):
    _write(self, "disabled", False)
    self._check_data_update()
    return self


def floor_button(label, block=False, **kwargs):
    onclick = kwargs.pop("onclick", None)
    event_data = kwargs.pop("eventData", None)
    data = {"label": label, "rightIcon": kwargs.pop("rightIcon", ""), "icon": kwargs.pop("icon", ""),
            "iconSize": kwargs.pop("iconSize", 14), "iconColor": kwargs.pop("iconColor", "currentColor")}
    if block:
        data["block"] = True
    style_object = {"cursor": "pointer", "user-select": "none", "width": "100%" if block else "auto"}
    style = kwargs.pop("style", "")
    if style:
        for part in style.split(";"):
            part = part.strip()
            if ":" in part:
                name, value = part.split(":", 1)
                style_object[name.strip()] = value.strip()
    data["styleObject"] = style_object
    for key, value in kwargs.items():
        if key != "css_class" and key != "className":
            data[key.replace("_", "-")] = value
    data["_css"] = BUTTON_CSS
    handlers = None
    if onclick:
        code = getattr(onclick, "__code__", None)
        argcount = code.co_argcount if code is not None else len(inspect.getfullargspec(onclick).args)

        def wrapped_click(event):
            event = handle_event_data(event, event_data)
            if argcount == 0:
                onclick()
            elif argcount == 1:
                onclick(event)
            else:
                try:
                    onclick()
                except TypeError:
                    onclick(event)
        handlers = {"click": wrapped_click}
    component = vuetify(BUTTON_TEMPLATE, data=data, handlers=handlers, with_context=False, **kwargs)

    def click(self, handler=None, **kw):
        chain = StepSeries(self, "click", event_data)
        func = kw.get("fn", handler)
        if func:
            chain.queue.append({"func": func, "inputs": kw.get("inputs"), "outputs": kw.get("outputs")})
            chain.build()
        return chain
    for name, method in (("loading", _loading), ("caption", _caption), ("disabled", _disabled),
                         ("enabled", _enabled), ("click", click)):
        setattr(component, name, types.MethodType(method, component))
    return component


def on_click(event):
    pass


ENV = {
    "button": button_module.button, "floor_button": floor_button, "f": on_click,
}

# label, the component's statement, the floor's statement
CASES = [
    ('button("Go", onclick=f, type="primary", size="small")',
     'button("Go", onclick=f, type="primary", size="small")',
     'floor_button("Go", onclick=f, type="primary", size="small")'),
]


# ---- measuring ----------------------------------------------------------------------------------

def run(number, repeat, cases=CASES):
    testkit.reset()
    client = testkit.new_client()

    def forget():
        # Each round starts from an empty manager and update log.
        client.manager.components.clear()
        client.updates.clear()
        gc.collect()

    rows = []
    for label, cpp_stmt, floor_stmt in cases:
        # Rounds alternate between the two, so both see the same machine.
        timers = [timeit.Timer(stmt, globals=ENV) for stmt in (cpp_stmt, floor_stmt)]
        best = [float("inf")] * 2
        for _ in range(repeat):
            for i, timer in enumerate(timers):
                forget()
                best[i] = min(best[i], best_ns(timer, number))
        rows.append((label, *best))
    return rows


def main():
    args = floortable.arguments()
    floortable.print_table(run(args.number, args.repeat), args, "call")


if __name__ == "__main__":
    main()
