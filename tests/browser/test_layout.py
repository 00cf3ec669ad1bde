"""Layout and navigation components in the browser: the components created in an area's with-block
show inside that area's element, and the browser scripts (card mount, link and anchor clicks) do
what they say.  None of these components sends an event to the server."""
import pytest

import lumenkit as lk


def inside(selector, label):
    """A button created in an area, found inside the element the area names."""
    return f"{selector} .mybutton", label


def by_id(element_id):
    return f'[id="{element_id}"]'


def grid(make):
    def build():
        handles = make()
        for i, handle in enumerate(handles):
            with handle:
                lk.button(f"in {i}")
        return [inside(by_id(h.element_id), f"in {i}") for i, h in enumerate(handles)]
    return build


def collapse():
    c = lk.collapse(items=["first", "second"])
    found = []
    for i, item in enumerate(c.items):
        with item.header:
            lk.button(f"head {i}")
        with item.content:
            lk.button(f"body {i}")
        found += [inside(f".el-collapse-item__header {by_id(item.header.element_id)}", f"head {i}"),
                  inside(f".el-collapse-item__content {by_id(item.content.element_id)}", f"body {i}")]
    return found


def carousel():
    c = lk.carousel(items=2)
    for i, slide in enumerate(c.items):
        with slide:
            lk.button(f"slide {i}")
    return [inside(f".el-carousel__item {by_id(s.element_id)}", f"slide {i}") for i, s in enumerate(c.items)]


def card():
    c = lk.card()
    with c.header:
        lk.button("head")
    with c:
        lk.button("body")
    with c.footer:
        lk.button("foot")
    card_id = f"#{c.data['card_id']}"
    return [inside(f"{card_id} .el-card__header {by_id(c.data['header_id'])}", "head"),
            inside(f'{card_id} .el-card__body [data-content="true"]', "body"),
            inside(f"{card_id} .el-card__footer {by_id(c.data['footer_id'])}", "foot")]


def containers():
    found = []
    for name, make in [("sheet", lk.container), ("section", lambda: lk.section("Part")),
                       ("space", lambda: lk.space(direction="vertical"))]:
        box = make()
        with box:
            lk.button(name)
        found.append(inside(f'[data-lk-id="{box.id}"] [data-content="true"]', name))
    return found


AREAS = [
    grid(lambda: lk.columns(3, show_divider=True)),
    grid(lambda: lk.panes([1, 2], labels=["Left <b>"])),
    grid(lambda: lk.splitter(3, panel_sizes=["20%"])),
    grid(lambda: lk.tabs(["one", "two"])),
    collapse,
    carousel,
    card,
    containers,
]


def test_children_of_an_area_show_inside_its_element(client, show):
    expected = [found for build in AREAS for found in build()]
    page = show()
    assert page.errors == []
    for selector, label in expected:
        assert page.count(selector) == 1, selector
        assert label in page.html(selector)
    # every child once, in its own place only
    assert page.count(".mybutton") == len(expected)
    assert page.count(".column-container .column-divider") == 2
    labels = "return [...document.querySelectorAll('.pane-label')].map((e) => e.textContent.trim());"
    assert page.run(labels) == ["Left <b>"]   # shown as given, no markup


def test_tabs_and_collapse_switch_in_the_browser_and_send_nothing(client, show):
    tabs = lk.tabs(["one", "two"])
    with tabs[1]:
        lk.button("second")
    c = lk.collapse(items=["first"])
    with c.items[0].content:
        lk.button("inside")
    page = show()
    visible = "return !!document.querySelector(args[0]).offsetParent;"
    assert not page.run(visible, by_id(tabs[1].element_id))
    assert page.click("#tab-1") == []
    assert page.run(visible, by_id(tabs[1].element_id))
    assert not page.run(visible, by_id(c.items[0].content.element_id))
    assert page.click(".el-collapse-item__header") == []
    page.run("return new Promise((done) => setTimeout(done, 400));")   # the opening transition
    assert page.run(visible, by_id(c.items[0].content.element_id))
    assert "0" in page.data(c)["value"]   # v-model took the open panel
    assert page.errors == [] and page.events == []


def test_card_hides_an_empty_header_and_its_mount_script_adds_the_classes(client, show):
    page = show()
    # The mount script finds its card by id: watch the lookups it makes.
    page.run("window.looked = []; const find = document.getElementById.bind(document);"
             "document.getElementById = (id) => { window.looked.push(id); return find(id); };")
    c = lk.card(header_class="hx hy", footer_class="fz", shadow="never")
    with c.header:
        lk.button("head")
    page.sync()
    page.run("return new Promise((done) => setTimeout(done, 200));")
    assert page.errors == []
    assert c.data["card_id"] in page.run("return window.looked;")
    classes = "return [...document.querySelector(args[0]).classList];"
    assert {"hx", "hy"} <= set(page.run(classes, ".el-card__header"))
    assert "fz" in page.run(classes, ".el-card__footer")
    display = "return getComputedStyle(document.querySelector(args[0])).display;"
    assert page.run(display, ".el-card__header") != "none"
    assert page.run(display, ".el-card__footer") == "none"   # nothing was placed in it
    assert "is-never-shadow" in page.run(classes, ".el-card")


FAKE_NAVIGATION = """
window.went = [];
window.router = {
  push: (path) => window.went.push(["push", path]),
  replace: (path) => window.went.push(["replace", path]),
};
window.open = (...how) => { window.went.push(["open", ...how]); return null; };
"""
HERE = "return window.location.origin + window.location.pathname;"


