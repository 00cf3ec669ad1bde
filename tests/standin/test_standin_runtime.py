"""The stand-in runtime: records, containers, clients and context, sockets, console, events."""
import json
import pathlib

import pytest

import lumenkit
import lk_core
import lk_ui
from lk_core.base import Event
from lk_core.component import props
from lk_core.container import inner_context
from lk_core.main import LocalStorage, getcm, update_cm
from lk_core.print import myprint
from lk_core.session import get_session_state, getclientid, page_vars
from lk_core.utils import convertPath2Url, handle_event_data
from lumenkit.standin import testkit
from lumenkit.standin.testkit import new_client, printed, use

BASE_KEYS = ["id", "type", "page", "content", "handlers", "sent", "parent"]




# -- records -----------------------------------------------------------------

CONTENT = {"options": {"size": 1}}
HANDLERS = {"click": print}
COND = object()


@pytest.mark.parametrize("args, kwargs, extra_keys", [
    (("html", CONTENT, HANDLERS), {}, []),
    (("space",), {"content": CONTENT, "handlers": HANDLERS}, []),
    (("when", CONTENT, HANDLERS, COND), {}, ["condition"]),
    (("echarts",), {"content": CONTENT, "handlers": HANDLERS, "width": "5px"}, ["width"]),
], ids=["positional", "keywords", "condition", "extra-keywords"])
def test_add_component_record(args, kwargs, extra_keys):
    new_client()
    lk_core.set_context_var(lk_core.context_page, "second_a___b")
    record = getcm().add_component(*args, **kwargs)
    assert list(record) == BASE_KEYS + extra_keys
    assert record["type"] == args[0] and record["page"] == "second_a___b"
    assert record["content"] is CONTENT and record["handlers"] is HANDLERS
    assert record["sent"] is False and record["parent"] is None
    assert getcm().components[record["id"]] is record
    assert record.get("condition", COND) is COND


def test_add_component_defaults_and_fresh_ids():
    new_client()
    records = [getcm().add_component("video") for _ in range(20)]
    assert all(r["content"] is None and r["handlers"] is None for r in records)
    ids = [r["id"] for r in records]
    assert len(set(ids)) == 20 and all(isinstance(i, str) and len(i) < 10 for i in ids)
    with pytest.raises(TypeError):
        getcm().add_component("echarts", content={}, id="mine")


def test_components_land_in_the_innermost_open_container():
    client = new_client()
    with lk_ui.row() as row:
        first = lk_ui.text("a")
        with inner_context(row.id, 0, "left", owner="markdown") as area:
            inside = lk_ui.text("b")
        after = lk_ui.text("c")
    outside = lk_ui.text("d")
    assert (area.parent_id, area.key, area.element_id, area.owner) == (row.id, 0, "left", "markdown")
    assert [r["id"] for r in client.children(row)] == [first.id, after.id]
    assert [r["id"] for r in client.children(area)] == [inside.id]
    assert client.record(outside)["parent"] is None
    assert getcm().container_stack == []


def test_container_block_pops_when_it_raises():
    new_client()
    area = inner_context("p", 1, "x")
    area.label = "tab"        # area handles take new attributes
    with pytest.raises(ValueError), area:
        assert getcm().container_stack == [area.id]
        raise ValueError
    assert getcm().container_stack == []


# -- handles -----------------------------------------------------------------

def test_props_handle_from_record_or_handle():
    client = new_client()
    seen = []

    class Watched(props):
        def __setattr__(self, name, value):
            seen.append(name)
            super().__setattr__(name, value)

    record = getcm().add_component("html", {})
    handle = Watched(record)
    again = props(handle)
    again.extra = 1
    assert handle.id == again.id == record["id"] and seen == ["id"]
    assert again.update_cm() is None
    assert client.updates == [record["id"]] and record["sent"] is True


# -- clients and context -----------------------------------------------------

def test_each_client_has_its_own_manager_session_and_socket():
    a = new_client()
    b = new_client(socket=False)
    assert lk_core.session.getclientid() == b.id
    b_record = getcm().add_component("text")
    use(a)
    a_record = getcm().add_component("text")
    assert getclientid() == a.id
    assert get_session_state() is a.session_state and get_session_state()["socket"] is a.socket
    assert b.session_state["socket"] is None and lk_core.socket_pools == {a.id: a.socket}
    assert lk_core.get_active_components(b.session_state) == {b_record["id"]: b_record}
    assert lk_core.get_active_components(a.session_state) == {a_record["id"]: a_record}
    assert lk_core.cm_pools[a.id] is getcm() is not lk_core.cm_pools[b.id]


def test_unknown_client_gets_a_manager_lazily():
    lk_core.set_context_var(lk_core.ctx_clientid, "from-elsewhere")
    getcm().add_component("text")
    assert list(lk_core.cm_pools) == ["from-elsewhere"]
    assert len(getcm().components) == 1


