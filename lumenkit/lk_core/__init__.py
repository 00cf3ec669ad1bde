"""lk_core: the runtime's core names, and this system's State, vuetify and loadvue."""
if not __name__.startswith("lumenkit."):
    # Imported by its short name before the package: hand out the one module.
    import importlib
    import sys

    import lumenkit
    sys.modules[__name__] = importlib.import_module("lumenkit." + __name__)
else:
    import importlib as _importlib

    import lumenkit as lk
    from ..standin import runtime as _rt
    from ..standin import built_module as _built_module
    from ..standin import system_attr as _system_attr
    from . import session
    from .container import inner_context
    from .component import props
    from .main import getcm, update_cm
    from .print import myprint as _myprint

    ctx_clientid = _rt.ctx_clientid
    context_page = _rt.context_page
    context_kwargs = _rt.context_kwargs
    socket_pools = _rt.socket_pools
    tasks = _rt.tasks
    config = _rt.config
    cm = _rt.cm
    cm_pools = _rt.cm_pools
    batch_data = _rt.batch_data

    def get_context_var(var):
        return var.get()

    def set_context_var(var, value):
        var.set(value)

    def get_active_components(session_state, taskid=None):
        """The components of the session's client, id -> record."""
        return _rt.client_of(session_state).manager.components

    def get_storage():
        return _rt.get_storage()

    def _pagewire_function(name):
        # pagewire is imported at call time only: it imports this package itself.
        pagewire = _built_module("lumenkit.pagewire")
        if pagewire is None:
            return None
        function = getattr(pagewire, name, None)
        # While pagewire is half imported it still holds the names it took from here.
        return None if function is globals()[name] else function

    def send_message(func, data):
        send = _pagewire_function("send_message")
        if send is None:
            _myprint("[pagewire] WebSocket连接无效，无法发送")
            return None
        return send(func, data)

    def send_binary_message(data):
        send = _pagewire_function("send_binary_message")
        if send is None:
            _myprint("[pagewire] WebSocket连接无效，无法发送二进制消息")
            return None
        return send(data)

    # This system's classes, once their modules are built.
    from .reactive import State
    from .vuetify import loadvue, vuetify
    # Known under its short name from now on, so no later import binds the module over `vuetify`.
    _importlib.import_module("sys").modules.setdefault(
        "lk_core.vuetify", _importlib.import_module(__name__ + ".vuetify"))

    __all__ = [
        "getcm", "update_cm", "props", "inner_context", "send_message", "send_binary_message",
        "get_active_components", "session", "ctx_clientid", "context_page", "context_kwargs",
        "get_context_var", "set_context_var", "socket_pools", "tasks", "config", "cm",
        "cm_pools", "batch_data", "get_storage", "lk", "State", "vuetify", "loadvue",
    ]
