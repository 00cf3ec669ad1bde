"""Reactive values, state entries and paths, watchers, bindings and the two-way component binding."""
import copy
import gc
import weakref
from collections import UserString

import numpy as np
import pandas as pd
import pytest

import lk_core
from lumenkit.lk_core import reactive
from lumenkit.lk_core.reactive import ReactiveValue, State, StatePropBinding
from lumenkit.standin import testkit


@pytest.fixture
def client():
    testkit.reset()
    return testkit.new_client()


class Recorder:
    """A callback that remembers what it was called with."""

    def __init__(self):
        self.calls = []

    def __call__(self, value):
        self.calls.append(value)


@pytest.fixture
def rec():
    return Recorder()


# -- module layout -----------------------------------------------------------------------------

def test_module_defines_exactly_the_three_classes():
    own = [name for name in vars(reactive) if not name.startswith("__")]
    assert own == ["ReactiveValue", "StatePropBinding", "State"]
    for cls in (ReactiveValue, StatePropBinding, State):
        assert cls.__bases__ == (object,) and type(cls) is type
        assert cls.__module__ == "lumenkit.lk_core.reactive"
    assert ReactiveValue.__doc__ == "响应式值包装器"
    assert ReactiveValue.add_callback.__doc__ == "添加回调函数"
    assert StatePropBinding.__doc__.startswith("State 属性绑定包装器，用于实现 mystate.prop.attr 语法\n")
    assert lk_core.State is State


@pytest.mark.parametrize("make, text", [
    (lambda: ReactiveValue("x"), "Reactive(x)"),
    (lambda: ReactiveValue(), "Reactive(None)"),
    (lambda: State(), "State({})"),
    (lambda: State(a=1, b="x"), "State({'a': 1, 'b': 'x'})"),
    (lambda: State(a=1).a, "StatePropBinding(State({'a': 1}), 'a')"),
])
def test_text_forms(make, text):
    assert repr(make()) == str(make()) == text


# -- ReactiveValue -----------------------------------------------------------------------------

HELD = [1, 2, 3]


@pytest.mark.parametrize("assign, notified, stored_is_held", [
    (lambda held: held, False, True),                    # the object already held
    (lambda held: held.append(4) or held, False, True),  # changed in place, then reassigned
    (lambda held: list(held), False, True),              # equal but different: old one stays
    (lambda held: [9], True, False),
])
def test_assignment_notifies_only_on_inequality(rec, assign, notified, stored_is_held):
    held = list(HELD)
    rv = ReactiveValue(held, rec)
    new = assign(held)
    rv.value = new
    assert rec.calls == ([new] if notified else [])
    assert (rv.value is held) == stored_is_held


def test_callbacks_registered_once_and_removed_quietly(rec):
    rv = ReactiveValue(0)
    rv.add_callback(rec)
    rv.add_callback(rec)
    rv.remove_callback(print)
    rv.value = 1
    assert rec.calls == [1]
    rv.remove_callback(rec)
    rv.value = 2
    assert rec.calls == [1]


def test_notification_walks_the_live_list(rec):
    rv = ReactiveValue(0)
    late = Recorder()
    rv.add_callback(lambda v: rv.add_callback(late))
    rv.add_callback(lambda v: rv.clear_callbacks())
    rv.add_callback(rec)
    rv.value = 1
    assert late.calls == [1] and rec.calls == [1]     # appended during it, and after the clear
    rv.value = 2
    assert late.calls == [1] and rec.calls == [1]     # cleared: nobody is called


def test_callback_error_propagates_with_value_stored(rec):
    rv = ReactiveValue(0)
    rv.add_callback(lambda v: 1 / 0)
    rv.add_callback(rec)
    with pytest.raises(ZeroDivisionError):
        rv.value = 5
    assert rv.value == 5 and rec.calls == []


class NoCompare:
    def __ne__(self, other):
        raise RuntimeError("cannot compare")


