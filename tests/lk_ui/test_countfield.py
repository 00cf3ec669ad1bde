"""lk_ui.countfield: fifteen keys, the precision taken from the step, session-controlled values."""
import importlib

import pytest

from lumenkit.standin.testkit import deliver

countfield = importlib.import_module("lumenkit.lk_ui.countfield").countfield

TEMPLATE = """
    <el-input-number v-model="data.value"
        :disabled = "data.disabled"
        :min = "data.min"
        :max = "data.max"
        :step = "data.step"
        :step-strictly = "data.step_strictly"
        :precision = "data.precision"
        :size = "data.size"
        :readonly = "data.readonly"
        :controls = "data.controls"
        :controls-position = "data.controls_position"
        :name = "data.name"
        :placeholder = "data.placeholder"
        :disabled-scientific = "data.disabled_scientific"
        :align = "data.align"
        \\@change="(value) => onserver('onchange', value)" />
    """


def test_record(client):
    c = countfield(min=5, max=1)
    assert client.record(c)["content"]["template"] == TEMPLATE
    assert list(c._data.items()) == [
        ("disabled", False), ("min", 5), ("max", 1), ("step", 1), ("step_strictly", False),
        ("precision", 0), ("size", ""), ("readonly", False), ("controls", True),
        ("controls_position", ""), ("name", ""), ("placeholder", ""), ("value", 0),
        ("disabled_scientific", False), ("align", "center")]


class Step(float):
    def __repr__(self):
        return "Step()"


@pytest.mark.parametrize("step, precision, expected", [
    (0.1, 0, 1),
    (0.25, 0, 2),
    (2.0, 0, 1),
    (1e-05, 0, 5),
    (1.5e-07, 0, 8),
    (123.456, 0, 3),
    (1e16, 0, 0),
    (5e-324, 0, 324),
    (float("inf"), 0, 0),
    (float("nan"), 0, 0),
    (Step(0.05), 0, 2),
    (0.01, 0.0, 2),
    (0.1, 3, 3),
    (1, 0, 0),
    ("0.5", 0, 0),
])
def test_precision_from_the_step(client, step, precision, expected):
    got = countfield(step=step, precision=precision)._data["precision"]
    assert got == expected and type(got) is int


@pytest.mark.parametrize("value, controlled", [("@counter", True), ("counter", False), (7, False)])
def test_session_controlled_values_are_never_written(client, calls, value, controlled):
    onchange = calls(lambda e: e.value)
    c = countfield(value=value, onchange=onchange)
    deliver(client, c, "onchange", 9)
    assert c._data["value"] == (value if controlled else 9)
    assert onchange == [9]


def test_the_session_flag_is_fixed_when_built(client):
    c = countfield(value=1)
    c.value = "@later"
    deliver(client, c, "onchange", 2)
    assert c.value == 2
