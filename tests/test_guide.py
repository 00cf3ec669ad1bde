"""docs/guide.md: it names every public name a page script can reach, and every ```python
example in it runs, each on a fresh runtime with a fresh client."""
import importlib
import importlib.machinery
import inspect
import os
import re
import sys

import pytest

import lumenkit
from lumenkit.standin import testkit

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GUIDE = os.path.join(_ROOT, "docs", "guide.md")
# Page scripts reach these sub-packages' modules; pyramid is a console demo, not for pages.
_FAMILIES = ("lk_ui", "lk_api", "lk_core", "lk_modules")


def _is_extension(module_name):
    module = sys.modules.get(module_name)
    path = getattr(module, "__file__", None) or ""
    return path.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES))


def _component_modules():
    """Every extension module of the families, found on disk, not listed by hand."""
    names = []
    for family in _FAMILIES:
        folder = os.path.join(os.path.dirname(lumenkit.__file__), family)
        for entry in sorted(os.listdir(folder)):
            stem, dot, _ = entry.partition(".")
            if dot and entry.endswith(tuple(importlib.machinery.EXTENSION_SUFFIXES)):
                names.append(f"lumenkit.{family}.{stem}")
    return names


def _owner(value):
    """The module that made a value: its own for functions and classes, its type's otherwise."""
    if inspect.isroutine(value) or isinstance(value, type):
        return getattr(value, "__module__", None)
    return type(value).__module__


def _own_names(module):
    """Public names a module defines itself: not its imports (modules, or functions and classes of
    another module); its plain data (flags, tables, templates) counts as its own."""
    names = set()
    for name, value in vars(module).items():
        if name.startswith("_") or inspect.ismodule(value):
            continue
        if (inspect.isroutine(value) or isinstance(value, type)) and value.__module__ != module.__name__:
            continue
        names.add(name)
    return names


def _page_api_names():
    """What a page script reaches as `lk.<name>`: pagewire's public names, less the runtime's. The
    runtime's core names (getcm, config, cm, the context variables ...), its own 18 components
    (alert, input, menu, text ...) and the standard library's modules and helpers come in through
    pagewire's imports but are not made here, and the runtime documents them itself: a name
    counts when an extension module of the package made it, or when it is plain data that
    pagewire holds and the runtime's lk_core does not (its send queue, its storage)."""
    pagewire = importlib.import_module("lumenkit.pagewire")
    core = importlib.import_module("lumenkit.lk_core")
    runtime_values = {id(v) for v in vars(core).values()}
    names = set()
    for name in dir(pagewire):
        value = getattr(pagewire, name)
        if name.startswith("_") or inspect.ismodule(value):
            continue
        owner = _owner(value)
        if owner and owner.startswith("lumenkit.") and _is_extension(owner):
            names.add(name)
        elif not (inspect.isroutine(value) or isinstance(value, type)) and id(value) not in runtime_values \
                and owner in ("builtins", "asyncio.queues"):
            names.add(name)
    return names


def _class_members(module):
    """Public members of the classes a module defines: the handles' methods and properties."""
    members = set()
    for name in _own_names(module):
        cls = getattr(module, name)
        if isinstance(cls, type):
            members.update(f"{name}.{m}" for m in vars(cls) if not m.startswith("_"))
    return members


def _guide():
    with open(GUIDE, encoding="utf-8") as f:
        return f.read()


def _code_words(text):
    """Identifiers written as code: in inline code spans and in fenced blocks."""
    spans = re.findall(r"```[^\n]*\n(.*?)```", text, re.S)
    spans += re.findall(r"`([^`\n]+)`", re.sub(r"```.*?```", "", text, flags=re.S))
    return set(re.findall(r"[A-Za-z_][A-Za-z_0-9]*", "\n".join(spans)))


def _wanted():
    wanted = {("lumenkit.pagewire", name) for name in _page_api_names()}
    pagewire = importlib.import_module("lumenkit.pagewire")
    wanted.update(("lumenkit.pagewire", member) for member in _class_members(pagewire))
    for module_name in _component_modules():
        module = importlib.import_module(module_name)
        wanted.update((module_name, name) for name in _own_names(module))
        wanted.update((module_name, member) for member in _class_members(module))
    return wanted


def test_the_names_are_found_in_the_modules():
    # The derivation itself: it must see the page API, the components and the handles' methods,
    # and leave out the runtime's names and the imports.
    pagewire = _page_api_names()
    assert {"openpage", "notify", "thread", "button", "table", "State", "message", "plot"} <= pagewire
    assert not {"getcm", "config", "cm", "alert", "text", "asyncio", "wraps", "myprint"} & pagewire
    wanted = _wanted()
    assert ("lumenkit.lk_core.stepseries", "StepSeries.then") in wanted
    assert ("lumenkit.lk_ui.table", "vuetify") not in wanted


def test_every_public_name_is_in_the_guide():
    words = _code_words(_guide())
    missing = sorted(f"{module}: {name}" for module, name in _wanted()
                     if not set(name.split(".")) <= words)
    assert missing == []


def _examples():
    text = _guide()
    heading = "top"
    examples = []
    for match in re.finditer(r"^(#+ [^\n]*)$|^```python\n(.*?)^```", text, re.M | re.S):
        if match.group(1):
            heading = re.sub(r"\W+", "-", match.group(1).lstrip("# ").lower()).strip("-")
            count = 0
        else:
            count += 1
            # Blank lines ahead, so a failure points at the guide's own line.
            source = "\n" * text.count("\n", 0, match.start(2)) + match.group(2)
            examples.append(pytest.param(source, id=f"{heading}-{count}"))
    return examples


@pytest.mark.parametrize("source", _examples())
def test_example_runs(source, tmp_path, monkeypatch):
    # As the guide says: `lk`, `testkit` and a fresh current `client` are there already.
    monkeypatch.chdir(tmp_path)
    testkit.reset()
    namespace = {"__name__": "guide_example", "lk": lumenkit, "testkit": testkit,
                 "client": testkit.new_client()}
    exec(compile(source, GUIDE, "exec"), namespace)
