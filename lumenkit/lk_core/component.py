"""The handle base class that components return."""
from collections.abc import Mapping

from . import main as _main


class props:
    """A handle on one component record."""

    def __init__(self, res):
        # Subclasses watch attribute writes, so `id` is set the ordinary way.
        self.id = res["id"] if isinstance(res, Mapping) else res.id

    def update_cm(self):
        _main.update_cm(self.id)
