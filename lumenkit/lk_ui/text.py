"""The runtime's text component (``lk_ui.text``) and the handle of the runtime's components."""
from ..lk_core import main as _main
from ..lk_core.component import props as _props
from ..lk_core.container import opens_container as _opens_container


class _Handle(_props, _opens_container):
    """Handle of a runtime component; also a with-block container."""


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
