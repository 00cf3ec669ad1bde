"""Display wrappers and overlays in the browser: they render what they hold, and the tag's,
dialog's, confirmation bubble's and message boxes' answers reach their handlers.  Element Plus
teleports bubbles and message boxes to the body, so selectors look at the whole document."""
import pytest

import lumenkit as lk


def settle(page, ms=400):
    """Let a transition finish (an entrance, a dialog's close, a box's leave); returns the events
    it sent."""
    return page.act("return new Promise((done) => setTimeout(done, args[0]));", ms)


def visible(page, selector):
    return page.run("const e = document.querySelector(args[0]); return !!e && e.checkVisibility();", selector)


# (make, selector inside the record, texts its HTML holds); all shown on one page.
WRAPPERS = [
    (lambda: lk.divider(direction="vertical", border_style="dashed"), ".el-divider--vertical",
     ["--el-border-style: dashed"]),
    (lambda: lk.affix(offset=20), ".el-affix .el-button--primary", ["固定在顶部"]),
    (lambda: lk.descriptions(title="账户", border=True, items=[("用户名", "lumen"), ["备注", "学校"]]),
     ".el-descriptions", ["账户", "用户名", "lumen", "备注", "学校"]),
    (lambda: lk.descriptions(), ".el-descriptions", ["用户名", "手机号", "居住地", "备注", "详细地址"]),
    (lambda: lk.badge(value=5, type="danger"), ".el-badge__content--danger", [">5<"]),
    (lambda: lk.badge(is_dot=True), ".el-badge__content.is-dot", []),
    (lambda: lk.avatar(text="LK", shape="square", size=50), ".el-avatar--square", ["LK", "50px"]),
    (lambda: lk.tag("beta", type="success", closable=True, round=True, css_name="extra"),
     ".mytag.extra.el-tag--success.is-round", ["beta", "el-tag__close"]),
    (lambda: lk.tag("picked", checked=True, style="color: red;"), ".mytag.el-check-tag.is-checked",
     ["picked", "color: red;"]),
]


def test_display_wrappers_render_what_they_hold(show):
    made = [(make(), selector, shown) for make, selector, shown in WRAPPERS]
    empty = lk.descriptions(items=[])
    page = show()
    assert page.errors == []
    for component, selector, shown in made:
        where = f'[data-lk-id="{component.id}"] {selector}'
        html = page.html(where)
        assert page.count(where) == 1, selector
        assert [text for text in shown if text not in html] == [], selector
    assert page.count(f'[data-lk-id="{made[3][0].id}"] .el-descriptions__label') == 5
    assert page.count(f'[data-lk-id="{empty.id}"] .el-descriptions__label') == 0


def test_tag_click_and_close_reach_their_callbacks(client, show, calls):
    clicked, closed = calls(), calls()
    both = lk.tag("both", closable=True, onclick=lambda e: clicked(e), onclose=lambda e: (closed(e), lk.notify("closed", "x")))
    only_close = lk.tag("only close", closable=True, onclose=lambda e: closed(e))
    page = show()
    settle(page)                          # the tags zoom in: the close icon moves until then
    events = page.click(f'[data-lk-id="{both.id}"] .mytag')
    assert events == [(both.id, "onclick", clicked[0])] and clicked[0]["type"] == "click"
    # The close icon's click is the close alone.
    events = page.click(f'[data-lk-id="{both.id}"] .el-tag__close')
    assert events == [(both.id, "onclose", closed[0])] and closed[0]["type"] == "click" and len(clicked) == 1
    assert client.frames()[-1]["func"] == "notify"
    # A tag given only onclose: its click reaches no callback.
    assert [name for _, name, _ in page.click(f'[data-lk-id="{only_close.id}"] .mytag')] == ["onclick"]
    assert len(closed) == 1 and len(clicked) == 1
    assert page.errors == []


def test_dialog_hidden_until_open_then_reports_the_button(client, show, calls):
    answers = calls()
    box = lk.dialog("设置", width="30%", onclose=lambda e: (answers(e), lk.notify("dialog", str(e.value))))
    with box:
        inside = lk.tag("inside")
    page = show()
    assert page.errors == []
    assert not visible(page, ".el-dialog")
    box.open()
    page.sync()
    settle(page)                          # the dialog slides in: its buttons move until then
    assert visible(page, ".el-dialog") and "设置" in page.html(".el-dialog__header")
    # The dialog's body holds the tag made in its with-block, also after open() sent it again.
    assert page.count(f'.el-dialog [data-content="true"] [data-lk-id="{inside.id}"] .mytag') == 1
    assert "width: 30%" in page.html(".el-dialog")
    for button, confirm in ((".dialog-footer .el-button--primary", True), (".dialog-footer .el-button", False)):
        page.click(button)
        assert settle(page) == [(box.id, "onclose", confirm)]
        assert answers[-1] is confirm and client.frames()[-1]["data"]["msg"] == str(confirm)
        assert not visible(page, ".el-dialog")
        box.open()
        page.sync()
        settle(page)
    box.close()
    page.sync()
    assert not visible(page, ".el-dialog") and page.data(box)["dialogInited"] is True
    assert page.errors == []


