"""Sidebar and conditional containers on the component manager's container stack."""
import pytest

import lumenkit as lk
import pagewire


def stack():
    return pagewire.getcm().container_stack


def test_sidebar_without_keywords(client):
    sb = pagewire.sidebar()
    record = sb.resource
    assert record["type"] == "sidebar" and record["content"] == {"options": {}} and record["handlers"] is None
    assert sb.system_files is False
    assert type(sb).__bases__ == (object,)
    assert sb.testme() is None


def test_sidebar_options_are_the_keyword_dictionary(client):
    handlers = {"click": print}
    sb = pagewire.sidebar(handlers=handlers, style="width: 90%", system_files=True)
    assert sb.resource["handlers"] is handlers
    assert sb.resource["content"]["options"] == {"handlers": handlers, "style": "width: 90%", "system_files": True}
    assert sb.system_files is True


def test_sidebar_opens_and_closes(client):
    sb = pagewire.sidebar()
    with sb as opened:
        assert opened == sb.resource["id"] and stack() == [opened]
    assert stack() == []
    assert sb.enter() == sb.resource["id"] and sb.exit() is None
    with pytest.raises(ValueError):
        with sb:
            raise ValueError("inside")
    assert stack() == []
    assert len(pagewire.getcm().components) == 1
    assert sb.enter.__doc__.strip() == "进入容器上下文，替代 with 语句"
    assert sb.exit.__doc__.strip() == "退出容器上下文，替代 with 语句"


def test_sidebar_close_with_an_empty_stack(client):
    with pytest.raises(IndexError):
        pagewire.sidebar().exit()


def test_when_registers_only_when_entered(client):
    condition = object()
    manager = pagewire.when(condition, style="x")
    assert pagewire.getcm().components == {}
    with manager as record:
        assert stack() == [record["id"]]
        assert record["content"] == {"when_condition": False, "options": {"style": "x"}}
        assert record["handlers"] is None and record["condition"] is condition
    assert stack() == []


def test_when_pops_and_passes_the_error_on(client):
    with pytest.raises(KeyError):
        with pagewire.when(conditioner=True):
            raise KeyError("x")
    assert stack() == [] and len(pagewire.getcm().components) == 1


def test_sidebar_inside_when_nests_on_the_stack(client):
    sb = pagewire.sidebar()
    with pagewire.when(object()) as block:
        with sb as sidebar_id:
            assert stack() == [block["id"], sidebar_id]
        assert stack() == [block["id"]]
    assert stack() == []


def test_when_calls_make_new_records(client):
    for _ in range(2):
        with pagewire.when(True):
            pass
    assert [r["content"]["when_condition"] for r in pagewire.getcm().components.values()] == [False, False]


def test_page_script_with_sidebar_when_and_namespaced_style(client):
    """A page script: a sidebar holding a conditional block, and a style confined to its page."""
    pagewire.openpage("docs/intro")
    pagewire.set_context_var(pagewire.context_page, "second_docs___intro")
    shown = lk.State(open=True) if not getattr(lk.State, "not_built", False) else {"open": True}
    sb = lk.sidebar(position="left", shared=True, system_files=True, style="width: 90%")
    with sb as sidebar_id:
        lk.html("<h3>Menu</h3>")
        with lk.when(shown) as block:
            lk.html("<p>details</p>")
            with lk.group(visible=True) as inner:
                assert inner is None
                lk.html("<i>deep</i>")
        lk.html("<hr>")
    style = lk.css(".item { color: red; }", use_namespace=True, scoped=True)

    records = list(client.manager.components.values())
    parents = {r["content"].get("html", r["type"]): r["parent"] for r in records}
    group_id = next(r["id"] for r in records if r["type"] == "vuetify")
    assert parents == {"sidebar": None, "<h3>Menu</h3>": sidebar_id, "when": sidebar_id,
                       "<p>details</p>": block["id"], "vuetify": block["id"], "<i>deep</i>": group_id,
                       "<hr>": sidebar_id, "<style>#second_docs\\/intro .item { color: red; }</style>": None}
    assert client.record(style)["content"]["is_root_style"] is False
    assert {r["page"] for r in records} == {"second_docs___intro"}
    assert stack() == []
    assert client.record(sb.resource)["content"]["options"]["system_files"] is True
