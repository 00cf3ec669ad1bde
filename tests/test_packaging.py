"""What the package declares about itself: its one version, and dependencies as the modules
import them."""
import json
import pathlib
import shutil
import subprocess
import sys
import tomllib

import pytest

import lumenkit

ROOT = pathlib.Path(__file__).resolve().parents[1]
PYPROJECT = tomllib.loads((ROOT / "pyproject.toml").read_text())
# Every module built from src/, whose tree mirrors the package.
MODULES = sorted(".".join(path.relative_to(ROOT / "src").with_suffix("").parts)
                 for path in (ROOT / "src" / "lumenkit").rglob("*.cpp"))
IMPORT_NAMES = {"PyYAML": "yaml"}


def import_name(requirement):
    distribution = requirement.split(";")[0].strip()
    return IMPORT_NAMES.get(distribution, distribution.lower())


def test_the_version_is_meson_s_alone():
    project = subprocess.run(["meson", "introspect", "--projectinfo", str(ROOT / "meson.build")],
                             capture_output=True, text=True, check=True).stdout
    assert lumenkit.__version__ == json.loads(project)["version"]
    assert "version" not in PYPROJECT["project"] and PYPROJECT["project"]["dynamic"] == ["version"]


@pytest.mark.parametrize("metadata, version", [("Metadata-Version: 2.1\nName: lumenkit\nVersion: 9.8.7\n", "9.8.7"),
                                               (None, "0+unknown")])
def test_an_installed_copy_reads_its_metadata(tmp_path, metadata, version):
    # Installed, the package folder has no meson.build beside it.
    site = tmp_path / "site"
    (site / "lumenkit").mkdir(parents=True)
    shutil.copy(ROOT / "lumenkit" / "__init__.py", site / "lumenkit")
    if metadata:
        (site / "lumenkit-9.8.7.dist-info").mkdir()
        (site / "lumenkit-9.8.7.dist-info" / "METADATA").write_text(metadata)
    out = subprocess.run([sys.executable, "-I", "-c", "import sys; sys.path.insert(0, sys.argv[1]); import lumenkit; "
                          "print(lumenkit.__file__, lumenkit.__version__)", str(site)],
                         cwd=tmp_path, capture_output=True, text=True, check=True).stdout.split()
    assert out == [str(site / "lumenkit" / "__init__.py"), version]


IMPORT_ALL = """
import importlib, sys
before = set(sys.modules)
blocked = set(sys.argv[2:])

class Missing:
    def find_spec(self, name, path=None, target=None):
        if name.partition(".")[0] in blocked:
            raise ModuleNotFoundError(f"No module named {name!r}", name=name)

sys.meta_path.insert(0, Missing())
sys.path[:0] = [sys.argv[1], sys.argv[1] + "/lumenkit"]
failed = []
for name in %r:
    try:
        importlib.import_module(name)
    except ImportError as e:
        failed.append((name, e.name))
print(failed)
""" % (MODULES,)


def import_all_without(*blocked):
    """The modules that fail to import with these libraries missing: (module, missing name)."""
    out = subprocess.run([sys.executable, "-c", IMPORT_ALL, str(ROOT), *blocked],
                         capture_output=True, text=True, check=True, timeout=120).stdout
    return eval(out.splitlines()[-1])


def test_every_module_imports_without_the_optional_dependencies():
    optional = {import_name(r) for extra in PYPROJECT["project"]["optional-dependencies"].values() for r in extra}
    assert optional == {"pandas", "numpy", "requests"}
    assert import_all_without(*optional) == []


@pytest.mark.parametrize("requirement", PYPROJECT["project"]["dependencies"])
def test_a_required_dependency_is_imported_as_a_module_loads(requirement):
    failed = import_all_without(import_name(requirement))
    assert failed and {missing for _, missing in failed} == {import_name(requirement)}


def test_the_modules_import_no_other_library():
    """Without the optional libraries, what the modules load beyond the standard library and the
    package is the required dependencies, no more."""
    optional = {import_name(r) for extra in PYPROJECT["project"]["optional-dependencies"].values() for r in extra}
    script = IMPORT_ALL.replace("print(failed)", "print(sorted({m.partition('.')[0] for m in set(sys.modules) - before}))")
    out = subprocess.run([sys.executable, "-c", script, str(ROOT), *optional], capture_output=True, text=True,
                         check=True, timeout=120).stdout
    ours = {"lumenkit", "lk_core", "lk_ui", "lk_api", "lk_modules", "pagewire", "pyramid", "standin"}
    others = {name for name in eval(out.splitlines()[-1])
              if name not in sys.stdlib_module_names and not name.startswith("_")} - ours
    others.discard("cython_runtime")     # registered by PyYAML's compiled part
    assert others == {import_name(r) for r in PYPROJECT["project"]["dependencies"]}
