"""Nanoseconds of two paths every component pays for: a missed attribute lookup and a bound write.

`getattr(x, "missing", None)` on the component's data dictionary (`AutoUpdateDict`), on a
`vuetify` component and on a `State`, beside an instance of a Python dict subclass whose
`__getattr__` raises AttributeError (what a Python class with an attribute rule pays). And
`state.n = i` on a `State` whose entry is bound to a `vuetify` component's data: the write,
its callbacks, the data item write, the write-back checks and the push.

    /usr/bin/python3 benchmarks/bench_misses.py [--repeat 30] [--number 20000]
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

vuetify_module = importlib.import_module("lumenkit.lk_core.vuetify")
reactive = importlib.import_module("lumenkit.lk_core.reactive")


class PythonRule(dict):
    """The floor: a dict subclass whose attribute rule raises for an unknown name."""

    def __getattr__(self, name):
        raise AttributeError(f"'{type(self).__name__}' object has no attribute '{name}'")


def best_ns(statements, env, number, repeat):
    """Best time of each statement; turns alternate, so a busy machine slows all of them alike."""
    timers = [timeit.Timer(stmt, globals=env) for stmt in statements]
    best = [float("inf")] * len(timers)
    for _ in range(repeat):
        for i, timer in enumerate(timers):
            best[i] = min(best[i], timer.timeit(number) / number * 1e9)
    return best


def main():
    args = floortable.arguments(repeat=30, number=20000)
    testkit.reset()
    client = testkit.new_client()
    vuetify = vuetify_module.vuetify
    component = vuetify("<div/>", data={"label": "x"})
    state = reactive.State(n=0, title="t")
    bound = vuetify("<div>{{ data.n }}</div>", data={"n": state.n})
    env = {"python_rule": PythonRule(a=1), "data": component._data, "component": component,
           "state": state, "bound": bound, "counter": iter(range(1, 1 << 62))}
    rows = [("Python dict subclass, __getattr__", "python_rule"), ("AutoUpdateDict", "data"),
            ("vuetify component", "component"), ("State", "state")]
    misses = best_ns([f"getattr({name}, 'missing', None)" for _, name in rows], env, args.number, args.repeat)
    print(f"Python {sys.version.split()[0]}; best of {args.repeat} x {args.number}; ns per operation")
    heading = "getattr(x, 'missing', None)"
    print(f"{heading:44} {'ns':>7} {'/ Python rule':>14}")
    for (label, _), ns in zip(rows, misses):
        print(f"{'  ' + label:44} {ns:7.0f} {ns / misses[0]:14.2f}")
    client.updates.clear()
    gc.collect()
    write, base = best_ns(["state.n = next(counter)", "next(counter)"], env, max(1, args.number // 4), args.repeat)
    assert bound._data["n"] == state.n.value
    print(f"{'State write reaching a bound vuetify data':44} {write - base:7.0f}")


if __name__ == "__main__":
    main()
