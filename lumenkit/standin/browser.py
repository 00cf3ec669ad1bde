"""The browser stand-in, driven from tests: a client's records mounted in headless Chromium.

`front/frontend.js` is the least of the front end that the records need (each record a Vue app
with Element Plus and Vuetify, children nested in their containers and areas, `onserver`,
`invoke_js`, `inner_refs`, `fetchData` and `webbridge`); `front/driver.cjs` runs Chromium
through puppeteer-core, one JSON command a line.  A `Page` turns every `onserver` call that an
action produced into a browser event delivered through the real dispatcher (`testkit.deliver`),
then brings the page up to date: records made or sent again are mounted anew, "call_method"
commands run.  Vue's warnings are kept and printed; its errors are the test's to assert on.
"""
import json
import math
import os
import subprocess
from collections.abc import Mapping

from . import runtime, testkit
from .vuecheck import find_node, npm_folder

_FRONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "front")
CHROMIUM = os.environ.get("LUMENKIT_CHROMIUM", "/usr/bin/chromium")
_PACKS = ("puppeteer-core", "vue", "element-plus", "vuetify", "marked", "echarts")


def missing():
    """Why the browser cannot run here, or None when it can."""
    if find_node() is None:
        return "node is not installed"
    if not os.access(CHROMIUM, os.X_OK):
        return f"no Chromium at {CHROMIUM}"
    for pack in _PACKS:
        if not os.path.isdir(os.path.join(npm_folder(), "node_modules", pack)):
            return f"npm package {pack} is not installed in {npm_folder()}"
    return None


class BrowserError(RuntimeError):
    """The driver could not do what it was asked."""


class Browser:
    """One headless Chromium, one Node.js process driving it; pages are its tabs."""

    def __init__(self):
        env = dict(os.environ, LUMENKIT_NPM=npm_folder(), LUMENKIT_CHROMIUM=CHROMIUM)
        # Node and Chromium must not start under a sanitizer's preload meant for Python.
        env.pop("LD_PRELOAD", None)
        self._process = subprocess.Popen([find_node(), os.path.join(_FRONT, "driver.cjs")], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True, env=env)

    def ask(self, **command):
        self._process.stdin.write(json.dumps(command) + "\n")
        self._process.stdin.flush()
        line = self._process.stdout.readline()
        if not line:
            raise BrowserError(f"the driver ended (exit {self._process.wait()})")
        reply = json.loads(line)
        if not reply.pop("ok"):
            raise BrowserError(reply["error"])
        return reply

    def open(self, client):
        """A new tab showing `client`'s records."""
        return Page(self, client)

    def close(self):
        if self._process.poll() is None:
            self._process.stdin.close()
            try:
                self._process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self._process.kill()


def plain(value):
    """A record's content as the browser receives it: JSON values only (NaN and infinities as
    null, callables and other objects left out as null)."""
    if value is None or isinstance(value, (str, bool, int)):
        return value
    if isinstance(value, float):
        return value if math.isfinite(value) else None
    if isinstance(value, Mapping):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    item = getattr(value, "item", None)   # a NumPy scalar
    if callable(item) and not callable(value):
        return plain(item())
    return None


class Page:
    """One tab showing one client's records. Actions return the events they delivered."""

    def __init__(self, browser, client):
        self._browser = browser
        self.client = client
        self.number = browser.ask(op="open")["page"]
        self.events = []     # (component id, event name, payload), as delivered
        self.errors = []     # Vue's and the page's errors
        self.warnings = []   # Vue's warnings: kept and printed, not failed on
        self._shown = set()
        self._frames = len(client.frames())
        self._updates = len(client.updates)
        self.sync()

    def _ask(self, op, **command):
        reply = self._browser.ask(op=op, page=self.number, **command)
        for warning in reply.get("warnings", ()):
            print("Vue warning:", warning)
        self.warnings += reply.get("warnings", ())
        self.errors += reply.get("errors", ())
        delivered = []
        for event in reply.get("events", ()):
            delivered.append((event["cid"], event["event"], event["payload"]))
            # The front end sends no data of its own with an event: an empty dictionary.
            testkit.dispatch(self.client, event["cid"], event["event"], event["payload"], {})
        self.events += delivered
        if delivered:
            self.sync()
        return reply.get("value"), delivered

    def sync(self):
        """Mount the records made or sent again since the last look, then run the commands
        sent since then; returns the events that this caused."""
        records = self.client.manager.components
        again = set(self.client.updates[self._updates:])
        self._updates = len(self.client.updates)
        fresh = [r for r in records.values() if r["id"] not in self._shown or r["id"] in again]
        frames = self.client.frames()[self._frames:]
        self._frames += len(frames)
        delivered = []
        if fresh:
            self._shown.update(r["id"] for r in fresh)
            delivered += self._ask("mount", records=[plain({k: r.get(k) for k in ("id", "type", "parent", "content")})
                                                     for r in fresh])[1]
        for frame in frames:
            if isinstance(frame, dict) and frame.get("func") == "call_method":
                delivered += self._ask("call_method", payload=plain(frame.get("data")))[1]
        return delivered

    def html(self, selector="#lk-root"):
        """The outer HTML of every element the selector finds, one a line."""
        return self._ask("html", selector=selector)[0]

    def count(self, selector):
        return self._ask("count", selector=selector)[0]

    def data(self, component):
        """The component's data as the page holds it now."""
        return self.run("return JSON.parse(JSON.stringify(window.lumenkit.data(args[0]) ?? null));",
                        runtime.id_of(component))

    def click(self, selector):
        return self._ask("click", selector=selector)[1]

    def hover(self, selector):
        return self._ask("hover", selector=selector)[1]

    def type(self, selector, text):
        return self._ask("type", selector=selector, text=text)[1]

    def press(self, key):
        return self._ask("press", key=key)[1]

    def upload(self, selector, *paths):
        """Choose files in the file input that the selector finds."""
        return self._ask("upload", selector=selector, paths=[os.path.abspath(p) for p in paths])[1]

    def run(self, body, *args):
        """Run a function body in the page (`args` in scope) and return its value."""
        return self._ask("run", body=body, args=list(args))[0]

    def act(self, body, *args):
        """Like `run`, for a body that acts on the page: returns the events it delivered."""
        return self._ask("run", body=body, args=list(args))[1]

    def screenshot(self, path):
        self._ask("screenshot", path=os.path.abspath(path))

    def close(self):
        self._browser.ask(op="close", page=self.number)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
