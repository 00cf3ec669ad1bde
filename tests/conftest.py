"""Tests import the package from the tree: by its full names and by the top-level ones."""
import os
import sys

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for _path in (os.path.join(_ROOT, "lumenkit"), _ROOT):
    if _path not in sys.path:
        sys.path.insert(0, _path)
