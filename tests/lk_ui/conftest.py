"""Layout component tests: a current client, element ids drawn from a counting `uuid`, and
style sheets read back rule by rule."""
import re
import uuid

import pytest

from lumenkit.standin import testkit


@pytest.fixture
def client():
    return testkit.new_client()


class CountingUuid:
    """A module's `uuid`: uuid4() draws 00000001-..., 00000002-..., in turn."""

    def __init__(self):
        self.drawn = 0

    def uuid4(self):
        self.drawn += 1
        return uuid.UUID(int=self.drawn << 96)


@pytest.fixture
def counting_uuid(monkeypatch):
    """counting_uuid(module): that module's `uuid` replaced by a new CountingUuid, returned."""
    def install(module):
        fake = CountingUuid()
        monkeypatch.setattr(module, "uuid", fake)
        return fake
    return install


def read_rules(css):
    """(selector, [declaration, ...]) per rule of a flat style sheet, comments kept in selectors."""
    return [(selector.strip(), [d.strip() for d in body.split(";") if d.strip()])
            for selector, body in re.findall(r"([^{}]+)\{([^{}]*)\}", css)]


@pytest.fixture
def css_rules():
    return read_rules