def test_context_variables_and_their_defaults():
    assert lk_core.get_context_var(lk_core.ctx_clientid) is None
    assert lk_core.get_context_var(lk_core.context_page) == "main"
    kwargs = lk_core.get_context_var(lk_core.context_kwargs)
    kwargs["size"] = 1
    assert lk_core.context_kwargs.get() is kwargs
    assert lk_core.set_context_var(lk_core.context_page, "header_bar") is None
    assert lk_core.context_page.get() == "header_bar"


def test_package_session_and_store_per_client_and_page():
    a = new_client()
    lumenkit.session.row = "home"
    lumenkit.store["k"] = 1
    lumenkit.store.other = 2
    lk_core.set_context_var(lk_core.context_page, "second_x")
    assert isinstance(lumenkit.store, page_vars) and dict(lumenkit.store) == {}
    new_client()
    assert not hasattr(lumenkit.session, "row")
    use(a)
    lk_core.set_context_var(lk_core.context_page, "main")
    assert lumenkit.session.row == "home"
    assert lumenkit.store == {"k": 1, "other": 2} and lumenkit.store.k == 1


def test_unknown_package_attribute_is_an_attribute_error():
    with pytest.raises(AttributeError, match="no_such_name"):
        lumenkit.no_such_name


def test_reset_empties_the_shared_tables_in_place():
    tables = [lk_core.socket_pools, lk_core.cm_pools, lk_core.tasks, lk_core.batch_data,
              lk_core.cm.components, lk_core.get_storage()]
    new_client()
    getcm().add_component("text")
    lk_core.batch_data["show"].append("x")
    lk_core.config.cp = "second_y"
    testkit.reset()
    after = [lk_core.socket_pools, lk_core.cm_pools, lk_core.tasks, lk_core.batch_data,
             lk_core.cm.components, lk_core.get_storage()]
    assert all(x is y for x, y in zip(tables, after))
    assert lk_core.batch_data == {"show": [], "hide": []} and lk_core.config.cp == "main"
    assert lk_core.cm_pools == {} and lk_core.get_context_var(lk_core.ctx_clientid) is None


def test_get_storage_gives_one_object_and_counts_calls():
    assert lk_core.get_storage() is lk_core.get_storage()
    assert testkit.storage_calls() == 2


def test_local_storage_is_per_client():
    new_client()
    LocalStorage().set("k", "v")
    assert LocalStorage().get("k") == "v"
    new_client()
    assert LocalStorage().get("k", "none") == "none"


# -- the fake socket ---------------------------------------------------------

def test_frames_come_back_in_order_and_decoded(loop):
    client = new_client()
    loop.run(client.socket.send_text(json.dumps({"type": "server_command", "data": [1]})))
    loop.run(client.socket.send_bytes(bytearray(b"\x00\xff")))
    loop.run(client.socket.send_text("NaN"))
    assert [type(f) for f in client.socket.sent] == [str, bytes, str]
    frames = client.frames()
    assert frames[:2] == [{"type": "server_command", "data": [1]}, b"\x00\xff"]
    assert frames[2] != frames[2]     # NaN, as the JSON module writes it
    client.clear()
    assert client.frames() == [] and client.updates == []


@pytest.mark.parametrize("method, payload", [("send_text", "x"), ("send_bytes", b"x")])
def test_failing_socket_raises_and_keeps_nothing(loop, method, payload):
    client = new_client()
    client.socket.fail = True
    with pytest.raises(ConnectionError, match="socket closed"):
        loop.run(getattr(client.socket, method)(payload))
    assert client.frames() == []


@pytest.mark.parametrize("method, payload", [("send_text", b"x"), ("send_bytes", "x")])
def test_socket_refuses_the_wrong_frame_type(loop, method, payload):
    client = new_client()
    with pytest.raises(TypeError):
        loop.run(getattr(client.socket, method)(payload))


# -- console -----------------------------------------------------------------

def test_myprint_prints_one_line_and_logs_it(capsys):
    myprint("连接", 1, None, {"a": 1}, color="red", force_verbose=True, end="")
    myprint()
    assert capsys.readouterr().out == "连接 1 None {'a': 1}\n\n"
    assert printed() == ["连接 1 None {'a': 1}", ""]
    testkit.clear_printed()
    assert printed() == []


@pytest.mark.parametrize("send, args, line", [
    (lk_core.send_message, ("notify", {}), "[pagewire] WebSocket连接无效，无法发送"),
    (lk_core.send_binary_message, (b"x",), "[pagewire] WebSocket连接无效，无法发送二进制消息"),
])
def test_send_without_a_socket_prints_and_drops(send, args, line):
    new_client(socket=False)
    assert send(*args) is None
    assert printed() == [line]


# -- events ------------------------------------------------------------------

def event(**attrs):
    e = Event()
    for name, value in attrs.items():
        setattr(e, name, value)
    return e