@pytest.mark.parametrize("held, new", [
    (pd.DataFrame({"a": [1]}), pd.DataFrame({"a": [1]})),    # element-wise answer
    (pd.DataFrame({"a": [1]}), pd.DataFrame({"b": [1]})),    # differently labelled: raises
    (np.array([1, 2]), np.array([1, 2])),
    (NoCompare(), NoCompare()),
])
def test_values_without_a_plain_comparison_count_as_changed(rec, held, new):
    rv = ReactiveValue(held, rec)
    rv.value = held                       # the same object: unchanged
    assert rec.calls == []
    rv.value = new
    assert rv.value is new and len(rec.calls) == 1


@pytest.mark.parametrize("held, new, notified", [
    (np.float64(1.5), np.float64(1.5), False),    # scalar answers keep their truth value
    (np.float64(1.5), np.float64(2.5), True),
])
def test_scalar_comparison_answers_decide(rec, held, new, notified):
    rv = ReactiveValue(held, rec)
    rv.value = new
    assert bool(rec.calls) == notified


def test_state_with_a_frame_accepts_assignment(rec):
    state = State(df=pd.DataFrame({"a": [1]}))
    state.watch("df")(rec)
    frame = pd.DataFrame({"a": [2]})
    state.df = frame
    assert state.df.value is frame and len(rec.calls) == 1


# -- State: attributes -------------------------------------------------------------------------

def test_attribute_read_gives_a_fresh_binding():
    state = State(a=1)
    first, second = state.a, state.a
    assert isinstance(first, StatePropBinding) and first is not second
    assert (first._state, first._attr_name, first.value) == (state, "a", 1)


@pytest.mark.parametrize("cls_name", ["State", "MyState"])
def test_missing_entry_message_names_the_class(cls_name):
    cls = State if cls_name == "State" else type("MyState", (State,), {})
    with pytest.raises(AttributeError) as err:
        cls(a=1).b
    assert str(err.value) == f"'{cls_name}' object has no attribute 'b'"


def test_new_names_become_silent_entries(rec):
    state = State()
    state.watch("*")(lambda name, value: rec(name))
    state.b = 2
    assert state.b.value == 2 and rec.calls == []
    state.watch("b")(rec)
    state.b = 3
    assert rec.calls == [3]


@pytest.mark.parametrize("name", ["update", "_private", "opts[0]", "get_value"])
def test_any_name_is_an_ordinary_entry(name):
    state = State(opts=[1])
    setattr(state, name, 7)
    assert state._reactive_data[name].value == 7
    assert state.opts.value == [1]
    assert callable(state.update) and callable(state.get_value)


def test_table_names_replace_the_tables_silently(rec):
    state = State(a=1)
    state.watch("a")(rec)
    state._reactive_data = {}
    assert str(state) == "State({})" and rec.calls == []
    state._component_bindings = {"x": 1}
    assert vars(state) == {"_reactive_data": {}, "_component_bindings": {"x": 1}}


def test_entries_of_other_value_classes_keep_their_own_value_attribute():
    class Tagged(ReactiveValue):
        @property
        def value(self):
            return ("read", self._value)

        @value.setter
        def value(self, new_value):
            self._value = ("set", new_value)

    state = State()
    state._reactive_data["x"] = Tagged(1)
    state.x = 2
    assert state.get_value("x") == ("read", ("set", 2))
    assert str(state) == "State({'x': ('read', ('set', 2))})"


def test_construction_rules():
    with pytest.raises(TypeError, match=r"takes 1 positional argument but 2 were given"):
        State({"a": 1})
    state = State(b=1, a=2)
    assert list(state._reactive_data) == ["b", "a"]
    assert all(type(rv) is ReactiveValue and rv._callbacks == [] for rv in state._reactive_data.values())


@pytest.mark.parametrize("clone", [copy.copy, copy.deepcopy])
def test_copies_fail_on_the_missing_table(clone):
    with pytest.raises(KeyError) as err:
        clone(State(a=1))
    assert err.value.args == ("_reactive_data",)


# -- State.update ------------------------------------------------------------------------------

