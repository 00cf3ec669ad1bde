"""lk_ui.yesnotip: a trigger that opens a confirmation bubble; two answers, two child areas."""
import importlib
import inspect
import re

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin import vuecheck
from lumenkit.standin.testkit import deliver, dispatch

yesnotip_module = importlib.import_module("lumenkit.lk_ui.yesnotip")
yesnotip = yesnotip_module.yesnotip

TEMPLATE = """<div style="display: contents">
  <el-popconfirm :title="data.title" :confirm-button-text="data.confirm_button_text" \
:cancel-button-text="data.cancel_button_text" :confirm-button-type="data.confirm_button_type" \
:cancel-button-type="data.cancel_button_type" :placement="data.placement" \\@confirm="onserver('onconfirm')" \
\\@cancel="onserver('cancel')">
    <template #reference>
      <div>
        <el-button v-show="data.button_text">{{ data.button_text }}</el-button>
        <div :id="data.ref_slot_id"></div>
      </div>
    </template>
    <div data-content="true"></div>
  </el-popconfirm>
</div>"""
KEYS = ["title", "confirm_button_text", "cancel_button_text", "confirm_button_type", "cancel_button_type",
        "placement", "button_text", "ref_slot_id"]


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(yesnotip_module)


def test_defaults(client, uuids):
    tip = yesnotip()
    record = client.record(tip)
    assert record["content"]["template"] == TEMPLATE
    assert list(record["content"]["options"]) == ["data", "handlers", "visible"]
    assert [tip.data[k] for k in KEYS] == ["yesnotip", "确认", "取消", "primary", "default", "top-start",
                                           "top-start", "00000001-ref_slot"]
    handlers = record["handlers"]
    assert list(handlers) == ["onconfirm", "cancel"] and handlers["onconfirm"] is not handlers["cancel"]
    for nothing in handlers.values():
        assert str(inspect.signature(nothing)) == "()" and nothing() is None
    vuecheck.assert_compiles(TEMPLATE)


def test_reference_ids_are_fresh(client):
    first, second = yesnotip(), yesnotip()
    ids = [t.data["ref_slot_id"] for t in (first, second)]
    assert all(re.fullmatch(r"[0-9a-f]{8}-ref_slot", i) for i in ids) and ids[0] != ids[1]
    assert client.record(first)["handlers"]["cancel"] is not client.record(second)["handlers"]["cancel"]


@pytest.mark.parametrize("kwargs, button_text", [
    ({"placement": "bottom"}, "bottom"),
    ({"placement": "bottom", "button_text": "删除"}, "删除"),
    ({"button_text": ""}, ""),
    ({"button_text": None}, None),
])
def test_button_text_falls_back_to_the_placement(client, kwargs, button_text):
    assert yesnotip(**kwargs).data["button_text"] == button_text


def test_callers_data_receives_all_eight_keys(client, logged_dict, uuids):
    given = logged_dict(title="old", own=1)
    tip = yesnotip(data=given, title="确定删除吗？", confirm_button_type="danger", placement="right")
    assert given.log == KEYS and list(given) == ["title", "own"] + KEYS[1:]
    assert given["title"] == "确定删除吗？" and given["button_text"] == "right"
    assert tip.data["own"] == 1 and tip.data["confirm_button_type"] == "danger"


def test_unread_keywords_do_not_reach_the_component(client):
    tip = yesnotip(visible=False, css_class="x", handlers={"e": print}, eventData={"k": 1}, other=2)
    record = client.record(tip)
    assert record["content"]["options"]["visible"] is True and list(record["handlers"]) == ["onconfirm", "cancel"]
    assert [k for k in tip.data if k not in KEYS] == ["ref_slot"]


def test_two_child_areas(client, uuids):
    tip = yesnotip()
    slot = tip.ref_slot
    assert (slot.parent_id, slot.key, slot.element_id) == (tip.id, 0, "00000001-ref_slot")
    with slot:
        trigger = lk.text("点我")
    with tip:
        inside = lk.text("说明")
    assert [r["id"] for r in client.children(slot)] == [trigger.id]
    assert [r["id"] for r in client.children(tip)] == [inside.id]


@pytest.mark.parametrize("event, answered", [("onconfirm", ["confirm"]), ("cancel", ["cancel"]), ("oncancel", [])])
def test_each_answer_runs_only_its_callable(client, event, answered):
    got = []
    tip = yesnotip(onconfirm=lambda: got.append("confirm"), oncancel=lambda: got.append("cancel"))
    dispatch(client, tip, event)
    assert got == answered and client.frames() == []


def test_callbacks_are_called_by_the_dispatcher_s_rule(client):
    got = []
    tip = yesnotip(onconfirm=lambda event: got.append((type(event), event.value)),
                   oncancel=lambda state, value: got.append((state, value)))
    deliver(client, tip, "onconfirm")
    deliver(client, tip, "cancel")
    assert got == [(Event, None), (client.session_state, None)]


@pytest.mark.parametrize("event", ["onconfirm", "cancel"])
def test_the_defaults_answer_quietly(client, event):
    deliver(client, yesnotip(), event)
    assert client.frames() == []


def test_other_road_names_made_at_run_time(client):
    got = []
    tip = yesnotip(**{"place" + "ment": "left", "on" + "confirm": lambda: got.append(1)})
    assert tip.data["button_text"] == "left"
    deliver(client, tip, "onconfirm")
    assert got == [1]


def test_argument_errors_and_docstring(client):
    with pytest.raises(TypeError, match=r"^yesnotip\(\) takes 0 positional arguments but 1 was given$"):
        yesnotip("title")
    assert client.manager.components == {}
    assert str(inspect.signature(yesnotip)) == "(**kwargs)" and lk.yesnotip is yesnotip
    assert yesnotip.__doc__.startswith("创建气泡确认框组件")
