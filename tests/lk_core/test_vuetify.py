"""lk_core.vuetify: the template component, its data dictionary and loadvue."""
import base64
import importlib
import json
import os
import subprocess
import sys

import pytest

from lumenkit.standin import testkit

vmod = importlib.import_module("lumenkit.lk_core.vuetify")
vuetify = vmod.vuetify
AutoUpdateDict = vmod.AutoUpdateDict
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture
def client():
    testkit.reset()
    return testkit.new_client()


def record_of(client, component):
    return client.manager.components[component.id]


def options_of(client, component):
    return record_of(client, component)["content"]["options"]


class Binding:
    """What a state binding offers the component: `_state`, `_attr_name`, `value`, `bind_to`."""

    def __init__(self, value, log, name="b"):
        self._state = object()
        self._attr_name = name
        self.value = value
        self.log = log
        self.name = name

    def bind_to(self, component, key):
        # Bound only once registered: the record must already be there.
        registered = component.id in testkit.runtime.client().manager.components
        self.log.append((self.name, key, component, registered))


class Binder:
    def __init__(self, log):
        self.log = log

    def bind(self, component):
        self.log.append(("bind", component))


def clean(client, component):
    """Push whatever is pending and forget the updates so far."""
    component._check_data_update()
    client.updates.clear()


# ---- construction ---------------------------------------------------------------------------

def test_bare_component_registers_data_and_visible_only(client):
    c = vuetify("<div/>")
    record = record_of(client, c)
    assert record["type"] == "vuetify"
    assert list(record["content"]) == ["template", "options"]
    assert record["content"]["template"] == "<div/>"
    options = record["content"]["options"]
    assert list(options) == ["data", "visible"] and options["visible"] is True
    assert options["data"] is c._data and type(c._data) is AutoUpdateDict and c._data == {}
    assert record["handlers"] is None
    assert list(vars(c)) == ["_data", "_with_context", "resource", "props", "id"]
    assert c._with_context is True and c.resource is record and c.id == record["id"]
    assert isinstance(c.props, vmod.props) and c.props.id == c.id
    assert c._data._needs_update is True and client.updates == []


@pytest.mark.parametrize("kwargs, options, data", [
    ({"style": "s", "eventData": 1}, ["style", "eventData", "data", "visible"], {"style": "s", "eventData": 1}),
    ({"data": {"a": 1}, "style": "s"}, ["data", "style", "visible"], {"a": 1, "style": "s"}),
    ({"class_": "k"}, ["data", "class", "visible"], {}),
    ({"class_": "k", "visible": False}, ["visible", "data", "class"], {}),
    ({"css_class": "x", "className": "y"}, ["className", "data", "visible"], {"_css_class": "x", "className": "y"}),
    ({"css_class": "", "className": "y"}, ["data", "visible"], {"_css_class": "y"}),
    ({"className": "y"}, ["data", "visible"], {"_css_class": "y"}),
    ({"css_class": ""}, ["data", "visible"], {}),
    ({"handlers": None, "with_context": True, "bind": None, "visible": True, "w": 2},
     ["handlers", "with_context", "bind", "visible", "w", "data"], {"w": 2}),
    ({"data": {"a": 1, "b": 2}, "a": 9}, ["data", "a", "visible"], {"a": 9, "b": 2}),
    ({"data": [1, 2], "x": 1}, ["data", "x", "visible"], {"x": 1}),
])
@pytest.mark.parametrize("road", ["literal", "built at run time"])
def test_option_and_data_key_order(client, kwargs, options, data, road):
    if road != "literal":
        # Option names that are not interned take the comparison's slow road.
        kwargs = json.loads(json.dumps(kwargs))
        assert all(sys.intern(k) is not k for k in kwargs if len(k) > 1)
    c = vuetify("<div/>", **kwargs)
    got = options_of(client, c)
    assert list(got) == options
    assert list(c._data.items()) == list(data.items())
    assert got["data"] is c._data
    if "class_" in kwargs:
        assert got["class"] == "k" and "class_" not in got and "class" not in c._data


