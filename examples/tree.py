"""What every example page starts from: the repo tree on the import path (the package folder and
the folder holding it, as the modules expect), the runtime's own modules loaded as at its start,
and `show()`, which prints a value as JSON under a heading."""
import json
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "lumenkit")]

from lumenkit.lk_modules import serialhooks  # noqa: E402,F401  the dispatcher, loaded as the runtime starts
from lumenkit.lk_modules import menu  # noqa: E402,F401  the sidebar menu, loaded with the runtime too


def show(title, value):
    print(f"\n== {title}")
    print(json.dumps(value, indent=2, ensure_ascii=False, default=lambda o: f"<{type(o).__name__}>"))
