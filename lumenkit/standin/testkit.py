"""The test kit: how tests drive the stand-in runtime (docs/standin.md).

    reset()                      fresh runtime state (call it from a fixture)
    client = new_client()        a client with a fake socket, made current
    use(client)                  switch the current client
    client.frames()              what its socket got; client.updates: update_cm ids
    printed()                    myprint lines; clear_printed()
    with running_loop() as loop: loop.run(coro); loop.flush()
    deliver(client, comp, "click", value=...)   one browser event, then a flush
    dispatch(client, comp, "click")              the same, unchecked: a handler-less event

The event loop is one for the process, as in the real runtime, and is driven
in the calling thread: `run` runs it until the coroutine is done.  pagewire's
`background_send_task` is started on it once pagewire exists; until then
nothing is sent and `flush` has nothing to wait for.
"""
import asyncio
import atexit
import contextlib
import contextvars
import importlib
import inspect
import io
import itertools
import sys

from . import built_module, runtime
from .runtime import Client, FakeSocket, id_of

__all__ = [
    "Client", "FakeSocket", "reset", "new_client", "use", "printed", "clear_printed",
    "storage_calls", "running_loop", "flush", "deliver", "dispatch",
]

_client_numbers = itertools.count(1)
_MISSING = object()


def reset():
    """Fresh runtime state; commands still queued for old clients are dropped."""
    runtime.reset()
    pagewire = sys.modules.get("lumenkit.pagewire")
    queue = getattr(pagewire, "message_queue", None)
    while queue is not None and not queue.empty():
        queue.get_nowait()
        queue.task_done()


def new_client(socket=True, client_id=None):
    """A new client, made current; `socket` True gives it a FakeSocket, or pass one.

    An id already in use raises ValueError: the new client would silently take the
    old one's place, manager and all."""
    if client_id is None:
        client_id = f"client-{next(_client_numbers)}"
        while client_id in runtime.clients:
            client_id = f"client-{next(_client_numbers)}"
    elif client_id in runtime.clients:
        raise ValueError(f"client id {client_id!r} is already in use")
    if socket is True:
        socket = FakeSocket()
    client = runtime.add_client(client_id, socket or None)
    use(client)
    return client


def use(client):
    """Make this client (or client id) the current one in the calling context.

    A client the runtime does not hold (an unknown id, or one from before a reset)
    raises LookupError: the runtime would make a blank client of that id."""
    client_id = client.id if isinstance(client, Client) else client
    known = runtime.clients.get(client_id)
    if known is None or (isinstance(client, Client) and known is not client):
        clients = ", ".join(map(str, runtime.clients)) or "none"
        raise LookupError(f"no client {client_id!r} in the runtime; it has: {clients}")
    runtime.ctx_clientid.set(client_id)


def printed():
    return list(runtime.printed)


def clear_printed():
    runtime.printed.clear()


def storage_calls():
    return runtime.storage_calls


def _pagewire():
    return built_module("lumenkit.pagewire")


def _adopt(context):
    # A task runs in a copy of the caller's context: bring its changes back, as
    # if the coroutine had run in the caller's own context.
    for var, value in context.items():
        if var.get(_MISSING) is not value:
            var.set(value)


async def _awaited(awaitable):
    return await awaitable


