"""Area handles: child areas inside a parent component's template."""
from . import main as _main


class opens_container:
    """A with-block on it pushes its `id` on the container stack and pops it at the end."""

    def __enter__(self):
        _main.getcm().container_stack.append(self.id)
        return self

    def __exit__(self, exc_type, exc, tb):
        _main.getcm().container_stack.pop()
        return None


class inner_context(opens_container):
    """A with-block on it places new components into one element of the parent."""

    def __init__(self, parent_id, key, element_id, owner=None):
        self.parent_id = parent_id
        self.key = key
        self.element_id = element_id
        self.owner = owner
        self.id = f"{parent_id}#{element_id}"
