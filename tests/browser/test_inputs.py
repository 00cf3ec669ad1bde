"""Input components in the browser: they render, and a user's action reaches the handler."""
import asyncio

import pytest

import lumenkit as lk

ED = {"from": "page"}
ROWS = [{"text": "One", "icon": "mdi-home"}, {"text": "Two", "icon": "mdi-star"},
        {"text": "Three", "icon": "mdi-heart"}]


def appears(page, selector, ms=3000):
    """Waits until the selector finds something in the page (the packs debounce and animate)."""
    return page.run("""
        const [selector, ms] = args, start = Date.now();
        return new Promise((done) => (function look() {
            if (document.querySelector(selector)) done(true);
            else if (Date.now() - start > ms) done(false);
            else setTimeout(look, 20);
        })());""", selector, ms)


def texts(page, selector):
    return page.run("return [...document.querySelectorAll(args[0])].map((e) => e.textContent.trim());", selector)


def within(component, selector=""):
    return f'[data-lk-id="{component.id}"] {selector}'


# ---- button -------------------------------------------------------------------------------------

def test_button_click_reaches_its_handler_and_the_frames_follow(client, show, calls):
    seen = calls()
    button = lk.button("Go", onclick=lambda e: (seen(e), lk.notify("hi", "there")))
    page = show()
    assert page.errors == []
    assert "Go" in page.html(".mybutton")
    assert page.click(".mybutton") == [(button.id, "click", page.events[0][2])]
    assert seen[0]["type"] == "click"
    assert client.frames()[-1]["func"] == "notify"


def test_button_chains_run_after_onclick_and_its_methods_reach_the_page(client, show):
    order = []
    button = lk.button("Save", onclick=lambda: (order.append("onclick"), button.loading("处理中")))
    button.click(lambda: order.append("first")).then(lambda event: order.append(event.value["type"]))
    page = show()
    assert page.count(".mybutton.is-loading") == 0
    assert [e[:2] for e in page.click(".mybutton")] == [(button.id, "click")]
    assert order == ["onclick", "first", "click"]
    # loading() pushed the button at once: the page shows it loading under its new label.
    assert page.count(".mybutton.is-loading") == 1 and texts(page, ".mybutton") == ["处理中"]
    assert (page.data(button)["loading"], button._original_label) == (True, "Save")
    assert page.errors == []


def test_an_async_onclick_runs_to_its_end_and_the_page_shows_what_it_changed(client, show):
    async def go(event):
        await asyncio.sleep(0)
        button.label = "Done"      # after the await: lost if the coroutine were dropped

    button = lk.button("Go", onclick=go)
    page = show()
    assert [e[:2] for e in page.click(".mybutton")] == [(button.id, "click")]
    assert texts(page, ".mybutton") == ["Done"]
    assert page.errors == []


def test_button_group_holds_the_buttons_made_in_its_block(client, show, calls):
    seen = calls()
    with lk.button_group(direction="vertical") as inside:
        lk.button("A", type="primary", icon="bi-star")
        b = lk.button("B", onclick=seen)
    assert inside is None
    page = show()
    assert page.errors == []
    assert page.count(".el-button-group--vertical .mybutton") == 2
    assert page.count(".el-button-group .el-button--primary i.bi-star") == 1
    assert [e[:2] for e in page.click(within(b, ".mybutton"))] == [(b.id, "click")]
    assert seen[0]["type"] == "click"


@pytest.mark.parametrize("kwargs, clicks, sent", [
    ({"items": ["x", ("Why", "y")], "value": "x"}, ["y"], ["y"]),
    ({"items": ["x", "y"], "value": [], "multiple": True}, ["y", "x"], [["y"], ["y", "x"]]),
])
def test_button_toggle_sends_its_model_and_keeps_the_server_value(client, show, calls, kwargs, clicks, sent):
    seen = calls()
    toggle = lk.button_toggle(onchange=seen, **kwargs)
    page = show()
    assert page.errors == []
    assert texts(page, ".v-btn-toggle .v-btn") == [item if isinstance(item, str) else item[0]
                                                    for item in kwargs["items"]]
    for value in clicks:
        page.click(f'.v-btn-toggle .v-btn[value="{value}"]')
    assert [e[1:] for e in page.events] == [("change", value) for value in sent] and seen == sent
    # Only the browser's model follows the clicks; the server's "text" stays as it was made.
    assert page.data(toggle)["text"] == sent[-1] and toggle._data["text"] == kwargs["value"]
    assert page.count(".v-btn-toggle .v-btn--active") == (len(sent[-1]) if kwargs.get("multiple") else 1)


# ---- value inputs: the browser's value is written back, then the callback runs -------------------