def test_update_stores_the_batch_before_any_callback():
    state = State(a=1, b=2)
    seen = []
    state.watch("a")(lambda v: seen.append((v, state.b.value)))
    state.update(a=5, b=6, z=9)
    assert seen == [(5, 6)]
    assert "z" not in state._reactive_data


def test_update_calls_even_when_unchanged(rec):
    state = State(a=1)
    state.watch("a")(rec)
    assert state.update(a=1) is None
    assert rec.calls == [1]


def test_update_reports_callback_errors_and_goes_on(capsys, rec):
    state = State(a=1)

    def boom(value):
        raise ValueError("boom")

    state.watch("a")(boom)
    state.watch("a")(rec)
    assert state.update(a=2) is None
    out, err = capsys.readouterr()
    assert out == "[State.update] Callback error for 'a': boom\n"
    assert err.startswith("Traceback (most recent call last):") and "in boom" in err
    assert err.rstrip().endswith("ValueError: boom")
    assert rec.calls == [2]
    with pytest.raises(ValueError, match="boom"):
        state.a = 3
    assert state.a.value == 3


def test_update_lets_interrupts_through(rec):
    state = State(a=1, b=1)

    def stop(value):
        raise KeyboardInterrupt

    state.watch("a")(stop)
    state.watch("b")(rec)
    with pytest.raises(KeyboardInterrupt):
        state.update(a=2, b=2)
    assert (state.a.value, state.b.value, rec.calls) == (2, 2, [])


# -- paths -------------------------------------------------------------------------------------

@pytest.fixture
def paths():
    return State(opts=[10, 20], d={"a": {"b": [1, 2]}, "0": "x"}, t=(1,), n=None)


PATH_READS = [
    ("opts", [10, 20]),
    ("opts[1]", 20),
    ("opts[ 1 ]", 20),
    ("d['a']['b'][1]", 2),
    ("d[a][b][1]", 2),
    ('d["a"]', {"b": [1, 2]}),
    ("d['0']", "x"),
    ("opts[0]tail", 10),
    ("d[a]]", {"b": [1, 2]}),          # a segment ends at its first "]"
]


@pytest.mark.parametrize("path, value", PATH_READS)
def test_path_reads(paths, path, value):
    assert paths.get_value(path) == value


PATH_ERRORS = [
    ("opts[-1]", TypeError, "Cannot access <class 'list'> with key -1"),
    ("opts['1']", TypeError, "Cannot access <class 'list'> with key 1"),
    ("t[0]", TypeError, "Cannot access <class 'tuple'> with key 0"),
    ("n[0]", TypeError, "Cannot access <class 'NoneType'> with key 0"),
    ("opts[0", ValueError, "Invalid path format: opts[0"),
    ("zz[0]", AttributeError, "'State' object has no attribute 'zz'"),
    ("zz", AttributeError, "'State' object has no attribute 'zz'"),
    ("opts[5]", IndexError, None),
    ("d[0]", KeyError, None),
]


@pytest.mark.parametrize("path, error, message", PATH_ERRORS)
def test_path_errors(paths, path, error, message):
    with pytest.raises(error) as err:
        paths.get_value(path)
    if message:
        assert str(err.value) == message


class Text(str):
    pass


# Paths that are no exact str: a subclass, a str-like object, and a str made at run time.
PATH_FORMS = pytest.mark.parametrize("form", [Text, UserString, lambda p: "".join(list(p))],
                                     ids=["str-subclass", "UserString", "built"])


@PATH_FORMS
@pytest.mark.parametrize("path, value", PATH_READS)
def test_paths_of_every_string_form_read_alike(paths, form, path, value):
    assert paths.get_value(form(path)) == value
    assert StatePropBinding(paths, form(path)).value == value
    assert paths.get_reactive(form(path)) is paths._reactive_data[path.split("[")[0]]


