"""Per-operation cost of the component base, beside a plain-Python floor.

The floor does the work any implementation must do for the same operation: it builds the same
dictionaries, keeps the same flag and calls the same stand-in add_component / update_cm. It
skips what it can (binding checks, argument rules, attribute rules), so it is a lower bound.

    /usr/bin/python3 benchmarks/bench_vuetify.py [--repeat 40] [--number 2000]
"""
import gc
import importlib
import os
import sys
import timeit

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import lumenkit  # noqa: E402,F401  (the package's import hooks)
from lumenkit.standin import testkit  # noqa: E402

import floortable  # noqa: E402
from floortable import best_ns  # noqa: E402

vuetify_module = importlib.import_module("lumenkit.lk_core.vuetify")
main = importlib.import_module("lumenkit.lk_core.main")
component = importlib.import_module("lumenkit.lk_core.component")

TEMPLATE = "<el-button :style='data.style' @click='onserver(\"click\")'>{{ data.label }}</el-button>"
DATA = {"label": "ok", "size": "small", "round": True, "count": 3, "items": [1, 2, 3]}
STYLE = "width: 100%"
EVENT_DATA = {"row": 1}


# ---- the floor ------------------------------------------------------------------------------

class FloorDict(dict):
    pass


class FloorHandle:
    pass


_OUT_OF_DATA = frozenset(("data", "bind", "handlers", "with_context", "visible", "class_"))


def floor_construct(component_str, **kwargs):
    own = FloorDict(kwargs.get("data", {}))
    own._needs_update = True
    own._update_callback = None
    for key, value in kwargs.items():
        if key not in _OUT_OF_DATA:
            own[key] = value
    kwargs["data"] = own
    kwargs["visible"] = kwargs.get("visible", True)
    handle = FloorHandle()
    handle._data = own
    handle._with_context = kwargs.get("with_context", True)
    record = main.getcm().add_component(
        "vuetify", content={"template": component_str, "options": kwargs},
        handlers=kwargs.get("handlers"))
    handle.resource = record
    handle.props = component.props(record)
    handle.id = record["id"]
    return handle


def floor_item_write(d, key, value):
    d[key] = value
    d._needs_update = True
    if d._update_callback:
        d._update_callback()


def floor_push(handle):
    d = handle._data
    if d._needs_update:
        d._needs_update = False
        handle.resource["content"]["options"]["data"] = d
        main.update_cm(handle.id)


def floor_attr_write(handle, name, value):
    floor_item_write(handle._data, name, value)
    floor_push(handle)


def floor_data_read(handle):
    floor_push(handle)
    return handle._data


# ---- measuring ------------------------------------------------------------------------------

def fresh_client():
    testkit.reset()
    return testkit.new_client()


def run(number, repeat):
    client = fresh_client()
    vuetify = vuetify_module.vuetify
    comp = vuetify(TEMPLATE, data=dict(DATA), style=STYLE, eventData=EVENT_DATA)
    floor = floor_construct(TEMPLATE, data=dict(DATA), style=STYLE, eventData=EVENT_DATA)
    env = {
        "vuetify": vuetify, "floor_construct": floor_construct, "T": TEMPLATE, "D": DATA,
        "S": STYLE, "E": EVENT_DATA, "comp": comp, "floor": floor,
        "cd": comp.data, "fd": floor._data, "floor_item_write": floor_item_write,
        "floor_attr_write": floor_attr_write, "floor_data_read": floor_data_read,
        "flag": object.__setattr__,
    }
    keep = {comp.id: comp.resource, floor.id: floor.resource}

    def forget():
        # Each round starts from the same small manager and update log.
        client.manager.components.clear()
        client.manager.components.update(keep)
        client.updates.clear()
        gc.collect()

    def measure(cpp_stmt, floor_stmt, baseline=None):
        # Rounds alternate between the two, so both see the same machine.
        timers = [timeit.Timer(stmt, globals=env) for stmt in (cpp_stmt, floor_stmt)]
        base = timeit.Timer(baseline, globals=env) if baseline else None
        best = [float("inf")] * 2
        for _ in range(repeat):
            for i, timer in enumerate(timers):
                forget()
                spent = best_ns(timer, number) - (best_ns(base, number) if base else 0.0)
                best[i] = min(best[i], spent)
        return best

    return [
        ("construct (5 data keys, style, eventData)",
         *measure("vuetify(T, data=dict(D), style=S, eventData=E)",
                  "floor_construct(T, data=dict(D), style=S, eventData=E)", baseline="dict(D)")),
        ("data item write", *measure("cd['count'] = 4", "floor_item_write(fd, 'count', 4)")),
        ("attribute write that pushes",
         *measure("comp.label = 'x'", "floor_attr_write(floor, 'label', 'x')")),
        ("read of data with a pending change",
         *measure("flag(cd, '_needs_update', True); comp.data",
                  "flag(fd, '_needs_update', True); floor_data_read(floor)",
                  baseline="flag(cd, '_needs_update', True)")),
    ]


def main_():
    args = floortable.arguments()
    floortable.print_table(run(args.number, args.repeat), args)


if __name__ == "__main__":
    main_()
