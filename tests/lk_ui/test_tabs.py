"""lk_ui.tabs: one pane per title, one area handle per tab."""
import importlib
import inspect
import re

import pytest

import lumenkit as lk

tabs_module = importlib.import_module("lumenkit.lk_ui.tabs")
tabs = tabs_module.tabs

TEMPLATE = """<el-tabs :type="data.type" :tab-position="data.tab_position" :closable="data.closable" \
:addable="data.addable" :editable="data.editable" :stretch="data.stretch" :model-value="data.active_name">
  <el-tab-pane v-for="tab in data.tab_list" :key="tab.id" :name="tab.name" :label="tab.label" \
:closable="data.closable">
    <div :id="tab.id" class="tab-pane-container" style="padding: 16px; min-height: 100px;"></div>
  </el-tab-pane>
</el-tabs>"""
KEYS = ["type", "tab_position", "closable", "addable", "editable", "stretch", "active_name", "tab_list"]


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(tabs_module)


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def data_of(client):
    return record_of(client)["content"]["options"]["data"]


def test_three_titles(client, uuids):
    handles = tabs(["One", "Two", "Three"])
    record = record_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == TEMPLATE
    assert list(record["content"]["options"]) == ["data", "visible"]
    data = data_of(client)
    assert list(data) == KEYS
    assert [data[k] for k in KEYS[:-1]] == ["", "top", False, False, False, False, "0"]
    ids = [f"00000001-tab-{i}" for i in range(3)]
    assert data["tab_list"] == [{"id": i, "name": str(n), "label": t}
                                for n, (i, t) in enumerate(zip(ids, ["One", "Two", "Three"]))]
    assert all(list(entry) == ["id", "name", "label"] for entry in data["tab_list"])
    assert [(h.parent_id, h.key, h.element_id) for h in handles] == [(record["id"], n, i) for n, i in enumerate(ids)]
    assert type(handles[1].key) is int and uuids.drawn == 1


def test_options_are_stored_unchanged(client):
    tabs(["a", "b"], type="card", tab_position="left", closable=1, addable=True, editable="yes", stretch=None,
         active_name=1)
    data = data_of(client)
    assert [data[k] for k in KEYS[:-1]] == ["card", "left", 1, True, "yes", None, 1]
    assert type(data["active_name"]) is int


def test_unread_keywords_change_nothing(client):
    tabs(["a"], style="color: red", eventData={"x": 1}, css_class="k", visible=False, with_context=False)
    record = record_of(client)
    assert list(data_of(client)) == KEYS and record["content"]["options"]["visible"] is True
    assert record["handlers"] is None


@pytest.mark.parametrize("titles, message", [
    ([], "tab_titles不能为空数组"),
    (("a", "b"), "tab_titles必须是字符串数组"),
    ("ab", "tab_titles必须是字符串数组"),
    (None, "tab_titles必须是字符串数组"),
])
def test_refusals_register_nothing(client, uuids, titles, message):
    with pytest.raises(ValueError) as e:
        tabs(titles)
    assert str(e.value) == message and client.manager.components == {} and uuids.drawn == 0


def test_labels_are_not_examined(client):
    tabs([1, 2.5, None])
    assert [t["label"] for t in data_of(client)["tab_list"]] == [1, 2.5, None]


class Titles(list):
    """A list whose items read differently from what it holds."""

    def __len__(self):
        return 2

    def __getitem__(self, i):
        return f"tab {list.__getitem__(self, i)}"


def test_a_list_subclass_is_read_as_python_reads_it(client):
    handles = tabs(Titles(["a", "b", "c"]))
    assert [t["label"] for t in data_of(client)["tab_list"]] == ["tab a", "tab b"] and len(handles) == 2


def test_each_call_draws_its_own_prefix(client):
    first, second = tabs(["a", "b"]), tabs(["a"])
    assert first[0].element_id[:8] == first[1].element_id[:8] != second[0].element_id[:8]
    assert re.fullmatch(r"[0-9a-f]{8}-tab-1", first[1].element_id)


def test_components_created_in_a_tab_land_in_its_pane(client):
    one, two = lk.tabs(["one", "two"])
    with two:
        inside = lk.text("x")
    with one:
        pass
    assert [r["id"] for r in client.children(two)] == [inside.id] and client.children(one) == []


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(tabs)) == "(tab_titles, **kwargs)"
    with pytest.raises(TypeError, match=r"^tabs\(\) missing 1 required positional argument: 'tab_titles'$"):
        tabs()
    with pytest.raises(TypeError, match=r"^tabs\(\) takes 1 positional argument but 2 were given$"):
        tabs(["a"], ["b"])
    assert tabs(tab_titles=["a"]) and lk.tabs is tabs
