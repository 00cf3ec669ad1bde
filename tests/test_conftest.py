"""The suite's own set-up: a tree whose modules are not built says so once, up front."""
import os
import shutil
import subprocess
import sys
import sysconfig

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


@pytest.fixture
def tree(tmp_path):
    """The suite's conftest and the stand-in, one module source and one test that imports it."""
    shutil.copytree(os.path.join(ROOT, "lumenkit"), tmp_path / "lumenkit",
                    ignore=shutil.ignore_patterns("*.so", "__pycache__"))
    (tmp_path / "tests").mkdir()
    shutil.copy(os.path.join(ROOT, "tests", "conftest.py"), tmp_path / "tests")
    (tmp_path / "src" / "lumenkit" / "lk_ui").mkdir(parents=True)
    (tmp_path / "src" / "lumenkit" / "lk_ui" / "button.cpp").write_text("")
    (tmp_path / "tests" / "test_one.py").write_text("import lumenkit.lk_ui.button\n\n\ndef test_one():\n    pass\n")
    return tmp_path


def run_pytest(tree):
    # The environment passes on (a sanitizer's preload say); no Vue check on a tree with no modules.
    env = dict(os.environ, LUMENKIT_VUECHECK="off", LUMENKIT_BROWSER="off")
    return subprocess.run([sys.executable, "-m", "pytest", "tests", "-q", "-p", "no:cacheprovider"],
                          cwd=tree, capture_output=True, text=True, env=env, timeout=120)


def test_an_unbuilt_tree_is_told_to_build(tree):
    (tree / "src" / "lumenkit" / "pagewire.cpp").write_text("")
    run = run_pytest(tree)
    out = run.stdout + run.stderr
    assert run.returncode == pytest.ExitCode.USAGE_ERROR, out
    assert "modules not built: run scripts/build (lumenkit.lk_ui.button and 1 more missing)" in out
    assert "ModuleNotFoundError" not in out and "test_one" not in out


def test_a_built_module_for_another_interpreter_does_not_count(tree):
    (tree / "lumenkit" / "lk_ui" / "button.cpython-30-x86_64-linux-gnu.so").write_bytes(b"")
    run = run_pytest(tree)
    assert "modules not built: run scripts/build (lumenkit.lk_ui.button missing)" in run.stdout + run.stderr


def test_a_built_tree_runs_its_tests(tree):
    (tree / "lumenkit" / "lk_ui" / ("button" + sysconfig.get_config_var("EXT_SUFFIX"))).write_bytes(b"")
    (tree / "tests" / "test_one.py").write_text("def test_one():\n    pass\n")
    run = run_pytest(tree)
    assert run.returncode == 0 and "1 passed" in run.stdout, run.stdout + run.stderr
