"""lk_ui.dialog: a modal dialog with a child area and footer buttons, hidden until open()."""
import gc
import importlib
import inspect
import json

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin import vuecheck
from lumenkit.standin.testkit import deliver, dispatch

dialog = importlib.import_module("lumenkit.lk_ui.dialog").dialog
vuetify_module = importlib.import_module("lumenkit.lk_core.vuetify")

TEMPLATE = """<div :style="{ display: data.dialogInited ? 'contents' : 'none' }">
  <!-- 对话框组件 -->
  <el-dialog :model-value="data.dialogVisible" @update:model-value="data.dialogVisible = $event" \
v-bind="data.options" \\@closed="onserver('onclose', data.confirm);">
    <!-- 使用同一个数据容器引用 -->
    <div ref="dialogContent" data-content="true" style="padding: 20px;"></div>
    <template #footer>
      <div class="dialog-footer">
        <el-button \\@click="data.dialogVisible = false; data.confirm = false">Cancel</el-button>
        <el-button type="primary" \\@click="data.dialogVisible = false; data.confirm = true">Confirm</el-button>
      </div>
    </template>
  </el-dialog>
</div>"""
STATE = [("dialogVisible", True), ("dialogInited", False), ("confirm", False)]


def test_defaults(client):
    d = dialog()
    record = client.record(d)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] == {}
    assert list(record["content"]["options"]) == ["data", "handlers", "visible"]
    assert list(d.data.items()) == STATE + [("options", d.data["options"])]
    assert list(d.data["options"].items()) == [("width", "50%"), ("destroy-on-close", False), ("title", "对话框")]
    vuecheck.assert_compiles(TEMPLATE)


@pytest.mark.parametrize("args, kwargs, options", [
    (("设置",), {"width": "30%", "close_on_click_modal": False},
     [("width", "30%"), ("close-on-click-modal", False), ("destroy-on-close", False), ("title", "设置")]),
    ((), {"destroy_on_close": True, "title": "t"}, [("destroy-on-close", True), ("width", "50%"), ("title", "t")]),
    ((), {"append_to_body": True, "visible": False, "css_class": "x", "onclose": None},
     [("append-to-body", True), ("visible", False), ("css-class", "x"), ("width", "50%"),
      ("destroy-on-close", False), ("title", "对话框")]),
])
def test_options(client, args, kwargs, options):
    d = dialog(*args, **kwargs)
    assert list(d.data["options"].items()) == options
    assert client.record(d)["content"]["options"]["visible"] is True


# ---- mended: the data and the handlers are the dialog's own, never among its options --------

def test_callers_data_and_handlers_are_used_and_not_bound_as_options(client, logged_dict):
    given = logged_dict(own=1, confirm="old")
    handlers = {"other": print}
    onclose = repr
    d = dialog(data=given, handlers=handlers, onclose=onclose)
    assert given.log == ["dialogVisible", "dialogInited", "confirm", "options"]
    assert list(given) == ["own", "confirm", "dialogVisible", "dialogInited", "options"] and given["confirm"] is False
    assert handlers == {"other": print, "onclose": onclose} and client.record(d)["handlers"] is handlers
    options = d.data["options"]
    assert "data" not in options and "handlers" not in options and "onclose" not in options
    json.dumps(client.record(d)["content"]["options"]["data"])


@pytest.mark.parametrize("onclose", [None, 0, ""])
def test_handlers_without_onclose_are_registered_unchanged(client, onclose):
    handlers = {"x": print}
    d = dialog(handlers=handlers, onclose=onclose)
    assert client.record(d)["handlers"] is handlers and handlers == {"x": print}



@pytest.mark.parametrize("kwargs", [{"data": None}, {"data": (1,)}, {"handlers": None, "onclose": print}])
def test_a_data_or_handlers_that_takes_no_items_fails_before_registering(client, kwargs):
    with pytest.raises(TypeError, match="object does not support item assignment$"):
        dialog(**kwargs)
    assert client.manager.components == {}

