"""lk_core.template: template-kind components, their callback dictionary and loadvue."""
import base64
import importlib
import inspect
import os
import subprocess
import sys

import pytest

from lumenkit.standin import testkit

tmod = importlib.import_module("lumenkit.lk_core.template")
vmod = importlib.import_module("lumenkit.lk_core.vuetify")
utils = importlib.import_module("lumenkit.lk_core.utils")
session = importlib.import_module("lumenkit.lk_core.session")
AutoUpdateDict = tmod.AutoUpdateDict
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


@pytest.fixture
def client():
    testkit.reset()
    return testkit.new_client()


def record_of(client, handle):
    return client.manager.components[handle.id]


def data_of(client, handle):
    return record_of(client, handle)["content"]["options"]["data"]


class Recording(AutoUpdateDict):
    """A subclass with its own hook, as the paginated table's data has."""

    def __init__(self, log, *args, **kwargs):
        super().__init__(lambda: log.append(("callback",)), *args, **kwargs)
        self.__dict__["_log"] = log

    def _on_item_set(self, key, value):
        self._log.append(("hook", key, value))


# ---- the module -----------------------------------------------------------------------------

def test_module_globals_and_load_line():
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([ROOT, os.path.join(ROOT, "lumenkit")]))
    code = ("import lumenkit.lk_core.template as t, lk_core.template as u\n"
            "from lumenkit.standin import testkit\n"
            "assert t is u\n"
            "print([n for n in vars(t) if not n.startswith('__')])\n"
            "print(testkit.printed())\n")
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=env, cwd="/")
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "this is module template"
    assert lines[1] == str(["random", "base64", "getcm", "props", "myprint", "loadvue", "template", "AutoUpdateDict"])
    assert lines[2] == str(["this is module template"])
    assert not hasattr(tmod, "__all__")


def test_dictionaries_of_the_two_modules_are_distinct():
    assert not isinstance(AutoUpdateDict(None), vmod.AutoUpdateDict)
    assert not isinstance(vmod.AutoUpdateDict(), AutoUpdateDict)
    assert AutoUpdateDict.__bases__ == (dict,) and AutoUpdateDict.__doc__ != vmod.AutoUpdateDict.__doc__


# ---- template -------------------------------------------------------------------------------

def test_record_of_a_template_component(client):
    given = {"a": 1}
    h = tmod.template("<p>{{ data.a }}</p>", data=given, width=300)
    record = record_of(client, h)
    assert record["type"] == "template"
    assert list(record["content"]) == ["template", "options", "key"]
    assert record["content"]["template"] == "<p>{{ data.a }}</p>" and record["content"]["key"] == ""
    options = record["content"]["options"]
    assert list(options) == ["data", "style"] and options["style"] == ""
    assert list(record["handlers"]) == ["sync_data"]
    assert type(options["data"]) is AutoUpdateDict and options["data"] == given and options["data"] is not given
    assert type(h).__qualname__ == "template.<locals>.myprops" and isinstance(h, tmod.props)
    assert vars(h)["_myprops__res"] is record and vars(h)["_myprops__data"] is options["data"]
    given["later"] = 1
    assert "later" not in options["data"]
    assert client.updates == []


class EqualsEverything:
    """Compares equal to anything and unequal too: only `!= None` decides."""

    def __eq__(self, other):
        return True

    def __ne__(self, other):
        return True

    __hash__ = object.__hash__


@pytest.mark.parametrize("kwargs, keys", [
    ({"eventData": {"row": 1}}, ["data", "style", "eventData"]),
    ({"eventData": None}, ["data", "style"]),
    ({"eventData": EqualsEverything()}, ["data", "style", "eventData"]),
    ({"eventData": 0, "style": "color: red", "key": "k1"}, ["data", "style", "eventData"]),
])
def test_options_keys(client, kwargs, keys):
    h = tmod.template("<p/>", **kwargs)
    content = record_of(client, h)["content"]
    assert list(content["options"]) == keys
    assert content["options"]["style"] == kwargs.get("style", "")
    assert content["key"] == kwargs.get("key", "")