def test_yesnotip_answers_and_its_trigger_area(client, show):
    got = []
    tip = lk.yesnotip(title="删除这一行？", placement="bottom", onconfirm=lambda: got.append("confirm"),
                      oncancel=lambda event: got.append(("cancel", event.value)))
    custom = lk.yesnotip(button_text="", onconfirm=lambda: got.append("custom"))
    with custom.ref_slot:
        lk.button("自己的按钮")
    page = show()
    assert page.errors == []
    trigger = f'[data-lk-id="{tip.id}"] .el-button'
    assert "bottom" in page.html(trigger)
    page.click(trigger)
    assert visible(page, ".el-popconfirm") and "删除这一行？" in page.html(".el-popconfirm")
    assert page.click(".el-popconfirm__action .el-button--primary") == [(tip.id, "onconfirm", None)]
    settle(page)
    page.click(trigger)
    assert page.click(".el-popconfirm__action .el-button:not(.el-button--primary)") == [(tip.id, "cancel", None)]
    assert got == ["confirm", ("cancel", None)]
    settle(page)
    # The default trigger is hidden; the button put in ref_slot opens the bubble instead.
    assert not visible(page, f'[data-lk-id="{custom.id}"] .el-button:not(.mybutton)')
    page.click(f'[id="{custom.data["ref_slot_id"]}"] .mybutton')
    page.click(".el-popper:not([aria-hidden='true']) .el-popconfirm__action .el-button--primary")
    assert got[-1] == "custom" and page.errors == []


@pytest.mark.xfail(strict=True, reason="el-popconfirm renders only its reference and actions slots: the "
                                       "with-block's data-content element in its default slot never shows")
def test_yesnotip_with_block_content_shows_in_the_bubble(show):
    tip = lk.yesnotip()
    with tip:
        note = lk.text("说明文字")
    page = show()
    page.click(f'[data-lk-id="{tip.id}"] .el-button')
    assert page.count(f'.el-popconfirm [data-lk-id="{note.id}"]') == 1


BOX = ".el-message-box"
OK = f"{BOX} .el-message-box__btns .el-button--primary"
CANCEL = f"{BOX} .el-message-box__btns .el-button:not(.el-button--primary)"
CLOSE = f"{BOX} .el-message-box__headerbtn"


# (msg_type, text typed, button pressed, values sent as "onclose")
NOTES = [
    ("", None, OK, [True]),
    ("", None, CLOSE, []),              # an alert closed other than by OK tells nothing
    ("Confirm", None, OK, [True]),      # not "confirm": an alert
    ("confirm", None, OK, [True]),
    ("confirm", None, CANCEL, [False]),
    ("prompt", "你好 lumen", OK, ["你好 lumen"]),
    ("prompt", "ignored", CANCEL, [False]),
]


def test_modalnote_box_reports_how_it_was_closed(client, show, calls):
    page = show()
    answers = calls()
    for msg_type, typed, press, sent in NOTES:
        answers.clear()
        note = lk.modalnote("提示", "确定吗？", msg_type, onclose=answers)
        page.sync()                       # one call, one box
        settle(page)                      # the box slides in: its buttons move until then
        case = (msg_type, press)
        assert page.count(BOX) == 1 and "提示" in page.html(BOX) and "确定吗？" in page.html(BOX), case
        assert page.count(CANCEL) == (msg_type in ("confirm", "prompt")), case
        assert visible(page, f"{BOX} .el-message-box__input") == (msg_type == "prompt"), case
        if typed is not None:
            page.type(f"{BOX} .el-message-box__input input", typed)
        events = page.click(press) + settle(page)
        assert events == [(note.id, "onclose", value) for value in sent] and answers == sent, case
        assert page.count(BOX) == 0, case
    # Without onclose: an alert of the default texts, whose OK tells nothing.
    lk.modalnote()
    page.sync()
    settle(page)
    assert "this is a message" in page.html(BOX) and page.count(CANCEL) == 0
    frames = len(client.frames())
    assert [name for _, name, _ in page.click(OK)] == ["onclose"] and len(client.frames()) == frames
    settle(page)
    assert page.errors == []