@pytest.mark.parametrize("attrs, key, expected", [
    ({"value": {"type": "localStorage_sync", "data": {"a": "1"}}}, "type", "localStorage_sync"),
    # the dispatcher's None front data must not hide the payload's entry
    ({"value": {"type": "t", "data": {"a": "1"}}, "data": None}, "data", {"a": "1"}),
    ({"value": {"data": {"a": "1"}}, "data": {"b": 2}}, "data", {"b": 2}),
    ({"value": "text", "type": "localStorage_clear"}, "type", "localStorage_clear"),
    ({"value": {"get": 5, "items": 6}}, "get", 5),
])
def test_event_reads_as_a_mapping(attrs, key, expected):
    e = event(**attrs)
    assert e[key] == expected and e.get(key) == expected and key in e


@pytest.mark.parametrize("value", [None, "text", {"other": 1}])
def test_event_missing_entry(value):
    e = event(value=value)
    with pytest.raises(KeyError):
        e["data"]
    assert e.get("data") is None and e.get("data", {}) == {} and "data" not in e


def test_event_attributes_read_back_as_written():
    stream = object()
    e = event(value=[1], data={"d": 1}, bytes_io=stream, bytes_len=3, index=2)
    assert (e.value, e.data, e.bytes_io, e.bytes_len, e.index) == ([1], {"d": 1}, stream, 3, 2)
    assert handle_event_data(e, None) is e and not hasattr(e, "event_data")
    assert handle_event_data(e, {"route": "x"}).event_data == {"route": "x"}


@pytest.mark.parametrize("path, url", [
    ("media/a b.wav", "/lk_file?path=media/a%20b.wav"),
    (pathlib.PurePosixPath("m/声.mp3"), "/lk_file?path=m/%E5%A3%B0.mp3"),
    ("http://host/a.wav", "http://host/a.wav"),
    ("https://host/a.wav", "https://host/a.wav"),
    ("data:audio/wav;base64,AA==", "data:audio/wav;base64,AA=="),
    ("/srv/app/a.png", "/lk_file?path=/srv/app/a.png"),
])
def test_convert_path_to_url(path, url):
    assert convertPath2Url(path) == url


# -- runtime UI components ---------------------------------------------------

RUNTIME_KINDS = ["audio", "wave_audio", "empty", "grid", "image", "input", "text_input",
                 "textarea", "menu", "overlay", "panel", "row", "col", "center", "slider",
                 "timer", "alert"]


def test_lk_ui_offers_the_65_names_in_import_order():
    assert lk_ui.__all__ == [
        "affix", "anchor", "audio", "soundpane", "wave_audio", "autocomplete", "avatar", "badge",
        "breadcrumb", "button", "button_group", "button_toggle", "card", "section", "container",
        "carousel", "checkbox", "checkboxes", "huewell", "collapse", "columns", "panes",
        "descriptions", "dialog", "divider", "empty", "grid", "markuppane", "icon", "icon_with_bg",
        "image", "input", "text_input", "textarea", "countfield", "link", "choicerows", "markdown",
        "md", "menu", "modalnote", "overlay", "panel", "yesnotip", "radio", "rate", "row", "col",
        "center", "picklist", "slider", "space", "splitter", "switch", "table", "rowpager", "tabs",
        "text", "timer", "video", "upload", "alert", "write", "plot", "tag"]
    for name in lk_ui.__all__:
        component = getattr(lk_ui, name)
        if getattr(component, "not_built", False):
            assert name not in RUNTIME_KINDS + ["text"]
            with pytest.raises(NotImplementedError, match=f"^{name} is not built yet"):
                component()


@pytest.mark.parametrize("kind", RUNTIME_KINDS)
def test_runtime_component_registers_its_kind(kind):
    client = new_client()
    handlers = {"change": print}
    handle = getattr(lk_ui, kind)("arg", style="x", handlers=handlers)
    assert isinstance(handle, props)
    record = client.record(handle)
    assert record["type"] == kind and record["handlers"] is handlers
    assert record["content"] == {"options": {"style": "x"}, "args": ["arg"]}


class FakeState:
    def __init__(self, **values):
        self.values, self.watchers = values, []

    def watch(self, name):
        def register(func):
            self.watchers.append((name, func))
            return func
        return register

    def set(self, name, value):
        self.values[name] = value
        for watched, func in self.watchers:
            if watched == name:
                func(value)


class Binding:
    def __init__(self, state, name):
        self._state, self._attr_name = state, name

    @property
    def value(self):
        return self._state.values[self._attr_name]


def test_text_shows_a_binding_and_follows_it():
    client = new_client()
    state = FakeState(title="one")
    handle = lk_ui.text(Binding(state, "title"), tag="h1", style="s")
    record = client.record(handle)
    assert record["content"] == {"text": "one", "tag": "h1", "options": {"style": "s"}}
    state.set("title", "two")
    assert record["content"]["text"] == "two" and client.updates == [handle.id]
    plain = client.record(lk_ui.text("plain"))
    assert plain["content"]["text"] == "plain" and state.watchers[1:] == []
