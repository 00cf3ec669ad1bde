"""Page navigation, refresh, page records and per-page values."""
import asyncio
import threading

import pytest

import pagewire
from lumenkit.standin import testkit


def add_records(pages):
    """One record per page name, registered as if created on that page; their ids in order."""
    ids = []
    for page in pages:
        pagewire.set_context_var(pagewire.context_page, page)
        ids.append(pagewire.getcm().add_component("x", {"page": page})["id"])
    pagewire.set_context_var(pagewire.context_page, "main")
    return ids


def pages_left():
    return [r["page"] for r in pagewire.getcm().components.values()]


@pytest.mark.parametrize("args, kwargs, payload, cp", [
    (("a/b.py",), {}, {"pagename": "a/b", "pagetitle": "", "reload": False}, "second_a/b"),
    (("main",), {"pagetitle": "Home"}, {"pagename": "main", "pagetitle": "Home", "reload": False}, "main"),
    (("header_bar",), {}, {"pagename": "header_bar", "pagetitle": "", "reload": False}, "header_bar"),
    (("about", "T", "yes"), {}, {"pagename": "about", "pagetitle": "T", "reload": "yes"}, "second_about"),
])
def test_openpage_sends_and_sets_the_current_page(sent, args, kwargs, payload, cp):
    assert pagewire.openpage(*args, **kwargs) is None
    assert sent() == [{"type": "server_command", "func": "openpage", "data": payload}]
    assert pagewire.config.cp == cp


@pytest.mark.parametrize("name, reload, left", [
    ("a/b", True, ["main", "second_a/b", "second_header_bar", "header_bar"]),
    ("a/b.py", 1, ["main", "second_a/b", "second_header_bar", "header_bar"]),
    ("main", True, ["second_a___b", "second_a/b", "second_header_bar", "header_bar"]),
    ("header_bar", True, ["main", "second_a___b", "second_a/b", "header_bar"]),
    ("a/b", "yes", ["main", "second_a___b", "second_a/b", "second_header_bar", "header_bar"]),
    ("a/b", False, ["main", "second_a___b", "second_a/b", "second_header_bar", "header_bar"]),
])
def test_openpage_reload_purges_that_page(client, monkeypatch, name, reload, left):
    collected = []
    monkeypatch.setattr(pagewire.gc, "collect", lambda: collected.append(True))
    add_records(["main", "second_a___b", "second_a/b", "second_header_bar", "header_bar"])
    pagewire.openpage(name, reload=reload)
    assert pages_left() == left
    assert collected == ([True] if reload == True else [])  # noqa: E712 (equality is the rule)


def test_openpage_reload_with_a_record_without_page_changes_nothing(client):
    add_records(["main"])
    pagewire.getcm().components["bad"] = {"id": "bad"}
    with pytest.raises(KeyError):
        pagewire.openpage("main", reload=True)
    assert len(pagewire.getcm().components) == 2


def test_openpage_rejects_a_name_that_is_not_text(client):
    with pytest.raises(AttributeError):
        pagewire.openpage(3)


@pytest.mark.parametrize("page, route", [
    ("second_a___b", "a/b"),
    ("main", "main"),
    ("second_x___second_y", "x/second_y"),      # only the prefix goes
])
def test_reload_page_reopens_the_current_route(client, monkeypatch, page, route):
    opened = []
    monkeypatch.setattr(pagewire, "openpage", lambda *a, **k: opened.append((a, k)))
    pagewire.set_context_var(pagewire.context_page, page)
    pagewire.reload_page()
    assert opened == [((route,), {"reload": True})]


def test_refresh_sends_one_server_mutation(client, sent):
    client.add_mutation({"op": "set"})
    comp = pagewire.getcm().add_component("x", {"k": {1, 2}})
    pagewire.refresh()
    frames = sent()
    assert frames == [{"type": "server_mutation", "mutations": [{"op": "set"}],
                       "components": {comp["id"]: {**comp, "content": {"k": True}}}}]


@pytest.mark.parametrize("call, expected", [
    (lambda: pagewire.refresh(), [None]),
    (lambda: pagewire.refresh_page(taskid=7), [7]),
    (lambda: pagewire.refresh("page", taskid=3, other=1), [3]),
])
def test_refresh_page_passes_the_task_id(client, monkeypatch, call, expected):
    seen = []
    monkeypatch.setattr(pagewire, "get_active_components", lambda state, taskid: seen.append(taskid) or {})
    call()
    assert seen == expected


