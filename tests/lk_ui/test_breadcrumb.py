"""lk_ui.breadcrumb: a trail of items that the browser pack's items navigate by."""
import importlib
import inspect

import pytest

import lumenkit as lk

breadcrumb_module = importlib.import_module("lumenkit.lk_ui.breadcrumb")
breadcrumb = breadcrumb_module.breadcrumb

TEMPLATE = """<el-breadcrumb :separator="data.separator_icon ? '' : data.separator" \
:separator-icon="data.separator_icon">
  <el-breadcrumb-item v-for="(item, index) in data.items" :key="index" :to="item.to" :replace="item.replace">\
{{item.name}}</el-breadcrumb-item>
</el-breadcrumb>"""


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def test_defaults(client):
    first, second = breadcrumb(), breadcrumb()
    record = client.record(first)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(first.data.items()) == [("items", []), ("separator", "/"), ("separator_icon", "")]
    assert first.data["items"] is not second.data["items"]


def test_options_and_callers_data(client):
    items = [{"name": "Home", "to": "/", "replace": False}, {"name": "Reports", "to": {"path": "/r"}}]
    given = {"own": 1}
    c = breadcrumb(data=given, items=items, separator=">", separator_icon="ArrowRight", style="x", visible=False)
    assert list(given.items()) == [("own", 1), ("items", items), ("separator", ">"), ("separator_icon", "ArrowRight")]
    assert c.data["items"] is items
    record = record_of(client)
    assert record["content"]["options"]["visible"] is True and "style" not in c.data


@pytest.mark.parametrize("call, error", [
    (lambda: breadcrumb([]), r"^breadcrumb\(\) takes 0 positional arguments but 1 was given$"),
    (lambda: breadcrumb(data=None), "does not support item assignment"),
])
def test_failures_register_nothing(client, call, error):
    with pytest.raises(TypeError, match=error):
        call()
    assert client.manager.components == {}


def test_signature():
    assert str(inspect.signature(breadcrumb)) == "(**kwargs)" and lk.breadcrumb is breadcrumb
