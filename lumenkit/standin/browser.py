"""The browser stand-in, driven from tests: a client's records mounted in headless Chromium.

`front/frontend.js` is the least of the front end that the records need (each record a Vue app
with Element Plus and Vuetify, children nested in their containers and areas, `onserver`,
`invoke_js`, `inner_refs`, `fetchData` and `webbridge`); `front/driver.cjs` runs Chromium
through puppeteer-core, one JSON command a line.  The page reads nothing but the text frames
that the client's fake socket received, as pagewire's channel wrote them.  The stand-in plays
the runtime's part in that: while a tab is open, each record goes out as a "server_mutation"
frame when the tab opens or the record is made, and again whenever it is passed to `update_cm`.  A `Page` turns
every `onserver` call that an action produced into a browser event delivered through the real
dispatcher (`testkit.dispatch`), then hands the page the frames sent since.  Vue's warnings and
the front end's are kept and printed; its errors are the test's to assert on.
"""
import json
import os
import subprocess

from . import built_module, runtime, testkit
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


class Page:
    """One tab showing one client's records. Actions return the events they delivered."""

    def __init__(self, browser, client):
        self._browser = browser
        self.client = client
        self.number = browser.ask(op="open")["page"]
        self.events = []     # (component id, event name, payload), as delivered
        self.errors = []     # Vue's and the page's errors
        self._warnings = []  # Vue's and the front end's warnings: kept and printed, not failed on
        self._frames = len(self._sent())     # what the socket got before the tab opened is not its
        self._open = True
        runtime.watchers.append(self._made)
        client.updates.listeners.append(self._updated)
        self._push(dict(client.manager.components))
        self.sync()

    def _sent(self):
        return self.client.socket.sent if self.client.socket is not None else []

    def _ask(self, op, **command):
        reply = self._browser.ask(op=op, page=self.number, **command)
        for warning in reply.get("warnings", ()):
            print("page warning:", warning)
        self._warnings += reply.get("warnings", ())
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
        """Hand the page the text frames the socket got since the last look, in order; returns
        the events that this caused."""
        testkit.flush()
        sent = self._sent()
        first, self._frames = self._frames, len(sent)
        # Each text frame with its place among all the socket got; binary frames are not read.
        texts = [[n, frame] for n, frame in enumerate(sent[first:], first) if isinstance(frame, str)]
        if not texts:
            return []
        return self._ask("frames", frames=texts)[1]

    def _made(self, record, caller):
        if self._open and self.client.manager.components.get(record["id"]) is record:
            self._push({record["id"]: record})

    def _updated(self, component_id):
        record = self.client.manager.components.get(component_id)
        if self._open and record is not None:
            self._push({component_id: record})

    def _push(self, records):
        # As the runtime sends records: through pagewire's channel, to this client's socket.  The
        # payload is encoded when the sender takes it, so a record still being filled goes whole.
        if not records:
            return
        pagewire = built_module("lumenkit.pagewire")
        if pagewire is None:
            raise BrowserError("the browser stand-in needs pagewire built")
        token = runtime.ctx_clientid.set(self.client.id)
        try:
            pagewire.send_message("server_mutation", {"mutations": [], "components": records})
        finally:
            runtime.ctx_clientid.reset(token)

    def warnings(self):
        """Vue's warnings and the front end's (a command it does not run among them), in order."""
        return list(self._warnings)

    def received(self, func=None):
        """The commands the page ran, in order, as {"func", "data"}; only those named `func`."""
        return [c for c in self.run("return JSON.parse(JSON.stringify(window.lumenkit.received));")
                if func is None or c["func"] == func]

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
        self._open = False
        if self._made in runtime.watchers:
            runtime.watchers.remove(self._made)
        if self._updated in self.client.updates.listeners:
            self.client.updates.listeners.remove(self._updated)
        self._browser.ask(op="close", page=self.number)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
