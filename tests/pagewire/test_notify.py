"""Notifications, show and hide in batches, debug snapshots and system requests."""
import pytest

import pagewire
from lumenkit.standin import testkit
from lumenkit.standin.testkit import new_client, printed

MISSING = object()


def component(style=MISSING, options=True):
    content = {"template": "<div/>"}
    if options:
        content["options"] = {} if style is MISSING else {"style": style}
    return pagewire.props(pagewire.getcm().add_component("vuetify", content, None))


def style_of(handle):
    return pagewire.getcm().components[handle.id]["content"]["options"]["style"]


@pytest.mark.parametrize("args, kwargs, data", [
    (("T", "M"), {}, {"title": "T", "msg": "M", "type": "", "duration": 4500, "position": "top-right",
                      "dangerouslyUseHTMLString": False}),
    (("T", "M", "success", 1, "bottom-left", True), {},
     {"title": "T", "msg": "M", "type": "success", "duration": 1, "position": "bottom-left",
      "dangerouslyUseHTMLString": True}),
    ((), {"msg": 2, "title": 1, "type": None}, {"title": 1, "msg": 2, "type": None, "duration": 4500,
                                                 "position": "top-right", "dangerouslyUseHTMLString": False}),
])
def test_notify_payload(sent, args, kwargs, data):
    assert pagewire.notify(*args, **kwargs) is None
    frames = sent()
    assert frames == [{"type": "server_command", "func": "notify", "data": data}]
    assert list(frames[0]["data"]) == list(data)


@pytest.mark.parametrize("args", [("only",), tuple("1234567")])
def test_notify_argument_count(client, args):
    with pytest.raises(TypeError):
        pagewire.notify(*args)


@pytest.mark.parametrize("style, shown, hidden", [
    ("color:red;display:none", "color:red;display:block", "color:red;display:none"),
    (MISSING, "display:block", "display:none"),
    ("", "display:block", "display:none"),
    (";;", "display:block", "display:none"),
    ("{color:red}", "color:red;display:block", "color:red;display:none"),
    ("width: 100%", "width: 100%;display:block", "width: 100%;display:none"),
    ("color:red; display:none", "color:red; display:none;display:block", "color:red; display:none;display:none"),
    ("a:1;a:2;b:3", "a:2;b:3;display:block", "a:2;b:3;display:none"),
    # declarations whose value holds a ":" and empty declarations are valid CSS
    ("background:url(https://x/y.png)", "background:url(https://x/y.png);display:block",
     "background:url(https://x/y.png);display:none"),
    ("color:red;;;width:1px", "color:red;width:1px;display:block", "color:red;width:1px;display:none"),
    ("{}", "display:block", "display:none"),
    ("color:red; ;width:1px", "color:red;width:1px;display:block", "color:red;width:1px;display:none"),
])
def test_show_and_hide_rewrite_the_inline_style(client, style, shown, hidden):
    handle = component(style)
    pagewire.show(handle)
    assert style_of(handle) == shown
    again = component(style)
    pagewire.hide(again)
    assert style_of(again) == hidden


def test_show_then_hide_queues_the_id_twice(client, commands, sent):
    handle = component("color:red")
    pagewire.show(handle)
    pagewire.hide(handle)
    assert style_of(handle) == "color:red;display:none"
    pagewire.batch_process()
    assert sent()[0]["data"] == {"show": [handle.id], "hide": [handle.id]}


@pytest.mark.parametrize("make, error", [
    (lambda: component("color red"), ValueError),
    (lambda: component(5), AttributeError),
    (lambda: component(options=False), KeyError),
    (lambda: object(), AttributeError),
    (lambda: pagewire.props({"id": "nowhere"}), KeyError),
])
def test_show_failures_change_and_queue_nothing(client, sent, make, error):
    handle = make()
    before = dict(pagewire.getcm().components)
    with pytest.raises(error):
        pagewire.show(handle)
    assert pagewire.getcm().components == before
    pagewire.batch_process()
    assert sent()[0]["data"] == {"show": [], "hide": []}


def test_batch_process_sends_the_pending_dict_and_starts_new_lists(client, commands):
    handle = component()
    pagewire.show(handle)
    pagewire.batch_process()
    first = commands[-1][1]
    assert commands[-1][0] == "batch_process" and first == {"show": [handle.id], "hide": []}
    assert list(first) == ["show", "hide"]
    pagewire.hide(handle)
    pagewire.batch_process()
    assert first == {"show": [handle.id], "hide": []}          # never changed once sent
    assert commands[-1][1] == {"show": [], "hide": [handle.id]}