LINKS = [  # label, options, what a click does
    ("Docs", {}, ["open", "{here}#Docs", "_blank", "noopener,noreferrer"]),
    ("https://example.com/a", {}, ["open", "https://example.com/a", "_blank", "noopener,noreferrer"]),
    ("Site", {"href": "https://example.com", "target": "_self"},
     ["open", "https://example.com", "_blank", "noopener,noreferrer"]),
    ("Reports", {"href": "/reports"}, ["push", "/reports"]),
    ("Reports", {"href": "/reports", "target": "_blank"},
     ["open", "{here}#/reports", "_blank", "noopener,noreferrer"]),
    ("Route", {"href": "x", "href_spa": "/spa"}, ["push", "/spa"]),
    ("Route", {"href_spa": "/spa"}, ["open", "{here}#/spa", "_blank", "noopener,noreferrer"]),
]


def test_link_click_navigates_in_the_browser(client, show):
    links = [lk.link(label, **options) for label, options, _ in LINKS]
    page = show()
    page.run(FAKE_NAVIGATION)
    before = page.run("return window.location.href;")
    here = page.run(HERE)
    for link, (label, options, went) in zip(links, LINKS):
        assert page.click(f'[data-lk-id="{link.id}"] .el-link') == []
        went = [part.format(here=here) for part in went]
        assert page.run("return window.went.splice(0);") == [went], (label, options)
    assert page.run("return window.location.href;") == before   # the element itself never navigates
    assert page.errors == []


def test_link_click_reads_the_data_at_click_time(client, show):
    link = lk.link("Go", href="/first", icon="Edit")
    page = show()
    page.run(FAKE_NAVIGATION)
    assert "Go" in page.html(".el-link")
    page.click(".el-link")
    link.href = "/later"
    page.sync()
    page.click(".el-link")
    assert page.run("return window.went;") == [["push", "/first"], ["push", "/later"]]
    assert page.errors == []


def test_anchor_scrolls_to_its_target(client, show):
    links = [{"href": "#nowhere", "title": "Lost"}, {"href": "", "title": "Far"}]
    a = lk.anchor(links)
    lk.space(3000, direction="vertical")
    links[1]["href"] = lk.columns(1)[0].element_id   # a bare id: only the entry's own binding finds it
    page = show()
    assert page.errors == []
    titles = "return [...document.querySelectorAll('.el-anchor__link')].map((e) => e.textContent);"
    assert page.run(titles) == ["Lost", "Far"]
    settle = "return new Promise((done) => setTimeout(() => done(window.scrollY), 1000));"
    # a target that names no element leaves the page where it is, and its "#" is gone
    assert page.click(".el-anchor__item:nth-child(1) a") == []
    assert page.run(settle) == 0
    assert page.data(a)["links"][0]["href"] == "nowhere"
    for _ in range(2):   # the second click finds no "#" to remove and scrolls all the same
        page.click(".el-anchor__item:nth-child(2) a")
        assert page.run(settle) > 2000
        page.run("window.scrollTo(0, 0);")
    assert page.errors == []


def test_icons_spacers_and_breadcrumb_show_what_they_hold(client, show):
    page = show()
    page.run(FAKE_NAVIGATION)   # before the trail mounts: its items navigate on the page's router
    state = lk.State(name="bi-alarm")
    bound = lk.icon(state.name, color="Danger")
    plain = lk.icon("bi-star", size=24, color="primary")
    square = lk.icon_with_bg("heart", color="success")
    lk.icon("arrow-left", color="warning")
    spacer = lk.space(16)
    lk.breadcrumb(items=[{"name": "Home", "to": "/", "replace": False},
                         {"name": "Reports", "to": "/reports", "replace": True}], separator=">")
    page.sync()
    assert page.errors == []
    style = "const s = getComputedStyle(document.querySelector(args[0])); return [s[args[1]], s[args[2]]];"
    assert page.run(style, f'[data-lk-id="{plain.id}"] i.bi.bi-star', "fontSize", "color") == \
        ["24px", "rgb(64, 158, 255)"]
    assert page.run(style, f'[data-lk-id="{square.id}"] [data-v-app] > div', "width", "color") == \
        ["48px", "rgb(103, 194, 58)"]
    assert page.count(f'[data-lk-id="{square.id}"] i.bi.bi-heart') == 1
    assert page.run(style, ".el-icon", "color", "verticalAlign") == ["rgb(230, 162, 60)", "middle"]
    assert page.run(style, f'[data-lk-id="{spacer.id}"] [data-v-app] > div', "marginLeft", "marginRight") == \
        ["16px", "16px"]
    # the state-bound icon picks its icon set in the browser from the name it holds now
    bound_icon = f'[data-lk-id="{bound.id}"]'
    assert page.run(style, f"{bound_icon} i.bi.bi-alarm", "color", "verticalAlign") == \
        ["rgb(245, 108, 108)", "middle"]
    state.name = "edit"
    page.sync()
    assert (page.count(f"{bound_icon} i.bi"), page.count(f"{bound_icon} .el-icon")) == (0, 1)
    assert "<edit" in page.html(f"{bound_icon} .el-icon")   # the component named Edit
    # the trail: its items and separator, and the pack's own navigation on a click
    assert page.run("return document.querySelector('.el-breadcrumb').innerText.replace(/\\s+/g, '');") == \
        "Home>Reports"   # the last separator is hidden
    assert page.click(".el-breadcrumb__item:nth-child(1) .el-breadcrumb__inner") == []
    assert page.click(".el-breadcrumb__item:nth-child(2) .el-breadcrumb__inner") == []
    assert page.run("return window.went;") == [["push", "/"], ["replace", "/reports"]]
    assert page.errors == []