def test_callers_data_is_filled_in_place_then_copied(client):
    nested = [1]
    given = {"a": 1, "n": nested}
    c = vuetify("<div/>", data=given, css_class="big", a=5)
    assert given == {"a": 1, "n": nested, "_css_class": "big"}
    assert c._data is not given and c._data == {"a": 5, "n": nested, "_css_class": "big"}
    assert c._data["n"] is nested
    given["later"] = 1
    assert "later" not in c._data


def test_keyword_dictionary_is_the_records_options(client, monkeypatch):
    seen = {}
    manager = client.manager
    real = manager.add_component

    def spy(*args, **kwargs):
        seen["args"], seen["kwargs"] = args, kwargs
        return real(*args, **kwargs)

    monkeypatch.setattr(manager, "add_component", spy)
    handlers = {"click": print}
    c = vuetify("<b/>", handlers=handlers, style="s")
    assert seen["args"] == ("vuetify",) and list(seen["kwargs"]) == ["content", "handlers"]
    assert seen["kwargs"]["handlers"] is handlers
    assert seen["kwargs"]["content"]["options"] is options_of(client, c)
    assert options_of(client, c)["handlers"] is handlers and "handlers" not in c._data


def test_bindings_are_replaced_by_values_and_bound_after_registration_in_order(client):
    log = []
    css = Binding("red", log, "css")
    opt = Binding("wide", log, "opt")
    inner = Binding(7, log, "inner")
    given = {"n": inner}
    binder = Binder(log)
    c = vuetify("<div/>", css_class=css, style=opt, data=given, bind=binder)
    assert given == {"n": 7, "_css_class": "red"}
    assert options_of(client, c)["style"] == "wide" and c._data["style"] == "wide"
    assert c._data["_css_class"] == "red" and c._data["n"] == 7
    assert [entry[:2] for entry in log] == [("css", "_css_class"), ("opt", "style"), ("inner", "n"), ("bind", c)]
    assert all(entry[2] is c and entry[3] for entry in log[:3])


class Half:
    _state = 1


class Unbindable:
    _state, _attr_name, value = 1, "x", 3


@pytest.mark.parametrize("make, expected", [
    (lambda log: {"data": Binding(1, log)}, lambda kw: {}),      # not a dict: dropped, never bound
    (lambda log: {"x": Half()}, lambda kw: {"x": kw["x"]}),     # `_state` alone is no binding
    (lambda log: {"x": Unbindable()}, lambda kw: {"x": 3}),     # no bind_to: its value only
])
def test_what_counts_as_a_binding(client, make, expected):
    log = []
    kwargs = make(log)
    given = dict(kwargs)
    c = vuetify("<div/>", **kwargs)
    assert dict(c._data) == expected(given) and log == []


def test_binding_read_through_prop_pushes_during_binding(client):
    class Reader(Binding):
        def bind_to(self, component, key):
            component.prop

    c = vuetify("<div/>", label=Reader("x", []))
    assert client.updates == [c.id] and c._data._needs_update is False


@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "vuetify.__init__() missing 1 required positional argument: 'component_str'"),
    (("a", "b"), {}, "vuetify.__init__() takes 2 positional arguments but 3 were given"),
])
def test_wrong_calls(client, args, kwargs, message):
    with pytest.raises(TypeError) as e:
        vuetify(*args, **kwargs)
    assert str(e.value) == message


def test_failures_after_registration_propagate_and_leave_the_record(client):
    class Failing(Binding):
        def bind_to(self, component, key):
            raise RuntimeError("bind failed")

    with pytest.raises(RuntimeError, match="bind failed"):
        vuetify("<div/>", label=Failing(1, []))
    assert [r["type"] for r in client.manager.components.values()] == ["vuetify"]