@PATH_FORMS
@pytest.mark.parametrize("path, error, message", PATH_ERRORS)
def test_paths_of_every_string_form_fail_alike(paths, form, path, error, message):
    for read in (paths.get_value, lambda p: StatePropBinding(paths, p).value):
        with pytest.raises(error) as err:
            read(form(path))
        if message:
            assert str(err.value) == message


def test_get_reactive_maps_a_path_to_its_entry(paths):
    assert paths.get_reactive("opts[0]['a']") is paths._reactive_data["opts"]
    with pytest.raises(AttributeError, match="'State' object has no attribute 'zz'"):
        paths.get_reactive("zz[0]")
    with pytest.raises(TypeError):
        paths.get_reactive(5)


# -- watch -------------------------------------------------------------------------------------

def test_watch_one_name(rec):
    state = State(title="a")
    assert state.watch("title")(rec) is rec
    state.watch("title")(rec)
    state.title = "b"
    state.title = "b"
    state.update(title="b")
    assert rec.calls == ["b", "b"]


@pytest.mark.parametrize("target, expected", [
    (["a", "b"], [("b", 5), ("b", 5)]),
    (("b",), [("b", 5), ("b", 5)]),
    ("*", [("b", 5), ("b", 5)]),
])
def test_watch_lists_and_star_wrap_per_name(target, expected):
    state = State(a=1, b=2)
    calls = []

    def g(name, value):
        calls.append((name, value))
        return "ignored"

    state.watch(target)(g)
    state.watch(target)(g)      # two wrappers: runs twice per change
    state.b = 5
    assert calls == expected


def test_watch_list_stops_at_a_missing_name(rec):
    state = State(a=1, b=2)
    with pytest.raises(AttributeError, match="'State' object has no attribute 'missing'"):
        state.watch(["a", "missing", "b"])(lambda name, value: rec((name, value)))
    state.a = 10
    state.b = 20
    assert rec.calls == [("a", 10)]


@pytest.mark.parametrize("target, expected", [
    ("alias", [(2,)]),
    (["alias"], [("alias", 2)]),
])
def test_watch_finds_entries_through_the_state_own_lookup(target, expected):
    class Aliased(State):
        def get_reactive(self, name):
            return State.get_reactive(self, {"alias": "a"}.get(name, name))

    state = Aliased(a=1)
    calls = []
    state.watch(target)(lambda *args: calls.append(args))
    state.a = 2
    assert calls == expected


def test_watch_path_receives_the_whole_entry(rec):
    state = State(opts=[1])
    state.watch("opts[0]")(rec)
    state.opts = [7]
    assert rec.calls == [[7]]


# -- StatePropBinding --------------------------------------------------------------------------

@pytest.mark.parametrize("keys, path", [
    (("a",), "opts[a]"),
    (("0",), "opts[0]"),
    ((0,), "opts[0]"),
    ((0, "a"), "opts[0][a]"),
])
def test_subscripts_build_paths(keys, path):
    binding = State(opts=[{"a": 3}]).opts
    for key in keys:
        binding = binding[key]
    assert binding._attr_name == path
    if path == "opts[0][a]":
        assert binding.value == 3


def test_item_assignment_copies_on_write(rec):
    held = [1, 2, 3]
    state = State(opts=held)
    state.watch("opts")(rec)
    state.opts[1] = "x"
    assert state.opts.value == [1, "x", 3] and held == [1, 2, 3]
    assert len(rec.calls) == 1


def test_item_assignment_of_an_equal_value_notifies_nobody(rec):
    state = State(d={"k": 1})
    state.watch("d")(rec)
    state.d["k"] = 1
    assert rec.calls == []


@pytest.mark.parametrize("value, error, message", [
    (5, TypeError, "Cannot set item on <class 'int'>"),
    ([1], IndexError, None),
])
def test_item_assignment_errors_leave_the_state(value, error, message):
    state = State(x=value)
    with pytest.raises(error) as err:
        state.x[3] = 0
    if message:
        assert str(err.value) == message
    assert state.x.value == value


