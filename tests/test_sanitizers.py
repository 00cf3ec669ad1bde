"""The sanitizer stage of `scripts/test --all` is armed: every module carries AddressSanitizer and
UndefinedBehaviorSanitizer, and a memory error ends the process that makes it, subprocesses too."""
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent
MODULES = sorted([*(ROOT / "lumenkit").glob("**/*.so"), *(ROOT / "tests").glob("**/*.so")])

pytestmark = pytest.mark.skipif(not os.environ.get("LUMENKIT_SANITIZED"), reason="only in the sanitizer stage")


@pytest.mark.parametrize("module", MODULES, ids=[str(p.relative_to(ROOT)) for p in MODULES])
def test_every_module_is_built_with_both_sanitizers(module):
    undefined = subprocess.run(["nm", "-D", "--undefined-only", str(module)],
                               check=True, capture_output=True, text=True).stdout
    assert "__asan_report_" in undefined and "__ubsan_handle_" in undefined


def test_a_heap_overflow_ends_the_process_with_a_report():
    code = ("import ctypes\n"
            "buffer = ctypes.create_string_buffer(8)\n"
            "ctypes.memset(ctypes.addressof(buffer), 0, 64)\n"
            "print('not caught')\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert done.returncode != 0 and done.stdout == ""
    assert "ERROR: AddressSanitizer: heap-buffer-overflow" in done.stderr
