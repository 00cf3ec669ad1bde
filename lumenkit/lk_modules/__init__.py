"""lk_modules: the runtime's package initialiser; its modules (menu, serialhooks) are the system's."""
if not __name__.startswith("lumenkit."):
    # Imported by its short name before the package: hand out the one module.
    import importlib
    import sys

    import lumenkit
    sys.modules[__name__] = importlib.import_module("lumenkit." + __name__)
