"""lk_ui.huewell: the colour picker writes the chosen colour into "color"."""
import importlib

from lumenkit.standin.testkit import deliver

huewell = importlib.import_module("lumenkit.lk_ui.huewell").huewell

TEMPLATE = """
    <div display:contents>
        <el-color-picker v-model="data.color"
            :size="data.size"
            :show-alpha="data.show_alpha"
            :predefine="data.predefine"
            \\@change="(value) => onserver('onchange', value)"
        />
    </div>
    """


def test_record(client):
    h = huewell(show_alpha=True)
    assert client.record(h)["content"]["template"] == TEMPLATE
    assert list(h._data.items()) == [("color", ""), ("size", ""), ("show_alpha", True), ("predefine", [])]
    assert huewell()._data["predefine"] is not h._data["predefine"]


def test_a_chosen_colour(client, calls):
    onchange = calls(lambda e: e.value)
    h = huewell(color="#000000", onchange=onchange)
    deliver(client, h, "onchange", "#409eff")
    assert h.color == "#409eff" and onchange == ["#409eff"]
    assert "value" not in h._data
