"""lk_ui.switch: the colour variables as style text and option, the width rule."""
import importlib

import pytest

switch = importlib.import_module("lumenkit.lk_ui.switch").switch

TEMPLATE = """
    <el-switch v-model="data.value"
        :active-text = "data.active_text"
        :disabled = "data.disabled"
        :inactive-text = "data.inactive_text"
        :inline-prompt = "data.inline_prompt"
        :size = "data.size"
        :style="data.style"
        :width = "data.width"
        \\@change="(value) => onserver('onchange', value)" />
    """


def test_record(client):
    s = switch()
    record = client.record(s)
    assert record["content"]["template"] == TEMPLATE
    style = "--el-switch-on-color: ; --el-switch-off-color: "
    assert list(s._data.items()) == [
        ("style", style), ("width", ""), ("active_text", ""), ("disabled", False),
        ("inactive_text", ""), ("inline_prompt", False), ("size", ""), ("value", False)]
    assert record["content"]["options"]["style"] == style


@pytest.mark.parametrize("active, inactive, style", [
    ("#13ce66", "#ff4949", "--el-switch-on-color: #13ce66; --el-switch-off-color: #ff4949"),
    (1, None, "--el-switch-on-color: 1; --el-switch-off-color: None"),
])
def test_colours(client, active, inactive, style):
    s = switch(active_color=active, inactive_color=inactive)
    assert s._data["style"] == style
    assert client.record(s)["content"]["options"]["style"] == style


@pytest.mark.parametrize("width, expected", [
    (60, "60px"), (0, "0px"), ("50%", "50%"), (1.5, 1.5), ("", ""),
])
def test_width(client, width, expected):
    assert switch(width=width)._data["width"] == expected


def test_no_width_gives_the_empty_text(client):
    assert switch()._data["width"] == ""
