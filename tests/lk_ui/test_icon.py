"""lk_ui.icon: Element Plus, Bootstrap and state-bound icons, and icons on a coloured square."""
import importlib
import inspect

import pytest

import lumenkit as lk
from lumenkit.standin.vuecheck import PAYLOADS, assert_inert

icon_module = importlib.import_module("lumenkit.lk_ui.icon")
icon, icon_with_bg = icon_module.icon, icon_module.icon_with_bg
resolve_color, is_bootstrap_icon = icon_module._resolve_color, icon_module._is_bootstrap_icon
StatePropBinding = importlib.import_module("lumenkit.lk_core.reactive").StatePropBinding

ELEMENT_TEMPLATE = """<el-icon :size="data.size" :color="data.color" :class="data.class_name" :style="data.style">
  <component :is="data.name"></component>
</el-icon>"""
COLOR_EXPR = "(data.color && data.semantic_colors[data.color.toLowerCase()]) || data.color"
BOUND_TEMPLATE = (
    f"""<el-icon v-if="data.name && !data.name.startsWith('bi-')" :size="data.size" :color="{COLOR_EXPR}" \
:class="data.class_name + (data.loading ? ' is-loading' : '')" :style="'vertical-align: ' + data.align + '; ' \
+ data.style">
  <component :is="(data.name || '').split('-').map(function(w){{return w.charAt(0).toUpperCase() + w.slice(1)}})\
.join('')"></component>
</el-icon>
<i v-else-if="data.name && data.name.startsWith('bi-')" :class="'bi ' + data.name + ' ' + data.class_name + \
(data.loading ? ' spin' : '')" :style="'font-size: ' + data.size + 'px; color: ' + ({COLOR_EXPR}) + \
'; vertical-align: ' + data.align + '; ' + data.style"></i>""")
BOUND_KEYS = ["name", "size", "color", "class_name", "align", "style", "semantic_colors", "loading"]
SQUARE = """<div style="
    width: 48px;
    height: 48px;
    background: rgba(59, 130, 246, 0.1);
    border-radius: 8px;
    display: flex;
    align-items: center;
    justify-content: center;
    color: {color};
    font-size: 20px;
    flex-shrink: 0;
">
  <i class="bi bi-{name}"></i>
</div>"""


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def template_of(client):
    return record_of(client)["content"]["template"]


# ---- the helpers ------------------------------------------------------------------------------

def test_semantic_colors():
    assert list(icon_module.SEMANTIC_COLORS.items()) == [
        ("primary", "#409EFF"), ("success", "#67C23A"), ("info", "#909399"), ("warning", "#E6A23C"),
        ("danger", "#F56C6C")]


class Shouting(str):
    def lower(self):
        return "danger"


@pytest.mark.parametrize("color, resolved", [
    ("Danger", "#F56C6C"), ("PRIMARY", "#409EFF"), ("info", "#909399"), ("red", "red"), ("#123456", "#123456"),
    (5, 5), (None, None), (Shouting("anything"), "#F56C6C"),
])
def test_resolve_color(color, resolved):
    assert resolve_color(color) == resolved


@pytest.mark.parametrize("name, expected", [
    ("bi-alarm", True), ("alarm", False), ("Bi-x", False), ("", False), (5, False), (None, False),
])
def test_is_bootstrap_icon(name, expected):
    assert is_bootstrap_icon(name) is expected


def test_a_binding_is_neither_until_its_value_tells():
    binding = lk.State(name="bi-x").name
    assert is_bootstrap_icon(binding) is None and resolve_color(binding) is binding


# ---- Element Plus form --------------------------------------------------------------------------

def test_element_plus_defaults(client):
    c = icon("arrow-left")
    record = record_of(client)
    assert record["content"]["template"] == ELEMENT_TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(c.data.items()) == [("name", "ArrowLeft"), ("size", 20), ("color", "#409eff"), ("class_name", ""),
                                    ("style", "vertical-align: middle;")]


@pytest.mark.parametrize("name, component", [
    ("arrow-left", "ArrowLeft"), ("ArrowLeft", "Arrowleft"), ("edit", "Edit"), ("circle-close-filled",
                                                                                "CircleCloseFilled"),
    ("", ""), (None, ""), (0, ""),
])
def test_element_plus_component_name(client, name, component):
    assert icon(name).data["name"] == component


@pytest.mark.parametrize("kwargs, color", [({"color": "Danger"}, "#F56C6C"), ({"color": "red"}, "red"), ({}, "#409eff")])
def test_element_plus_color_is_resolved(client, kwargs, color):
    assert icon("edit", **kwargs).data["color"] == color


# mended: a style without its closing ";" is closed before vertical-align
@pytest.mark.parametrize("style, align, text", [
    ("", "middle", "vertical-align: middle;"),
    ("color: red;", "middle", "color: red;vertical-align: middle;"),
    ("color: red", "top", "color: red; vertical-align: top;"),
    ("color: red;  ", "middle", "color: red;  vertical-align: middle;"),
])
def test_element_plus_style(client, style, align, text):
    assert icon("edit", style=style, align=align).data["style"] == text


