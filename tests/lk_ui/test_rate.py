"""lk_ui.rate: the rating's keys, fresh default lists, texts bound only when a list."""
import importlib

rate = importlib.import_module("lumenkit.lk_ui.rate").rate

TEMPLATE = """
    <el-rate v-model="data.value"
        :allow-half = "data.allow_half"
        :clearable = "data.clearable"
        :colors = "data.colors"
        :disabled = "data.disabled"
        :disabled-void-icon = "data.disabled_void_icon"
        :icons = "data.icons"
        :show-text = "data.show_text"
        :show-score = "data.show_score"
        :score-template = "data.score_template"
        :size = "data.size"
        :text-color = "data.text_color"
        :texts = "Array.isArray(data.texts) ? data.texts : []"
        :void-icon = "data.void_icon"
        \\@change="(value) => onserver('onchange', value)" />
    """


def test_record(client):
    r = rate(text_color="#ff9900", texts="not a list")
    assert client.record(r)["content"]["template"] == TEMPLATE
    assert list(r._data.items()) == [
        ("allow_half", False), ("clearable", False), ("disabled", False),
        ("disabled_void_icon", "StarFilled"), ("colors", ["#f7ba2a"] * 3),
        ("icons", ["StarFilled"] * 3), ("size", ""), ("show_text", False), ("show_score", False),
        ("score_template", "{value} points"), ("text_color", "#ff9900"), ("texts", "not a list"),
        ("void_icon", "Star"), ("value", 0)]


def test_default_lists_are_never_shared(client):
    a, b = rate()._data, rate()._data
    for key in ("colors", "icons", "texts"):
        assert a[key] == b[key] and a[key] is not b[key]
