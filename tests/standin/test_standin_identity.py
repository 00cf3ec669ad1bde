"""The runtime's Python packages are one module per process under both names."""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
PACKAGE = ROOT / "lumenkit"

NAMES = ["lk_core", "lk_ui", "lk_api", "lk_modules"] + [
    f"lk_core.{name}" for name in ("main", "component", "container", "base", "utils", "print", "session")]

SAME_MODULE = """
import importlib, sys
first = importlib.import_module({first!r})
second = importlib.import_module({second!r})
assert first is second, (first, second)
assert first.__name__ == first.__spec__.name == {full!r}, (first.__name__, first.__spec__.name)
assert sys.modules[{short!r}] is sys.modules[{full!r}]
assert "lumenkit.pagewire" not in sys.modules, "importing the runtime imported pagewire"
"""


def run_python(code, path=(ROOT, PACKAGE)):
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(map(str, path)))
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env,
                          cwd="/")
    assert done.returncode == 0, done.stderr[-3000:]
    return done.stdout


@pytest.mark.parametrize("short_first", [True, False], ids=["short-first", "full-first"])
@pytest.mark.parametrize("short", NAMES)
def test_one_module_under_both_names(short, short_first):
    full = "lumenkit." + short
    first, second = (short, full) if short_first else (full, short)
    run_python(SAME_MODULE.format(first=first, second=second, short=short, full=full))


def test_installed_package_serves_the_top_level_names():
    # Only the folder holding the package is on the path, as after an install.
    run_python("import lumenkit, lk_core.main, lumenkit.lk_core.main as m\n"
               "assert lk_core.main is m\n", path=(ROOT,))


def test_missing_module_fails_under_the_name_asked_for():
    out = run_python(
        "import lumenkit\n"
        "try:\n    import lk_core.no_such_module\n"
        "except ModuleNotFoundError as e:\n    print(e.name)\n")
    assert out.split() == ["lk_core.no_such_module"]


def test_star_import_of_lk_core_yields_exactly_its_names():
    out = run_python(
        "import lumenkit\n"
        "from lk_core import *\n"
        "names = sorted(n for n in dir() if not n.startswith('__') and n != 'lumenkit')\n"
        "assert lk is lumenkit\n"
        "print(' '.join(names))\n")
    assert out.split() == sorted([
        "getcm", "update_cm", "props", "inner_context", "send_message", "send_binary_message",
        "get_active_components", "session", "ctx_clientid", "context_page", "context_kwargs",
        "get_context_var", "set_context_var", "socket_pools", "tasks", "config", "cm",
        "cm_pools", "batch_data", "get_storage", "lk", "State", "vuetify", "loadvue"])


# A built module stands in sys.modules before the package imports it.
SAME_NAMED = """
import importlib, sys, types
module = types.ModuleType({full!r})
for attr in {attrs!r}:
    setattr(module, attr, type(attr, (), {{}}))
sys.modules[{full!r}] = module
import lumenkit
package = importlib.import_module({package!r})
bound = getattr(package, {name!r})
assert bound is module.{name}
for name in ({short!r}, {full!r}):
    assert importlib.import_module(name) is module
    assert getattr(package, {name!r}) is bound, "the module was bound over " + {name!r}
"""


@pytest.mark.parametrize("package, name, attrs", [
    ("lk_core", "vuetify", ["vuetify", "loadvue"]),
    ("lk_ui", "button", ["button", "button_group", "button_toggle"]),
])
def test_submodule_import_keeps_the_same_named_component(package, name, attrs):
    full = f"lumenkit.{package}.{name}"
    run_python(SAME_NAMED.format(full=full, short=f"{package}.{name}", package=package,
                                 name=name, attrs=attrs))
