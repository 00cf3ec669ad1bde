"""Component managers, record pushes and the localStorage accessor."""
from ..standin import runtime as _rt

ComponentManager = _rt.ComponentManager


def getcm():
    """The current client's component manager."""
    return _rt.client().manager


def update_cm(component_id):
    """Send the component's current record to the browser (here: log the id)."""
    client = _rt.client()
    client.updates.append(component_id)
    record = client.manager.components.get(component_id)
    if record is not None:
        record["sent"] = True


def clear_components_by_clientid(client_id):
    manager = _rt.cm_pools.get(client_id)
    if manager is not None:
        manager.components.clear()
        manager.container_stack.clear()


class LocalStorage:
    """The current client's browser localStorage (a dictionary in the stand-in)."""

    def __init__(self):
        self._items = _rt.client().local_storage

    def get(self, key, default=None):
        return self._items.get(key, default)

    def set(self, key, value):
        self._items[key] = value

    def remove(self, key):
        self._items.pop(key, None)

    def clear(self):
        self._items.clear()