@pytest.mark.parametrize("initial, path, value, expected", [
    ([1, 2, 3], lambda st: st.opts[1], "x", [1, "x", 3]),
    ({"a": {"b": [1, 2]}}, lambda st: st.opts["a"]["b"][0], 9, {"a": {"b": [9, 2]}}),
    ({"a": 1}, lambda st: st.opts["new"], 2, {"a": 1, "new": 2}),
])
def test_value_written_at_a_path_reaches_the_element(rec, initial, path, value, expected):
    import copy
    before = copy.deepcopy(initial)
    state = State(opts=initial)
    state.watch("opts")(rec)
    path(state).value = value
    assert state.opts.value == expected and initial == before   # copied on write, level by level
    assert len(rec.calls) == 1 and "opts[" not in "".join(state._reactive_data)


def test_value_written_at_a_str_subclass_path_reaches_the_element():
    state = State(opts=[1, 2, 3])
    StatePropBinding(state, Text("opts[1]")).value = "x"
    assert state.opts.value == [1, "x", 3] and list(state._reactive_data) == ["opts"]


@pytest.mark.parametrize("initial, error, message", [
    ((1, 2), TypeError, "Cannot set item on <class 'tuple'>"),
    ([1, 2], IndexError, None),
])
def test_value_written_at_a_bad_path_leaves_the_state(initial, error, message):
    state = State(opts=initial)
    with pytest.raises(error) as err:
        state.opts[5].value = 0
    if message:
        assert str(err.value) == message
    assert state.opts.value == initial


def test_component_bound_to_a_path_writes_back_the_element(client):
    state = State(opts=["a", "b"])
    comp = Component("c-1")
    state.opts[1].bind_to(comp, "second")
    assert comp._data["second"] == "b"
    comp._data["second"] = "typed"
    assert state.opts.value == ["a", "typed"]


@pytest.mark.parametrize("use", [list, iter, lambda b: 1 in b, lambda b: [v for v in b]])
def test_bindings_refuse_iteration(use):
    with pytest.raises(TypeError, match="^'StatePropBinding' object is not iterable$"):
        use(State(opts=[1, 2]).opts)


def test_value_setter_writes_the_entry(rec):
    state = State(a=1)
    state.watch("a")(rec)
    state.a.value = 2
    assert rec.calls == [2]


# -- bind_to with a component that meets the contract ------------------------------------------

class Data(dict):
    """A data dictionary as bindings expect it: calls its trigger after every write."""

    _update_callback = None

    def __setitem__(self, key, value):
        super().__setitem__(key, value)
        if self._update_callback:
            self._update_callback()


class Component:
    def __init__(self, cid, **data):
        self._data = Data(data)
        self.id = cid


@pytest.fixture
def bound(client):
    state = State(n=3, s="x")
    comp = Component("c-1")
    state.n.bind_to(comp, "n")
    client.clear()
    return state, comp, client


def test_bind_pushes_the_current_value(client):
    state = State(n=3)
    comp = Component("c-1")
    assert state.n.bind_to(comp, "n") is None
    assert dict(comp._data) == {"n": 3} and client.updates == ["c-1"]
    assert set(vars(comp._data)) == {"_prop_callbacks", "_update_callback", "_updating_from_state"}
    assert comp._data._updating_from_state is False


def test_state_change_reaches_every_bound_component(bound):
    state, comp, client = bound
    other = Component("c-2")
    state.n.bind_to(other, "count")
    client.clear()
    state.update(n=3)                       # unchanged, still written and pushed
    state.n = 4
    assert comp._data["n"] == 4 and other._data["count"] == 4
    assert client.updates == ["c-1", "c-2", "c-1", "c-2"]


@pytest.mark.parametrize("held, typed, stored", [
    (3, "5", 5),
    (3, "5.0", 5.0),
    (3, "abc", "abc"),
    (3, " 3 ", 3),
    (3, "1_000", 1000),
    (3, "1e5", "1e5"),
    (True, "1", True),
    (1.5, "2", 2),
    ("x", "5", "5"),
])
def test_written_back_text_converts_to_the_state_number(client, held, typed, stored):
    state = State(v=held)
    comp = Component("c-1")
    state.v.bind_to(comp, "v")
    comp._data["v"] = typed
    assert state.v.value == stored and type(state.v.value) is type(stored)


