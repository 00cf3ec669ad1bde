"""Objects the modules make on first use, made by eight threads at once: none may hang.

Making such an object runs Python code (an import, re.compile, a class, a registration), which
may hand the GIL to another thread that wants the same object. Each case runs in a fresh
process, so that the threads really are the first, under a watchdog."""
import os
import subprocess
import sys
import textwrap

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

SCRIPT = """
import asyncio, importlib, sys, threading
sys.path[:0] = [{root!r} + "/lumenkit", {root!r}, {root!r} + "/tests/kit"]
import lumenkit as lk
from lumenkit.standin import testkit
client = testkit.new_client()
{setup}
barrier = threading.Barrier(8)
made, failed = [], []

def first():
    testkit.use(client)
    barrier.wait()
    try:
        made.append({first})
    except BaseException as e:
        failed.append(repr(e))

sys.setswitchinterval(1e-6)
threads = [threading.Thread(target=first) for _ in range(8)]
for t in threads:
    t.start()
for t in threads:
    t.join()
print(len(made), failed)
"""

# A dispatch whose handler hands back an awaitable that is no coroutine: the dispatcher reads
# the handler's shape and asks collections.abc whether to await it.
DISPATCH_SETUP = """
serialhooks = importlib.import_module("lumenkit.lk_modules.serialhooks")
record = lk.button("b", onclick=lambda: asyncio.get_running_loop().create_future())
def dispatch():
    testkit.use(client)
    return asyncio.run(serialhooks.handle_component_event(client.session_state, record.id, "click", None, None, None))
"""


def coroutine_of(module, call):
    """(setup, first): the module's first kit coroutine object, closed unstarted."""
    return f"m = importlib.import_module({module!r})", f"m.{call}.close()"


@pytest.mark.parametrize("setup, first", [
    ("make = lk.markdown", "make('text {slot} and {slot#b#tip}\\n```\\ncode\\n```')"),
    ("make = lk.write", "make('# written')"),
    ("make = lk.title", "make('Title')"),
    ("make = importlib.import_module('lumenkit.lk_ui.echarts').echarts", "make({'series': []})"),
    ("make = lk.video", "make('clip.mp4')"),
    ("make = lk.soundpane", "make()"),
    ("make = lk.link", "make('home', type='success')"),
    ("make = lk.picklist", "make(['a', 'b'], clearable=True)"),
    coroutine_of("kitprobe", "add_later(1, 2)"),
    coroutine_of("lumenkit.pagewire", "background_send_task()"),
    (DISPATCH_SETUP, "dispatch()"),
], ids=["markdown", "write", "title", "echarts", "video", "soundpane", "link", "picklist",
        "kit coroutine", "pagewire coroutine", "dispatch"])
def test_eight_threads_make_the_first_one_at_once(setup, first):
    script = SCRIPT.format(root=ROOT, setup=textwrap.dedent(setup), first=first)
    try:
        done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=30)
    except subprocess.TimeoutExpired:
        pytest.fail("the threads hang")
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines()[-1] == "8 []"
