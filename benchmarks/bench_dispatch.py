"""Events per second through the dispatcher to a one-parameter handler, beside a plain-Python floor.

The floor does the same work in Python with the same runtime calls: the active-component
lookup, the page switch, "cid", the cheapest parameter count (the code object's), the Event
with its byte stream and the eventData merge, the call. Run from the repo root:

    /usr/bin/python3 benchmarks/bench_dispatch.py
"""
import os
import sys
import time
from io import BytesIO

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "lumenkit")]

import pagewire as lk  # noqa: E402
from lk_core.main import getcm  # noqa: E402
from lumenkit.lk_modules.serialhooks import handle_component_event  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402

CUSTOM = ("second_system_custom_footer", "second_system_custom_header")


async def floor(session_state, target_id, type, value, front_data, binary_data):
    components = lk.get_active_components(session_state)
    if target_id not in components or not components[target_id]["handlers"]:
        return None
    record = components[target_id]
    cp = record["page"]
    if cp not in CUSTOM:
        lk.set_context_var(lk.context_page, cp)
        lk.config.cp = cp
    handlers = record["handlers"]
    if type not in handlers:
        return None
    handler = handlers[type]
    if handler is None:
        return None
    session_state["cid"] = target_id
    code = handler.__code__
    event = lk.Event()
    event.value = value
    event.data = front_data
    event.bytes_io = BytesIO(binary_data) if binary_data else BytesIO()
    event.bytes_len = len(binary_data) if binary_data else 0
    options = record["content"].get("options", {})
    event_data = options.get("eventData")
    if event_data is not None:
        if isinstance(event.data, dict) and isinstance(event_data, dict):
            event.data = {**event.data, **event_data}
        else:
            event.data = {"frontend_data": event.data, "component_data": event_data}
    result = handler(event)
    if code.co_flags & 0x80:
        await result
    return None


def on_click(event):
    event.data["n"] = event.value


async def rate(dispatch, session_state, target, events):
    start = time.perf_counter()
    for i in range(events):
        await dispatch(session_state, target, "click", i, {"row": 1, "col": 2}, None)
    return events / (time.perf_counter() - start)


def main(events=20_000, rounds=15):
    testkit.reset()
    with testkit.running_loop() as loop:
        client = testkit.new_client()
        record = getcm().add_component(
            "vuetify", {"template": "<div/>", "options": {"data": {}, "eventData": {"route": "x"}}},
            {"click": on_click})
        record["page"] = "second_orders"
        best = {"handle_component_event": 0.0, "python floor": 0.0}
        # Rounds alternate, so a busy machine slows both alike; the best round of each counts.
        for _ in range(rounds):
            for name, dispatch in (("handle_component_event", handle_component_event), ("python floor", floor)):
                per_second = loop.run(rate(dispatch, client.session_state, record["id"], events), timeout=600)
                best[name] = max(best[name], per_second)
    for name, per_second in best.items():
        print(f"{name:24} {per_second:12,.0f} events/s  {1e9 / per_second:8.0f} ns/event")
    ratio = best["handle_component_event"] / best["python floor"]
    print(f"{'ratio (C++ / floor)':24} {ratio:12.2f}x")


if __name__ == "__main__":
    main()
