"""Shared state of the stand-in runtime, kept in one place.

Everything the runtime holds per process or per browser client lives here: the
context variables, the client tables that ``lk_core`` hands out, the clients
with their managers, session states, fake sockets and update logs, the console
log of ``myprint`` and the count of ``get_storage`` calls.  ``reset()`` empties
it all in place: modules that took these objects at import keep valid ones.
``watchers`` (the test kit's Vue check) outlive a reset.
"""
import contextvars
import itertools
import json
import sys
import types

ctx_clientid = contextvars.ContextVar("ctx_clientid", default=None)
context_page = contextvars.ContextVar("context_page", default="main")
_DEFAULT_KWARGS = {}
context_kwargs = contextvars.ContextVar("context_kwargs", default=_DEFAULT_KWARGS)

socket_pools = {}                      # client id -> socket
cm_pools = {}                          # client id -> ComponentManager
tasks = {}                             # id(asyncio task) -> client id
batch_data = {"show": [], "hide": []}
clients = {}                           # client id -> Client
printed = []                           # lines written by myprint
storage_calls = 0
watchers = []                          # told of every new record: watcher(record, caller's frame)

_ids = itertools.count(1)
_NOT_GIVEN = object()


class Config:
    def __init__(self):
        self.cp = "main"


class FakeSocket:
    """The browser end of one client's WebSocket: keeps what was sent, in order."""

    def __init__(self):
        self.sent = []      # str for text frames, bytes for binary ones
        self.fail = False   # a closed connection: every send raises

    async def send_text(self, text):
        self._check()
        if not isinstance(text, str):
            raise TypeError(f"send_text() wants str, not {type(text).__name__}")
        self.sent.append(text)

    async def send_bytes(self, data):
        self._check()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError(f"send_bytes() wants bytes, not {type(data).__name__}")
        self.sent.append(bytes(data))

    def _check(self):
        if self.fail:
            raise ConnectionError("socket closed")


class UpdateLog(list):
    """The ids passed to `update_cm`, in order; each is also handed to the `listeners` as it comes
    (the browser stand-in sends the record then, as the runtime does)."""

    def __init__(self):
        super().__init__()
        self.listeners = []

    def append(self, component_id):
        super().append(component_id)
        for listen in list(self.listeners):
            listen(component_id)


class ComponentManager:
    """One client's component records and open containers."""

    _FIXED = ("id", "type", "page", "content", "handlers", "sent", "parent")

    def __init__(self):
        self.components = {}
        self.container_stack = []

    def add_component(self, kind, content=None, handlers=None, condition=_NOT_GIVEN, **extra):
        clash = [key for key in extra if key in self._FIXED]
        if clash:
            raise TypeError(f"add_component() got an unexpected keyword argument {clash[0]!r}")
        record = {
            "id": f"c{next(_ids)}",
            "type": kind,
            "page": context_page.get(),
            "content": content,
            "handlers": handlers,
            "sent": False,
            "parent": self.container_stack[-1] if self.container_stack else None,
        }
        if condition is not _NOT_GIVEN:
            record["condition"] = condition
        record.update(extra)
        self.components[record["id"]] = record
        for watch in watchers:
            watch(record, sys._getframe(1))
        return record


class SessionState(dict):
    """One client's session: items "client_id" and "socket", pending mutations."""

    def __init__(self, client_id, socket):
        super().__init__(client_id=client_id, socket=socket)
        self.client_id = client_id
        self.pending_mutations = []

    def mutations(self):
        return list(self.pending_mutations)


class PageVars(dict):
    """The per-page store ``lk.store``: items, also read and written as attributes."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name) from None

    def __setattr__(self, name, value):
        self[name] = value


class Client:
    """One browser client of the stand-in."""

    def __init__(self, client_id, socket=None):
        self.id = client_id
        self.socket = socket
        self.session_state = SessionState(client_id, socket)
        self.session = types.SimpleNamespace()   # lk.session
        self.stores = {}                         # page name -> PageVars (lk.store)
        self.local_storage = {}
        self.updates = UpdateLog()               # ids passed to update_cm, in order

    @property
    def manager(self):
        manager = cm_pools.get(self.id)
        if manager is None:
            manager = cm_pools[self.id] = ComponentManager()
        return manager

    def store(self, page=None):
        page = context_page.get() if page is None else page
        return self.stores.setdefault(page, PageVars())

    def frames(self):
        """Frames sent to this client: JSON text decoded to objects, binary as bytes."""
        if self.socket is None:
            return []
        return [json.loads(f) if isinstance(f, str) else f for f in self.socket.sent]

    def clear(self):
        """Forget the frames and updates seen so far."""
        if self.socket is not None:
            self.socket.sent.clear()
        self.updates.clear()

    def record(self, component):
        return self.manager.components[id_of(component)]

    def children(self, container):
        """Records placed in a component or area, in creation order."""
        parent = id_of(container)
        return [r for r in self.manager.components.values() if r.get("parent") == parent]

    def add_mutation(self, mutation):
        self.session_state.pending_mutations.append(mutation)


def id_of(thing):
    """The id of a record, a handle (anything with `id`) or an id itself."""
    if isinstance(thing, dict):
        return thing["id"]
    return getattr(thing, "id", thing)


config = Config()
cm = ComponentManager()      # the reference manager
storage = {}                 # what get_storage() gives: one object for the process


def add_client(client_id, socket=None):
    client = clients[client_id] = Client(client_id, socket)
    cm_pools[client_id] = ComponentManager()
    if socket is not None:
        socket_pools[client_id] = socket
    else:
        socket_pools.pop(client_id, None)
    return client


def client(client_id=_NOT_GIVEN):
    """The client of that id (default: the current one), made on first use."""
    if client_id is _NOT_GIVEN:
        client_id = ctx_clientid.get()
    found = clients.get(client_id)
    return found if found is not None else add_client(client_id)


def client_of(session_state):
    client_id = getattr(session_state, "client_id", None)
    if client_id is None and isinstance(session_state, dict):
        client_id = session_state.get("client_id")
    return client(client_id)


def get_storage():
    global storage_calls
    storage_calls += 1
    return storage


def reset():
    """A fresh runtime, in the current context; shared objects are emptied, not replaced."""
    global storage_calls
    for table in (clients, socket_pools, cm_pools, tasks, storage, _DEFAULT_KWARGS):
        table.clear()
    batch_data["show"] = []
    batch_data["hide"] = []
    config.cp = "main"
    cm.components.clear()
    cm.container_stack.clear()
    printed.clear()
    storage_calls = 0
    ctx_clientid.set(None)
    context_page.set("main")
    context_kwargs.set(_DEFAULT_KWARGS)
