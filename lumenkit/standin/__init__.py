"""Stand-in for the lumenkit runtime, which is not on this machine.

The real runtime serves pages, keeps a component manager per browser client,
owns the WebSockets and runs the event loop.  This package keeps just enough of
it in one process for the system's modules to run and be tested:
``runtime`` holds the shared state, ``testkit`` is how tests drive it.
See docs/standin.md.
"""
import importlib
import sys


def not_built(name, missing=None):
    """A placeholder for a name whose module is not built yet."""
    message = f"{name} is not built yet" + (f" (needs {missing})" if missing else "")

    def placeholder(*args, **kwargs):
        raise NotImplementedError(message)

    placeholder.__name__ = placeholder.__qualname__ = name
    placeholder.not_built = True
    return placeholder


def built_module(module_name):
    """The system's module when it is built, else None; any other import failure propagates."""
    try:
        return importlib.import_module(module_name)
    except ModuleNotFoundError as e:
        if e.name != module_name:
            raise
        return None


def system_attr(module_name, attr, name=None):
    """`module_name.attr` when that module is built, else a placeholder.

    Only a missing module (or a missing name in a module built half-way) gives a
    placeholder; any other import failure is a fault and propagates.
    """
    name = name or attr
    try:
        module = importlib.import_module(module_name)
    except ModuleNotFoundError as e:
        return not_built(name, None if e.name == module_name else e.name)
    if module_name.startswith("lumenkit."):
        # A package gets each submodule bound as an attribute on its first import,
        # which would replace a same-named function or class bound there (lk_ui's
        # `button`, lk_core's `vuetify`).  With the short name registered now, no
        # later import is a first one.
        sys.modules.setdefault(module_name[len("lumenkit."):], module)
    try:
        return getattr(module, attr)
    except AttributeError:
        return not_built(name)
