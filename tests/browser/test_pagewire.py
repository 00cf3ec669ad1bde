"""The page API's own components in the browser: raw html and style sheets, the containers
(group, page background, when, sidebar) holding what was made inside them, a group hidden by an
event, a plug-in's iframe and its messages, and the effect of each command the page API sends."""
import pytest

import lumenkit as lk
from lumenkit.lk_core import update_cm

CHILD = '<p class="child">inside</p>'


def visible(page, selector):
    return page.run("return document.querySelector(args[0]).offsetParent !== null", selector)


def test_raw_html_is_shown_when_visible_and_style_sheets_apply(client, show):
    lk.html('<p class="raw">hi <b>there</b></p>')
    lk.html('<p class="quiet">no</p>', visible=False)
    lk.css(".raw b { color: rgb(255, 0, 0); }")
    lk.anchor_point("sec-1")
    page = show()
    assert page.errors == []
    assert page.html(".raw") == '<p class="raw">hi <b>there</b></p>'
    assert visible(page, ".raw") and not visible(page, ".quiet")
    assert page.run("return getComputedStyle(document.querySelector('.raw b')).color") == "rgb(255, 0, 0)"
    assert page.count("span#sec-1") == 1


def in_group():
    group = lk.group()
    with group:
        lk.html(CHILD)
    return group.id


def in_background():
    wrapper = lk.page_background(background="rgb(1, 2, 3)")
    with wrapper:
        lk.html(CHILD)
    return wrapper.id


def in_when():
    with lk.when(lambda: True) as record:
        lk.html(CHILD)
    return record["id"]


def in_sidebar():
    with lk.sidebar(position="left", shared=True, style="width: 90%") as sidebar_id:
        lk.html(CHILD)
    return sidebar_id


@pytest.mark.parametrize("make, where", [
    (in_group, '[data-lk-id="{}"] > div:not(.lk-record) > div .child'),   # in the group's own div
    (in_background, '[data-lk-id="{}"] .page-bg-wrapper .child'),
    (in_when, '[data-lk-id="{}"] .child'),
    (in_sidebar, '[data-lk-id="{}"] .child'),
])
def test_container_holds_what_was_made_inside_it(client, show, make, where):
    container = make()
    lk.html('<p class="after">after</p>')
    page = show()
    assert page.errors == []
    assert page.count(where.format(container)) == 1 and visible(page, ".child")
    assert page.count(f'[data-lk-id="{container}"] .after') == 0


def test_page_background_colours_its_wrapper(client, show):
    in_background()
    page = show()
    assert page.run("return getComputedStyle(document.querySelector('.page-bg-wrapper')).backgroundColor") \
        == "rgb(1, 2, 3)"


def test_group_hidden_by_an_event_hides_its_contents(client, show):
    group = lk.group(x=1)
    with group:
        lk.html(CHILD)

    def hide(event):
        group.visible = False

    toggle = lk.vuetify('<button class="hide" \\@click="onserver(\'hide\')">hide</button>', handlers={"hide": hide})
    page = show()
    assert visible(page, ".child")
    assert page.click(".hide") == [(toggle.id, "hide", None)]
    assert group.data["visible"] is False
    # Drawn anew, the group keeps its contents, hidden with it.
    assert page.count(".child") == 1 and not visible(page, ".child")
    group.visible = True
    page.sync()
    assert visible(page, ".child")
    assert page.errors == []


def test_plugin_is_an_iframe_told_its_component_id(client, show):
    plugin = lk.component("data:text/html,<p>plugged</p>", width="320", height="100", style="border: 0")
    page = show()
    assert page.errors == []
    src, width, border = page.run(
        "const f = document.querySelector('[data-lk-kind=plugin] iframe');"
        "return [f.getAttribute('src'), f.offsetWidth, f.style.borderStyle];")
    assert src == f"data:text/html,<p>plugged</p>?componentId={plugin.id}"
    assert width == 320 and border == "none"