def test_manager_failure_registers_nothing(client, monkeypatch):
    def broken():
        raise LookupError("no manager")

    monkeypatch.setattr(vmod, "getcm", broken)
    with pytest.raises(LookupError):
        vuetify("<div/>")
    assert client.manager.components == {} and client.updates == []


# ---- the lazy push --------------------------------------------------------------------------

def value_setter(c):
    vuetify.value.fset(c, 3)


def visible_setter(c):
    vuetify.visible.fset(c, False)


def assign(name, value):
    return lambda c: setattr(c, name, value)


# action, flag set before?, pushes, flag after (None: as the new dictionary has it)
WHEN = [
    ("item write via data", lambda c: c.data.__setitem__("k", 1), False, 0, True),
    ("update via data", lambda c: c.data.update(k=1), False, 0, True),
    ("attribute write on data", lambda c: setattr(c.data, "k", 1), False, 0, True),
    ("_on_data_changed", lambda c: c._on_data_changed(), False, 0, True),
    ("read data, flag set", lambda c: c.data, True, 1, False),
    ("read prop, flag set", lambda c: c.prop, True, 1, False),
    ("read value, flag set", lambda c: c.value, True, 1, False),
    ("read visible, flag set", lambda c: c.visible, True, 1, False),
    ("read data, flag clear", lambda c: c.data, False, 0, False),
    ("read value, flag clear", lambda c: c.value, False, 0, False),
    ("public attribute write", assign("label", "x"), False, 1, False),
    ("public attribute write, flag set", assign("label", "x"), True, 1, False),
    ("value = x", assign("value", 4), False, 1, False),
    ("visible = x", assign("visible", False), False, 1, False),
    ("value setter", value_setter, False, 1, False),
    ("visible setter", visible_setter, False, 0, True),
    ("data = plain dict", assign("data", {"a": 2}), False, 1, True),
    ("prop = plain dict", assign("prop", {"a": 2}), False, 1, True),
    ("attribute read of a data key", lambda c: c.label, False, 0, False),
    ("attribute read of a data key, flag set", lambda c: c.label, True, 0, True),
]


@pytest.mark.parametrize("action, flag_before, pushes, flag_after", [w[1:] for w in WHEN], ids=[w[0] for w in WHEN])
def test_when_writes_reach_the_browser(client, action, flag_before, pushes, flag_after):
    c = vuetify("<div/>", data={"label": "a", "visible": True})
    clean(client, c)
    c._data._needs_update = flag_before
    action(c)
    assert client.updates == [c.id] * pushes
    assert c._data._needs_update is flag_after


def test_each_push_relinks_the_data_into_the_record(client):
    c = vuetify("<div/>", data={"a": 1})
    options = options_of(client, c)
    options["data"] = "stale"
    c.a = 2
    assert options["data"] is c._data and client.updates == [c.id]


def test_writes_between_triggers_go_out_in_one_push(client):
    c = vuetify("<div/>")
    clean(client, c)
    c.data["first"] = 1
    assert client.updates == []
    c.data["second"] = 2       # reading `data` pushes the first write
    assert client.updates == [c.id] and c._data._needs_update is True
    for i in range(5):
        c._data[f"k{i}"] = i
    c.value
    assert client.updates == [c.id] * 2


def test_write_during_a_push_goes_out_with_the_next(client, monkeypatch):
    c = vuetify("<div/>", data={"a": 1})
    clean(client, c)
    real = vmod.update_cm
    calls = []

    def writing_update_cm(cid):
        calls.append(cid)
        if len(calls) == 1:
            c._data["late"] = True   # lands after the flag was cleared
        real(cid)

    monkeypatch.setattr(vmod, "update_cm", writing_update_cm)
    c.a = 2
    assert c._data._needs_update is True
    c.data
    assert calls == [c.id, c.id]
    c.data
    assert len(calls) == 2


