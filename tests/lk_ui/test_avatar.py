"""lk_ui.avatar: a picture, text or icon; every keyword is an attribute of the element, and the
text is its content."""
import importlib
import inspect

import pytest

import lumenkit as lk
from lumenkit.standin import vuecheck
from lumenkit.standin.testkit import deliver, dispatch

avatar = importlib.import_module("lumenkit.lk_ui.avatar").avatar

TEMPLATE = ("<el-avatar v-bind=\"data.options\" \\@change=\"(value) => onserver('onchange', value)\">"
            "{{ data.text }}</el-avatar>")


@pytest.mark.parametrize("kwargs, attributes, src, text", [
    ({}, {}, "", ""),
    ({"text": "LK"}, {"text": "LK"}, "", "LK"),
    ({"size": 50, "src": "/a.png", "shape": "square"}, {"size": 50, "src": "/a.png", "shape": "square"},
     "/a.png", ""),
    ({"text": None, "src": 3, "icon_size": 2}, {"text": None, "src": 3, "icon-size": 2}, 3, None),
    ({"visible": False, "handlers": {}, "data": {"a": 1}, "class_": "x"},
     {"visible": False, "handlers": {}, "data": {"a": 1}, "class-": "x"}, "", ""),
])
def test_keywords_become_attributes(client, kwargs, attributes, src, text):
    a = avatar(**kwargs)
    record = client.record(a)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"] and record["content"]["options"]["visible"]
    assert list(a.data) == ["options", "src", "text"]
    assert list(a.data["options"].items()) == list(attributes.items())
    assert (a.data["src"], a.data["text"]) == (src, text)


def test_change_event_has_no_handler(client):
    a = avatar(text="A")
    client.clear()
    dispatch(client, a, "onchange", value="x")
    assert client.frames() == [] and a.data["text"] == "A"


def test_other_road_names_made_at_run_time(client):
    a = avatar(**{"te" + "xt": "R", "fit" + "_mode": "cover"})
    assert a.data["text"] == "R" and list(a.data["options"]) == ["text", "fit-mode"]


def test_template_compiles():
    vuecheck.assert_compiles(TEMPLATE)


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(avatar)) == "(**kwargs)" and lk.avatar is avatar
    with pytest.raises(TypeError, match=r"^avatar\(\) takes 0 positional arguments but 2 were given$"):
        avatar("a", "b")
    assert client.manager.components == {}