def test_element_plus_style_asks_a_str_subclass_itself(fresh_python, monkeypatch):
    # Its own rstrip's result used to be read as a str whatever it was: a crash, so in a process
    # of its own. Either road gives what `style.rstrip().endswith(";")` gives.
    monkeypatch.setenv("PYTHONMALLOC", "debug")
    out = fresh_python("""
from lumenkit.standin import testkit
testkit.reset(); testkit.new_client()
from lumenkit.lk_ui.icon import icon
class Closed(str):
    def endswith(self, suffix): return True
class Style(str):
    def __new__(cls, text, stripped):
        made = super().__new__(cls, text)
        made.stripped = stripped
        return made
    def rstrip(self, *args): return self.stripped
for stripped in (Closed("color: red"), "color: red;", "", object()):
    try:
        print(repr(icon("edit", style=Style("color: red", stripped)).data["style"]))
    except AttributeError as e:
        print("AttributeError", e)
""")
    assert out[-4:] == ["'color: redvertical-align: middle;'", "'color: redvertical-align: middle;'",
                        "'color: redvertical-align: middle;'",
                        "AttributeError 'object' object has no attribute 'endswith'"]


def test_element_plus_hands_on_no_keyword(client):
    c = icon("edit", css_class="k", handlers={"click": print}, with_context=False, eventData={"a": 1},
             data={"mine": 1}, size=30)
    record = record_of(client)
    assert list(record["content"]["options"]) == ["data", "visible"] and record["handlers"] is None
    assert "mine" not in c.data and "_css_class" not in c.data and c.data["size"] == 30
    with c:
        pass


@pytest.mark.parametrize("kwargs, error", [
    ({"name": 5}, AttributeError),
    ({"name": "edit", "style": 3}, TypeError),
    ({"name": "edit", "style": None}, TypeError),
])
def test_element_plus_failures_register_nothing(client, kwargs, error):
    with pytest.raises(error):
        icon(**kwargs)
    assert client.manager.components == {}


# ---- the loading class --------------------------------------------------------------------------

@pytest.mark.parametrize("name, kwargs, class_text", [
    ("bi-arrow", {"loading": True}, "spin"),
    ("bi-arrow", {"loading": 1, "class_name": "a b"}, "a b spin"),
    ("edit", {"loading": True, "class_name": "a b"}, "a b is-loading"),
    ("edit", {"loading": True}, "is-loading"),
    ("edit", {"loading": False, "class_name": "k"}, "k"),
    ("edit", {"loading": [], "class_name": ["x"]}, ["x"]),
    ("edit", {"loading": True, "class_name": 7}, "7 is-loading"),
])
def test_loading_class(client, name, kwargs, class_text):
    c = icon(name, **kwargs)
    if name.startswith("bi-"):
        assert f'class="bi {name} {class_text}"' in template_of(client)
    else:
        assert c.data["class_name"] == class_text


def test_loading_binding_on_an_element_plus_icon_is_read_once(client):
    state = lk.State(busy=True)
    c = icon("edit", loading=state.busy)
    assert c.data["class_name"] == "is-loading" and "loading" not in c.data
    assert list(record_of(client)["content"]["options"]) == ["data", "visible"]
    state.busy = False
    assert c.data["class_name"] == "is-loading"


# ---- Bootstrap form -----------------------------------------------------------------------------

def test_bootstrap_template_and_keywords(client):
    c = icon("bi-alarm", size=24, color="primary", css_class="k", eventData={"e": 1})
    record = record_of(client)
    assert record["content"]["template"] == (
        '<i class="bi bi-alarm " style="font-size: 24px; color: #409EFF; vertical-align: middle; "></i>')
    options = record["content"]["options"]
    assert list(options) == ["size", "color", "eventData", "data", "visible"]
    assert c.data == {"_css_class": "k", "size": 24, "color": "primary", "eventData": {"e": 1}}


def test_bootstrap_style_and_class_options(client):
    icon("bi-x", style="margin: 1px", class_name="big", align="top")
    assert template_of(client) == ('<i class="bi bi-x big" style="font-size: 20px; color: #409eff; '
                                   'vertical-align: top; margin: 1px"></i>')


def test_bootstrap_takes_a_data_keyword_as_its_data(client):
    given = {"own": 1}
    c = icon("bi-x", data=given)
    assert c.data == {"own": 1} and list(record_of(client)["content"]["options"]) == ["data", "visible"]


# mended: what the Bootstrap form and the square paste into their templates shows as given
@pytest.mark.parametrize("make", [
    lambda v: icon("bi-x" + v),
    lambda v: icon("bi-x", class_name=v),
    lambda v: icon("bi-x", style=v),
    lambda v: icon("bi-x", size=v),
    lambda v: icon("bi-x", color=v),
    lambda v: icon("bi-x", align=v),
    lambda v: icon_with_bg(v),
    lambda v: icon_with_bg("x", color=v),
    lambda v: icon_with_bg("x", size=v),
    lambda v: icon_with_bg("x", bg_color=v),
    lambda v: icon_with_bg("x", bg_size=v),
    lambda v: icon_with_bg("x", bg_radius=v),
], ids=["name", "class_name", "style", "size", "color", "align", "bg-name", "bg-color", "bg-size", "bg_color",
        "bg_size", "bg_radius"])
