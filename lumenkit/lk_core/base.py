"""Base classes of runtime objects, and the event handed to handlers."""
from collections.abc import Mapping


class base:
    pass


class Event(base):
    """One browser event.

    Events of the localStorage mirror are read as mappings: an entry is the
    attribute of that name when set (not None), else the entry of `value`.
    """

    def __init__(self):
        self.value = None
        self.data = None
        self.bytes_io = None
        self.bytes_len = 0

    def __getitem__(self, key):
        found = vars(self).get(key) if isinstance(key, str) else None
        if found is not None:
            return found
        if isinstance(self.value, Mapping) and key in self.value:
            return self.value[key]
        raise KeyError(key)

    def get(self, key, default=None):
        try:
            return self[key]
        except KeyError:
            return default

    def __contains__(self, key):
        try:
            self[key]
        except KeyError:
            return False
        return True
