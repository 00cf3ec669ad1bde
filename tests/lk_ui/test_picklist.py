"""lk_ui.picklist: option lists, keyword routing, value labels, select-all, live option lists."""
import gc
import importlib
import inspect
import weakref

import pytest

import lumenkit as lk
from lumenkit.standin.testkit import deliver

mod = importlib.import_module("lumenkit.lk_ui.picklist")
picklist = mod.picklist
vuetify = importlib.import_module("lumenkit.lk_core.vuetify").vuetify

TEMPLATE = """
<div class="picklist-container" :style="data.container_style">
    <!-- 直接使用 div 显示标签 -->
    <div v-if="data.label" style="margin-bottom: 8px; font-weight: normal; font-size: smaller; color: #606266;">{{ data.label }}</div>
    <!-- 选择框 -->
    <el-select
        v-model="data.value"
        placeholder="Select"
        :style="{width: data.width}"
        v-bind="data.el_select_options"
        \\@change="(value) => { 
                    // 只返回value，不返回label 
                    onserver('onchange', value); 
                }"
    >
        <!-- 只有当all_selectable为true且multiple为true时,才显示全选复选框 -->
        <template #header v-if="data.el_select_options['all-selectable'] && data.el_select_options['multiple']">
            <el-checkbox v-model="data.is_all_selected" \\@change="(checked) => onserver('handle_all_select', {checked: checked})">{{data.el_select_options['all-text'] || 'All'}}</el-checkbox>
        </template>
        <!-- 渲染选项列表 -->
        <el-option
            v-for="(option, index) in data.select_options"
            :key="index"
            :label="typeof option === 'object' ? option.label : option"
            :value="typeof option === 'object' ? option.value : option"
            :selectable="typeof option === 'object' ? option.selectable !== false : true"
        ></el-option>
    </el-select>
</div>
"""

CSS = """
/* 当 picklist 是父容器的最后一个子元素时，移除 margin-bottom */
* > .picklist-container:last-child {
    margin-bottom: 0 !important;
}
"""

EL_DEFAULTS = {
    "clearable": False, "collapse-tags": False, "collapse-tags-tooltip": True, "disabled": False,
    "filterable": False, "max-collapse-tags": 1, "multiple": False, "size": "",
    "all-selectable": False, "all-text": "All",
}
OTHER_DEFAULTS = {
    "texts": "", "void-icon": "", "label-position": "top", "label-width": "auto",
    "required": False, "horizontal": True, "direction": "row", "gap": "16px",
}
DATA_KEYS = ["options", "el_select_options", "label", "select_options", "value", "is_all_selected",
             "width", "container_style", "_css", "value_label"]


def entries(*values):
    return [{"value": v, "label": str(v)} for v in values]


class Bind:
    """A bind object: `value` receives the selection; `bind` is what the component base calls."""

    def __init__(self):
        self.value = None
        self.bound = []

    def bind(self, component):
        self.bound.append(component)


# ---- the record ------------------------------------------------------------------------------

def test_record_of_a_plain_pick_list(client):
    bind = Bind()
    p = picklist(["a", "b"], bind=bind)
    record = client.record(p)
    assert record["content"]["template"] == TEMPLATE
    options = record["content"]["options"]
    assert list(options) == ["data", "handlers", "bind", "visible"] and options["bind"] is bind
    assert list(record["handlers"]) == ["onchange", "handle_all_select"]
    assert bind.bound == [p]
    data = p._data
    assert list(data) == DATA_KEYS
    assert list(data["el_select_options"].items()) == list(EL_DEFAULTS.items())
    assert list(data["options"].items()) == list(OTHER_DEFAULTS.items())
    assert data["select_options"] == [{"value": "a", "label": "a"}, {"value": "b", "label": "b"}]
    assert (data["label"], data["value"], data["is_all_selected"], data["width"]) == ("", "", False, "240px")
    assert data["container_style"] == "margin-right:16px; display: block; margin-bottom: 16px;"
    assert data["_css"] == CSS
    assert data["value_label"] == {"value": "", "label": ""}
    assert isinstance(p, vuetify)


@pytest.mark.parametrize("event, name", [("onchange", "myonchange"), ("handle_all_select", "handle_all_select")])
def test_handlers_take_the_event_alone(client, event, name):
    handler = client.record(picklist([]))["handlers"][event]
    assert handler.__name__ == name and handler.__qualname__ == f"picklist.<locals>.{name}"
    assert list(inspect.signature(handler).parameters) == ["event"]
    assert inspect.getfullargspec(handler).args == ["event"]


