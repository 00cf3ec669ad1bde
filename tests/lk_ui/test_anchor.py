"""lk_ui.anchor: an in-page table of contents whose entries scroll smoothly to their targets."""
import html
import importlib
import inspect
import re
import textwrap

import pytest

import lumenkit as lk
from fakebrowser import needs_node, run

anchor_module = importlib.import_module("lumenkit.lk_ui.anchor")
anchor = anchor_module.anchor

CLICK = ("link.href = link.href.replace('#', ''); const anchorEl = $el.ownerDocument.getElementById(link.href); "
         "if (anchorEl) anchorEl.scrollIntoView({ behavior: 'smooth' });")
TEMPLATE = f"""
<el-anchor :offset="70">
    <el-anchor-link
        v-for="link in data.links"
        :href="link.href"
        mark="true"
        \\@click.prevent="{CLICK}"
    >{{{{ link.title }}}}</el-anchor-link>
</el-anchor>
"""


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def test_record(client, css_rules):
    links = [{"href": "#intro", "title": "Intro"}, {"href": "usage", "title": "Usage"}]
    c = anchor(links)
    record = record_of(client)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] is None
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(c.data) == ["links", "_css"] and c.data["links"] is links
    assert css_rules(c.data["_css"]) == [
        (".el-anchor__link", ["font-size : smaller", "color: #606266"]),
        (".el-anchor__link:hover", ["color: #409eff"]),
        (".el-anchor__link.is-active", ["color: #409eff", "font-weight: bold"]),
    ]


def test_template_goes_through_the_modules_dedent(client, monkeypatch):
    seen = []
    monkeypatch.setattr(anchor_module, "dedent", lambda text: seen.append(text) or "<el-anchor/>")
    anchor([])
    assert record_of(client)["content"]["template"] == "<el-anchor/>"
    assert textwrap.dedent(seen[0]) == TEMPLATE


def test_callers_data_is_filled_in_place(client):
    given = {"own": 1}
    links = []
    c = anchor(links, data=given)
    assert list(given) == ["own", "links", "_css"] and given["links"] is links and c.data["own"] == 1


def test_other_keywords_have_no_effect(client):
    anchor([], style="color: red", visible=False, handlers={"click": print}, with_context=False)
    record = record_of(client)
    assert record["content"]["options"]["visible"] is True and record["handlers"] is None
    assert list(record["content"]["options"]["data"]) == ["links", "_css"]


@pytest.mark.parametrize("call, error", [
    (lambda: anchor(), r"^anchor\(\) missing 1 required positional argument: 'links'$"),
    (lambda: anchor([], []), r"^anchor\(\) takes 1 positional argument but 2 were given$"),
    (lambda: anchor([], data=None), "does not support item assignment"),
])
def test_failures_register_nothing(client, call, error):
    with pytest.raises(TypeError, match=error):
        call()
    assert client.manager.components == {}


def test_signature(client):
    assert str(inspect.signature(anchor)) == "(links, **kwargs)" and lk.anchor is anchor
    assert anchor(links=[]).data["links"] == []


# ---- the entry click (mended: a missing target leaves the page where it is) --------------------

def click_binding(client):
    template = record_of(client)["content"]["template"]
    return html.unescape(re.search(r'\\@click\.prevent="([^"]*)"', template).group(1))


@needs_node
@pytest.mark.parametrize("href, ids, after, scrolled", [
    ("#intro", ["intro"], "intro", [("scrollIntoView", "intro", {"behavior": "smooth"})]),
    ("intro", ["intro"], "intro", [("scrollIntoView", "intro", {"behavior": "smooth"})]),
    ("#gone", ["intro"], "gone", []),
])
def test_entry_click(client, href, ids, after, scrolled):
    anchor([{"href": href, "title": "t"}])
    script = "const $el = { ownerDocument: document };\n" + click_binding(client)
    calls, scope = run(script, {"link": {"href": href}}, ids=ids)
    assert calls == scrolled and scope["link"]["href"] == after
    again, scope = run(script, scope, ids=ids)  # a second click finds no "#" and scrolls again
    assert again == scrolled and scope["link"]["href"] == after
