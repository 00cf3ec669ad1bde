"""Every built module is one module per process, whichever of its two names comes first."""
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[1]
PACKAGE = ROOT / "lumenkit"


def built_modules():
    names = []
    for so in sorted(PACKAGE.rglob("*.so")):
        parts = so.relative_to(ROOT).with_suffix("").parts
        names.append(".".join(parts[:-1] + (so.name.split(".")[0],)))
    return names


CHECK = """
import importlib, sys
sys.path[:0] = [{root!r}, {package!r}]
for full in {names!r}:
    short = full.split(".", 1)[1]
    first, second = (short, full) if {short_first!r} else (full, short)
    a = importlib.import_module(first)
    b = importlib.import_module(second)
    assert a is b, (full, a, b)
    assert a.__name__ == a.__spec__.name == full, (full, a.__name__, a.__spec__.name)
    if "." in short:  # the parent package is one object too (its attribute may be the component)
        assert importlib.import_module(full.rsplit(".", 1)[0]) is importlib.import_module(short.rsplit(".", 1)[0])
"""


@pytest.mark.parametrize("short_first", [True, False], ids=["short-name-first", "full-name-first"])
def test_each_module_exists_once(short_first):
    names = built_modules()
    if not names:
        pytest.skip("no module built")
    for name in names:  # one fresh interpreter per module: import order is the point
        code = CHECK.format(root=str(ROOT), package=str(PACKAGE), names=[name], short_first=short_first)
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
        assert done.returncode == 0, (name, done.stderr[-2000:])
        lines = done.stdout.splitlines()
        assert len(lines) == len(set(lines)), (name, "an import-time line printed twice", lines)


RETRY = """
import importlib, sys
sys.path[:0] = [{root!r}, {package!r}]
sys.modules["pagewire"] = None  # the body's first import fails
try:
    importlib.import_module({first!r})
except ImportError:
    pass
else:
    raise AssertionError("the import went through")
del sys.modules["pagewire"]
again = importlib.import_module({retry!r})
assert hasattr(again, "handle_component_event"), sorted(vars(again))
other = {names!r}[1 - {names!r}.index({retry!r})]
assert importlib.import_module(other) is again
assert again.__name__ == again.__spec__.name == {names[0]!r}
"""


@pytest.mark.parametrize("first", ["lumenkit.lk_modules.serialhooks", "lk_modules.serialhooks"])
@pytest.mark.parametrize("retry", ["lumenkit.lk_modules.serialhooks", "lk_modules.serialhooks"])
def test_import_after_failed_body_runs_it_again(first, retry):
    names = ["lumenkit.lk_modules.serialhooks", "lk_modules.serialhooks"]
    code = RETRY.format(root=str(ROOT), package=str(PACKAGE), first=first, retry=retry, names=names)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr[-2000:]
    assert done.stdout.splitlines().count("this is module handlers") == 2  # the body ran again in full
