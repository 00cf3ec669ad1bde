"""lumenkit: interactive browser applications from Python page scripts.

This initialiser is the runtime's.  It makes every module of the package one
module per process, whether it is imported by its top-level name (``lk_core``,
``pagewire``) or by its full name (``lumenkit.lk_core``, ``lumenkit.pagewire``),
and it hands page scripts the names of ``pagewire`` as package attributes
(``lk.button``, ``lk.openpage``), plus ``lk.session`` and ``lk.store``.
``__version__`` is the package's version.
"""
import importlib
import importlib.abc
import importlib.util
import os
import re
import sys

_HERE = os.path.dirname(os.path.abspath(__file__))


def _version():
    # The package's one version is meson.build's: read there in the tree, from the metadata
    # that the build wrote from it once installed. Read on first use, not at import.
    import importlib.metadata

    project = os.path.join(os.path.dirname(_HERE), "meson.build")
    if os.path.isfile(project):
        with open(project, encoding="utf-8") as f:
            found = re.search(r"project\(\s*'lumenkit'[^)]*?\bversion\s*:\s*'([^']+)'", f.read())
        if found:
            return found.group(1)
    try:
        return importlib.metadata.version(__name__)
    except importlib.metadata.PackageNotFoundError:
        return "0+unknown"


# The modules import their neighbours by top-level name, so an installed package
# must serve those names too.
if not any(os.path.abspath(entry or os.curdir) == _HERE for entry in sys.path):
    sys.path.append(_HERE)

# Top-level names that are really modules of this package.  "standin" is here so
# that a stray `import standin` cannot make a second copy of the runtime state.
_ALIASED = frozenset({"lk_core", "lk_ui", "lk_api", "lk_modules", "pagewire", "pyramid", "standin"})


class _AliasLoader(importlib.abc.Loader):
    """Hands out the module of the full name as the module of the short one."""

    def __init__(self, full_name):
        self._full_name = full_name
        self._spec = None

    def create_module(self, spec):
        module = importlib.import_module(self._full_name)
        # importlib writes the alias spec over the returned module's __spec__.
        self._spec = module.__spec__
        return module

    def exec_module(self, module):
        module.__spec__ = self._spec


class _AliasFinder(importlib.abc.MetaPathFinder):
    lumenkit_alias = True

    def find_spec(self, name, path=None, target=None):
        if name.partition(".")[0] not in _ALIASED:
            return None
        full_name = __name__ + "." + name
        # A missing module must fail under the name that was asked for.
        if full_name not in sys.modules and importlib.util.find_spec(full_name) is None:
            return None
        return importlib.util.spec_from_loader(name, _AliasLoader(full_name))


if not any(getattr(finder, "lumenkit_alias", False) for finder in sys.meta_path):
    sys.meta_path.insert(0, _AliasFinder())

# Sub-packages and modules: never looked up in pagewire (the import system asks
# for them with hasattr before it imports them).
_SUBMODULES = _ALIASED


def __getattr__(name):
    if name == "__version__":
        globals()[name] = version = _version()
        return version
    if name == "session":
        from .standin import runtime
        return runtime.client().session
    if name == "store":
        from .standin import runtime
        return runtime.client().store()
    if name.startswith("_") or name in _SUBMODULES:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}")
    try:
        pagewire = importlib.import_module(__name__ + ".pagewire")
    except ModuleNotFoundError as e:
        if e.name != __name__ + ".pagewire":
            raise
        raise AttributeError(
            f"module {__name__!r} has no attribute {name!r} (pagewire is not built yet)") from None
    try:
        return getattr(pagewire, name)
    except AttributeError:
        raise AttributeError(f"module {__name__!r} has no attribute {name!r}") from None
