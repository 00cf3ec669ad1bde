"""lk_ui.upload: the upload widget's data and template, and the success event."""
import importlib

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin.testkit import deliver

umod = importlib.import_module("lumenkit.lk_ui.upload")


def test_lk_name_is_the_module_function():
    assert lk.upload is umod.upload


@pytest.mark.parametrize("kwargs", [{}, {"eventData": {"k": 1}, "style": "x", "css_class": "c", "label": "y"}])
def test_defaults_and_ignored_keywords(client, kwargs):
    u = lk.upload(**kwargs)
    record = client.record(u)
    options = record["content"]["options"]
    assert list(options) == ["data", "handlers", "visible"]
    assert list(options["data"].items()) == [("width", ""), ("drag", False), ("multiple", False), ("value", [])]
    assert list(record["handlers"]) == ["on_uploaded"]
    assert record["handlers"]["on_uploaded"].__qualname__ == "upload.<locals>.myuploaded"


class Pixels(int):
    pass


@pytest.mark.parametrize("width, stored", [
    (300, "300px"), (0, "0px"), (Pixels(12), "12px"), ("50%", "50%"), (1.5, 1.5), (None, None), ("", ""),
])
def test_width_rule(client, width, stored):
    assert lk.upload(width=width).data["width"] == stored


def test_values_go_to_the_browser_unchanged(client):
    files = [{"name": "a.txt"}]
    data = lk.upload(drag=1, multiple="yes", value=files).data
    assert (data["drag"], data["multiple"]) == (1, "yes") and data["value"] is files


def test_the_caller_s_data_is_filled_in_place_and_then_copied(client):
    given = {"width": "old", "extra": 1}
    u = lk.upload(data=given, width=10)
    assert list(given.items()) == [("width", "10px"), ("extra", 1), ("drag", False), ("multiple", False),
                                   ("value", [])]
    given["drag"] = True
    assert u.data["drag"] is False and u.data["extra"] == 1


def test_each_component_gets_its_own_file_list(client):
    assert lk.upload().data["value"] is not lk.upload().data["value"]


def test_template_shape(client, elements):
    template = client.record(lk.upload())["content"]["template"]
    assert elements(template) == [
        (0, "el-upload", [("v-model:file-list", "data.value"), ("action", "/upload"), (":drag", "data.drag"),
                          (":multiple", "data.multiple"),
                          (":on-success", "(uploadFile) => onserver('on_uploaded', uploadFile)")]),
        (1, "template", [("v-if", "!data.drag")]),
        (2, "el-button", [("type", "primary")]),
        (3, "#text", "Click to upload"),
        (1, "template", [("v-else", None)]),
        (2, "el-icon", [("class", "el-icon--upload")]),
        (3, "upload-filled", []),
        (2, "div", [("class", "el-upload__text")]),
        (3, "#text", "Drop file here or"),
        (3, "em", []),
        (4, "#text", "click to upload"),
    ]
    for bound in (':drag = "data.drag"', ':multiple = "data.multiple"', ':on-success = "(uploadFile)'):
        assert bound in template


def test_a_success_hands_the_event_on_unchanged(client):
    got = []
    u = lk.upload(onsuccess=got.append)
    before = dict(u.data)
    deliver(client, u, "on_uploaded", value={"name": "a.txt", "status": "success"})
    (event,) = got
    assert type(event) is Event and event.value == {"name": "a.txt", "status": "success"}
    assert dict(u.data) == before and client.frames() == []


@pytest.mark.parametrize("onsuccess", [None, 0, ""])
def test_without_onsuccess_a_success_calls_nothing(client, onsuccess):
    u = lk.upload(onsuccess=onsuccess)
    handler = client.record(u)["handlers"]["on_uploaded"]
    assert handler(Event()) is None
    deliver(client, u, "on_uploaded", value={})
    assert client.frames() == []


@pytest.mark.parametrize("onsuccess, message", [
    (lambda: None, "takes 0 positional arguments but 1 was given"),
    (lambda event: 1 / 0, "division by zero"),
])
def test_callback_failures_reach_the_dispatcher(client, onsuccess, message):
    deliver(client, lk.upload(onsuccess=onsuccess), "on_uploaded", value={})
    assert client.frames()[-1]["data"]["title"] == "App Error" and message in client.frames()[-1]["data"]["msg"]


def test_keywords_only(client):
    with pytest.raises(TypeError, match=r"^upload\(\) takes 0 positional arguments but 1 was given$"):
        lk.upload({})
    assert client.manager.components == {}