def test_data_setter_takes_auto_update_dicts_as_they_are(client):
    c = vuetify("<div/>")
    old = c._data
    old._update_callback = print

    class Mine(AutoUpdateDict):
        pass

    mine = Mine(None, {"x": 1})
    mine._needs_update = False
    c.data = mine
    assert c._data is mine and options_of(client, c)["data"] is mine and mine._needs_update is False
    plain = {"y": 2}
    c.prop = plain
    assert type(c._data) is AutoUpdateDict and c._data == plain and c._data is not plain
    assert c._data._update_callback is None
    assert client.updates == [c.id, c.id]


def test_replaced_dictionary_class_gets_the_components_callback(client, monkeypatch):
    given = []

    class Keeping(AutoUpdateDict):
        def __init__(self, update_callback=None, *args, **kwargs):
            given.append(update_callback)
            super().__init__(update_callback, *args, **kwargs)

    monkeypatch.setattr(vmod, "AutoUpdateDict", Keeping)
    c = vuetify("<div/>", data={"a": 1})
    assert type(c._data) is Keeping and c._data == {"a": 1}
    assert given == [c._on_data_changed]
    c.data = {"b": 2}
    assert given[1:] == [None] and type(c._data) is Keeping


def test_value_and_visible_reads(client):
    c = vuetify("<div/>", data={"value": 5})
    assert c.value == 5
    with pytest.raises(KeyError) as e:
        c.visible
    assert e.value.args == ("visible",)
    assert vuetify("<div/>").value is None
    assert vuetify("<div/>", data={"visible": False}).visible is False


# ---- attribute access on the component ------------------------------------------------------

def test_attribute_reads(client):
    c = vuetify("<div/>", data={"label": "a", "_css_class": "x"}, css_class="k")
    assert c.label == "a"
    assert client.updates == []
    for name in ("nope", "_css_class", "_missing"):
        with pytest.raises(AttributeError) as e:
            getattr(c, name)
        assert str(e.value) == f"'vuetify' object has no attribute '{name}'"
    assert not hasattr(c, "_x")


@pytest.mark.parametrize("name", ["id", "resource", "props", "label", "_data"])
def test_uninitialised_component_names_raise(name):
    bare = vuetify.__new__(vuetify)
    with pytest.raises(AttributeError) as e:
        getattr(bare, name)
    assert str(e.value) == f"'vuetify' object has no attribute '{name}'"


def test_callable_class_attribute_is_returned_bound_when_lookup_fails(client):
    class Flaky:
        """Callable, but hidden from the ordinary lookup on instances."""

        def __get__(self, obj, owner=None):
            if obj is not None:
                raise AttributeError("hidden")
            return self

        def __call__(self, *args):
            return args

    c = vuetify("<div/>", data={"hook": "data value"})
    vuetify.hook = Flaky()
    try:
        bound = c.hook
        assert bound() == (c,)
    finally:
        del vuetify.hook


# name, value, lands in data, pushes
SETS = [
    ("label", "x", True, 1),
    ("visible", False, True, 1),
    ("value", 3, True, 1),
    ("_private", 1, False, 0),
    ("props", 1, False, 0),
    ("handler", print, False, 0),
    ("start", 5, False, 0),
]


@pytest.mark.parametrize("name, value, in_data, pushes", SETS, ids=[s[0] for s in SETS])
def test_attribute_writes(client, name, value, in_data, pushes):
    c = vuetify("<div/>")
    clean(client, c)
    setattr(c, name, value)
    assert (name in c._data) is in_data
    assert (name in vars(c)) is (not in_data)
    assert client.updates == [c.id] * pushes
    assert getattr(c, name) == value


class PassingSetattr(vuetify):
    def __setattr__(self, name, value):
        super().__setattr__(name, value)


@pytest.mark.parametrize("cls", [vuetify, PassingSetattr], ids=["plain", "subclass setattr"])
def test_handle_names_in_the_data_stay_data(client, cls):
    c = cls("<div/>", data={"id": "u", "props": "p"})
    assert vars(c)["id"] == c.resource["id"] != "u"
    assert isinstance(vars(c)["props"], vmod.props)
    assert c._data["id"] == "u" and c._data["props"] == "p"
    assert client.updates == []