@pytest.mark.parametrize("payload", PAYLOADS)
def test_pasted_text_is_inert(client, make, payload):
    make(payload)
    assert_inert(template_of(client), shown=payload)


# ---- state-bound name -------------------------------------------------------------------------

def test_bound_name_follows_its_state_across_icon_sets(client):
    state = lk.State(name="bi-alarm")
    c = icon(state.name, color="Danger", size=18)
    record = record_of(client)
    assert record["content"]["template"] == BOUND_TEMPLATE
    assert list(c.data)[:8] == BOUND_KEYS
    assert [c.data[k] for k in BOUND_KEYS] == [
        "bi-alarm", 18, "Danger", "", "middle", "", icon_module.SEMANTIC_COLORS, False]
    assert list(record["content"]["options"]) == ["data", "color", "size", "visible"]
    state.name = "ArrowLeft"
    assert c.data["name"] == "ArrowLeft"  # the template makes the component name from it
    assert c.id in client.updates


def test_bound_bootstrap_name_with_loading(client):
    state = lk.State(name="bi-arrow-repeat", busy=True)
    c = icon(state.name, loading=state.busy)
    assert (c.data["class_name"], c.data["loading"], c.data["_loading_state"]) == ("spin", True, True)
    state.busy = False
    assert (c.data["loading"], c.data["_loading_state"]) == (False, False)


def test_bound_element_plus_name_with_loading(client):
    state = lk.State(name="edit")
    assert icon(state.name, loading=True).data["class_name"] == "is-loading"


def test_bound_icon_data_takes_the_handed_on_keywords(client, monkeypatch):
    built = []
    real = icon_module.vuetify

    def spy(template, **kwargs):
        built.append(dict(kwargs["data"]))
        return real(template, **kwargs)

    monkeypatch.setattr(icon_module, "vuetify", spy)
    state = lk.State(name="bi-x")
    c = icon(state.name, loading=True, class_name="k")
    assert built[0]["class_name"] == "k spin" and c.data["class_name"] == "k"


def test_bound_name_failures(client):
    state = lk.State(name=5)
    with pytest.raises(AttributeError):
        icon(state.name, loading=True)
    with pytest.raises(TypeError, match="got multiple values for keyword argument 'data'$"):
        icon(lk.State(name="bi-x").name, data={})
    assert client.manager.components == {}


class Binding(StatePropBinding):
    """A binding of our own kind still counts as one."""


def test_a_binding_subclass_and_a_replaced_binding_class(client, monkeypatch):
    state = lk.State(name="bi-x")
    c = icon(Binding(state, "name"))
    assert record_of(client)["content"]["template"] == BOUND_TEMPLATE and c.data["name"] == "bi-x"
    monkeypatch.setattr(icon_module, "StatePropBinding", Binding)
    assert is_bootstrap_icon(state.name) is False  # a plain binding no longer counts


# ---- icon on a square -------------------------------------------------------------------------

@pytest.mark.parametrize("name, kwargs, color", [
    ("alarm", {}, "blue"),
    ("bi-alarm", {}, "blue"),
    ("alarm", {"color": "success"}, "#67C23A"),
])
def test_icon_with_bg(client, name, kwargs, color):
    c = icon_with_bg(name, **kwargs)
    record = record_of(client)
    assert record["content"]["template"] == SQUARE.format(color=color, name="alarm")
    assert c.data == kwargs and record["handlers"] is None


def test_icon_with_bg_square_options_and_keywords(client):
    c = icon_with_bg(7, size=16, bg_color="#eee", bg_size=32, bg_radius=4, css_class="k")
    template = template_of(client)
    assert ["width: 32px;", "height: 32px;", "background: #eee;", "border-radius: 4px;", "font-size: 16px;"] == [
        line.strip() for line in template.splitlines()[1:5] + template.splitlines()[9:10]]
    assert '<i class="bi bi-7"></i>' in template
    assert c.data == {"_css_class": "k", "size": 16, "bg_color": "#eee", "bg_size": 32, "bg_radius": 4}


def test_signatures_and_argument_errors(client):
    for f in (icon, icon_with_bg):
        assert str(inspect.signature(f)) == "(name, **kwargs)"
        with pytest.raises(TypeError, match=rf"^{f.__name__}\(\) missing 1 required positional argument: 'name'$"):
            f()
        with pytest.raises(TypeError, match=rf"^{f.__name__}\(\) takes 1 positional argument but 2 were given$"):
            f("a", "b")
    assert str(inspect.signature(resolve_color)) == "(color)"
    assert str(inspect.signature(is_bootstrap_icon)) == "(name)"
    assert client.manager.components == {}
    assert (lk.icon, lk.icon_with_bg) == (icon, icon_with_bg)