def test_markup_in_a_label_stays_data(client):
    p = picklist(["<b>{{ x }}</b>"], label="<i>{{ data }}</i>", placeholder="</el-select>")
    assert client.record(p)["content"]["template"] == TEMPLATE
    assert p._data["label"] == "<i>{{ data }}</i>"


# ---- the option list -------------------------------------------------------------------------

class Str(str):
    pass


@pytest.mark.parametrize("given, expected", [
    (["a", "b"], entries("a", "b")),
    ([1, 2.5, True], [{"value": 1, "label": "1"}, {"value": 2.5, "label": "2.5"}, {"value": True, "label": "True"}]),
    ([0.5, "b", None], [{"value": 0.5, "label": "0.5"}, {"value": "b", "label": "b"}, {"value": None, "label": "None"}]),
    ([Str("s"), "t"], entries("s", "t")),
    ([("One", 1), ("Two", 2)], [{"value": 1, "label": "One"}, {"value": 2, "label": "Two"}]),
    ([(1, "x")], [{"value": "x", "label": 1}]),                       # the label stays unconverted
    ([("a", 1), {0: "b", 1: 2}, "cd", [3, 4]],                         # later elements by item access
     [{"value": 1, "label": "a"}, {"value": 2, "label": "b"}, {"value": "d", "label": "c"},
      {"value": 4, "label": 3}]),
    (["a", ("P", "p")], [{"value": "a", "label": "a"}, {"value": ("P", "p"), "label": "('P', 'p')"}]),
    (("a", "b"), []),
    ("ab", []),
    (None, []),
    ([], []),
])
def test_option_normalisation(client, given, expected):
    assert picklist(given)._data["select_options"] == expected


@pytest.mark.parametrize("later, key", [({"value": 1, "label": "x"}, 1), ({1: "only the value"}, 0)])
def test_a_later_mapping_without_the_pair_keys_raises_key_error(client, later, key):
    with pytest.raises(KeyError) as e:
        picklist([("a", 1), later])
    assert e.value.args == (key,) and client.manager.components == {}


def test_a_list_of_dictionaries_is_kept_as_it_is(client):
    given = [{"value": 1, "label": "one", "selectable": False}]
    assert picklist(given)._data["select_options"] is given


@pytest.mark.parametrize("args, kwargs, expected, extra_options", [
    ((), {}, [], {}),
    ((), {"options": ["o"]}, entries("o"), {}),
    ((), {"select_options": ["s"], "options": ["o"]}, entries("s"), {}),
    ((["p"], "ignored"), {"select_options": ["s"], "options": ["o"]}, entries("p"),
     {"select-options": ["s"], "options": ["o"]}),
])
def test_where_the_option_list_comes_from(client, args, kwargs, expected, extra_options):
    p = picklist(*args, **kwargs)
    assert p._data["select_options"] == expected
    assert {k: v for k, v in p._data["options"].items() if k not in OTHER_DEFAULTS} == extra_options


# ---- keywords --------------------------------------------------------------------------------

def test_keywords_are_routed_by_name_under_kebab_case_keys(client):
    p = picklist([], collapse_tags=True, label_width="90px", placeholder="Pick", all_text="Every",
                 style="color: red", css_class="wide", **{"".join(["max_", "collapse_tags"]): 3})
    el, other = p._data["el_select_options"], p._data["options"]
    assert list(el) == ["collapse-tags", "placeholder", "max-collapse-tags", "clearable",
                        "collapse-tags-tooltip", "disabled", "filterable", "multiple", "size",
                        "all-selectable", "all-text"]
    assert (el["collapse-tags"], el["placeholder"], el["max-collapse-tags"], el["all-text"]) == (True, "Pick", 3, "Every")
    assert list(other)[:4] == ["label-width", "all-text", "style", "css-class"]
    assert other["label-width"] == "90px" and other["all-text"] == "Every"
    # Style and class stay in the options dictionary: the component base never sees them.
    assert "_css_class" not in p._data and "style" not in client.record(p)["content"]["options"]


def test_label_value_and_index(client):
    p = picklist(["a", "b"], label="Fruit", index=1)
    assert (p._data["label"], p._data["value"], p.value) == ("Fruit", 1, 1)
    assert p._data["options"]["label"] == "Fruit" and p._data["options"]["index"] == 1
    assert picklist(["a", "b"], value="b", index=0).value == "b"


