"""The runtime's console print."""
import builtins
import sys

from ..standin import runtime as _rt


def myprint(*args, color=None, force_verbose=False, **kwargs):
    """Print one console line (no colour codes here) and keep it in the log."""
    line = " ".join(str(arg) for arg in args)
    _rt.printed.append(line)
    builtins.print(line, file=sys.stdout)
