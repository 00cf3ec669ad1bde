"""The page API's own components in the browser: raw html and style sheets, the containers
(group, page background, when, sidebar) holding what was made inside them, a group hidden by an
event, and a plug-in's iframe."""
import pytest

import lumenkit as lk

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