class OwnCheck(vuetify):
    def _check_data_update(self):
        self.hooked.append("class")


@pytest.mark.parametrize("cls", [vuetify, OwnCheck], ids=["per instance", "subclass"])
def test_a_replaced_push_check_runs_instead_of_the_push(client, cls):
    c = cls("<div/>")
    c.__dict__["hooked"] = []
    vuetify._check_data_update(c)
    client.updates.clear()
    if cls is vuetify:
        c._check_data_update = lambda: c.hooked.append("instance")
    c.label = "x"
    assert c.hooked == ["instance" if cls is vuetify else "class"]
    assert client.updates == [] and c._data._needs_update is True


def test_instance_attribute_replaced_by_later_plain_value(client):
    c = vuetify("<div/>")
    clean(client, c)
    c.on_click = print
    c.on_click = "plain"
    assert vars(c)["on_click"] == "plain" and "on_click" not in c._data and client.updates == []


def test_callable_for_a_property_runs_its_setter(client):
    c = vuetify("<div/>")
    clean(client, c)
    c.visible = print
    assert c._data["visible"] is print and "visible" not in vars(c) and client.updates == []


# ---- the data dictionary --------------------------------------------------------------------

def test_dictionary_construction():
    calls = []
    d = AutoUpdateDict(lambda: calls.append(1), {"a": 1}, b=2)
    assert isinstance(d, dict) and d == {"a": 1, "b": 2} and calls == []
    assert vars(d) == {"_needs_update": True, "_update_callback": None}
    assert AutoUpdateDict() == {} and AutoUpdateDict(None, [("k", 1)]) == {"k": 1}
    with pytest.raises(TypeError):
        AutoUpdateDict(None, {}, {})


@pytest.mark.parametrize("mutate, flags", [
    (lambda d: d.__setitem__("x", 1), True),
    (lambda d: d.update({"x": 1}), True),
    (lambda d: d.update(), True),
    (lambda d: setattr(d, "x", 1), True),
    (lambda d: d.__delitem__("a"), False),
    (lambda d: d.pop("a"), False),
    (lambda d: d.clear(), False),
    (lambda d: d.setdefault("z", 1), False),
    (lambda d: d.popitem(), False),
    (lambda d: dict.__setitem__(d, "x", 1), False),
])
def test_which_mutations_flag_and_call_back(mutate, flags):
    calls = []
    d = AutoUpdateDict(None, {"a": 1})
    d._needs_update = False
    d._update_callback = lambda: calls.append(dict(d))
    mutate(d)
    assert d._needs_update is flags
    assert len(calls) == (1 if flags else 0)


def test_update_calls_back_once_after_storing_everything():
    seen = []
    d = AutoUpdateDict()
    d._update_callback = lambda: seen.append(dict(d))
    d.update({"a": 1}, b=2)
    assert seen == [{"a": 1, "b": 2}]


def test_dictionary_attribute_reads():
    d = AutoUpdateDict(None, {"a": 1, "keys": "item", "options": {"a": 2, "width": 3}})
    assert d.a == 1 and d.width == 3 and d.options == {"a": 2, "width": 3}
    assert callable(d.keys) and d.get("a") == 1
    assert d._needs_update is True
    with pytest.raises(AttributeError) as e:
        d.nope

    class Sub(AutoUpdateDict):
        pass

    with pytest.raises(AttributeError) as e2:
        Sub().nope
    assert str(e.value) == str(e2.value) == "'AutoUpdateDict' object has no attribute 'nope'"


def test_private_names_read_as_keys_until_written_as_attributes():
    d = AutoUpdateDict(None, {"_css_class": "x"})
    assert d._css_class == "x"
    d._css_class = "attr"
    assert d["_css_class"] == "x" and vars(d)["_css_class"] == "attr" and d._css_class == "attr"


