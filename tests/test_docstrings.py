"""help() is enough: every public callable of every built module, and every method and property of
the handles that the components return, has a docstring."""
import importlib
import pathlib

import pytest

from lumenkit.standin import testkit

PACKAGE = pathlib.Path(__file__).resolve().parent.parent / "lumenkit"
BUILT = sorted(".".join(("lumenkit",) + p.parent.relative_to(PACKAGE).parts + (p.name.split(".")[0],))
               for p in PACKAGE.glob("**/*.so"))

def has_doc(obj):
    return bool((getattr(obj, "__doc__", None) or "").strip())


def undocumented_members(cls):
    """Public methods and properties that the class itself defines, without a docstring."""
    return [f"{cls.__qualname__}.{name}" for name, value in vars(cls).items()
            if not name.startswith("_") and (callable(value) or isinstance(value, property)) and not has_doc(value)]


@pytest.mark.parametrize("name", BUILT)
def test_public_callables_are_documented(name):
    module = importlib.import_module(name)
    missing = []
    for attr, value in vars(module).items():
        # Names a module imports are its source module's to document.
        if attr.startswith("_") or not callable(value) or getattr(value, "__module__", None) != module.__name__:
            continue
        if not has_doc(value):
            missing.append(attr)
        if isinstance(value, type):
            missing += undocumented_members(value)
    assert missing == []


def component(module, name):
    return getattr(importlib.import_module(module), name)


# One call per component: (module, the call's name, how to make it).
COMPONENTS = [
    ("lumenkit.lk_core.vuetify", "vuetify", lambda f: f("<div></div>")),
    ("lumenkit.lk_core.vuetify", "loadvue", lambda f: f("<template><div></div></template>")),
    ("lumenkit.lk_core.template", "template", lambda f: f("<div></div>")),
    ("lumenkit.lk_core.template", "loadvue", lambda f: f("<template><div></div></template>")),
    ("lumenkit.lk_ui.anchor", "anchor", lambda f: f([{"href": "#a", "title": "A"}])),
    ("lumenkit.lk_ui.autocomplete", "autocomplete", lambda f: f({"items": []})),
    ("lumenkit.lk_ui.avatar", "avatar", lambda f: f()),
    ("lumenkit.lk_ui.badge", "badge", lambda f: f()),
    ("lumenkit.lk_ui.breadcrumb", "breadcrumb", lambda f: f()),
    ("lumenkit.lk_ui.carousel", "carousel", lambda f: f()),
    ("lumenkit.lk_ui.checkbox", "checkbox", lambda f: f("agree")),
    ("lumenkit.lk_ui.checkbox", "checkboxes", lambda f: f(["a", "b"])),
    ("lumenkit.lk_ui.collapse", "collapse", lambda f: f(items=["one"])),
    ("lumenkit.lk_ui.countfield", "countfield", lambda f: f()),
    ("lumenkit.lk_ui.descriptions", "descriptions", lambda f: f()),
    ("lumenkit.lk_ui.dialog", "dialog", lambda f: f()),
    ("lumenkit.lk_ui.divider", "divider", lambda f: f()),
    ("lumenkit.lk_ui.echarts", "echarts", lambda f: f()),
    ("lumenkit.lk_ui.huewell", "huewell", lambda f: f()),
    ("lumenkit.lk_ui.link", "link", lambda f: f("home", href="/")),
    ("lumenkit.lk_ui.markuppane", "markuppane", lambda f: f("<p>x</p>")),
    ("lumenkit.lk_ui.modalnote", "modalnote", lambda f: f()),
    ("lumenkit.lk_ui.plot", "plot", lambda p: p.line(x=[1, 2], y=[3, 4])),
    ("lumenkit.lk_ui.radio", "radio", lambda f: f(["a", "b"])),
    ("lumenkit.lk_ui.rate", "rate", lambda f: f()),
    ("lumenkit.lk_ui.space", "space", lambda f: f()),
    ("lumenkit.lk_ui.switch", "switch", lambda f: f()),
    ("lumenkit.lk_ui.tabs", "tabs", lambda f: f(["one", "two"])),
    ("lumenkit.lk_ui.tag", "tag", lambda f: f("new")),
    ("lumenkit.lk_ui.upload", "upload", lambda f: f()),
    ("lumenkit.lk_ui.video", "video", lambda f: f("movie.mp4")),
    ("lumenkit.lk_ui.write", "write", lambda f: f("hello")),
    ("lumenkit.lk_ui.yesnotip", "yesnotip", lambda f: f()),
    ("lumenkit.lk_ui.affix", "affix", lambda f: f()),
    ("lumenkit.lk_ui.button", "button", lambda f: f("Go")),
    ("lumenkit.lk_ui.button", "button_group", lambda f: f()),
    ("lumenkit.lk_ui.button", "button_toggle", lambda f: f(["a", "b"])),
    ("lumenkit.lk_ui.card", "card", lambda f: f()),
    ("lumenkit.lk_ui.card", "container", lambda f: f()),
    ("lumenkit.lk_ui.card", "section", lambda f: f("title")),
    ("lumenkit.lk_ui.choicerows", "choicerows", lambda f: f(["a", "b"])),
    ("lumenkit.lk_ui.columns", "columns", lambda f: f()),
    ("lumenkit.lk_ui.icon", "icon", lambda f: f("house")),
    ("lumenkit.lk_ui.icon", "icon_with_bg", lambda f: f("house")),
    ("lumenkit.lk_ui.markdown", "markdown", lambda f: f("# title")),
    ("lumenkit.lk_ui.markdown", "html", lambda f: f("<p>x</p>")),
    ("lumenkit.lk_ui.panes", "panes", lambda f: f()),
    ("lumenkit.lk_ui.picklist", "picklist", lambda f: f(["a", "b"])),
    ("lumenkit.lk_ui.rowpager", "table", lambda f: f()),
    ("lumenkit.lk_ui.soundpane", "soundpane", lambda f: f()),
    ("lumenkit.lk_ui.splitter", "splitter", lambda f: f()),
    ("lumenkit.lk_ui.table", "table", lambda f: f()),
]


def handle_members(handle):
    """The members a page script reaches on a handle without a docstring, each with the module that
    made it: the handle's own callables, then the public methods and properties of every class of
    it that a built module defines."""
    missing = [(value.__module__, name) for name, value in getattr(handle, "__dict__", {}).items()
               if not name.startswith("_") and callable(value) and not isinstance(value, type)
               and getattr(value, "__module__", None) in BUILT and not has_doc(value)]
    for cls in type(handle).__mro__:
        if cls.__module__ in BUILT:
            missing += [(cls.__module__, name) for name in undocumented_members(cls)]
    return missing


def test_every_component_of_the_table_is_built():
    assert {(m, n) for m, n, _ in COMPONENTS} <= {(m, n) for m in BUILT for n in vars(importlib.import_module(m))}


@pytest.mark.parametrize("module, name, make", [pytest.param(*c, id=f"{c[0]}:{c[1]}") for c in COMPONENTS])
def test_handle_members_are_documented(module, name, make):
    testkit.new_client()
    handle = make(component(module, name))
    assert handle is not None
    assert handle_members(handle) == []
