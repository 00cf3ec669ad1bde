"""The components' browser scripts, run under node against a recording fake of the page.

`run(script, scope, ids=(), parts={})` runs the script as a function body whose parameters are
the names of `scope` (JSON values); `document`, `window`, `event` and `setTimeout` are the fake
page's. It returns the calls the script made on the page, in order, and `scope` as the script
left it. `ids` are the element ids the page holds; `parts[id]` the selectors found inside one.
"""
import json
import shutil
import subprocess

import pytest

NODE = shutil.which("node")
needs_node = pytest.mark.skipif(NODE is None, reason="node is not installed")

PAGE = r"""
const calls = [];
const record = (...call) => calls.push(call);
function element(id) {
  return {
    classList: { add: (name) => record('classList.add', id, name) },
    scrollIntoView: (options) => record('scrollIntoView', id, options),
    querySelector: (selector) => {
      record('querySelector', id, selector);
      return (page.parts[id] || []).includes(selector) ? element(id + ' ' + selector) : null;
    },
  };
}
const document = { getElementById: (id) => page.ids.includes(id) ? element(id) : null };
const window = {
  location: {
    origin: 'https://app.example', pathname: '/page/',
    set href(value) { record('location.href', value); },
  },
  open: (...args) => record('window.open', ...args),
  router: { push: (path) => record('router.push', path) },
};
const event = { preventDefault: () => record('preventDefault') };
function setTimeout(callback, delay) { record('setTimeout', delay); callback(); }
const names = Object.keys(page.scope);
const values = names.map((name) => page.scope[name]);
new Function(...names, page.script)(...values);
console.log(JSON.stringify({ calls, scope: Object.fromEntries(names.map((n, i) => [n, values[i]])) }));
"""


def run(script, scope, ids=(), parts=None):
    page = {"script": script, "scope": scope, "ids": list(ids), "parts": parts or {}}
    source = f"const page = {json.dumps(page)};\n{PAGE}"
    done = subprocess.run([NODE, "-e", source], capture_output=True, text=True, timeout=30, check=True)
    out = json.loads(done.stdout)
    return [tuple(call) for call in out["calls"]], out["scope"]
