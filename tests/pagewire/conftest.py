"""A fresh stand-in runtime and a current client with a fake socket for every test."""
import pytest

import pagewire
from lumenkit.standin import testkit



@pytest.fixture
def client():
    return testkit.new_client()



@pytest.fixture
def sent(client, loop):
    """The frames the current client has received once the send queue is drained."""
    def frames():
        loop.flush()
        return client.frames()
    return frames


@pytest.fixture
def commands(monkeypatch):
    """Commands as handed to send_message, payload objects themselves (not their JSON)."""
    calls = []
    real = pagewire.send_message
    monkeypatch.setattr(pagewire, "send_message", lambda func, data: (calls.append((func, data)), real(func, data))[1])
    return calls
