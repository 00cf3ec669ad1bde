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
    from ..lk_core.component import props as _props
    from ..lk_core.container import opens_container as _opens_container
    from ..standin import system_attr as _system_attr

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

    class _Handle(_props, _opens_container):
        """Handle of a runtime component; also a with-block container."""

    def _runtime_component(kind):
        def component(*args, **kwargs):
            handlers = kwargs.pop("handlers", None)
            content = {"options": kwargs}
            if args:
                content["args"] = list(args)
            return _Handle(_main.getcm().add_component(kind, content, handlers))

        component.__name__ = component.__qualname__ = kind
        return component

    def _is_binding(value):
        return hasattr(value, "_state") and hasattr(value, "_attr_name")

    def text(content, tag=None, **kwargs):
        """A text; given a state binding, it shows the current value and follows it."""
        binding = content if _is_binding(content) else None
        body = {"text": binding.value if binding else content, "tag": tag, "options": kwargs}
        record = _main.getcm().add_component("text", body, None)
        if binding is not None:
            @binding._state.watch(binding._attr_name)
            def _follow(_value):
                # The watcher gets the base entry; a path binding reads its own part.
                body["text"] = binding.value
                _main.update_cm(record["id"])
        return _Handle(record)

    def _bind(name, module, attr=None):
        if module is _RUNTIME:
            return text if name == "text" else _runtime_component(name)
        return _system_attr(f"{__name__}.{module}", attr or name, name)

    for _entry in _COMPONENTS:
        globals()[_entry[0]] = _bind(*_entry)
    del _entry

    __all__ = [entry[0] for entry in _COMPONENTS]