# options before, name, options after, item written
OPTION_WRITES = [
    ({"empty-text": 1}, "empty_text", {"empty-text": 5}, True),
    ({"a_b": 1, "a-b": 2}, "a_b", {"a_b": 5, "a-b": 2}, True),
    ({}, "new_opt", {"new_opt": 5}, True),
    (None, "plain", None, True),
]


@pytest.mark.parametrize("options, name, after, item", OPTION_WRITES)
def test_attribute_writes_reach_options_under_either_name(options, name, after, item):
    d = AutoUpdateDict(None, {} if options is None else {"options": options})
    d._needs_update = False
    setattr(d, name, 5)
    assert d.get("options") == after
    assert d[name] == 5 and d._needs_update is True
    assert getattr(d, name) == 5


def test_attribute_write_replaces_existing_attribute_without_flagging():
    d = AutoUpdateDict(None, {"options": {"x": 1}})
    d.x = 1
    d.__dict__["x"] = "attr"
    d._needs_update = False
    d.x = 2
    assert vars(d)["x"] == 2 and d["x"] == 1 and d._needs_update is False


def test_options_that_refuse_item_assignment_stop_the_write():
    d = AutoUpdateDict(None, {"options": ("a",)})
    with pytest.raises(TypeError):
        d.b = 1
    assert "b" not in d


def test_attribute_write_goes_through_a_subclass_item_write():
    class Logged(AutoUpdateDict):
        def __setitem__(self, key, value):
            self._log.append(key)
            super().__setitem__(key, value)

    d = Logged(None, {"options": {}})
    d._needs_update = False
    d._log = []
    d.size = 3
    assert d._log == ["size"] and d["size"] == 3 and d._needs_update is True


def test_subclass_setattr_sees_the_flag_writes():
    class Watching(AutoUpdateDict):
        def __setattr__(self, name, value):
            object.__setattr__(self, "seen", getattr(self, "seen", ()) + (name,))
            super().__setattr__(name, value)

    d = Watching()
    d["a"] = 1
    assert d.seen == ("_needs_update", "_update_callback", "_needs_update")


def test_reassigned_setitem_is_honoured():
    class Tracked(AutoUpdateDict):
        pass

    d = Tracked()
    d._needs_update = False
    d["a"] = 1
    assert d._needs_update is True
    original = AutoUpdateDict.__setitem__
    try:
        AutoUpdateDict.__setitem__ = lambda self, k, v: dict.__setitem__(self, k, "replaced")
        e = AutoUpdateDict()
        e["a"] = 1
        assert e["a"] == "replaced"
    finally:
        AutoUpdateDict.__setitem__ = original
    f = AutoUpdateDict()
    f._needs_update = False
    f["a"] = 1
    assert f._needs_update is True


def test_callback_failure_after_store_propagates():
    d = AutoUpdateDict()
    d._update_callback = "not callable"
    with pytest.raises(TypeError):
        d["a"] = 1
    assert d["a"] == 1


# ---- containers -----------------------------------------------------------------------------

def test_with_block_pushes_and_pops(client):
    stack = client.manager.container_stack
    c = vuetify("<div data-content='true'/>")
    with c as bound:
        assert bound is None and stack == [c.id]
        inner = vuetify("<span/>")
    assert stack == [] and record_of(client, inner)["parent"] == c.id


def test_block_error_propagates_after_the_pop(client):
    c = vuetify("<div/>")
    with pytest.raises(ValueError):
        with c:
            raise ValueError("inside")
    assert client.manager.container_stack == []


def test_start_and_end_return_the_component_and_pop_the_top(client):
    stack = client.manager.container_stack
    a, b = vuetify("<a/>"), vuetify("<b/>")
    assert a.start() is a and b.start() is b and stack == [a.id, b.id]
    assert a.end() is a and stack == [a.id]
    assert b.end() is b and stack == []
    with pytest.raises(IndexError):
        a.end()


