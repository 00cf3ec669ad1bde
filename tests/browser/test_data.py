"""Data display in the browser: tables, the paginated table, charts and their builders, Markdown
with slots, `write` and the raw HTML pane render what they hold, and a user's action there
(row click, page change, chart click) reaches the handler."""
import importlib

import pandas as pd
import pytest

import lumenkit as lk
from lumenkit.standin import testkit

rowpager = importlib.import_module("lumenkit.lk_ui.rowpager")
echarts = importlib.import_module("lumenkit.lk_ui.echarts").echarts
html_pane = importlib.import_module("lumenkit.lk_ui.markdown").html

ROWS = ".el-table__body .el-table__row"


def within(component, selector=""):
    return f'[data-lk-id="{component.id}"] {selector}'.strip()


def commanded(page):
    """The page after the commands sent outside any handler reached it."""
    testkit.flush()
    return page.sync()


def texts(page, selector):
    return page.run("return Array.from(document.querySelectorAll(args[0]), (e) => e.textContent.trim());", selector)


# ---- tables -----------------------------------------------------------------------------------

def test_dataframe_rows_shown_clean_and_a_row_click_replaces_them(client, show, calls):
    frame = pd.DataFrame({"name": ["ann", "bob", None], "score": [1.5, float("nan"), float("inf")]})
    seen = calls()

    def clicked(event):
        seen(event)
        table.updateData([{"city": "Oslo", "n": 1}])

    table = lk.table(frame, onrowclick=clicked)
    page = show()
    assert page.errors == []
    assert texts(page, "thead th") == ["Index", "Name", "Score"]
    assert texts(page, f"{ROWS}:nth-child(3) td") == ["2", "", ""]
    assert page.click(f"{ROWS}:nth-child(2) td") == [(table.id, "onrowclick", {"index": 1, "name": "bob",
                                                                               "score": ""})]
    assert seen == [{"index": 1, "name": "bob", "score": ""}]
    # The new rows travel with the table's next send; the browser rebuilds it on the new key.
    assert table.data["render_key"] == 2
    page.sync()
    assert texts(page, "thead th") == ["City", "N"] and texts(page, f"{ROWS} td") == ["Oslo", "1"]
    assert page.errors == []


def test_row_class_script_and_cell_templates_run_in_the_browser(client, show):
    rows = [{"name": "ann", "n": 1}, {"name": "bob", "n": 2}, {"name": "cy", "n": 3}]
    columns = [{"prop": "name", "label": "Who", "customTemplate": "<b class='who'>{{ item.name }}!</b>"},
               {"prop": "n", "label": "N"}]
    tables = [make(rows, columns=columns, row_class_name="return args[0].rowIndex % 2 ? 'odd-row' : 'even-row';")
              for make in (lk.table, rowpager.table)]
    page = show()
    assert page.errors == []
    for table in tables:
        assert page.count(within(table, f"{ROWS}.even-row")) == 2 and page.count(within(table, f"{ROWS}.odd-row")) == 1
        assert texts(page, within(table, "b.who")) == ["ann!", "bob!", "cy!"]
        assert texts(page, within(table, f"{ROWS} td:nth-child(2)")) == ["1", "2", "3"]


def test_selection_commands_reach_the_table_ref(client, show):
    tables = [make([{"a": 1}, {"a": 2}, {"a": 3}], show_selection=True) for make in (lk.table, rowpager.table)]
    page = show()
    for table in tables:
        checked = within(table, f"{ROWS} .el-checkbox.is-checked")
        page.click(within(table, f"{ROWS}:nth-child(2) .el-checkbox"))
        assert page.count(checked) == 1
        table.clearSelection()
        commanded(page)
        assert page.count(checked) == 0
        table.toggleAllSelection()
        commanded(page)
        assert page.count(checked) == 3
    assert page.errors == []


def test_set_current_highlights_the_row(client, show):
    table = lk.table([{"a": 1}, {"a": 2}, {"a": 3}], highlight_current_row=True)
    page = show()
    table.setCurrent(2)
    commanded(page)
    assert page.count(f"{ROWS}.current-row") == 1 and texts(page, f"{ROWS}.current-row td") == ["3"]