def test_write_back_is_held_off_while_the_state_writes(bound):
    state, comp, client = bound
    seen = []
    state.watch("n")(seen.append)
    comp._data["n"] = "7"
    assert seen == [7] and comp._data["n"] == 7        # written once, pushed back as a number
    assert client.updates == ["c-1"]


def test_two_components_on_one_entry(bound):
    state, comp, client = bound
    other = Component("c-2")
    state.n.bind_to(other, "n")
    client.clear()
    seen = []
    state.watch("n")(seen.append)
    other._data["n"] = 9
    assert seen == [9] and comp._data["n"] == 9
    assert sorted(client.updates) == ["c-1", "c-2"]


def test_each_property_writes_back_in_binding_order(bound):
    state, comp, client = bound
    state.s.bind_to(comp, "s")
    order = []
    state.watch(["n", "s"])(lambda name, value: order.append(name))
    dict.__setitem__(comp._data, "s", "y")      # lands without a trigger
    comp._data["n"] = 8                          # one trigger: both properties compare
    assert order == ["n", "s"]
    assert (state.n.value, state.s.value) == (8, "y")


def test_rebinding_a_pair_keeps_one_state_callback(bound):
    state, comp, client = bound
    state.n.bind_to(comp, "n")
    state.n.bind_to(comp, "n")
    callbacks = state._reactive_data["n"]._callbacks
    assert len(callbacks) == 1
    assert list(comp._data._prop_callbacks) == ["n"]


def test_rebinding_one_of_two_pairs_keeps_both(bound):
    state, comp, client = bound
    state.s.bind_to(comp, "t")
    state.n.bind_to(comp, "n")
    assert list(state._component_bindings[id(comp)]) == [("n", "n"), ("s", "t")]
    assert len(state._reactive_data["n"]._callbacks) == 1
    client.clear()
    state.n = 4
    assert comp._data["n"] == 4 and client.updates == ["c-1"]


def test_a_property_bound_twice_writes_back_to_the_first_path(bound):
    state, comp, client = bound
    state.s.bind_to(comp, "n")              # the state side now also writes s into "n"
    assert comp._data["n"] == "x"
    comp._data["n"] = "5"
    assert state.n.value == 5 and state.s.value == "x"


def test_binding_closures_and_registry(bound):
    state, comp, client = bound
    (callback,) = state._reactive_data["n"]._callbacks
    assert callback.__qualname__ == "StatePropBinding.bind_to.<locals>.state_to_component"
    assert comp._data._prop_callbacks["n"].__qualname__ == "StatePropBinding.bind_to.<locals>.new_update_callback"
    assert comp._data._update_callback.__qualname__ == "StatePropBinding.bind_to.<locals>.trigger_all_callbacks"
    assert list(state._component_bindings) == [id(comp)]
    assert list(state._component_bindings[id(comp)].values()) == [callback]


def test_path_binding_writes_the_element(client):
    state = State(opts=[10, 20])
    comp = Component("c-1")
    state.opts[1].bind_to(comp, "value")
    assert comp._data["value"] == 20
    state.opts = [1, 2]
    assert comp._data["value"] == 2


class PropOnly:
    """No dictionary data and no id: values go through `prop`, nothing is pushed."""

    def __init__(self):
        self._data = type("Flags", (), {})()
        self.prop = type("Props", (), {})()


def test_component_without_dictionary_data_uses_prop(client):
    state = State(v=1)
    comp = PropOnly()
    state.v.bind_to(comp, "v")
    assert comp.prop.v == 1 and client.updates == []   # no id: no push
    comp.prop.v = "4"
    comp._data._update_callback()
    assert state.v.value == 4