@pytest.mark.parametrize("kwargs, width, container", [
    ({}, "240px", "margin-right:16px; display: block; margin-bottom: 16px;"),
    ({"width": 300}, "300px", None),
    ({"width": "300"}, "300px", None),
    ({"width": 12.5}, "12.5px", None),
    ({"width": "50%"}, "50%", None),
    ({"width": "12.5"}, "12.5", None),
    ({"width": 300, "block": True}, "100%", "display: block; margin-bottom: 16px;"),
])
def test_width_rule(client, kwargs, width, container):
    data = picklist([], **kwargs)._data
    assert data["width"] == width
    assert data["container_style"] == (container or "margin-right:16px; display: block; margin-bottom: 16px;")
    assert "block" not in data["options"]


# ---- value labels ----------------------------------------------------------------------------

@pytest.mark.parametrize("options, kwargs, label", [
    (["a", "b"], {"value": "b"}, {"value": "b", "label": "b"}),
    ([("Apple", "a")], {"value": "a"}, {"value": "a", "label": "Apple"}),
    ([("Apple", "a")], {"value": "z"}, {"value": "z", "label": "z"}),
    # Falsy values get their own label from the start.
    ([("Zero", 0), ("One", 1)], {"value": 0}, {"value": 0, "label": "Zero"}),
    ([("No", False), ("Yes", True)], {"value": False}, {"value": False, "label": "No"}),
    ([("Apple", "a")], {"value": 0}, {"value": 0, "label": 0}),
    ([("Apple", "a"), ("Bean", "b")], {"value": ["a", "z"], "multiple": True},
     {"value": ["a", "z"], "label": ["Apple", "z"]}),
    ([("Apple", "a")], {"multiple": True}, {"value": "", "label": []}),
    ([("Apple", "a")], {"value": [], "multiple": True}, {"value": [], "label": []}),
])
def test_first_value_label(client, options, kwargs, label):
    assert picklist(options, **kwargs)._data["value_label"] == label


# ---- events ----------------------------------------------------------------------------------

@pytest.mark.parametrize("payload, stored", [
    ("b", "b"),
    ({"value": "b", "label": "B"}, "b"),
    ({"other": 1}, {"other": 1}),
])
def test_change_writes_back_then_calls(client, calls, payload, stored):
    bind = Bind()
    p = None
    onchange = calls(lambda e: (dict(p._data), e.value, getattr(e, "event_data", None)))
    p = picklist([("Bean", "b")], onchange=onchange, eventData={"k": 1}, bind=bind)
    deliver(client, p, "onchange", payload)
    data, value, event_data = onchange[0]
    assert data["value"] == stored and bind.value == stored
    assert data["value_label"] == {"value": stored, "label": "Bean" if stored == "b" else stored}
    assert value == payload and event_data == {"k": 1}
    assert p.value == stored


def test_change_without_callback_or_bind(client):
    p = picklist(["a"], bind=object())
    deliver(client, p, "onchange", "a")
    assert p.value == "a" and p._data["value_label"] == {"value": "a", "label": "a"}


def test_a_failing_callback_is_reported_after_the_write_back(client, notices):
    def onchange(event):
        raise ValueError("bad pick")

    p = picklist(["a"], onchange=onchange)
    deliver(client, p, "onchange", "a")
    assert p.value == "a"
    assert notices()[-1]["title"] == "App Error" and "bad pick" in notices()[-1]["msg"]


OPTIONS = [{"value": "a", "label": "A"}, {"value": "b", "label": "B", "disabled": True},
           {"value": "c", "label": "C", "disabled": False}]


@pytest.mark.parametrize("checked, value, label", [
    (True, ["a", "c"], ["A", "C"]),
    (False, [], []),
])
def test_select_all(client, calls, checked, value, label):
    onchange, bind = calls(), Bind()
    p = picklist(OPTIONS, multiple=True, all_selectable=True, onchange=onchange, bind=bind)
    client.updates.clear()
    deliver(client, p, "handle_all_select", {"checked": checked})
    assert client.updates == [p.id]                    # the value went out at once
    assert p._data["value"] == value and p._data["is_all_selected"] is checked
    assert p._data["value_label"] == {"value": value, "label": label}
    assert onchange == [] and bind.value is None


def test_select_all_without_checked_reports_a_key_error(client, notices):
    p = picklist(OPTIONS, multiple=True)
    deliver(client, p, "handle_all_select", {})
    assert notices()[-1]["title"] == "App Error" and "checked" in notices()[-1]["msg"]
    assert p._data["is_all_selected"] is False