def test_callers_handlers_gain_sync_data(client):
    def mine(state, value):
        pass

    handlers = {"sync_data": mine, "click": print}
    h = tmod.template("<p/>", handlers=handlers)
    assert record_of(client, h)["handlers"] is handlers
    assert handlers["click"] is print and handlers["sync_data"] is not mine
    sync = handlers["sync_data"]
    assert sync.__qualname__ == "template.<locals>.default_sync_data"
    assert list(inspect.signature(sync).parameters) == ["state", "value"]
    again = {}
    tmod.template("<p/>", handlers=again)
    assert again["sync_data"] is not sync


def test_page_store_as_data_is_refused(client, capsys):
    handlers = {}
    store = session.page_vars()
    assert tmod.template("<p/>", data=store, handlers=handlers) is None
    assert capsys.readouterr().out == "can not use lk.store as data in template method\n"
    assert handlers == {} and client.manager.components == {} and testkit.printed() == []


def test_second_positional_argument_is_refused(client):
    with pytest.raises(TypeError) as e:
        tmod.template("<p/>", {"a": 1})
    assert str(e.value) == "template() takes 1 positional argument but 2 were given"


def test_runtime_is_imported_on_every_call(client, monkeypatch):
    main = importlib.import_module("lumenkit.lk_core.main")
    seen = []
    real = main.update_cm
    monkeypatch.setattr(main, "update_cm", lambda cid: (seen.append(cid), real(cid)))
    h = tmod.template("<p/>", data={"a": 1})
    h.a = 2
    assert seen == [h.id, h.id]


# ---- the handle -----------------------------------------------------------------------------

def test_writing_a_data_key_pushes_twice(client):
    h = tmod.template("<p/>", data={"a": 1})
    h.a = 5
    assert data_of(client, h)["a"] == 5 and h.a == 5
    assert client.updates == [h.id, h.id]


# data, name, lands as a handle attribute
NON_KEYS = [
    ({"a": 1}, "b"),
    ({}, "title"),
    ({"a": 1}, "_private"),
]


@pytest.mark.parametrize("data, name", NON_KEYS)
def test_other_names_become_handle_attributes(client, data, name):
    h = tmod.template("<p/>", data=data)
    setattr(h, name, 9)
    assert vars(h)[name] == 9 and getattr(h, name) == 9
    assert dict(data_of(client, h)) == data and client.updates == []


def test_reads_of_unknown_names_give_none(client):
    h = tmod.template("<p/>", data={"a": 1, "options": {"width": 3}})
    assert h.nothing is None and h._nothing is None
    assert h.width == 3 and callable(h.items)


def test_write_reaching_an_option_of_the_data(client):
    h = tmod.template("<p/>", data={"a": 1, "options": {"width": 1, "max-width": 1}})
    h.width = 4
    data = data_of(client, h)
    assert data["options"] == {"width": 4, "max-width": 1} and data["width"] == 4
    assert client.updates == [h.id]
    h.max_width = 5               # the dictionary reads no option of that name: a handle attribute
    assert vars(h)["max_width"] == 5 and "max_width" not in data


def test_write_of_a_dictionary_method_name_lands_in_the_data(client):
    h = tmod.template("<p/>", data={"a": 1})
    h.items = ["x"]
    assert data_of(client, h)["items"] == ["x"] and "items" not in vars(h)
    assert client.updates == [h.id]


@pytest.mark.parametrize("make, kept", [
    (lambda: {"x": 1}, False),
    (lambda: AutoUpdateDict(None, {"x": 1}), True),
    (lambda: vmod.AutoUpdateDict(None, {"x": 1}), False),
], ids=["plain", "template dict", "vuetify dict"])
def test_assigning_data(client, make, kept):
    h = tmod.template("<p/>", data={"a": 1})
    value = make()
    h.data = value
    stored = data_of(client, h)
    assert (stored is value) is kept and type(stored) is AutoUpdateDict and stored == {"x": 1}
    assert h.data is stored and h.prop is stored and vars(h)["_myprops__data"] is stored
    assert client.updates == [h.id]
    if not kept:
        stored["y"] = 2            # the copy calls back into this handle
        assert client.updates == [h.id, h.id]