# ---- the paginated table ----------------------------------------------------------------------

ALL = [{"n": i} for i in range(95)]


def test_page_changes_reach_the_handler_which_sends_that_page(client, show, calls):
    seen = calls()
    size = [10]

    def page_changed(change):
        seen.append(change)
        if change["type"] == "size":
            size[0], current = change["value"], 1
        else:
            current = change["value"]
        table.updateData(ALL[(current - 1) * size[0]:current * size[0]], total=95, current_page=current)

    table = rowpager.table(ALL[:10], pagination={"total": 95}, onpagechange=page_changed)
    quiet = rowpager.table(ALL[:10], pagination={"total": 95})
    page = show()
    assert page.errors == [] and texts(page, within(table, ".el-pagination__total")) == ["Total 95"]

    def pick_second_size():
        page.click(within(table, ".el-pagination__sizes .el-select__wrapper"))
        return page.click('.el-select__popper:not([style*="display: none"]) .el-select-dropdown__item:nth-child(2)')

    for act, info, first_row, rows in [
        (lambda: page.click(within(table, ".btn-next")), {"type": "current", "value": 2}, "10", 10),
        (lambda: page.click(within(table, ".el-pager li:nth-child(4)")), {"type": "current", "value": 4}, "30", 10),
        (pick_second_size, {"type": "size", "value": 20}, "0", 20),
    ]:
        assert act() == [(table.id, "onpagechange", info)]
        assert seen[-1] == info
        page.sync()
        assert texts(page, within(table, f"{ROWS}:first-child td")) == [first_row]
        assert page.count(within(table, ROWS)) == rows
        assert texts(page, within(table, ".el-pager .is-active")) == [str(info["value"] if rows == 10 else 1)]
    # Without a handler the change is accepted and nothing follows.
    frames = len(client.frames())
    assert page.click(within(quiet, ".btn-next")) == [(quiet.id, "onpagechange", {"type": "current", "value": 2})]
    assert len(client.frames()) == frames and page.errors == []


# ---- charts -----------------------------------------------------------------------------------

def chart(page, component, expression):
    """`expression` over the chart's ECharts instance (`c`), as the page holds it."""
    return page.run(f"const c = echarts.getInstanceByDom(document.querySelector(args[0]).firstChild); "
                    f"return {expression};", within(component))


BAR = {"animation": False, "xAxis": {"type": "category", "data": ["A"]}, "yAxis": {"type": "value", "max": 10},
       "series": [{"type": "bar", "name": "数据", "data": [10], "barWidth": "100%"}]}


def test_a_click_on_the_chart_reaches_its_handler(client, show, calls):
    item = {"componentType": "series", "seriesType": "bar", "seriesIndex": 0, "seriesName": "数据", "name": "A",
            "dataIndex": 0, "data": 10, "value": 10}
    at_creation, later = calls(), calls()
    made = echarts(BAR, handlers={"click": at_creation})
    handle = echarts(dict(BAR))
    handle.on_click(later)
    page = show()
    assert page.errors == []
    # The bar fills the chart's grid, so the middle of the canvas is on it.
    for chart_handle, seen in [(made, at_creation), (handle, later)]:
        assert page.click(within(chart_handle, "canvas")) == [(chart_handle.id, "click", item)]
        assert seen == [item]


def test_chart_size_border_and_its_commands(client, show):
    handle = echarts(dict(BAR), width="300px", height="200px", border=False)
    framed = echarts(dict(BAR), width="320px", height="150px")
    page = show()
    assert chart(page, handle, "[c.getWidth(), c.getHeight()]") == [300, 200]
    assert chart(page, framed, "[c.getWidth(), c.getHeight()]") == [320, 150]
    border = "return getComputedStyle(document.querySelector(args[0]).firstChild).borderTopStyle;"
    assert [page.run(border, within(h)) for h in (handle, framed)] == ["none", "solid"]
    page.run("document.querySelector(args[0]).firstChild.style.width = '240px';", within(handle))
    handle.resize()
    commanded(page)
    assert chart(page, handle, "c.getWidth()") == 240
    handle.clear()
    commanded(page)
    assert chart(page, handle, "(c.getOption().series || []).length") == 0
    handle.update_option({"series": [{"type": "line", "data": [1, 2, 3]}], "xAxis": {"type": "category"},
                          "yAxis": {}})
    page.sync()
    assert chart(page, handle, "c.getOption().series.map((s) => [s.type, s.data])") == [["line", [1, 2, 3]]]
    assert page.errors == []


