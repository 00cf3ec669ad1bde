"""Plug-in pages in iframes and the messages the server sends them."""
import pytest

import pagewire
from lumenkit.standin.testkit import printed


@pytest.mark.parametrize("path, url, sep", [
    ("https://x/p.html", "https://x/p.html", "?"),
    ("https://x/p.html?theme=dark", "https://x/p.html?theme=dark", "&"),
    ("plugins/chart.html", "/lk_file?path=plugins/chart.html", "&"),
])
def test_component_registers_a_plugin(client, path, url, sep):
    handle = pagewire.component(path)
    record = client.record(handle)
    assert record["type"] == "plugin" and record["handlers"] == {}
    assert list(record["content"].items()) == [
        ("src", url + sep + "componentId=" + record["id"]), ("width", None), ("height", None), ("style", None)]
    assert "initial_data" not in record
    assert printed() == ["检查iframe html_fullpath路径: " + url]


def test_component_options_and_data(client):
    data, handlers = {}, {"ready": print}
    handle = pagewire.component("p.html", "100%", 300, "border:0", handlers, data)
    record = client.record(handle)
    assert record["handlers"] is handlers and record["initial_data"] is data
    assert [record["content"][k] for k in ("width", "height", "style")] == ["100%", 300, "border:0"]


def test_handle_is_a_props_of_a_class_of_its_own(client):
    first, second = pagewire.component("a.html"), pagewire.component("b.html")
    assert isinstance(first, pagewire.props) and type(first) is not type(second)
    assert type(first).__name__ == "myprops" and first._myprops__image == ""
    assert first.id != second.id


@pytest.mark.parametrize("args, kwargs, tail", [
    (("update",), {"value": 1}, {"msg": "update", "value": 1}),
    (("a",), {"msg": "b"}, {"msg": "b"}),
    (("a",), {"componentId": "other", "x": [1]}, {"msg": "a", "x": [1]}),
])
def test_post_message(client, sent, args, kwargs, tail):
    handle = pagewire.component("p.html")
    assert handle.postMessage(*args, **kwargs) is None
    data = sent()[0]["data"]
    expected = {"componentType": "plugin", "componentId": kwargs.get("componentId", handle.id), **tail}
    assert sent()[0]["func"] == "postMessage"
    assert data == expected and list(data) == list(expected)


def test_post_message_targets_its_own_record(client, sent):
    first, second = pagewire.component("a.html"), pagewire.component("b.html")
    first.id = "changed"                  # the record captured at creation decides
    second.postMessage("go")
    first.postMessage("go")
    assert [f["data"]["componentId"] for f in sent()] == [client.record(second)["id"],
                                                         list(pagewire.getcm().components)[0]]