def test_data_key_named_data(client):
    h = tmod.template("<p/>", data={"data": 1})
    h.data = 7
    whole = data_of(client, h)
    assert whole == {"data": 7} and h.data is whole
    assert client.updates == [h.id, h.id]


def test_prop_has_no_setter_unless_the_data_takes_the_name(client):
    h = tmod.template("<p/>", data={"a": 1})
    with pytest.raises(AttributeError):
        h.prop = {}
    k = tmod.template("<p/>", data={"prop": 1})
    k.prop = 2
    assert data_of(client, k)["prop"] == 2


def test_reads_go_back_to_the_record(client):
    h = tmod.template("<p/>", data={"a": 1})
    replacement = AutoUpdateDict(None, {"a": 2})
    record_of(client, h)["content"]["options"]["data"] = replacement
    assert h.a == 1               # attribute reads use the dictionary as last refreshed
    assert h.data is replacement and h.a == 2


def test_sync_data_merges_then_reassigns(client):
    h = tmod.template("<p/>", data={"a": 1, "b": 1})
    sync = record_of(client, h)["handlers"]["sync_data"]
    before = data_of(client, h)
    assert sync(h, {"a": 2}) is None
    assert data_of(client, h) is before and before == {"a": 2, "b": 1}
    assert client.updates == [h.id, h.id]
    with pytest.raises(AttributeError):
        sync(object(), {})
    with pytest.raises((TypeError, ValueError)):
        sync(h, 5)


def test_data_already_a_template_dictionary_keeps_its_callback(client):
    calls = []
    given = AutoUpdateDict(lambda: calls.append(1), {"a": 1})
    h = tmod.template("<p/>", data=given)
    assert data_of(client, h) is given
    h.a = 2
    assert calls == [1] and client.updates == [h.id]


def test_dispatched_sync_event(client):
    h = tmod.template("<p/>", data={"a": 1})
    record = record_of(client, h)

    async def dispatch():
        record["handlers"]["sync_data"](h, {"a": 3})

    with testkit.running_loop() as loop:
        loop.run(dispatch())
    assert h.a == 3


def test_sync_event_through_the_dispatcher(client):
    # The dispatcher hands a two-parameter handler the session state: the handle stands in.
    h = tmod.template("<p/>", data={"a": 1, "b": 1})
    before = data_of(client, h)
    testkit.deliver(client, h.id, "sync_data", {"a": 3})
    assert data_of(client, h) is before and before == {"a": 3, "b": 1} and h.a == 3
    assert client.updates == [h.id, h.id]
    assert [f for f in client.frames() if isinstance(f, dict) and f.get("func") == "notify"] == []


# ---- the callback dictionary ----------------------------------------------------------------

def test_construction_calls_nothing():
    log = []
    d = Recording(log, {"a": 1}, b=2)
    assert d == {"a": 1, "b": 2} and d.a == 1 and d["a"] == 1 and log == []
    assert "_update_callback" in vars(d)
    with pytest.raises(TypeError) as e:
        AutoUpdateDict()
    assert str(e.value) == "AutoUpdateDict.__init__() missing 1 required positional argument: 'update_callback'"
    assert AutoUpdateDict(update_callback=None, a=1) == {"a": 1}


@pytest.mark.parametrize("write, expected", [
    (lambda d: d.__setitem__("x", 1), [("callback",), ("hook", "x", 1)]),
    (lambda d: d.update({"a": 1}, b=2), [("callback",)]),
    (lambda d: d.update(), [("callback",)]),
    (lambda d: d.__delitem__("k"), []),
    (lambda d: d.pop("k"), []),
    (lambda d: d.clear(), []),
    (lambda d: d.setdefault("z", 1), []),
    (lambda d: d.__ior__({"z": 1}), []),
    (lambda d: dict.__setitem__(d, "z", 1), []),
])
def test_which_writes_call_back_and_hook(write, expected):
    log = []
    d = Recording(log, {"k": 0})
    write(d)
    assert log == expected


def test_without_callback_only_the_hook_runs():
    log = []
    d = Recording(log)
    d._update_callback = None
    d["x"] = 1
    assert log == [("hook", "x", 1)]