class KitLoop:
    """The process's event loop, driven in the calling thread."""

    def __init__(self):
        self.loop = asyncio.new_event_loop()
        self.sender = None
        self._sender_module = None

    def run(self, awaitable, timeout=10.0):
        """Run a coroutine (or any awaitable) to its end and return its result."""
        self._start_sender()
        context = contextvars.copy_context()
        task = self.loop.create_task(_awaited(awaitable), context=context)
        runtime.tasks[id(task)] = context.get(runtime.ctx_clientid)
        timed_out = []
        timer = self.loop.call_later(timeout, lambda: (timed_out.append(True), task.cancel()))
        try:
            return self.loop.run_until_complete(task)
        except asyncio.CancelledError:
            if timed_out:
                raise TimeoutError(f"not done within {timeout} s") from None
            raise
        finally:
            timer.cancel()
            runtime.tasks.pop(id(task), None)
            _adopt(context)

    def flush(self, timeout=10.0):
        """Wait until the send queue is drained, so every queued frame is on its socket."""
        pagewire = _pagewire()
        queue = getattr(pagewire, "message_queue", None)
        if queue is None or not self._start_sender():
            return
        self.run(self._drain(queue), timeout)

    async def _drain(self, queue):
        # Hand-overs from worker threads arrive as loop callbacks: let them land first.
        for _ in range(3):
            await asyncio.sleep(0)
        joined = asyncio.ensure_future(queue.join())
        await asyncio.wait({joined, self.sender}, return_when=asyncio.FIRST_COMPLETED)
        if not joined.done():
            joined.cancel()
            stopped, self.sender = self.sender, None
            raise RuntimeError("background_send_task stopped") from (
                None if stopped.cancelled() else stopped.exception())

    def _start_sender(self):
        pagewire = _pagewire()
        start = getattr(pagewire, "background_send_task", None)
        if start is None:
            return False
        if self.sender is not None and not self.sender.done():
            if self._sender_module is pagewire:
                return True
            self.sender.cancel()     # the sender of a module no longer imported
        queue = getattr(pagewire, "message_queue", None)
        # An asyncio queue binds to the first loop that waits on it; a test that
        # ran a loop of its own may have taken it.
        if getattr(queue, "_loop", None) not in (None, self.loop):
            queue._loop = None
        self.sender = self.loop.create_task(start(), context=contextvars.Context())
        self._sender_module = pagewire
        return True

    def close(self):
        if self.sender is not None:
            self.sender.cancel()
            with contextlib.suppress(BaseException):
                self.loop.run_until_complete(self.sender)
        self.loop.run_until_complete(self.loop.shutdown_default_executor())
        self.loop.close()


_kit_loop = None


def _loop():
    global _kit_loop
    if _kit_loop is None:
        _kit_loop = KitLoop()
        atexit.register(_kit_loop.close)
    return _kit_loop


@contextlib.contextmanager
def running_loop():
    """The kit's loop, set as the current event loop for the block."""
    kit = _loop()
    asyncio.set_event_loop(kit.loop)
    try:
        kit._start_sender()
        yield kit
    finally:
        asyncio.set_event_loop(None)


def flush(timeout=10.0):
    _loop().flush(timeout)


def _dispatcher():
    hooks = built_module("lumenkit.lk_modules.serialhooks")
    return getattr(hooks, "handle_component_event", _standin_dispatch)


async def _standin_dispatch(session_state, target_id, type, value, front_data, binary_data):
    # Until the system's dispatcher is built: the handler, with one Event.
    from ..lk_core import get_active_components
    from ..lk_core.base import Event

    record = get_active_components(session_state).get(target_id)
    handler = (record.get("handlers") or {}).get(type) if record else None
    if handler is None:
        return None
    event = Event()
    event.value = value
    event.data = front_data
    event.bytes_io = io.BytesIO(binary_data or b"")
    event.bytes_len = len(binary_data or b"")
    result = handler(event)
    if inspect.isawaitable(result):
        await result
    return None


def _handled_record(client, component_id, event_name):
    # The dispatcher drops an event it finds no handler for; a test that misspells
    # an id or an event name would pass on nothing having happened.
    from ..lk_core import get_active_components

    components = get_active_components(client.session_state)
    record = components.get(component_id)
    if record is None:
        ids = ", ".join(map(str, components)) or "none"
        raise LookupError(f"{component_id} is not a component of client {client.id!r}; it has: {ids}")
    handlers = [name for name, handler in (record.get("handlers") or {}).items() if handler is not None]
    if event_name not in handlers:
        names = ", ".join(map(str, handlers)) or "none"
        raise LookupError(f"{component_id} has no handler {event_name!r}; it has: {names}")


def dispatch(client, component, event_name, value=None, front_data=None, binary=None):
    """One browser event of `client` as a browser sends it, handled or not, then a flush.

    The dispatcher drops an event that finds no component or no handler, as the
    runtime does; `deliver` is the same with those mistakes caught."""
    use(client)
    kit = _loop()
    kit.run(_dispatcher()(client.session_state, id_of(component), event_name,
                          value, front_data, binary))
    kit.flush()


def deliver(client, component, event_name, value=None, front_data=None, binary=None):
    """One browser event of `client` to a component (record, handle or id), then a flush.

    An id that is not one of the client's components, or an event name its record has
    no handler for, raises LookupError naming what there is."""
    use(client)
    _handled_record(client, id_of(component), event_name)
    dispatch(client, component, event_name, value, front_data, binary)
