"""lk_ui.descriptions: a titled list of label and value rows, sample rows by default."""
import importlib
import inspect
import re

import pytest

import lumenkit as lk
from lumenkit.standin import vuecheck

descriptions = importlib.import_module("lumenkit.lk_ui.descriptions").descriptions

TEMPLATE = """<el-descriptions :title="data.title" :border="data.border" :direction="data.direction">
  <el-descriptions-item v-for="(item, index) in data.items" :key="index" :label="item[0]">\
{{ item[1] }}</el-descriptions-item>
</el-descriptions>"""


def test_defaults_show_five_sample_rows(client):
    d = descriptions()
    record = client.record(d)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(d.data) == ["border", "direction", "title", "items"]
    assert (d.data["border"], d.data["direction"], d.data["title"]) == (False, "horizontal", "")
    rows = d.data["items"]
    assert [label for label, _ in rows] == ["用户名", "手机号", "居住地", "备注", "详细地址"]
    assert rows[3][1] == "学校" and re.fullmatch(r"1\d{10}", rows[1][1])
    assert all(isinstance(value, str) and value for _, value in rows)
    vuecheck.assert_compiles(TEMPLATE)


def test_sample_rows_are_new_on_every_call(client):
    first = descriptions()
    first.data["items"][0][1] = "changed"
    first.data["items"].append(["x", "y"])
    second = descriptions()
    assert len(second.data["items"]) == 5 and second.data["items"][0][1] != "changed"


@pytest.mark.parametrize("items", [[], [("名称", "lumenkit")], [["a", 1], ("b", None)], None])
def test_given_rows_are_used_as_given(client, items):
    d = descriptions(items=items, title="资料", border=True, direction="vertical")
    assert d.data["items"] == items
    assert [d.data[k] for k in ["border", "direction", "title"]] == [True, "vertical", "资料"]


def test_component_level_keywords_are_ignored(client):
    d = descriptions(visible=False, css_class="x", handlers={"e": print}, style="s")
    record = client.record(d)
    assert list(record["content"]["options"]) == ["data", "visible"] and record["content"]["options"]["visible"]
    assert record["handlers"] is None and list(d.data) == ["border", "direction", "title", "items"]


def test_callers_data_is_filled_in_place(client, logged_dict):
    given = logged_dict()
    descriptions(data=given, **{"ti" + "tle": "run-time name"})
    assert given.log == ["border", "direction", "title", "items"] and given["title"] == "run-time name"


def test_failures_register_nothing(client):
    with pytest.raises(TypeError, match="^'NoneType' object does not support item assignment$"):
        descriptions(data=None)
    with pytest.raises(TypeError, match=r"^descriptions\(\) takes 0 positional arguments but 1 was given$"):
        descriptions([("a", "b")])
    assert client.manager.components == {}


def test_signature():
    assert str(inspect.signature(descriptions)) == "(**kwargs)" and lk.descriptions is descriptions
