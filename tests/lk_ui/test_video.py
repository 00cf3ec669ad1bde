"""lk_ui.video: the record of kind "video", the source passed on unchanged, the `src` property
that always goes to the live record."""
import importlib

import pytest

import lumenkit as lk

video_module = importlib.import_module("lumenkit.lk_ui.video")
props = importlib.import_module("lumenkit.lk_core.component").props


@pytest.mark.parametrize("args, kwargs, content", [
    ((), {}, {"src": "", "options": {"src": ""}}),
    (("clips/a b.mp4",), {}, {"src": "clips/a b.mp4", "options": {"src": "clips/a b.mp4"}}),
    (("v.mp4",), {"controls": True, "width": 320, "autoplay": False},
     {"src": "v.mp4", "options": {"controls": True, "width": 320, "autoplay": False, "src": "v.mp4"}}),
])
def test_record(client, args, kwargs, content):
    player = video_module.video(*args, **kwargs)
    record = client.record(player)
    assert (record["type"], record["handlers"]) == ("video", None)
    assert record["content"] == content
    assert list(record["content"]) == ["src", "options"]
    assert list(record["content"]["options"]) == list(content["options"])
    assert client.updates == []


def test_package_name_is_the_module_function():
    assert lk.video is video_module.video


def test_src_property_goes_to_the_options(client):
    player = video_module.video("a")
    assert player.src == "a"
    player.src = "b"
    assert player.src == "b"
    assert client.record(player)["content"]["src"] == "a"
    assert client.record(player)["content"]["options"]["src"] == "b"
    assert client.updates == [player.id]


def test_src_reads_a_record_changed_by_anyone(client):
    player = video_module.video("a")
    client.record(player)["content"]["options"]["src"] = "elsewhere"
    assert player.src == "elsewhere"


def test_gone_record_raises_key_error_and_pushes_nothing(client):
    player = video_module.video("a")
    del client.manager.components[player.id]
    with pytest.raises(KeyError):
        player.src
    with pytest.raises(KeyError):
        player.src = "b"
    assert client.updates == []


def test_handle_class_is_made_per_call(client):
    first, second = video_module.video(), video_module.video()
    assert type(first) is not type(second)
    assert isinstance(first, props) and type(first).__qualname__ == "video.<locals>.myprops"
    assert first.id != second.id


def test_handle_is_built_on_props_as_bound_now(client, monkeypatch):
    class Traced(props):
        def __init__(self, res):
            self.built_from = res
            super().__init__(res)

    monkeypatch.setattr(video_module, "props", Traced)
    player = video_module.video("a")
    assert player.built_from is client.record(player) and player.src == "a"


@pytest.mark.parametrize("call, message", [
    (lambda: video_module.video("a", "b"), "video() takes from 0 to 1 positional arguments but 2 were given"),
    (lambda: video_module.video("a", src="b"), "video() got multiple values for argument 'src'"),
])
def test_argument_errors(client, call, message):
    with pytest.raises(TypeError) as caught:
        call()
    assert str(caught.value) == message
    assert client.manager.components == {}
