"""lk_ui.collapse: panels that open and close, each with a header and a body area."""
import importlib
import inspect
import json
import re

import pytest

import lumenkit as lk

collapse_module = importlib.import_module("lumenkit.lk_ui.collapse")
collapse = collapse_module.collapse

TEMPLATE = """<el-collapse v-model="data.value" :accordion="data.accordion" \
:expand_icon_position="data.expand_icon_position">
  <el-collapse-item v-for="(title, index) in data.titles_list" :key="data.item_ids[index]" :title="title" \
:name="index.toString()">
    <!-- 使用title插槽支持自定义标题内容 -->
    <template v-slot:title>
      <div :id="`title_${data.item_ids[index]}`">
        <!-- 默认显示标题文本 -->
        {{ title }}
      </div>
    </template>
    <div :id="data.item_ids[index]" class="collapse-item-content"></div>
  </el-collapse-item>
</el-collapse>"""
KEYS = ["accordion", "value", "expand_icon_position", "item_ids", "titles_list", "item_count"]


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(collapse_module)


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def test_defaults(client, uuids):
    c = collapse()
    record = record_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == TEMPLATE
    assert list(record["content"]["options"]) == ["data", "visible"]
    data = c.data
    assert list(data) == KEYS + ["items"]
    assert [data[k] for k in KEYS] == [False, "", "right", ["00000001-collapse-0"], ["默认标题"], 1]
    assert data["items"] is c.items and type(c.items) is collapse_module.CollapseItemsManager


def test_three_panels_items_and_areas(client, uuids):
    c = collapse(items=["A", "B", "C"])
    ids = [f"{n:08x}-collapse-{i}" for i, n in enumerate([1, 2, 3])]
    assert c.data["item_ids"] == ids and c.data["titles_list"] == ["A", "B", "C"]
    manager = c.items
    assert manager.parent_res is c and manager.item_ids == ids and len(manager) == 3
    assert [type(item).__name__ for item in manager] == ["CollapseItem"] * 3
    assert list(manager) == manager.items
    third = manager[2]
    assert third.title == "title_2"
    assert (third.header.parent_id, third.header.key, third.header.element_id) == (c.id, 0, "title_" + ids[2])
    assert (third.content.parent_id, third.content.key, third.content.element_id) == (c.id, 0, ids[2])
    assert [name for name in vars(collapse_module.CollapseItem) if not name.startswith("__")] == []


@pytest.mark.parametrize("index", [3, -1, 10])
def test_out_of_range_index(client, index):
    manager = collapse(items=["A", "B", "C"]).items
    with pytest.raises(IndexError) as e:
        manager[index]
    assert str(e.value) == f"Item index {index} out of range"


def test_with_blocks_on_header_and_content(client):
    c = lk.collapse(items=["A", "B"])
    second = c.items[1]
    with second.header:
        badge = lk.text("new")
    with second.content:
        body = lk.text("body")
    assert [r["id"] for r in client.children(second.header)] == [badge.id]
    assert [r["id"] for r in client.children(second.content)] == [body.id]
    assert client.children(c.items[0].content) == []


@pytest.mark.parametrize("items, titles", [
    (("x", "y"), ["x", "y"]),
    ("ab", ["a", "b"]),
    (["", "", ""], ["", "", ""]),
    ([], []),
])
def test_titles_from_any_sized_iterable(client, items, titles):
    c = collapse(items=items, accordion=True)
    assert c.data["titles_list"] == titles and c.data["item_count"] == len(titles) == len(c.items)
    assert all(item.header.element_id == "title_" + item.content.element_id for item in c.items)


@pytest.mark.parametrize("border, has_css", [(False, True), (0, True), ("", True), (None, True),
                                             (True, False), ("no", False), (2, False)])
def test_border(client, border, has_css):
    c = collapse(border=border)
    assert ("_css" in c.data) is has_css
    if has_css:
        assert list(c.data)[-2:] == ["_css", "items"]
        css = c.data["_css"]
        assert css.lstrip().startswith("/* 移除Collapse面板头部的底边和顶边 */")
        selector, body = re.search(r"\*/\s*([^{]+)\{([^}]*)\}", css).groups()
        assert selector.strip() == ".no_border, .el-collapse, .el-collapse-item__header"
        assert [d.strip() for d in body.split(";") if d.strip()] == ["border-bottom: none !important",
                                                                     "border-top: none !important"]


def test_options_reach_the_data(client):
    c = collapse(accordion=True, value=["1"], expand_icon_position="left", style="x", eventData={"a": 1})
    assert [c.data[k] for k in ["accordion", "value", "expand_icon_position"]] == [True, ["1"], "left"]
    record = record_of(client)
    assert list(record["content"]["options"]) == ["data", "visible"] and "style" not in c.data


def test_callers_data_is_filled_in_place(client):
    given = {"own": 1, "value": "overwritten"}
    c = collapse(data=given, items=["A"])
    assert list(given) == ["own", "value", "accordion", "expand_icon_position", "item_ids", "titles_list",
                           "item_count"]
    assert given["value"] == "" and "items" not in given
    assert c.data["own"] == 1 and c.data["items"] is c.items


class Logged(dict):
    def __init__(self):
        super().__init__()
        self.log = []

    def __setitem__(self, key, value):
        self.log.append(key)
        super().__setitem__(key, value)


def test_a_dict_subclass_gets_its_own_item_writes(client):
    given = Logged()
    collapse(data=given, items=["A"], border=False)
    assert given.log == KEYS + ["_css"]


def test_failures_before_registering(client):
    with pytest.raises(TypeError):
        collapse(items=(t for t in ["A"]))
    with pytest.raises(TypeError):
        collapse(items=5)
    with pytest.raises(TypeError):
        collapse(data=(1, 2))
    assert client.manager.components == {}


def test_items_write_pushes_the_data(client):
    c = collapse(items=["A"])
    assert client.updates == [c.id]
    record = record_of(client)
    assert record["content"]["options"]["data"]["items"] is c.items
    json.dumps(record["content"]["options"]["data"], default=lambda o: True)


# ---- mended: add() creates nothing and says so -----------------------------------------------

@pytest.mark.parametrize("args", [(), ("新面板",), ("x",)])
def test_add_refuses(client, args):
    c = collapse(items=["A", "B", "C"])
    with pytest.raises(NotImplementedError) as e:
        c.items.add(*args)
    assert str(e.value) == "collapse的面板在创建时已固定，不能再添加"
    assert len(c.items) == 3 and c.data["item_count"] == 3


def test_signatures_and_argument_errors(client):
    assert str(inspect.signature(collapse)) == "(**kwargs)"
    with pytest.raises(TypeError, match=r"^collapse\(\) takes 0 positional arguments but 1 was given$"):
        collapse(["A"])
    assert client.manager.components == {}
    assert str(inspect.signature(collapse_module.CollapseItemsManager.add)) == "(self, title='新面板')"
    assert lk.collapse is collapse
