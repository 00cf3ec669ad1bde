"""Media file keys: stable keys for unchanged files, random ones otherwise, expiry and deletion."""
import hashlib
import os
import types

import pytest

from lumenkit.lk_core import pathtokens
from lumenkit.lk_core.pathtokens import FileKeyMap


class Clock:
    def __init__(self, now=1000.0):
        self.now = now

    def time(self):
        return self.now


@pytest.fixture
def clock(monkeypatch):
    clock = Clock()
    monkeypatch.setattr(pathtokens, "time", clock)
    return clock


@pytest.fixture
def keys():
    return FileKeyMap()


@pytest.fixture
def media(tmp_path):
    path = tmp_path / "a.wav"
    path.write_bytes(b"RIFF")
    os.utime(path, (1_700_000_000.25, 1_700_000_000.25))
    return str(path)


def test_module_registry_and_defaults():
    assert isinstance(pathtokens.file_key_map, FileKeyMap)
    registry = FileKeyMap()
    assert (registry._map, registry._pathtokens, registry.cleanup_interval) == ({}, {}, 600)
    assert FileKeyMap(5).cleanup_interval == 5


def test_existing_file_keeps_its_key_and_first_entry(keys, media, clock):
    key = keys.add(media, 60, temp=True)
    assert key == hashlib.md5(f"{media}_{os.path.getmtime(media)}".encode()).hexdigest()
    clock.now += 30
    assert keys.add(media, 999, temp=False) == key
    assert keys.get(key) == (media, 1060.0, True)
    assert FileKeyMap().add(media) == key
    assert keys._pathtokens == {media: key}


def test_touched_file_gets_a_new_key(keys, media):
    old = keys.add(media)
    os.utime(media, (1_800_000_000.5, 1_800_000_000.5))
    new = keys.add(media)
    assert new != old and keys._pathtokens[media] == new and old in keys._map


def test_missing_path_gets_a_fresh_key_each_time(keys, tmp_path):
    missing = str(tmp_path / "gone.wav")
    first, second = keys.add(missing), keys.add(missing)
    assert first != second and len(first) == len(second) == 36
    assert keys._pathtokens == {missing: second}


def test_unknown_keys(keys):
    assert keys.get("nope") is None
    assert keys.delete("nope") is None


@pytest.mark.parametrize("temp, removed", [(True, True), (False, False), (1, True), ("yes", False)])
def test_delete_removes_temporary_files(keys, media, temp, removed):
    key = keys.add(media, temp=temp)
    keys.delete(key)
    assert os.path.exists(media) != removed
    assert keys._map == {} and keys._pathtokens == {}


def test_temporary_file_already_gone_still_deletes_the_key(keys, media):
    key = keys.add(media, temp=True)
    os.remove(media)
    keys.delete(key)
    assert keys._map == {} and keys._pathtokens == {}


def test_deleting_an_older_key_keeps_the_newer_reverse_entry(keys, tmp_path):
    missing = str(tmp_path / "gone.wav")
    older, newer = keys.add(missing), keys.add(missing)
    keys.delete(older)
    assert keys._pathtokens == {missing: newer}
    keys.delete(newer)
    assert keys._map == {} and keys._pathtokens == {}


def test_expired_keys_read_until_swept(keys, clock, tmp_path):
    short = keys.add(str(tmp_path / "short"), 10)
    exact = keys.add(str(tmp_path / "exact"), 20)
    clock.now += 20
    assert keys.get(short) is not None
    assert keys._cleanup_expired_keys() is None
    assert keys.get(short) is None and keys.get(exact) is not None   # expiring now: kept


def test_sweep_goes_past_a_failing_key(keys, clock, monkeypatch, tmp_path):
    paths = [str(tmp_path / name) for name in ("a", "locked", "c")]
    for path in paths:
        open(path, "w").close()
    added = [keys.add(path, 1, temp=True) for path in paths]

    def remove(path):
        if path.endswith("locked"):
            raise PermissionError(13, "Permission denied", path)
        os.remove(path)

    monkeypatch.setattr(pathtokens, "os", types.SimpleNamespace(remove=remove, path=os.path))
    clock.now += 5
    with pytest.raises(PermissionError):
        keys._cleanup_expired_keys()
    assert list(keys._map) == [added[1]]
    assert [os.path.exists(path) for path in paths] == [False, True, False]