# ---- open and close ------------------------------------------------------------------------------

@pytest.fixture
def pushes(monkeypatch, client):
    """What each update_cm carried: (id, the record's data as it was then)."""
    seen, original = [], vuetify_module.update_cm

    def spy(component_id):
        seen.append((component_id, dict(client.record(component_id)["content"]["options"]["data"])))
        return original(component_id)
    monkeypatch.setattr(vuetify_module, "update_cm", spy)
    return seen


def shown(push):
    return push[1]["dialogVisible"], push[1]["dialogInited"]


def test_open_and_close_push_their_last_write(client, pushes):
    d = dialog()
    assert d.open() is None
    assert [shown(p) for p in pushes] == [(True, False), (True, False), (True, True)]
    assert pushes[-1][0] == d.id and d._data._needs_update is False
    pushes.clear()
    assert d.close() is None
    assert [shown(p) for p in pushes] == [(False, True)] and d._data._needs_update is False
    d.open()
    assert shown(pushes[-1]) == (True, True) and client.updates[-1] == d.id


def test_open_and_close_are_plain_attributes(client):
    d = dialog()
    for name in ("open", "close"):
        f = getattr(d, name)
        assert f.__qualname__ == f"dialog.<locals>.{name}" and str(inspect.signature(f)) == "()"
        assert name not in d.data and d in gc.get_referents(f)   # the collector sees the cycle
    with pytest.raises(TypeError):
        d.open(True)


def test_other_road_a_per_instance_push(client):
    d = dialog()
    calls = []
    d._check_data_update = lambda: calls.append(dict(d._data))
    d.close()
    assert calls[-1]["dialogVisible"] is False and len(calls) == 2


# ---- the child area and the close event -----------------------------------------------------

def test_components_created_inside_land_in_the_dialog(client):
    d = dialog()
    with d:
        inside = lk.tag("x")
    assert [r["id"] for r in client.children(d)] == [inside.id]


@pytest.mark.parametrize("confirm", [False, True])
def test_the_close_event_reaches_onclose_by_its_parameter_count(client, confirm):
    got = []
    callbacks = [lambda: got.append("bare"), lambda event: got.append((type(event), event.value)),
                 lambda state, value: got.append((state, value))]
    for onclose in callbacks:
        deliver(client, dialog(onclose=onclose), "onclose", value=confirm)
    assert got == ["bare", (Event, confirm), (client.session_state, confirm)]


def test_without_onclose_the_close_event_is_ignored(client):
    dispatch(client, dialog(), "onclose", value=True)
    assert client.frames() == []


def python_dialog(title="对话框", **kwargs): pass


@pytest.mark.parametrize("args, kwargs", [(("a", "b"), {}), (("a",), {"title": "b"})])
def test_argument_errors_are_cpython_s(client, args, kwargs):
    with pytest.raises(TypeError) as want:
        python_dialog(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        dialog(*args, **kwargs)
    assert str(got.value) == str(want.value).replace("python_dialog", "dialog")
    assert client.manager.components == {}


def test_signature(client):
    assert str(inspect.signature(dialog)) == "(title='对话框', **kwargs)" and lk.dialog is dialog


def test_the_headless_example_opens_a_dialog_holding_a_tag(headless_output):
    out = headless_output
    sections = dict(part.split("\n", 1) for part in out.split("\n== ")[1:])
    before = json.loads(sections["dialog and tag registered (hidden until open())"])
    after = json.loads(sections["records after open()"])
    (box, tag), (box_after, tag_after) = before, after
    assert tag["parent"] == box["id"] and tag_after == tag
    shown = [(r["content"]["options"]["data"]["dialogVisible"], r["content"]["options"]["data"]["dialogInited"])
             for r in (box, box_after)]
    assert shown == [(True, False), (True, True)] and box_after["sent"] is True
    assert json.loads(sections["update_cm pushes of open()"])[-1] == box["id"]
    assert sections["onclose heard: [True]"] == ""
