"""Per-call cost of the input components, each beside a plain-Python floor.

A floor is a plain-Python function that does what the component must do for the same call: it
builds the same dictionaries and the same template string and makes the same `vuetify` call
(the system's own, so both pay for it), counting a callback's parameters from its code as the
cheapest Python would. It skips what it can (argument rules, kit signatures, docstrings), so
it is a lower bound. An event case runs one browser event through the dispatcher to the
component's handler and the page script's callback; its floor is a Python dispatcher
(bench_dispatch.floor) in front of a Python handler. Cases are rows of CASES: a label, the
component's statement and the floor's, run with the names of ENV; the components that events
go to are made once by `prepare`, and their records outlive every round.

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
from bench_dispatch import floor as floor_dispatch  # noqa: E402
from floortable import best_ns  # noqa: E402

vuetify = importlib.import_module("lumenkit.lk_core.vuetify").vuetify
button_module = importlib.import_module("lumenkit.lk_ui.button")
picklist_module = importlib.import_module("lumenkit.lk_ui.picklist")
countfield_module = importlib.import_module("lumenkit.lk_ui.countfield")
handle_component_event = importlib.import_module("lumenkit.lk_modules.serialhooks").handle_component_event
StepSeries = importlib.import_module("lumenkit.lk_core.stepseries").StepSeries
handle_event_data = importlib.import_module("lumenkit.lk_core.utils").handle_event_data


# ---- floors -------------------------------------------------------------------------------------

def _registered(make):
    # The very template and CSS strings the module registers.
    testkit.reset()
    client = testkit.new_client()
    record = client.record(make())
    return record["content"]["template"], record["content"]["options"]["data"].get("_css")


BUTTON_TEMPLATE, BUTTON_CSS = _registered(lambda: button_module.button("x"))
PICK_TEMPLATE, PICK_CSS = _registered(lambda: picklist_module.picklist([]))
COUNT_TEMPLATE, _ = _registered(countfield_module.countfield)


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


EL_SELECT_SUPPORTED = frozenset(("clearable", "collapse_tags", "collapse_tags_tooltip", "disabled", "filterable",
                                 "max_collapse_tags", "multiple", "size", "all_selectable", "placeholder"))
EL_DEFAULTS = (("clearable", "clearable", False), ("collapse-tags", "collapse_tags", False),
               ("collapse-tags-tooltip", "collapse_tags_tooltip", True), ("disabled", "disabled", False),
               ("filterable", "filterable", False), ("max-collapse-tags", "max_collapse_tags", 1),
               ("multiple", "multiple", False), ("size", "size", ""), ("all-selectable", "all_selectable", False))
OTHER_DEFAULTS = (("texts", "texts", ""), ("void-icon", "void_icon", ""), ("label-position", "label_position", "top"),
                  ("label-width", "label_width", "auto"), ("required", "required", False),
                  ("horizontal", "horizontal", True), ("direction", "direction", "row"), ("gap", "gap", "16px"))


class FloorPick(vuetify):
    """The floor's hook for `options` writes, attached as the C++ one is: by the object's class."""

    def __setattr__(self, name, value):
        if name in ("options", "select_options"):
            self._data["select_options"] = floor_options(value)
            self._check_data_update()
        else:
            vuetify.__setattr__(self, name, value)


def floor_options(options):
    if hasattr(options, "value"):
        options = options.value
    if not isinstance(options, list) or not options:
        return []
    first = options[0]
    if isinstance(first, (str, int, float)):
        return [{"value": e, "label": str(e)} for e in options]
    if isinstance(first, tuple) and len(first) == 2:
        return [{"value": p[1], "label": p[0]} for p in options]
    return options


def floor_picklist(*args, **kwargs):
    onchange = kwargs.pop("onchange", None)
    event_data = kwargs.pop("eventData", None)
    bind = kwargs.pop("bind", None)
    block = kwargs.pop("block", False)
    if args:
        given = args[0]
    else:
        given = kwargs.pop("select_options", None)
        others = kwargs.pop("options", "")
        given = others if given is None else given
    select_options = floor_options(given)
    el, other = {}, {}
    for name, value in kwargs.items():
        (el if name in EL_SELECT_SUPPORTED else other)[name.replace("_", "-")] = value
    if block:
        width = "100%"
    else:
        width = kwargs.get("width", "240px")
        if isinstance(width, (int, float)) or (isinstance(width, str) and width.isdigit()):
            width = f"{width}px"
    for key, name, default in EL_DEFAULTS:
        el[key] = kwargs.get(name, default)
    for key, name, default in OTHER_DEFAULTS:
        other[key] = kwargs.get(name, default)
    value = kwargs["value"] if "value" in kwargs else kwargs.get("index", "")
    el["all-text"] = kwargs.get("all_text", "All")
    data = {"options": other, "el_select_options": el, "label": other.get("label", ""),
            "select_options": select_options, "value": value, "is_all_selected": False, "width": width,
            "container_style": "display: block; margin-bottom: 16px;" if block
            else "margin-right:16px; display: block; margin-bottom: 16px;",
            "_css": PICK_CSS}
    component = None

    def update_value_label(value):
        own = component._data
        entries = own["select_options"]
        if own["el_select_options"].get("multiple"):
            label = [next((e.get("label") for e in entries if e.get("value") == v), v) for v in value]
        else:
            label = next((e.get("label") for e in entries if e.get("value") == value), value)
        own["value_label"] = {"value": value, "label": label}

    def myonchange(event):
        event = handle_event_data(event, event_data)
        new = event.value
        if isinstance(new, dict):
            new = new.get("value", new)
        component._data["value"] = new
        update_value_label(new)
        if bind is not None and hasattr(bind, "value"):
            bind.value = new
        if onchange:
            onchange(event)

    def handle_all_select(event):
        pass

    component = vuetify(PICK_TEMPLATE, data=data, handlers={"onchange": myonchange,
                                                            "handle_all_select": handle_all_select}, bind=bind)
    multiple = el["multiple"]
    update_value_label(value if not multiple or value or isinstance(value, list) else "")
    component.__class__ = FloorPick
    return component


def floor_countfield(**kwargs):
    data = kwargs.get("data")
    if data is None:
        data = {}
    get = kwargs.get
    data["disabled"] = get("disabled", False)
    data["min"] = get("min", 0)
    data["max"] = get("max", 100)
    data["step"] = get("step", 1)
    data["step_strictly"] = get("step_strictly", False)
    data["precision"] = get("precision", 0)
    data["size"] = get("size", "")
    data["readonly"] = get("readonly", False)
    data["controls"] = get("controls", True)
    data["controls_position"] = get("controls_position", "")
    data["name"] = get("name", "")
    data["placeholder"] = get("placeholder", "")
    data["value"] = get("value", 0)
    data["disabled_scientific"] = get("disabled_scientific", False)
    data["align"] = get("align", "center")
    step = data["step"]
    if data["precision"] == 0 and isinstance(step, float):
        mantissa, _, exponent = float.__repr__(step).partition("e")
        data["precision"] = max(len(mantissa.partition(".")[2]) - int(exponent or 0), 0)
    value = data["value"]
    session_controlled = isinstance(value, str) and value.startswith("@")
    onchange = get("onchange")
    component = None

    def myonchange(event):
        if not session_controlled:
            component.data["value"] = event.value
        if onchange:
            onchange(event)

    component = vuetify(COUNT_TEMPLATE, data=data, handlers={"onchange": myonchange})
    return component


def run_now(coroutine):
    # Handlers here never suspend: one send() runs the whole dispatch, without a loop round.
    try:
        coroutine.send(None)
    except StopIteration:
        return
    raise RuntimeError("the dispatch suspended")


def on_click(event):
    pass


PICK_OPTIONS = [f"option {i}" for i in range(20)]

ENV = {
    "button": button_module.button, "floor_button": floor_button, "f": on_click,
    "picklist": picklist_module.picklist, "floor_picklist": floor_picklist, "O": PICK_OPTIONS,
    "countfield": countfield_module.countfield, "floor_countfield": floor_countfield,
    "run": run_now, "dispatch": handle_component_event, "floor_dispatch": floor_dispatch,
}


def prepare(client):
    """The components that the event cases send events to, on a page of their own."""
    for name, make in (("pick", picklist_module.picklist), ("floor_pick", floor_picklist)):
        component = make(PICK_OPTIONS, value="option 1", onchange=on_click)
        component.resource["page"] = "second_orders"
        ENV[name] = component.id
    ENV["state"] = client.session_state

# label, the component's statement, the floor's statement
CASES = [
    ('button("Go", onclick=f, type="primary", size="small")',
     'button("Go", onclick=f, type="primary", size="small")',
     'floor_button("Go", onclick=f, type="primary", size="small")'),
    ("picklist(options=[...20 items], value=...)",
     "picklist(options=O, value='option 7')",
     "floor_picklist(options=O, value='option 7')"),
    ("countfield(value=1, step=0.5)",
     "countfield(value=1, step=0.5)",
     "floor_countfield(value=1, step=0.5)"),
    ("one onchange event to a pick list: dispatcher, write-back, callback",
     "run(dispatch(state, pick, 'onchange', 'option 9', None, None))",
     "run(floor_dispatch(state, floor_pick, 'onchange', 'option 9', None, None))"),
]


# ---- measuring ----------------------------------------------------------------------------------

def run(number, repeat, cases=CASES):
    testkit.reset()
    client = testkit.new_client()
    prepare(client)
    keep = dict(client.manager.components)

    def forget():
        # Each round starts from the same small manager and an empty update log.
        client.manager.components.clear()
        client.manager.components.update(keep)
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
