"""The dictionary that reports its writes to an owner."""
import re

import pytest

import pagewire


class Owner:
    def __init__(self):
        self.calls = []

    def prop_changed(self, key, value):
        self.calls.append(("prop_changed", key, value))

    def update(self, **kwargs):
        self.calls.append(("update", kwargs))


@pytest.fixture
def owner():
    return Owner()


def test_is_a_real_dict_that_starts_empty(owner):
    d = pagewire.ObservableDict(owner, {"a": 1})
    assert isinstance(d, dict) and len(d) == 0
    assert owner.calls == [("update", {"a": 1})]
    assert d["a"] is None and d.a is None


@pytest.mark.parametrize("write", [lambda d: d.__setitem__("x", 5), lambda d: setattr(d, "x", 5)])
def test_item_writes_notify_once(owner, write):
    d = pagewire.ObservableDict(owner)
    write(d)
    assert dict(d) == {"x": 5} and d.x == 5
    assert owner.calls == [("prop_changed", "x", 5)]


def test_reads_and_private_attributes(owner):
    d = pagewire.ObservableDict(owner)
    assert d["missing"] is None and d.missing is None and hasattr(d, "anything")
    assert d.get("missing") is None
    d._tag = 1
    assert "_tag" not in d and d._tag == 1 and owner.calls == []
    d.items = "stored"
    assert d["items"] == "stored" and callable(d.items)


def test_update_passes_only_keywords_to_the_owner(owner):
    d = pagewire.ObservableDict(owner)
    d.update({"a": 1}, b=2)
    assert dict(d) == {"a": 1, "b": 2}
    d.update({"c": 3})
    assert owner.calls == [("update", {"b": 2}), ("update", {})]


def test_silent_operations(owner):
    d = pagewire.ObservableDict(owner)
    d.setdefault("k", 1)
    d.pop("k")
    d |= {"z": 0}
    del d["z"]
    assert owner.calls == []


def test_failures(owner):
    with pytest.raises(TypeError):
        pagewire.ObservableDict(owner, {1: "x"})
    d = pagewire.ObservableDict(object())
    with pytest.raises(AttributeError):
        d["k"] = 1
    assert d["k"] == 1


@pytest.mark.parametrize("holder, dict_value, error, text", [
    # the initial values are unpacked as keywords: no mapping, no call
    (Owner(), [("a", 1)], TypeError, "Owner.update() argument after ** must be a mapping, not list"),
    (Owner(), 5, TypeError, "argument after ** must be a mapping, not int"),
    # the owner's method is looked up before the values are unpacked
    (object(), {1: "x"}, AttributeError, "'object' object has no attribute 'update'"),
])
def test_constructor_unpacks_like_a_call(holder, dict_value, error, text):
    with pytest.raises(error, match=re.escape(text)):
        pagewire.ObservableDict(holder, dict_value)
    assert getattr(holder, "calls", []) == []