def test_without_context(client):
    stack = client.manager.container_stack
    c = vuetify("<div/>", with_context=False)
    for enter in (lambda: c.__enter__(), c.start):
        with pytest.raises(TypeError) as e:
            enter()
        assert str(e.value) == "'vuetify' object does not support the 'with' statement"
    with pytest.raises(TypeError):
        with c:
            pass
    assert stack == [] and c.end() is c and stack == []
    stack.append("other")
    c.end()
    assert stack == ["other"]


def test_start_docstrings():
    assert vuetify.start.__doc__ == "Start the container context (equivalent to __enter__)"
    assert vuetify.end.__doc__ == "End the container context (equivalent to __exit__)"


# ---- loadvue --------------------------------------------------------------------------------

@pytest.mark.parametrize("text", ["", "a", "ab", "abc", "<template><p>hi</p></template>", "héllo 你好"])
def test_inline_source_becomes_a_data_url(client, text):
    h = vmod.loadvue(text)
    url = record_of(client, h)["content"]["vuefile"]
    assert url == "data:text/plain;base64," + base64.b64encode(text.encode("utf-8")).decode()


def test_record_content_and_handle(client):
    data, handlers = {"rows": [1]}, {"change": print}
    h = vmod.loadvue(template="<x/>", data=data, handlers=handlers)
    record = record_of(client, h)
    assert record["type"] == "vue_file" and list(record["content"]) == ["vuefile", "data"]
    assert record["content"]["data"] is data and record["handlers"] is handlers
    assert isinstance(h, vmod.props) and type(h).__qualname__ == "loadvue.<locals>.myprops"
    assert type(h) is not type(vmod.loadvue("<y/>"))
    assert h.data is data
    record["content"]["data"] = fresh = {"new": 1}
    assert h.data is fresh
    assert client.updates == []
    h.data = replacement = ["whole"]
    assert record["content"]["data"] is replacement and h.data is replacement
    assert client.updates == [h.id]
    assert vmod.loadvue("<z/>").data is None


def test_path_wins_over_inline_text(client, monkeypatch):
    monkeypatch.setattr(vmod, "convertPath2Url", lambda path: "url:" + path)
    h = vmod.loadvue("<ignored/>", "comp.vue")
    assert record_of(client, h)["content"]["vuefile"] == "url:comp.vue"


@pytest.mark.parametrize("template, error", [
    (None, AttributeError),
    (5, AttributeError),
    ("EncodesToText", TypeError),
])
def test_bad_source_registers_nothing(client, template, error):
    class EncodesToText:
        def encode(self, encoding):
            return "text"

    if template == "EncodesToText":
        template = EncodesToText()
    with pytest.raises(error):
        vmod.loadvue(template)
    assert client.manager.components == {}


def test_handle_data_from_another_client_raises(client):
    h = vmod.loadvue("<x/>")
    testkit.new_client()
    with pytest.raises(KeyError):
        h.data


# ---- the module -----------------------------------------------------------------------------

def test_public_names_and_package_export():
    import lk_core

    assert not hasattr(vmod, "__all__")
    assert lk_core.vuetify is vuetify and lk_core.loadvue is vmod.loadvue
    assert vuetify.__bases__ == (object,) and AutoUpdateDict.__bases__ == (dict,)
    assert importlib.import_module("lk_core.vuetify") is vmod


def test_import_prints_nothing_and_keeps_the_class_on_the_package():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([ROOT, os.path.join(ROOT, "lumenkit")]))
    code = ("import importlib, lk_core.vuetify, lk_core\n"
            "m = importlib.import_module('lumenkit.lk_core.vuetify')\n"
            "assert lk_core.vuetify is m.vuetify and lk_core.loadvue is m.loadvue\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd="/")
    assert done.returncode == 0, done.stderr
    assert done.stdout == ""
