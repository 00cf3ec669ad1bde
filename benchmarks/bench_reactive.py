"""Nanoseconds per operation of the reactive state, beside a plain-Python reference.

Four loops: an attribute write that changes an entry with one watcher (`state.n = i`), a
binding read (`state.title.value`), a path read (`state.get_value("opts[1]['a']")`), and a
state change pushed into one bound component (item write, trigger, `update_cm`). The reference
does the same steps in plain Python and nothing more. Turns alternate between the two, and the
best turn of each counts, so a busy machine slows both alike.

    /usr/bin/python3 benchmarks/bench_reactive.py [--n 50000] [--repeat 15]
"""
import argparse
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

from lumenkit.lk_core import reactive  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


class ReferenceValue:
    def __init__(self, value=None, callback=None):
        self._value = value
        self._callbacks = [callback] if callback else []

    @property
    def value(self):
        return self._value

    @value.setter
    def value(self, new):
        if self._value is new or not (self._value != new):
            return
        self._value = new
        for callback in self._callbacks:
            callback(new)


class ReferenceBinding:
    def __init__(self, state, attr_name):
        self._state = state
        self._attr_name = attr_name

    @property
    def value(self):
        return self._state.get_value(self._attr_name)


class ReferenceState:
    def __init__(self, **initial):
        self.__dict__["_reactive_data"] = {k: ReferenceValue(v) for k, v in initial.items()}

    def __getattr__(self, name):
        if name in self.__dict__["_reactive_data"]:
            return ReferenceBinding(self, name)
        raise AttributeError(name)

    def __setattr__(self, name, value):
        table = self.__dict__["_reactive_data"]
        if name in table:
            table[name].value = value
        else:
            table[name] = ReferenceValue(value)

    def get_value(self, name):
        table = self._reactive_data
        if "[" not in name:
            return table[name].value
        base = name.split("[")[0]
        current, rest = table[base].value, name[len(base):]
        while rest.startswith("["):
            close = rest.index("]")
            key, rest = rest[1:close].strip(), rest[close + 1:]
            if key[:1] == key[-1:] and key[:1] in ("'", '"'):
                key = key[1:-1]
            elif key.isdigit():
                key = int(key)
            current = current[key]
        return current


class Data(dict):
    _update_callback = None

    def __setitem__(self, key, value):
        super().__setitem__(key, value)
        if self._update_callback:
            self._update_callback()


class Component:
    def __init__(self, cid):
        self._data = Data()
        self.id = cid


def reference_bind(state, name, component):
    """The same steps as the system's binding: trigger, write-back check, flag, push."""

    def state_to_component(value):
        component._data._updating_from_state = True
        try:
            if "[" in name:
                value = state.get_value(name)
            if hasattr(component, "_data") and isinstance(component._data, dict):
                component._data[name] = value
            if hasattr(component, "prop"):
                setattr(component.prop, name, value)
            if hasattr(component, "id"):
                from lk_core.main import update_cm
                update_cm(component.id)
        finally:
            component._data._updating_from_state = False

    def new_update_callback():
        if getattr(component._data, "_triggering_callbacks", False):
            return
        if getattr(component._data, "_updating_from_state", False):
            return
        if component._data.get(name) != state.get_value(name):
            setattr(state, name, component._data.get(name))

    prop_callbacks = {name: new_update_callback}

    def trigger_all_callbacks():
        done = set()
        for callback in prop_callbacks.values():
            if callback not in done:
                done.add(callback)
                callback()

    state._reactive_data[name]._callbacks.append(state_to_component)
    component._data._update_callback = trigger_all_callbacks
    state_to_component(state.get_value(name))


def loops(make_state, bind):
    def write(n):
        state = make_state(n=0)
        state._reactive_data["n"]._callbacks.append(lambda v: None)
        for i in range(1, n + 1):
            state.n = i

    def read_binding(n):
        state = make_state(title="t")
        for _ in range(n):
            state.title.value

    def read_path(n):
        state = make_state(opts=[0, {"a": 1}])
        for _ in range(n):
            state.get_value("opts[1]['a']")

    def push(n):
        state = make_state(n=0)
        bind(state, "n", Component("c-1"))
        for i in range(1, n + 1):
            state.n = i

    return {"write": write, "binding read": read_binding, "path read": read_path, "bound push": push}


def system_bind(state, name, component):
    getattr(state, name).bind_to(component, name)


def timed(body, n, client):
    client.clear()
    start = time.perf_counter()
    body(n)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=50_000)
    parser.add_argument("--repeat", type=int, default=15)
    args = parser.parse_args()
    testkit.reset()
    client = testkit.new_client()
    ours = loops(reactive.State, system_bind)
    reference = loops(ReferenceState, reference_bind)
    print(f"{'operation':<14}{'lumenkit ns':>13}{'reference ns':>14}{'speed-up':>10}")
    for name in ours:
        a = b = float("inf")
        for _ in range(args.repeat):
            a = min(a, timed(ours[name], args.n, client))
            b = min(b, timed(reference[name], args.n, client))
        print(f"{name:<14}{a / args.n * 1e9:>13.0f}{b / args.n * 1e9:>14.0f}{b / a:>10.2f}")


if __name__ == "__main__":
    main()