def test_hook_writing_through_item_write_nests():
    log = []

    class Mirroring(Recording):
        def _on_item_set(self, key, value):
            super()._on_item_set(key, value)
            if key == "x":
                AutoUpdateDict.__setitem__(self, "copy", value)
                dict.__setitem__(self, "quiet", value)

    d = Mirroring(log)
    d["x"] = 1
    assert log == [("callback",), ("hook", "x", 1), ("callback",), ("hook", "copy", 1)]
    assert d == {"x": 1, "copy": 1, "quiet": 1}


def test_failures_after_the_store():
    log = []

    def failing():
        raise RuntimeError("callback")

    d = Recording(log)
    d._update_callback = failing
    with pytest.raises(RuntimeError):
        d["x"] = 1
    assert d["x"] == 1 and log == []
    d._update_callback = "not callable"
    with pytest.raises(TypeError):
        d["y"] = 1
    assert d["y"] == 1

    class FailingHook(AutoUpdateDict):
        def _on_item_set(self, key, value):
            raise KeyError(key)

    calls = []
    e = FailingHook(lambda: calls.append(1))
    with pytest.raises(KeyError):
        e["z"] = 1
    assert e["z"] == 1 and calls == [1]


def test_attribute_reads_of_the_dictionary():
    d = AutoUpdateDict(None, {"a": 1, "keys": 2, "options": {"a": 3, "w": 4}})
    assert d.a == 1 and d.w == 4 and d.options == {"a": 3, "w": 4} and callable(d.keys)
    with pytest.raises(AttributeError) as e:
        d.missing
    assert str(e.value) == "'AutoUpdateDict' object has no attribute 'missing'"
    assert getattr(d, "missing", "default") == "default"
    bad = AutoUpdateDict(None, {"options": 5})
    with pytest.raises(TypeError):
        bad.x


# options before, name, options after
OPTION_WRITES = [
    ({"max-width": 1}, "max_width", {"max-width": 5}),
    ({}, "new_opt", {"new_opt": 5}),
    ({"a_b": 1, "a-b": 2}, "a_b", {"a_b": 5, "a-b": 2}),
]


@pytest.mark.parametrize("options, name, after", OPTION_WRITES)
def test_attribute_writes_reach_options(options, name, after):
    log = []
    d = Recording(log, {"options": options})
    setattr(d, name, 5)
    assert d["options"] == after and d[name] == 5
    assert log == [("callback",), ("hook", name, 5)]


def test_attribute_writes_of_the_instance_attribute_and_without_options():
    log = []
    d = Recording(log)
    calls = []
    d._update_callback = lambda: calls.append(1)
    assert "_update_callback" not in d and log == []
    d.plain = 1
    assert d["plain"] == 1 and calls == [1] and log == [("hook", "plain", 1)]
    bad = AutoUpdateDict(None, {"options": ("a",)})
    with pytest.raises(TypeError):
        bad.b = 1
    assert "b" not in bad


# ---- loadvue --------------------------------------------------------------------------------

def test_loadvue_matches_the_vuetify_one(client, monkeypatch):
    text = "<template>你好</template>"
    h = tmod.loadvue(text, data={"d": 1}, handlers={"x": print})
    record = record_of(client, h)
    assert record["type"] == "vue_file" and list(record["content"]) == ["vuefile", "data"]
    assert record["content"]["vuefile"] == "data:text/plain;base64," + base64.b64encode(text.encode()).decode()
    assert type(h).__qualname__ == "loadvue.<locals>.myprops" and isinstance(h, tmod.props)
    h.data = new = {"d": 2}
    assert record["content"]["data"] is new and h.data is new and client.updates == [h.id]
    monkeypatch.setattr(utils, "convertPath2Url", lambda path: "url:" + path)
    assert record_of(client, tmod.loadvue("<x/>", path="a.vue"))["content"]["vuefile"] == "url:a.vue"


def test_loadvue_imports_the_path_helper_only_for_a_path(client, monkeypatch):
    monkeypatch.delattr(utils, "convertPath2Url")
    assert tmod.loadvue("") is not None
    with pytest.raises(ImportError, match="convertPath2Url"):
        tmod.loadvue(path="a.vue")
    with pytest.raises(AttributeError):
        tmod.loadvue()
