"""What importing pagewire binds, and what it does not do."""
import json
import pathlib
import subprocess
import sys

import pytest

import lk_core
import lk_ui
import pagewire
from lumenkit.standin import testkit

ROOT = pathlib.Path(__file__).resolve().parents[2]

UI_NAMES = [
    "affix", "anchor", "audio", "soundpane", "wave_audio", "autocomplete", "avatar", "badge",
    "breadcrumb", "button", "button_group", "button_toggle", "card", "section", "container",
    "carousel", "checkbox", "checkboxes", "huewell", "collapse", "columns", "panes",
    "descriptions", "dialog", "divider", "empty", "grid", "markuppane", "icon", "icon_with_bg",
    "image", "input", "text_input", "textarea", "countfield", "link", "choicerows", "markdown",
    "md", "menu", "modalnote", "overlay", "panel", "yesnotip", "radio", "rate", "row", "col",
    "center", "picklist", "slider", "space", "splitter", "switch", "table", "rowpager", "tabs",
    "text", "timer", "video", "upload", "alert", "write", "plot", "tag"]

OWN_NAMES = [
    "message_queue", "background_send_task", "send_message", "send_binary_message", "experimental_js",
    "exec_js", "eval_js", "get_socket", "mymodules", "modules", "get_true_clientid", "clear_page_cm",
    "restore_page_cm", "openpage", "reload_page", "refresh", "refresh_page", "refresh_page_as",
    "execute_func_with_error_handling", "my_error_handle", "mywrapper2", "thread", "print", "notify",
    "show", "hide", "batch_process", "debug", "system_api", "update_style_with_defaults", "html", "css",
    "get_namespace", "group", "page_background", "theme", "title", "anchor_point", "component",
    "ObservableDict", "sidebar", "when", "testit", "localStorage", "state", "template", "storage"]

IMPORT_PROBE = """
import asyncio, contextlib, io, json, sys, threading
sys.path[:0] = [{lumenkit!r}, {root!r}]
from lumenkit.standin import runtime
threads = threading.active_count()
out = io.StringIO()
with contextlib.redirect_stdout(out):
    import pagewire
    import lumenkit.pagewire as again
star = {{}}
exec("from pagewire import *", star)
print(json.dumps({{
    "stdout": out.getvalue(), "printed": runtime.printed, "threads": threading.active_count() - threads,
    "storage_calls": runtime.storage_calls, "same": again is pagewire, "queued": pagewire.message_queue.qsize(),
    "star": sorted(k for k in star if k != "__builtins__"), "storage_is": pagewire.storage is runtime.storage,
}}))
"""


def test_import_prints_starts_and_sends_nothing():
    script = IMPORT_PROBE.format(lumenkit=str(ROOT / "lumenkit"), root=str(ROOT))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    facts = json.loads(done.stdout)
    # pagewire prints nothing of its own; the components it imports print their import lines.
    printed = facts.pop("printed")
    assert all(line.startswith("this is module ") for line in printed)
    assert facts.pop("stdout") == "".join(line + "\n" for line in printed)
    assert facts == {
        "threads": 0, "storage_calls": 1, "same": True, "queued": 0,
        "star": ["eval_js", "exec_js", "experimental_js", "loadvue", "send_message"], "storage_is": True}


def test_all_lists_the_five_names():
    assert pagewire.__all__ == ["send_message", "experimental_js", "exec_js", "eval_js", "loadvue"]


def test_aliases_and_runtime_names():
    assert pagewire.template is pagewire.vuetify
    assert pagewire.vuetify is sys.modules["lumenkit.lk_core.vuetify"].vuetify
    assert pagewire.state is pagewire.State
    assert pagewire.loadvue is sys.modules["lumenkit.lk_core.vuetify"].loadvue
    assert pagewire.send_message is not lk_core.send_message
    assert pagewire.myprint is sys.modules["lumenkit.lk_core.print"].myprint
    for name in ("get_active_components", "set_context_var", "context_page", "config", "Event", "getcm",
                 "cm", "cm_pools", "session", "tasks", "socket_pools", "lk", "inner_context", "base",
                 "clear_components_by_clientid", "LocalStorage", "loadvue"):
        assert hasattr(pagewire, name), name


def test_ui_names_are_lk_ui_s_own():
    for name in UI_NAMES:
        assert getattr(pagewire, name) is getattr(lk_ui, name), name
    assert pagewire.menu.__name__ == "menu"


def test_own_names_are_bound():
    missing = [name for name in OWN_NAMES if not hasattr(pagewire, name)]
    assert missing == []


def test_package_attributes_are_pagewire_s():
    import lumenkit as lk
    assert lk.openpage is pagewire.openpage and lk.sidebar is pagewire.sidebar


@pytest.mark.parametrize("args, kwargs, call", [
    (("a", 1), {}, (("a", 1), {"color": "green", "force_verbose": True})),
    (("x",), {"color": "red", "end": ""}, (("x",), {"color": "red", "force_verbose": True, "end": ""})),
    ((), {"force_verbose": False}, ((), {"color": "green", "force_verbose": False})),
])
def test_print_is_the_module_s_own(monkeypatch, args, kwargs, call):
    calls = []
    monkeypatch.setattr(pagewire, "myprint", lambda *a, **k: calls.append((a, k)))
    assert pagewire.print(*args, **kwargs) is None
    assert calls == [call]
    assert list(calls[0][1]) == list(call[1])


def test_storage_is_taken_once():
    import importlib
    before = testkit.storage_calls()
    importlib.import_module("pagewire")
    importlib.import_module("lumenkit.pagewire")
    assert testkit.storage_calls() == before


@pytest.mark.parametrize("name, coroutine", [
    ("background_send_task", True), ("refresh_page_as", True), ("send_message", False), ("thread", False)])
def test_coroutine_functions(name, coroutine):
    import inspect
    assert inspect.iscoroutinefunction(getattr(pagewire, name)) is coroutine
