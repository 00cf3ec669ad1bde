"""Every built extension module exports its init function and nothing else."""
import pathlib
import subprocess

import pytest

PACKAGE = pathlib.Path(__file__).resolve().parent.parent / "lumenkit"
MODULES = sorted(PACKAGE.glob("**/*.so"))


def exported_symbols(path):
    out = subprocess.run(["nm", "-D", "--defined-only", str(path)],
                         check=True, capture_output=True, text=True).stdout
    return sorted(line.split()[-1] for line in out.splitlines() if line.strip())


@pytest.mark.skipif(not MODULES, reason="no extension module built")
@pytest.mark.parametrize("module", MODULES, ids=[str(p.relative_to(PACKAGE.parent)) for p in MODULES])
def test_only_init_function_is_exported(module):
    stem = module.name.split(".")[0]
    assert exported_symbols(module) == [f"PyInit_{stem}"]