def test_refresh_page_with_another_session_state(client, loop):
    other = testkit.new_client()
    other.add_mutation("theirs")
    testkit.use(client)
    pagewire.refresh_page(session_state=other.session_state)
    loop.flush()
    assert client.frames()[0]["mutations"] == ["theirs"]


def test_refresh_page_as_writes_past_the_queue(client, loop):
    client.add_mutation(1)
    pagewire.getcm().add_component("x", {"v": object()})
    assert loop.run(pagewire.refresh_page_as(client.session_state, "ignored")) is None
    assert pagewire.message_queue.qsize() == 0
    frame = client.frames()[0]
    assert list(frame) == ["type", "mutations", "components"]
    assert frame["mutations"] == [1] and list(frame["components"].values())[0]["content"] == {"v": True}


def test_refresh_page_as_needs_a_socket_entry(client, loop):
    with pytest.raises(KeyError):
        loop.run(pagewire.refresh_page_as({"no": "socket"}))


def test_refresh_page_as_failing_send_reaches_the_caller(client, loop):
    client.socket.fail = True
    with pytest.raises(ConnectionError):
        loop.run(pagewire.refresh_page_as(client.session_state))
    assert testkit.printed() == []


PAGES = ["main", "second_docs___intro", "second_docs/intro", "second_about"]


@pytest.mark.parametrize("name, left", [
    ("docs/intro", ["main", "second_docs/intro", "second_about"]),
    ("about", ["main", "second_docs___intro", "second_docs/intro"]),
    ("main", ["second_docs___intro", "second_docs/intro", "second_about"]),
])
def test_clear_page_cm_uses_the_record_name_of_the_page(client, sent, name, left):
    add_records(PAGES)
    assert pagewire.clear_page_cm(name) is None
    assert pages_left() == left
    assert sent() == []


def test_restore_page_cm_resets_to_fresh_copies(client):
    kept, extra, other = add_records(["second_docs___intro", "second_docs___intro", "main"])
    reference = {"id": kept, "page": "second_docs___intro", "content": {"deep": [1]}}
    pagewire.cm.components[kept] = reference
    pagewire.getcm().components[kept]["content"] = {"changed": True}
    pagewire.restore_page_cm("docs/intro")
    components = pagewire.getcm().components
    assert list(components) == [kept, other]
    assert components[kept] == reference
    assert components[kept] is not reference
    assert components[kept]["content"]["deep"] is not reference["content"]["deep"]


def test_restore_page_cm_with_a_record_without_page(client):
    first, orphan = add_records(["main", "main"])
    reference = {"id": first, "page": "main", "content": {"fresh": True}}
    pagewire.cm.components[first] = reference
    pagewire.getcm().components["bad"] = {"id": "bad"}
    with pytest.raises(KeyError):
        pagewire.restore_page_cm("main")
    components = pagewire.getcm().components
    assert list(components) == [first, orphan, "bad"]      # the copy stays, nothing removed
    assert components[first] == reference and components[first] is not reference


def test_clear_page_cm_with_a_record_without_page_removes_nothing(client):
    add_records(["main", "main"])
    pagewire.getcm().components["bad"] = {"id": "bad"}
    with pytest.raises(KeyError):
        pagewire.clear_page_cm("main")
    assert len(pagewire.getcm().components) == 3


def test_get_true_clientid(client, loop):
    async def inside():
        return pagewire.get_true_clientid()

    async def untracked():
        return await asyncio.ensure_future(inside())     # a task the runtime never entered
    assert loop.run(inside()) == client.id
    assert pagewire.get_true_clientid() is None
    with pytest.raises(KeyError):
        loop.run(untracked())
    seen = []
    worker = threading.Thread(target=lambda: seen.append(pagewire.get_true_clientid()))
    worker.start(), worker.join()
    assert seen == [None]  # a thread without an event loop


def test_modules_keeps_one_value_per_page():
    modules = pagewire.modules
    assert isinstance(modules, pagewire.mymodules)
    assert modules.get("never") is None
    value = object()
    assert modules.add("main", value) is None
    assert modules.get("main") is value
    fresh = pagewire.mymodules()
    assert vars(fresh) == {"_data": {}}
    replacement = {"p": 1}
    fresh.add("_data", replacement)
    assert fresh._data is replacement and fresh.get("p") == 1