def test_prop_errors_are_discarded(client):
    class Frozen:
        def __setattr__(self, name, value):
            raise RuntimeError("read only")

    comp = Component("c-1")
    comp.prop = Frozen()
    state = State(v=1)
    state.v.bind_to(comp, "v")
    state.v = 2
    assert comp._data["v"] == 2 and client.updates == ["c-1", "c-1"]


def test_component_without_data_fails_after_registering(client):
    state = State(v=1)

    class Bare:
        id = "c-1"

    with pytest.raises(AttributeError, match="'State' object has no attribute 'w'"):
        state.w.bind_to(Bare(), "v")
    with pytest.raises(AttributeError):
        state.v.bind_to(Bare(), "v")
    assert len(state._reactive_data["v"]._callbacks) == 1


def test_bound_state_and_component_are_collected(client):
    def bind():
        state = State(a=1, b=[1])
        comp = Component("c-1")
        state.a.bind_to(comp, "a")
        state.b[0].bind_to(comp, "b")
        state.watch(["a"])(lambda name, value: None)
        return weakref.ref(state), weakref.ref(comp)

    refs = bind()
    gc.collect()
    assert [ref() for ref in refs] == [None, None]


def test_flag_is_reset_when_the_push_fails(client):
    state = State(opts=[1])
    comp = Component("c-1")
    state.opts[0].bind_to(comp, "first")
    with pytest.raises(IndexError):
        state.opts = []
    assert comp._data._updating_from_state is False


def test_vanished_key_ends_the_write_back_quietly(bound):
    state, comp, client = bound
    state.watch("n")(lambda v: {}["gone"])
    comp._data["n"] = 5                 # the watcher's KeyError is swallowed with the write-back
    assert state.n.value == 5


# -- the real component ------------------------------------------------------------------------

def test_page_script_binding_with_a_vuetify_component(client, monkeypatch):
    from lumenkit.lk_core import main
    from lumenkit.lk_core.vuetify import vuetify

    state = lk_core.State(label="hi", count=3)
    comp = vuetify("<span>{{ data.label }}</span>", label=state.label, count=state.count)
    assert list(comp._data) == ["label", "count"]          # bookkeeping stays out of the data
    assert list(comp._data._prop_callbacks) == ["label", "count"]
    client.clear()
    pushed = []
    update_cm = main.update_cm
    monkeypatch.setattr(main, "update_cm", lambda cid: pushed.append(cid) or update_cm(cid))

    state.label = "changed"
    assert comp._data["label"] == "changed"
    assert client.record(comp)["content"]["options"]["data"]["label"] == "changed"
    assert pushed == [comp.id]              # the binding's one push; reading `prop` may push too
    assert set(client.updates) == {comp.id}

    comp.count = "8"                    # a data write, as an input handler makes it
    assert state.count.value == 8
    assert comp._data["count"] == 8


# A frame or an array held by the state compares element-wise (or raises): the write-back takes
# the component's value as a change, as an assignment would, instead of failing the data write.
@pytest.mark.parametrize("held, written", [
    (pd.DataFrame({"a": [1]}), pd.DataFrame({"a": [1]})),    # an element-wise answer
    (pd.DataFrame({"a": [1]}), pd.DataFrame({"b": [1]})),    # differently labelled: raises
    (pd.DataFrame({"a": [1]}), [{"a": 1}]),
    (np.array([1, 2]), np.array([1, 2])),
    (np.array([1, 2]), [1, 2, 3]),
])
@pytest.mark.filterwarnings("ignore:elementwise comparison failed")
def test_write_back_against_a_frame_or_an_array(client, held, written):
    from lumenkit.lk_core.vuetify import vuetify

    state = lk_core.State(rows=held)
    seen = []
    state.watch("rows")(seen.append)
    comp = vuetify("<span></span>", rows=state.rows)
    comp.rows = held                       # the same object: nothing to write back
    assert seen == []
    client.clear()
    comp.rows = written
    assert state.rows.value is written and len(seen) == 1 and seen[0] is written
    assert client.record(comp)["content"]["options"]["data"]["rows"] is written and comp.id in client.updates
