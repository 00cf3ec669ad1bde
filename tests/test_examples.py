"""The example pages: each runs on its own, and examples/headless.py runs them all, in its order."""
import ast
import os
import pathlib
import subprocess
import sys

import pytest

EXAMPLES_DIR = pathlib.Path(__file__).resolve().parents[1] / "examples"
RUNNER = ast.parse((EXAMPLES_DIR / "headless.py").read_text())
(ORDER,) = [ast.literal_eval(node.value) for node in RUNNER.body
            if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", None) == "EXAMPLES"]


def headings(out):
    return [line for line in out.splitlines() if line.startswith("== ")]


def run_alone(name):
    # As the headless example is run: found by path from elsewhere, no PYTHONPATH.
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    return subprocess.run([sys.executable, str(EXAMPLES_DIR / f"{name}.py")], cwd="/", capture_output=True,
                          text=True, env=env, timeout=300)


@pytest.fixture(scope="module")
def alone():
    """What each example prints when run by itself."""
    runs = {name: run_alone(name) for name in ORDER}
    for name, run in runs.items():
        assert run.returncode == 0, f"{name}.py:\n{run.stderr}"
    return {name: run.stdout for name, run in runs.items()}


def test_the_runner_runs_every_example_once():
    pages = sorted(path.stem for path in EXAMPLES_DIR.glob("*.py") if path.stem not in ("headless", "tree"))
    assert sorted(ORDER) == pages and len(set(ORDER)) == len(ORDER)


@pytest.mark.parametrize("name", ORDER)
def test_each_example_says_first_what_it_shows(name):
    summary = ast.get_docstring(ast.parse((EXAMPLES_DIR / f"{name}.py").read_text())).splitlines()[0]
    assert summary.endswith(".") and len(summary) <= 100, summary


@pytest.mark.parametrize("name", ORDER)
def test_each_example_runs_on_its_own(alone, name):
    out = alone[name]
    assert headings(out), out
    assert "Traceback" not in out and "App Error" not in out


def test_the_runner_prints_each_example_s_sections_in_turn(alone, headless_output):
    assert headings(headless_output) == [line for name in ORDER for line in headings(alone[name])]
