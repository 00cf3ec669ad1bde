"""lk_ui: the 65 UI component names that pagewire takes, in its import order.

18 are the runtime's own (small record-registering functions here); the others
come from this system's modules in this package.  A name whose module is not
built yet is bound to a placeholder that raises NotImplementedError; it turns
into the real one as soon as the module exists.
"""
if not __name__.startswith("lumenkit."):
    # Imported by its short name before the package: hand out the one module.
    import importlib
    import sys

    import lumenkit
    sys.modules[__name__] = importlib.import_module("lumenkit." + __name__)
else:
    from ..lk_core import main as _main
    from ..standin import system_attr as _system_attr
    # A module of its own, as in the runtime (`from .text import text`); imported first, so the
    # function, not the submodule, is this package's `text`.
    from .text import _Handle, text

    _RUNTIME = None
    # name, module (_RUNTIME: the runtime's own), attribute in the module when not the name
    _COMPONENTS = [
        ("affix", "affix"),
        ("anchor", "anchor"),
        ("audio", _RUNTIME),
        ("soundpane", "soundpane"),
        ("wave_audio", _RUNTIME),
        ("autocomplete", "autocomplete"),
        ("avatar", "avatar"),
        ("badge", "badge"),
        ("breadcrumb", "breadcrumb"),
        ("button", "button"),
        ("button_group", "button"),
        ("button_toggle", "button"),
        ("card", "card"),
        ("section", "card"),
        ("container", "card"),
        ("carousel", "carousel"),
        ("checkbox", "checkbox"),
        ("checkboxes", "checkbox"),
        ("huewell", "huewell"),
        ("collapse", "collapse"),
        ("columns", "columns"),
        ("panes", "panes"),
        ("descriptions", "descriptions"),
        ("dialog", "dialog"),
        ("divider", "divider"),
        ("empty", _RUNTIME),
        ("grid", _RUNTIME),
        ("markuppane", "markuppane"),
        ("icon", "icon"),
        ("icon_with_bg", "icon"),
        ("image", _RUNTIME),
        ("input", _RUNTIME),
        ("text_input", _RUNTIME),
        ("textarea", _RUNTIME),
        ("countfield", "countfield"),
        ("link", "link"),
        ("choicerows", "choicerows"),
        ("markdown", "markdown"),
        ("md", "markdown"),
        ("menu", _RUNTIME),
        ("modalnote", "modalnote"),
        ("overlay", _RUNTIME),
        ("panel", _RUNTIME),
        ("yesnotip", "yesnotip"),
        ("radio", "radio"),
        ("rate", "rate"),
        ("row", _RUNTIME),
        ("col", _RUNTIME),
        ("center", _RUNTIME),
        ("picklist", "picklist"),
        ("slider", _RUNTIME),
        ("space", "space"),
        ("splitter", "splitter"),
        ("switch", "switch"),
        ("table", "table"),
        ("rowpager", "rowpager", "table"),
        ("tabs", "tabs"),
        ("text", _RUNTIME),
        ("timer", _RUNTIME),
        ("video", "video"),
        ("upload", "upload"),
        ("alert", _RUNTIME),
        ("write", "write"),
        ("plot", "plot"),
        ("tag", "tag"),
    ]

    def _runtime_component(kind):
        def component(*args, **kwargs):
            handlers = kwargs.pop("handlers", None)
            content = {"options": kwargs}
            if args:
                content["args"] = list(args)
            return _Handle(_main.getcm().add_component(kind, content, handlers))

        component.__name__ = component.__qualname__ = kind
        return component

    def _bind(name, module, attr=None):
        if module is _RUNTIME:
            return text if name == "text" else _runtime_component(name)
        return _system_attr(f"{__name__}.{module}", attr or name, name)

    for _entry in _COMPONENTS:
        globals()[_entry[0]] = _bind(*_entry)
    del _entry

    __all__ = [entry[0] for entry in _COMPONENTS]