# name, make(state, onchange), actions, data key, value sent, bound state name, event data seen
VALUE_INPUTS = [
    ("radio", lambda s, f: lk.radio(["a", "b"], "a", onchange=f, eventData=ED),
     [("click", ".el-radio:nth-of-type(2)")], "value", "b", None, ED),
    ("checkbox", lambda s, f: lk.checkbox("Agree", s.agreed, onchange=f, eventData=ED),
     [("click", ".el-checkbox")], "checked", True, "agreed", ED),
    ("checkboxes", lambda s, f: lk.checkboxes(["a", "b", "c"], model_value=s.picked, onchange=f, eventData=ED),
     [("click", ".el-checkbox:nth-of-type(2)")], "model_value", ["b"], "picked", ED),
    ("countfield", lambda s, f: lk.countfield(value=s.n, step=0.5, onchange=f, eventData=ED),
     [("click", ".el-input-number__increase")], "value", 1.5, "n", None),
    # Typed text is rounded to the precision that the step gives (0.1: one place).
    ("countfield typed", lambda s, f: lk.countfield(step=0.1, onchange=f),
     [("act", "document.querySelector('.el-input-number input').select();"),
      ("type", ".el-input-number input", "2.345"), ("press", "Enter")],
     "value", 2.3, None, None),
    ("switch", lambda s, f: lk.switch(onchange=f, eventData=ED),
     [("click", ".el-switch")], "value", True, None, None),
    ("rate", lambda s, f: lk.rate(onchange=f),
     [("click", ".el-rate__item:nth-of-type(4)")], "value", 4, None, None),
    ("huewell", lambda s, f: lk.huewell(color="#ff0000", predefine=["#00ff00", "#0000ff"], onchange=f),
     [("click", ".el-color-picker__trigger"), ("click", '[aria-label="select #0000ff as the color"]'),
      ("click", ".el-color-footer__btn")], "color", "#0000ff", None, None),
]


@pytest.mark.parametrize("make, actions, key, value, bound, event_data",
                         [row[1:] for row in VALUE_INPUTS], ids=[row[0] for row in VALUE_INPUTS])
def test_value_inputs_write_back_then_call_back(client, show, make, actions, key, value, bound, event_data):
    state = lk.State(agreed=False, picked=[], n=1)
    seen = []
    component = make(state, lambda event: seen.append((component._data[key], event)))
    page = show()
    assert page.errors == []
    for op, *args in actions:
        getattr(page, op)(*args)
    assert [e[:2] for e in page.events] == [(component.id, "onchange")]
    assert page.events[0][2] == value
    [(written, event)] = seen
    assert written == value and event.value == value
    assert getattr(event, "event_data", None) == event_data
    if bound:
        assert getattr(state, bound).value == value
    assert page.errors == []


def test_value_inputs_show_what_they_hold(client, show):
    lk.radio([{"value": 1, "label": "One"}, {"value": 2, "label": "Two"}], 2)
    lk.countfield(value=7, min=5, max=9)
    lk.switch(value=True, active_text="On", inactive_text="Off")
    lk.rate(value=3)
    page = show()
    assert page.errors == []
    assert texts(page, ".el-radio.is-checked") == ["Two"]
    assert page.run("return document.querySelector('.el-input-number input').value") == "7"
    assert page.count(".el-switch.is-checked") == 1 and "On" in page.html(".el-switch")
    assert page.count(".el-rate__icon.is-active:not(.el-rate__decimal)") == 3


# ---- choice rows --------------------------------------------------------------------------------

def test_choicerows_selection_and_more_actions(client, show):
    seen = []
    rows = lk.choicerows(ROWS, label="Pick", more=True, eventData=ED, onchange=seen.append,
                         onaction=lambda event: seen.append(("action", event.value["type"])))
    page = show()
    assert page.errors == []
    assert texts(page, ".v-list-subheader") == ["Pick"]
    assert texts(page, ".v-list-item-title") == ["One", "Two", "Three"]
    assert page.count(".v-list-item .v-btn") == 0
    [(cid, name, payload)] = page.click(".v-list-item-title::-p-text(Three)")
    assert (cid, name, payload["id"]) == (rows.id, "mychange", 2)
    assert (seen[0].value, seen[0].index, seen[0].event_data) == ("Three", 2, ED)
    assert (rows._data["value"], rows._data["index"]) == ("Three", 2)
    # The more-actions button shows on the row under the pointer; its click stops there.
    page.hover(".v-list-item-title::-p-text(Two)")
    assert page.count(".v-list-item .v-btn") == 1
    assert [e[:2] for e in page.click(".v-list-item .v-btn")] == [(rows.id, "myaction")]
    assert seen[1:] == [("action", "click")] and rows._data["index"] == 2
    assert page.errors == []


def test_choicerows_highlight_stays_on_the_chosen_row(client, show):
    lk.choicerows(ROWS)
    page = show()
    page.click(".v-list-item-title::-p-text(Three)")
    assert page.run("return [...document.querySelectorAll('.v-list-item')].map((e) => e.getAttribute('aria-selected'));") \
        == ["false", "false", "true"]


# ---- pick list ----------------------------------------------------------------------------------

