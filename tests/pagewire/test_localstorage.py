"""The server-side mirror of the browser's localStorage."""
import pytest

import lumenkit as lk
import pagewire
from lumenkit.standin.testkit import deliver, dispatch, printed


@pytest.fixture
def mirror(client):
    view = pagewire.testit(anything=1)
    record, = [r for r in client.manager.components.values() if r["type"] == "testit"]

    def event(kind, data=None, name=None, send=deliver, **extra):
        value = {"type": kind, **extra}
        if data is not None or "data" in extra:
            value["data"] = data
        send(client, record, name or kind, value=value)
    return view, record, event


def test_registration(client, mirror):
    view, record, _ = mirror
    assert record["content"] == {}
    assert list(record["handlers"]) == ["localStorage_sync", "localStorage_set", "localStorage_clear"]
    assert len(set(map(id, record["handlers"].values()))) == 1
    assert type(view).__name__ == "LocalStorageProps" and type(view).__bases__ == (object,)


def test_empty_view(mirror):
    view, _, _ = mirror
    assert view.get("k") is None and view.get("k", 7) == 7
    assert view["k"] is None and view.k is None and list(view.keys()) == []


def test_sync_set_clear(client, mirror):
    view, _, event = mirror
    event("localStorage_sync", {"a": "1"})
    event("localStorage_set", {"b": "2"})
    assert dict(view.items()) == {"a": "1", "b": "2"}
    event("localStorage_sync", {"c": "3"})
    assert list(view.keys()) == ["c"] and list(view.values()) == ["3"]
    event("localStorage_clear", name="localStorage_set")        # the event's own type decides
    assert list(view.keys()) == []
    assert dict(lk.store) == {"a": "1", "b": "2", "c": "3"}


def test_console_shows_key_names_only(mirror):
    _, _, event = mirror
    event("localStorage_sync", {"token": "s3cret", "user": "alice@example.org"})
    event("localStorage_set", {"theme": "dark-secret"})
    event("localStorage_clear")
    assert printed() == ["LocalStorage 同步到后端: ['token', 'user']", "LocalStorage 设置: ['theme']",
                         "LocalStorage 已清除"]
    assert "s3cret" not in str(printed()) and "dark-secret" not in str(printed())


def test_sync_without_data_empties_the_mirror(mirror):
    view, _, event = mirror
    event("localStorage_sync", {"a": "1"})
    event("localStorage_sync")
    assert list(view.keys()) == []
    assert dict(lk.store) == {"a": "1"}


def test_other_types_do_nothing(mirror):
    view, _, event = mirror
    event("something_else", {"a": "1"}, send=dispatch)
    assert list(view.keys()) == [] and printed() == []


@pytest.mark.parametrize("kind, error", [("localStorage_sync", AttributeError), ("localStorage_set", TypeError)])
def test_data_none_fails_before_the_store(client, kind, error):
    pagewire.testit()
    record, = [r for r in client.manager.components.values() if r["type"] == "testit"]
    handler = record["handlers"][kind]
    with pytest.raises(error):
        handler({"type": kind, "data": None})
    assert dict(lk.store) == {}


def test_views_read_keys_named_like_methods(mirror):
    view, _, event = mirror
    event("localStorage_set", {"items": "x", "get": "y"})
    assert view["items"] == "x" and view.get("get") == "y" and callable(view.items)
    view.note = "plain"
    assert view.note == "plain" and "note" not in dict(view.items())


def test_two_mirrors_are_independent(client):
    first, second = pagewire.testit(), pagewire.testit()
    records = [r for r in client.manager.components.values() if r["type"] == "testit"]
    records[0]["handlers"]["localStorage_set"]({"type": "localStorage_set", "data": {"a": 1}})
    assert first["a"] == 1 and second["a"] is None
    assert type(first) is not type(second)


def test_testit_takes_no_positional_argument(client):
    with pytest.raises(TypeError):
        pagewire.testit(1)
    assert client.manager.components == {}


def test_local_storage_accessor(client):
    store = pagewire.localStorage()
    assert isinstance(store, pagewire.LocalStorage)
    assert pagewire.localStorage.__doc__.splitlines() == ["创建一个 LocalStorage 实例", "", "返回:", "    LocalStorage 实例"]