def shown(page, component):
    return page.run("return document.querySelector(args[0]).checkVisibility();", f'[data-lk-id="{component.id}"]')


def test_hide_and_show_reach_the_page_in_batches_and_stay_when_drawn_anew(client, show):
    button, other = lk.button("Go"), lk.button("Other")
    page = show()
    lk.hide(button)
    page.sync()
    assert shown(page, button)                  # nothing reaches the page before the batch
    lk.batch_process()
    page.sync()
    assert not shown(page, button) and shown(page, other)
    update_cm(button.id)                        # drawn anew from its record: display:none stays
    page.sync()
    assert not shown(page, button)
    lk.show(button)
    lk.batch_process()
    page.sync()
    assert shown(page, button)
    # Shown, then hidden, in one batch: hidden, as its record says.
    lk.show(other)
    lk.hide(other)
    lk.batch_process()
    page.sync()
    assert not shown(page, other) and client.record(other)["content"]["options"]["style"] == "display:none"
    assert page.errors == [] and page.warnings() == []


def toasts(page, selector):
    return page.run("return Array.from(document.querySelectorAll(args[0]), (e) => e.textContent);", selector)


# (what the page script does, what the page then shows or keeps, whether a warning is listed)
COMMANDS = [
    (lambda: lk.notify("标题", "正文 text", type="success"),
     lambda page: toasts(page, ".el-notification") == ["标题正文 text"]
     and page.count(".el-notification .el-notification--success") == 1, False),
    (lambda: lk.notify("<i>t</i>", "<b class='bold'>x</b>", dangerouslyUseHTMLString=True),
     lambda page: page.count(".el-notification b.bold") == 1 and toasts(page, ".el-notification__title") == ["<i>t</i>"],
     False),
    (lambda: lk.message("已保存", type="warning"),
     lambda page: toasts(page, ".el-message--warning .el-message__content") == ["已保存"], False),
    (lambda: lk.experimental_js("window.ran = [typeof ElMessage, 1 + 1];"),
     lambda page: page.run("return window.ran;") == ["function", 2], False),
    (lambda: lk.openpage("guide/start.py", pagetitle="Start"),
     lambda page: [c["data"] for c in page.received("openpage")] == [
         {"pagename": "guide/start", "pagetitle": "Start", "reload": False}]
     and page.run("return document.title;") == "Start", False),
    (lambda: lk.debug(),
     lambda page: [c["data"]["cm com_len"] for c in page.received("debug")] == [0], False),
    (lambda: lk.system_api("fullscreen", on=True),
     lambda page: [c["data"] for c in page.received("system_api")] == [{"on": True, "apiname": "fullscreen"}], True),
    (lambda: lk.send_message("no_such_command", {}),
     lambda page: [c["func"] for c in page.received()] == ["no_such_command"], True),
]


@pytest.mark.parametrize("act, seen, warned", COMMANDS)
def test_each_command_has_its_effect_on_the_page(client, show, act, seen, warned):
    page = show()
    act()
    page.sync()
    page.act("return new Promise((done) => setTimeout(done, 300));")    # the toasts grow in
    assert seen(page) and page.errors == []
    assert bool([w for w in page.warnings() if "not run by the stand-in" in w]) == warned, page.warnings()


ECHO = "data:text/html,<script>onmessage = (e) => parent.postMessage({ echo: e.data }, '*');</script>"


def test_post_message_reaches_the_plugin_page(client, show):
    plugin = lk.component(ECHO)
    page = show()
    page.run("window.echoes = []; addEventListener('message', (e) => e.data.echo && echoes.push(e.data.echo));")
    plugin.postMessage("update", value=1)
    page.sync()
    got = page.run("return new Promise((done) => setTimeout(() => done(window.echoes), 300));")
    assert got == [{"componentType": "plugin", "componentId": plugin.id, "msg": "update", "value": 1}]
    assert page.errors == []
