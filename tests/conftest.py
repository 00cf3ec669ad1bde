"""Tests import the package from the tree, by its full names and by the top-level ones, and
every test starts (and ends) with a fresh stand-in runtime.  At the end of the session, Vue's
compilers check every template the modules registered (lumenkit/standin/vuecheck.py)."""
import glob
import importlib.machinery
import io
import os
import subprocess
import sys

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for _path in (os.path.join(_ROOT, "lumenkit"), _ROOT):
    if _path not in sys.path:
        sys.path.insert(0, _path)

import pytest  # noqa: E402

from lumenkit.standin import testkit  # noqa: E402

pytest_plugins = ("lumenkit.standin.vuecheck",)


def _unbuilt_modules():
    """The extension modules not in the tree for this interpreter: the package's (src/ mirrors
    it) and the test-only ones beside their sources."""
    modules = [os.path.relpath(path, os.path.join(_ROOT, "src"))
               for path in glob.glob(os.path.join(_ROOT, "src", "lumenkit", "**", "*.cpp"), recursive=True)]
    modules += [os.path.relpath(path, _ROOT)
                for path in glob.glob(os.path.join(_ROOT, "tests", "**", "*.cpp"), recursive=True)]
    missing = []
    for module in sorted(name[:-len(".cpp")] for name in modules):
        if not any(os.path.exists(os.path.join(_ROOT, module + suffix))
                   for suffix in importlib.machinery.EXTENSION_SUFFIXES):
            missing.append(module.replace(os.sep, "."))
    return missing


def pytest_configure(config):
    # Without this, every test file fails on its own ModuleNotFoundError.
    missing = _unbuilt_modules()
    if missing:
        more = f" and {len(missing) - 1} more" if len(missing) > 1 else ""
        raise pytest.UsageError(f"modules not built: run scripts/build ({missing[0]}{more} missing)")


@pytest.fixture(autouse=True)
def fresh_runtime():
    testkit.reset()
    yield
    testkit.reset()


@pytest.fixture
def loop():
    """The process's one event loop, with pagewire's sender running on it once pagewire is built."""
    with testkit.running_loop() as kit_loop:
        yield kit_loop


class StrictConsole:
    """Within `with`: standard output and error as a strict UTF-8 console, which refuses a lone
    surrogate. `out` and `err` give what each got, as text."""

    def __enter__(self):
        self._saved = sys.stdout, sys.stderr
        self._streams = [io.TextIOWrapper(io.BytesIO(), encoding="utf-8", errors="strict", write_through=True)
                         for _ in range(2)]
        sys.stdout, sys.stderr = self._streams
        return self

    def __exit__(self, *exc):
        sys.stdout, sys.stderr = self._saved

    out = property(lambda self: self._streams[0].buffer.getvalue().decode("utf-8"))
    err = property(lambda self: self._streams[1].buffer.getvalue().decode("utf-8"))


@pytest.fixture
def strict_console():
    # Entered in the test itself: pytest puts its own capture back at every test phase.
    return StrictConsole()


@pytest.fixture(scope="session")
def headless_output():
    """What examples/headless.py prints, run once, as scripts/main runs it: the example finds the
    tree itself (no PYTHONPATH); the rest of the environment, a sanitizer's preload say, passes on."""
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    return subprocess.run([sys.executable, os.path.join(_ROOT, "examples", "headless.py")], cwd="/",
                          capture_output=True, text=True, check=True, env=env, timeout=300).stdout