def test_picklist_change_reaches_its_state_and_the_list_follows_the_state(client, show):
    state = lk.State(fruit="a", kinds=[("Apple", "a"), ("Banana", "b"), ("Cherry", "c")])
    seen = []
    picks = lk.picklist(state.kinds, value=state.fruit, label="Fruit", onchange=seen.append, eventData=ED)
    page = show()
    assert page.errors == []
    assert "Fruit" in page.html(".picklist-container") and texts(page, ".el-select__placeholder") == ["Apple"]
    page.click(within(picks, ".el-select__wrapper"))
    assert texts(page, ".el-select-dropdown__item") == ["Apple", "Banana", "Cherry"]
    assert page.click(".el-select-dropdown__item::-p-text(Banana)") == [(picks.id, "onchange", "b")]
    assert (seen[0].value, seen[0].event_data, state.fruit.value) == ("b", ED, "b")
    assert picks._data["value_label"] == {"value": "b", "label": "Banana"}
    assert texts(page, ".el-select__placeholder") == ["Banana"]
    state.kinds = [("Date", "d")]          # pushed at once: the page offers the new list
    page.sync()
    page.click(within(picks, ".el-select__wrapper"))
    assert texts(page, ".el-select-dropdown__item") == ["Date"]
    assert page.errors == []


def test_picklist_select_all_selects_the_enabled_options(client, show):
    options = [{"value": "x", "label": "X"}, {"value": "y", "label": "Y"},
               {"value": "z", "label": "Z", "disabled": True}]
    picks = lk.picklist(options, value=[], multiple=True, all_selectable=True, all_text="Every")
    page = show()
    assert page.errors == []
    page.click(within(picks, ".el-select__wrapper"))
    assert texts(page, ".el-select-dropdown__header") == ["Every"]
    assert page.click(".el-select-dropdown__header .el-checkbox") == [
        (picks.id, "handle_all_select", {"checked": True})]
    assert picks._data["value_label"] == {"value": ["x", "y"], "label": ["X", "Y"]}
    assert texts(page, within(picks, ".el-select__selection .el-tag")) == ["X", "Y"]   # pushed at once
    page.click(within(picks, ".el-select__wrapper"))
    assert page.click(".el-select-dropdown__header .el-checkbox") == [
        (picks.id, "handle_all_select", {"checked": False})]
    assert (picks._data["value"], picks._data["is_all_selected"]) == ([], False)
    assert texts(page, within(picks, ".el-select__selection .el-tag")) == []


# ---- upload -------------------------------------------------------------------------------------

# "/upload" is the runtime's endpoint, which the page here does not have: an XMLHttpRequest that
# answers 200 stands in for it.  The file is chosen in the pack's own file input, so the pack's
# file list changes and its success callback sends "on_uploaded" with the endpoint's answer.
ENDPOINT = """
window.XMLHttpRequest = class extends EventTarget {
    upload = new EventTarget();
    open(method, url) { this.sent = [method, url]; }
    setRequestHeader() {}
    send(form) {
        this.status = 200;
        this.responseText = JSON.stringify({to: this.sent, name: form.get("file").name});
        setTimeout(() => this.dispatchEvent(new Event("load")));
    }
};"""


def test_upload_sends_the_endpoint_answer_when_a_chosen_file_is_uploaded(client, show, calls, tmp_path):
    seen = calls()
    upload = lk.upload(onsuccess=seen, multiple=True)
    page = show()
    assert page.errors == []
    assert texts(page, ".el-upload .el-button") == ["Click to upload"]
    page.run(ENDPOINT)
    (tmp_path / "notes.txt").write_text("hello")
    page.upload(within(upload, "input[type=file]"), tmp_path / "notes.txt")
    assert appears(page, ".el-upload-list__item.is-success")
    assert page.events == [(upload.id, "on_uploaded", {"to": ["post", "/upload"], "name": "notes.txt"})]
    assert seen == [{"to": ["post", "/upload"], "name": "notes.txt"}]
    assert [(f["name"], f["status"]) for f in page.data(upload)["value"]] == [("notes.txt", "success")]
    assert upload._data["value"] == []      # the file list lives in the browser only
    assert page.errors == []


def test_upload_drag_shows_the_drop_area(client, show):
    lk.upload(drag=True)
    page = show()
    assert page.errors == []
    assert page.count(".el-upload-dragger .el-icon--upload") == 1 and page.count(".el-upload .el-button") == 0
    assert texts(page, ".el-upload__text") == ["Drop file here or click to upload"]


# ---- autocomplete (a single-file component: fetchData and webbridge) -----------------------------

def test_autocomplete_filters_in_the_browser_and_forwards_the_chosen_item(client, show):
    seen = []
    items = [{"value": "Apple", "id": 1}, {"value": "apricot", "id": 2}, {"value": "Banana", "id": 3}]
    box = lk.autocomplete({"items": items}, onselect=lambda event: seen.append(event.value))
    page = show()
    assert page.errors == []
    assert page.count(".demo-autocomplete input[placeholder='Please enter search content']") == 1
    page.type(".demo-autocomplete input", "aP")
    assert appears(page, ".el-autocomplete-suggestion li")
    assert texts(page, ".el-autocomplete-suggestion li") == ["Apple", "apricot"]
    assert page.click(".el-autocomplete-suggestion li::-p-text(apricot)") == [(box.id, "onSelect", items[1])]
    assert seen == [items[1]]
    assert page.errors == []