# ---- replacing the option list ---------------------------------------------------------------

@pytest.mark.parametrize("name", ["options", "select_options", "".join(["select", "_options"])])
def test_assigning_the_option_list_pushes_at_once(client, name):
    p, other = picklist(["a"]), picklist(["a"])
    plain = vuetify("<div/>", data={"options": 1})
    p._check_data_update()
    client.updates.clear()
    setattr(p, name, [("Xen", "x")])
    assert client.updates == [p.id]
    assert client.record(p)["content"]["options"]["data"]["select_options"] == [{"value": "x", "label": "Xen"}]
    assert p._data["options"] == OTHER_DEFAULTS                     # the options dictionary is kept
    assert other._data["select_options"] == entries("a")
    plain.options = [1]
    assert plain._data["options"] == [1]


def test_a_replaced_list_serves_labels_and_select_all(client):
    p = picklist(["a"], multiple=True)
    p.options = OPTIONS
    deliver(client, p, "onchange", ["c", "q"])
    assert p._data["value_label"] == {"value": ["c", "q"], "label": ["C", "q"]}
    deliver(client, p, "handle_all_select", {"checked": True})
    assert p.value == ["a", "c"]


def test_other_attribute_writes_stay_ordinary(client):
    p = picklist(["a"])
    client.updates.clear()
    p.label = "New"
    p.value = "a"
    assert p._data["label"] == "New" and client.updates == [p.id, p.id]
    p.note = print                                      # callables are plain attributes
    assert vars(p)["note"] is print


# ---- following a State -----------------------------------------------------------------------

def test_the_list_follows_its_state(client):
    state = lk.State(fruit=["a", "b"])
    p = picklist(state.fruit, value="a")
    assert p._data["select_options"] == entries("a", "b")
    p._check_data_update()
    client.updates.clear()
    state.fruit = [("Cherry", "c")]
    assert client.updates and client.updates[0] == p.id
    assert client.record(p)["content"]["options"]["data"]["select_options"] == [{"value": "c", "label": "Cherry"}]


def test_a_path_binding_follows_its_own_part(client):
    state = lk.State(lists={"fruit": ["a"], "veg": ["v"]})
    p = picklist(state.lists["fruit"])
    state.lists["fruit"] = ["b", "c"]
    assert p._data["select_options"] == entries("b", "c")


def test_an_object_with_a_value_is_read_once(client):
    class Holder:
        value = ["a"]

    holder = Holder()
    p = picklist(holder)
    holder.value = ["b"]
    assert p._data["select_options"] == entries("a")


def test_errors_of_the_watch_registration_propagate(client):
    class Watchless:
        def watch(self, name):
            raise AttributeError(f"no {name}")

    class Binding:
        _state, _attr_name, value = Watchless(), "fruit", ["a"]

    with pytest.raises(AttributeError, match="no fruit"):
        picklist(Binding())


def test_a_dropped_pick_list_is_collected_with_its_state(client, calls):
    state = lk.State(fruit=["a"])
    p = picklist(state.fruit, onchange=calls(), bind=Bind())
    refs = weakref.ref(p), weakref.ref(state)
    client.manager.components.clear()
    del p, state
    gc.collect()
    assert [r() for r in refs] == [None, None]


def test_registration_through_whatever_vuetify_is_bound(client, monkeypatch):
    calls = []

    def recording(template, **kwargs):
        calls.append((template, list(kwargs)))
        return vuetify(template, **kwargs)

    class Own(vuetify):
        pass

    for bound, cls in ((recording, vuetify), (Own, Own)):
        monkeypatch.setattr(mod, "vuetify", bound)
        p = picklist(["a"])
        assert type(p).__bases__ == (cls,) and type(p).__name__ == cls.__name__
        p.options = ["z"]
        assert p._data["select_options"] == entries("z")
    assert calls == [(TEMPLATE, ["data", "handlers", "bind"])]
    assert type(vuetify("<div/>")) is vuetify


def test_a_bound_value_is_labelled_by_what_it_holds(client):
    state = lk.State(choice="b")
    p = picklist([("Bean", "b")], value=state.choice)
    assert p._data["value"] == "b" and p._data["value_label"] == {"value": "b", "label": "Bean"}
    deliver(client, p, "onchange", "c")
    assert state.choice.value == "c"