def test_batches_stay_with_their_client(loop):
    alice, bob = new_client(), new_client()
    testkit.use(alice)
    a = component()
    pagewire.show(a)
    testkit.use(bob)
    b = component()
    pagewire.hide(b)
    pagewire.batch_process()
    testkit.use(alice)
    pagewire.batch_process()
    loop.flush()
    assert [f["data"] for f in bob.frames()] == [{"show": [], "hide": [b.id]}]
    assert [f["data"] for f in alice.frames()] == [{"show": [a.id], "hide": []}]


def test_dropped_batch_keeps_its_ids(loop):
    offline = new_client(socket=False)
    handle = component()
    pagewire.show(handle)
    pagewire.batch_process()
    assert printed() == ["[pagewire] WebSocket连接无效，无法发送"]
    offline.socket = pagewire.socket_pools[offline.id] = testkit.FakeSocket()
    pagewire.batch_process()
    pagewire.batch_process()
    loop.flush()
    assert [f["data"] for f in offline.frames()] == [{"show": [handle.id], "hide": []}, {"show": [], "hide": []}]


def leave(client):
    """The browser tab closed: the runtime forgets the client's socket and manager."""
    pagewire.socket_pools.pop(client.id, None)
    pagewire.cm_pools.pop(client.id, None)


@pytest.mark.parametrize("last_call", [pagewire.show, pagewire.hide, lambda handle: pagewire.batch_process()],
                         ids=["show", "hide", "batch_process"])
def test_pending_lists_of_departed_clients_are_dropped(loop, last_call):
    stays = new_client()
    kept = component()
    pagewire.show(kept)
    offline = new_client(socket=False)  # still held by the runtime: its ids wait
    waiting = component()
    pagewire.show(waiting)
    for _ in range(300):
        leaving = new_client()
        pagewire.hide(component())
        leave(leaving)
        assert len(pagewire._batch_pending) <= 3  # the one that left goes at the next call
    testkit.use(stays)
    last_call(kept)
    assert set(pagewire._batch_pending) <= {stays.id, offline.id}
    pagewire.batch_process()
    offline.socket = pagewire.socket_pools[offline.id] = testkit.FakeSocket()
    testkit.use(offline)
    pagewire.batch_process()
    loop.flush()
    assert stays.frames()[0]["data"]["show"][0] == kept.id
    assert [f["data"] for f in offline.frames()] == [{"show": [waiting.id], "hide": []}]


def test_debug_sends_only_the_caller_s_data(loop):
    other = new_client()
    component()
    me = new_client()
    mine = component()
    pagewire.cm.components["ref"] = {"id": "ref"}
    assert pagewire.debug("ignored", 1) is None
    loop.flush()
    data = me.frames()[0]["data"]
    assert list(data) == ["cm_pools", "cm_pools_len", "cm comp", "cm com_len", "cm", "cm len", "clientid"]
    assert data["cm_pools"] == {me.id: True} and data["cm_pools_len"] == 1
    assert list(data["cm comp"]) == [mine.id] and data["cm com_len"] == 1
    assert data["cm"] == {"ref": {"id": "ref"}} and data["cm len"] == 1
    assert data["clientid"] == me.id
    assert other.id not in str(me.socket.sent)


def test_debug_takes_no_keywords(client):
    with pytest.raises(TypeError, match="debug\\(\\) got an unexpected keyword argument 'x'"):
        pagewire.debug(x=1)


@pytest.mark.parametrize("args, kwargs, data", [
    (("x",), {"a": 1}, {"a": 1, "apiname": "x"}),
    ((), {"command": "y"}, {"apiname": "y"}),
    (("z",), {"apiname": "old", "b": 2}, {"apiname": "z", "b": 2}),
])
def test_system_api_payload(sent, args, kwargs, data):
    pagewire.system_api(*args, **kwargs)
    got = sent()[0]
    assert got["func"] == "system_api" and got["data"] == data and list(got["data"]) == list(data)


def test_system_api_needs_a_command(client):
    with pytest.raises(TypeError):
        pagewire.system_api(a=1)
