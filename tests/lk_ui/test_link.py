"""lk_ui.link: a text link whose clicks the browser handles with a script kept in its data."""
import importlib
import inspect

import pytest

import lumenkit as lk
from fakebrowser import needs_node, run

link_module = importlib.import_module("lumenkit.lk_ui.link")
link = link_module.link

TEMPLATE = """<el-link \\@click="invoke_js('handleLinkClick')" :type="data.type || undefined" :href="data.href" \
:target="data.target" :disabled="data.disabled" :underline="data.underline" :style="data.style">
  <el-icon v-if="data.icon" :color="data.typeColor" style="margin-right: 5px;">
    <component :is="data.icon"></component>
  </el-icon>
  <el-image v-if="data.image" :src="data.image" style="width: 18px; height: 18px; margin-right: 3px; \
vertical-align: middle;"></el-image>
  {{ data.label }}
  <el-icon v-if="data.right_icon" :color="data.typeColor" style="margin-left: 5px;">
    <component :is="data.right_icon"></component>
  </el-icon>
</el-link>"""
KEYS = ["type", "typeColor", "href", "target", "disabled", "underline", "label", "icon", "right_icon", "image",
        "style", "href_spa", "handleLinkClick"]
PAGE = "https://app.example/page/#"


def record_of(client):
    (record,) = client.manager.components.values()
    return record


@pytest.fixture
def built(monkeypatch):
    """The data dictionaries link passes as data=, as passed."""
    seen = []
    real = link_module.vuetify

    def spy(template, **kwargs):
        seen.append(dict(kwargs["data"]))
        return real(template, **kwargs)

    monkeypatch.setattr(link_module, "vuetify", spy)
    return seen


def test_label_only(client, built):
    c = link("Docs")
    record = record_of(client)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(c.data) == KEYS
    assert [c.data[k] for k in KEYS[:-1]] == ["", "#409eff", "Docs", "_blank", False, "hover", "Docs", "", "", "",
                                              "margin:4px", ""]
    assert built == [dict(c.data)]


@pytest.mark.parametrize("label, kwargs, href, target", [
    ("Docs", {}, "Docs", "_blank"),
    ("Docs", {"target": "_self"}, "Docs", "_blank"),
    ("x", {"href": "/reports"}, "/reports", "_self"),
    ("x", {"href": "/reports", "target": "_blank"}, "/reports", "_blank"),
    ("x", {"href_spa": "/r"}, "", "_blank"),
    ("x", {"href_spa": "/r", "href": "/other"}, "", "_self"),
    ("x", {"href": None}, "x", "_blank"),
])
def test_effective_href_and_target(client, built, label, kwargs, href, target):
    link(label, **kwargs)
    assert (built[0]["href"], built[0]["target"]) == (href, target)


@pytest.mark.parametrize("type_, color", [
    ("primary", "#409eff"), ("success", "#67c23a"), ("warning", "#e6a23c"), ("danger", "#f56c6c"),
    ("info", "#909399"), ("", "#409eff"), ("other", "#409eff"), (None, "#409eff"),
])
def test_type_color(client, type_, color):
    assert link("x", type=type_).data["typeColor"] == color


def test_keywords_are_handed_on_and_the_component_data_takes_them(client, built):
    c = link("x", style="color: red", target="_top", icon="Link", eventData={"e": 1}, css_class="k",
             **{"".join(["hr", "ef"]): "/a"})
    options = record_of(client)["content"]["options"]
    assert list(options) == ["data", "style", "target", "icon", "eventData", "href", "visible"]
    # the dict link builds keeps its own values; the component data also takes every keyword
    assert (built[0]["style"], built[0]["href"], built[0]["target"]) == ("margin:4px", "/a", "_top")
    assert (c.data["style"], c.data["icon"], c.data["_css_class"]) == ("color: red", "Link", "k")


@pytest.mark.parametrize("call, message", [
    (lambda: link(), r"^link\(\) missing 1 required positional argument: 'label'$"),
    (lambda: link("a", "b"), r"^link\(\) takes 1 positional argument but 2 were given$"),
    (lambda: link("a", data={}), "got multiple values for keyword argument 'data'$"),
])
def test_argument_errors_register_nothing(client, call, message):
    with pytest.raises(TypeError, match=message):
        call()
    assert client.manager.components == {}


def test_signature(client):
    assert str(inspect.signature(link)) == "(label, **kwargs)" and lk.link is link
    assert link(label="x").data["label"] == "x"


# ---- the click script -------------------------------------------------------------------------

NEW_TAB = "noopener,noreferrer"


@needs_node
@pytest.mark.parametrize("label, kwargs, action", [
    ("Docs", {}, ("window.open", PAGE + "Docs", "_blank", NEW_TAB)),
    ("https://example.org/a", {}, ("window.open", "https://example.org/a", "_blank", NEW_TAB)),
    ("x", {"href": "mailto:a@b.c"}, ("location.href", "mailto:a@b.c")),
    ("x", {"href": "http://example.org", "target": "_self"}, ("window.open", "http://example.org", "_blank", NEW_TAB)),
    ("x", {"href": "/reports"}, ("router.push", "/reports")),
    ("x", {"href": "/reports", "target": "_blank"}, ("window.open", PAGE + "/reports", "_blank", NEW_TAB)),
    ("x", {"href_spa": "/r"}, ("window.open", PAGE + "/r", "_blank", NEW_TAB)),
    ("x", {"href_spa": "/r", "href": "/other"}, ("router.push", "/r")),
    ("x", {"href_spa": "https://a.example", "href": "/other"}, ("window.open", "https://a.example", "_blank", NEW_TAB)),
    ("", {}, None),
])
def test_click(client, built, label, kwargs, action):
    link(label, **kwargs)
    data = built[0]
    calls, _ = run(data["handleLinkClick"], {"data": {k: v for k, v in data.items() if k != "handleLinkClick"}})
    assert calls == [("preventDefault",)] + ([action] if action else [])


@needs_node
def test_click_reads_the_data_at_click_time(client):
    c = link("x", href="/a")
    c.href_spa = "/b"
    calls, _ = run(c.data["handleLinkClick"], {"data": {"href": c.data["href"], "href_spa": c.data["href_spa"],
                                                        "target": c.data["target"]}})
    assert calls[-1] == ("router.push", "/b")
