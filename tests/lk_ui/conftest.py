"""Component tests: a current client, element ids drawn from a counting `uuid`, style sheets
read back rule by rule, templates read back as elements, callbacks that remember their calls,
the notifications the dispatcher sent for failed handlers, and code run in a fresh interpreter."""
import os
import re
import subprocess
import sys
import uuid

import pytest

from lumenkit.standin import testkit


@pytest.fixture
def client():
    return testkit.new_client()


class CountingUuid:
    """A module's `uuid`: uuid4() draws 00000001-..., 00000002-..., in turn."""

    def __init__(self):
        self.drawn = 0

    def uuid4(self):
        self.drawn += 1
        return uuid.UUID(int=self.drawn << 96)


@pytest.fixture
def counting_uuid(monkeypatch):
    """counting_uuid(module): that module's `uuid` replaced by a new CountingUuid, returned."""
    def install(module):
        fake = CountingUuid()
        monkeypatch.setattr(module, "uuid", fake)
        return fake
    return install



class LoggedDict(dict):
    """A caller's `data` of a dict subclass: its own item writes are logged, key by key."""

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.log = []

    def __setitem__(self, key, value):
        self.log.append(key)
        super().__setitem__(key, value)


@pytest.fixture
def logged_dict():
    """The class above, for tests that hand a component a dict subclass as its data."""
    return LoggedDict

def read_rules(css):
    """(selector, [declaration, ...]) per rule of a flat style sheet, comments kept in selectors."""
    return [(selector.strip(), [d.strip() for d in body.split(";") if d.strip()])
            for selector, body in re.findall(r"([^{}]+)\{([^{}]*)\}", css)]


@pytest.fixture
def css_rules():
    return read_rules


_TAG = re.compile(r'<(/?)([\w-]+)((?:\s+[^\s=>/"]+(?:\s*=\s*(?:"[^"]*"|[^\s>"]+))?)*)\s*(/?)>')
_ATTR = re.compile(r'([^\s=>/"]+)(?:\s*=\s*(?:"([^"]*)"|([^\s>"]+)))?')


def read_elements(template):
    """The template's elements and texts in document order, comments left out: (depth, tag,
    [(name, value)...]) for an element (a bare attribute's value is None), (depth, "#text",
    text with blanks folded) for a text."""
    found, depth, at = [], 0, 0
    template = re.sub(r"<!--.*?-->", "", template, flags=re.S)
    for m in _TAG.finditer(template):
        text = template[at:m.start()].strip()
        if text:
            found.append((depth, "#text", " ".join(text.split())))
        at = m.end()
        closing, tag, attrs, self_closing = m.groups()
        if closing:
            depth -= 1
            continue
        found.append((depth, tag, [(a.group(1), a.group(2) if a.group(2) is not None else a.group(3))
                                   for a in _ATTR.finditer(attrs)]))
        depth += not self_closing
    assert depth == 0 and not template[at:].strip(), "unbalanced template"
    return found


@pytest.fixture
def elements():
    """The template reader above, for tests that check a template's structure."""
    return read_elements


class Calls(list):
    """A one-argument callback that keeps what `seen` makes of each event (the event itself)."""

    def __init__(self, seen=None):
        super().__init__()
        self.seen = seen

    def __call__(self, event):
        self.append(self.seen(event) if self.seen else event)

    def __bool__(self):         # a callback is truthy even before its first call
        return True


@pytest.fixture
def calls():
    return Calls


@pytest.fixture
def notices(client):
    return lambda: [f["data"] for f in client.frames() if f.get("func") == "notify"]


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture
def fresh_python():
    """fresh_python(code): the lines a new interpreter printed running `code` with the tree on its
    path (a failure shows its standard error)."""
    def run(code):
        done = subprocess.run([sys.executable, "-c", code], cwd=ROOT, capture_output=True, text=True,
                              env={**os.environ, "PYTHONPATH": f"{ROOT}:{ROOT}/lumenkit"})
        assert done.returncode == 0, done.stderr
        return done.stdout.splitlines()
    return run