def test_chart_builders_are_drawn(client, show):
    cases = [
        (lk.plot.line(data={"a": 1, "b": 4}, title="Line"), [["line", "数据", [1, 4]]]),
        (lk.plot.bar(data=[5, 7, 9]), [["bar", "数据", [5, 7, 9]]]),
        (lk.plot.scatter(data=[[1, 2], [3, 4], [5, 6]], hue_data=["x", "y", "x"]),
         [["scatter", "x", [[1, 2], [5, 6]]], ["scatter", "y", [[3, 4]]]]),
        (lk.plot.pie(labels=["A", "B"], values=[1, 2]),
         [["pie", "数据", [{"name": "A", "value": 1}, {"name": "B", "value": 2}]]]),
    ]
    page = show()
    assert page.errors == []
    for handle, series in cases:
        assert page.count(within(handle, "canvas")) == 1
        assert chart(page, handle, "c.getOption().series.map((s) => [s.type, s.name, s.data])") == series


# ---- Markdown, write, HTML --------------------------------------------------------------------

def test_markdown_slots_hold_the_components_made_in_them(client, show, calls):
    seen = calls()
    text = "# Report\n\nChart {slot#chart#Your chart} then {slot}.\n\n```\n{slot#code}\n```"
    handle = lk.markdown(text, className="report")
    with handle.slot("chart"):
        button = lk.button("Inside", onclick=lambda event: seen(event))
    with handle.slot():
        lk.markdown("*second*")
    html_pane("<i class='raw'>raw</i>")
    page = show()
    assert page.errors == []
    assert texts(page, within(handle, ".report h1")) == ["Report"]
    assert page.count('span.slot-container#chart[data-tip="Your chart"] .mybutton') == 1
    assert texts(page, "span#slot_0 em") == ["second"]
    assert texts(page, within(handle, "pre code")) == ["{slot#code}"]
    assert texts(page, "i.raw") == ["raw"]
    assert page.click("#chart .mybutton") == [(button.id, "click", seen[0])]


def test_write_follows_its_state_after_a_click(client, show):
    state = lk.State(total="5")
    count = [5]

    def more(event):
        count[0] += 1
        state.total = str(count[0])

    shown = lk.write("Total:", state.total, {"k": 1})
    lk.button("More", onclick=more)
    page = show()
    assert texts(page, within(shown)) == ["Total: 5 {'k': 1}\u200b"]
    page.click(".mybutton")
    assert texts(page, within(shown)) == ["Total: 6 {'k': 1}"] and page.errors == []


GROWS = ("<body><p id='hi'>Hi</p><script>setTimeout(() => { const d = document.createElement('div'); "
         "d.style.height = '300px'; document.body.appendChild(d); }, 100);</script></body>")


def test_markuppane_frames_size_themselves_once_their_document_changes(client, show):
    lk.markuppane(GROWS)
    lk.markuppane("<p>still</p>")
    lk.markuppane("<p>fixed</p>", height=120, border=False)
    page = show()
    frames = page.run("return new Promise((done) => setTimeout(done, 500)).then(() => "
                      "Array.from(document.querySelectorAll('iframe'), (f) => [f.style.height, "
                      "f.contentDocument.body.scrollHeight, f.style.borderStyle, f.contentDocument.body.textContent]));")
    grown, still, fixed = frames
    assert grown[0] == f"{grown[1] + 5}px" and grown[1] > 300 and grown[3].startswith("Hi")
    assert still[0] == "auto" and still[2] == "solid" and still[3] == "still"
    assert fixed[0] == "120px" and fixed[2] == "none" and fixed[3] == "fixed"
    assert page.errors == []
