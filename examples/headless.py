"""One browser event, end to end, without a browser.

A page script builds a counter: a template component whose button click raises the count in
its data, sends a notification and shows a toast. The stand-in runtime gives it a client with a
fake WebSocket and an event loop that runs the send queue's background sender. A fake browser
message then carries one click to the event dispatcher; the script prints the records the page
registered, the data updates pushed and the frames that reached the socket.

A second page holds an order form: a pick list bound to a `State` value, and a button whose
click runs a chain of two steps. A change of the pick list and a click are delivered in turn;
the script prints what each of them left in the state, the components and on the socket.

A third page lays out a card holding columns and tabs, with components in their areas, and
prints each record with its parent.

A fourth page shows a line chart and a Markdown text whose slot holds a button; a click on the
chart sends a notification.

A fifth page shows a table built from a DataFrame; one row click notifies and narrows the
table to that row.

A sixth page streams one second of generated PCM (a tone that swells and fades) to an audio
player through its stream writer; the script prints the "audio_metadata" command and the sizes
of the binary frames that reached the socket.

Then the sidebar menu is built from the example pages folder (examples/pages), one row is
clicked and the page it opened is printed; and a few rows go into an SQLite database through
the helper and come back out.

Last, on a fresh runtime, a dialog holding a tag: its records before and after `open()`, then
the browser's Confirm delivered to its `onclose`.

Run from the repo root: /usr/bin/python3 examples/headless.py
"""
import array
import json
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:0] = [ROOT, os.path.join(ROOT, "lumenkit")]

import lumenkit as lk  # noqa: E402
from lumenkit.lk_modules import serialhooks  # noqa: E402,F401  the dispatcher, loaded as the runtime starts
from lumenkit.lk_modules import menu  # noqa: E402  the sidebar menu, loaded with the runtime too
from lumenkit.standin import testkit  # noqa: E402


# ---- the page script -------------------------------------------------------------------------

COUNTER = """
<div>
  <span>{{ data.label }}: {{ data.count }}</span>
  <el-button type="primary" @click="onserver('click', data.count + 1)">+1</el-button>
</div>
"""


def page():
    def on_click(event):
        counter.data["count"] = event.value
        lk.notify("计数", f"count is now {counter.data['count']}", type="success")
        lk.message.success(f"Saved {event.data['route']}")

    counter = lk.vuetify(COUNTER, data={"label": "Clicks", "count": 0},
                         handlers={"click": on_click}, eventData={"route": "/counter"})
    return counter


FRUIT = [("Apple", "apple"), ("Pear", "pear"), ("Plum", "plum")]


def order_page(state, log):
    """A pick list that writes its choice into the state, and a button with a two-step chain."""
    fruit = lk.picklist(FRUIT, value=state.fruit, label="Fruit",
                        onchange=lambda event: log.append(f"onchange: {event.value}"))
    order = lk.button("Order", type="primary")

    def check_stock(event):
        log.append(f"step 1: checking stock of {state.fruit.value}")
        return state.fruit.value

    def place_order(chosen):
        log.append(f"step 2: ordered {chosen}")
        order.caption(f"Ordered {chosen}")

    order.click(check_stock).then(place_order)
    return fruit, order


# ---- a laid-out page: a card holding columns and tabs ------------------------------------------

def layout_page():
    report = lk.card(shadow="hover", header_class="report-head")
    with report.header:
        lk.icon("bi-bar-chart", color="primary")
        lk.text("Quarterly report")
    with report:
        left, right = lk.columns(2)
        with left:
            lk.text("Revenue up 12%")
        with right:
            lk.icon("trend-charts", color="success")
        summary, details = lk.tabs(["Summary", "Details"])
        with summary:
            lk.text("Three regions grew.")
        with details:
            lk.breadcrumb(items=[{"name": "Reports", "to": "/reports"}, {"name": "Q3", "to": "/reports/q3"}])
    with report.footer:
        lk.link("Full report", href="/reports/q3")
    return report


def what(record):
    """A record in a few words: the first tag of its template, or its kind and text."""
    content = record["content"]
    if record["type"] == "vuetify":
        return content["template"].split(None, 1)[0].split(">")[0] + ">"
    return f"{record['type']} {content.get('text', '')!r}"


def where(parent):
    """A parent is a component id, or one area of it ("c1#<element id>"); element ids start
    with 8 random hex digits, left out here."""
    if parent is None:
        return "the page"
    if "#" not in parent:
        return parent
    component, element = parent.split("#", 1)
    return f"{component}, area {element[8:] if element[8:9] == '-' else element}"


def layout_demo():
    client = testkit.new_client(client_id="browser-2")
    layout_page()
    print("\n== a card holding columns and tabs: records and their parents")
    for record in client.manager.components.values():
        print(f"{record['id']:>4}  {what(record):26} in {where(record['parent'])}")


# ---- a table from a DataFrame ------------------------------------------------------------------

def scores_page():
    """A page script's table: rows from a DataFrame (a missing score shows empty); a row click
    names the row in a notification and narrows the table to that row."""
    import pandas as pd

    scores = pd.DataFrame({"name": ["Ada", "Grace", "Linus"], "score": [91.5, float("nan"), 78.0]})

    def on_row(event):
        name = event.value["name"]
        lk.notify("成绩", f"{name} picked", type="info")
        table.updateData(scores[scores["name"] == name])

    table = lk.table(scores, onrowclick=on_row, border=True)
    return table


def table_demo():
    client = testkit.new_client(client_id="browser-4")
    print("\n== the table page")
    table = scores_page()
    print(f"\n== table rows\n{table.data['tableData']}")
    client.clear()
    # What the browser's onserver('onrowclick', row) sends for the second row.
    message = {"type": "component_event", "id": table.id, "event": "onrowclick",
               "value": table.data["tableData"][1]}
    print(f"\n== browser message\n{json.dumps(message, ensure_ascii=False)}")
    testkit.deliver(client, message["id"], message["event"], value=message["value"])
    print(f"\n== table after the row click (render_key {table.data['render_key']})\n{table.data['tableData']}")
    show("frames on the socket", client.frames())
# ---- a live audio stream: one second of PCM through a stream writer ---------------------------

def tone_chunks(seconds=1.0, rate=48000, chunk_ms=20):
    """A 440 Hz tone that swells from silence and fades again, as 16-bit stereo PCM chunks."""
    frames = int(seconds * rate)
    per_chunk = rate * chunk_ms // 1000
    for start in range(0, frames, per_chunk):
        chunk = array.array("h")
        for n in range(start, min(start + per_chunk, frames)):
            level = 20000 * math.sin(math.pi * n / frames)
            sample = int(level * math.sin(2 * math.pi * 440 * n / rate))
            chunk.extend((sample, sample // 2))
        if sys.byteorder == "big":
            chunk.byteswap()
        yield chunk.tobytes()


def audio_page():
    """A live player fed by its stream writer; a page script would write from a `thread` handler."""
    player = lk.soundpane(stream_mode=True, label="Live tone")
    writer = player.stream_writer()
    writer.configure(48000, 2)
    for chunk in tone_chunks():
        writer.write(chunk)
    return player, writer.finish()


def audio_demo():
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-5")
        player, summary = audio_page()
        testkit.flush()
        print("\n== a live audio stream: what reached the socket")
        print(f"player {player.id}: stream mode {player.stream_mode}, label {player.label!r}; writer summary {summary}")
        texts = [frame for frame in client.frames() if not isinstance(frame, bytes)]
        sizes = [len(frame) for frame in client.frames() if isinstance(frame, bytes)]
        print("text frames:", json.dumps(texts, ensure_ascii=False))
        print(f"binary frames: {len(sizes)}, {sum(sizes)} bytes of PCM ({sum(sizes) / (48000 * 2 * 2):.2f} s), "
              f"sizes {sizes}")
# ---- application services: the sidebar menu from a pages folder, and the SQLite helper ----------

def in_sidebar(parent):
    """The sidebar itself, or a panel's title or body inside its collapse."""
    component, _, element = parent.partition("#")
    if not element:
        return component
    part = "title" if element.startswith("title_") else "body"
    return f"{component}, {part} of panel {element.rsplit('-', 1)[1]}"


def menu_demo():
    """The sidebar built from examples/pages (its pages folder), one row clicked, the page opened."""
    # The pages folder is "pages" under userscript_dir: here, examples/pages.
    os.environ["userscript_dir"] = os.path.dirname(os.path.abspath(__file__))
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-6")
        menu.create_sidebar()
        print("\n== the sidebar menu built from examples/pages: rows and their parents")
        rows = {}
        for record in client.manager.components.values():
            data = record["content"].get("options", {}).get("data", {})
            if record["type"] == "vuetify" and "prefix" in data:
                rows[data["eventData"]["route"]] = record
                print(f"{record['id']:>4}  row {data['prefix']!r:16} -> {data['eventData']['route']:15} "
                      f"in {in_sidebar(record['parent'])}")
            elif record["type"] == "text":
                print(f"{record['id']:>4}  text {record['content']['text']!r:17} in {in_sidebar(record['parent'])}")
        # A click on the "Sales" row: the browser sends onserver('onclick') with no payload.
        testkit.deliver(client, rows["reports/sales"]["id"], "onclick", front_data={})
        (opened,) = [frame["data"] for frame in client.frames() if frame["func"] == "openpage"]
        print(f"clicked Sales: page opened {opened}, row style "
              f"{rows['reports/sales']['content']['options']['data']['style']!r}")


def sqlite_demo():
    """A few rows written, committed and read back through the SQLite helper."""
    import sqlite3
    import tempfile

    from lumenkit.lk_api.sqlite import sqlite

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "shop.db")
        sqlite3.connect(path).close()           # the helper opens existing files only
        db = sqlite(path)
        db.execute("create table fruit (name text, price real, stock integer)")
        changed = db.execute("insert into fruit values (?, ?, ?)",
                             [("apple", 0.5, 120), ("pear", 0.75, 40), ("plum", 0.3, 0)])
        db.commit()
        print("\n== the SQLite helper")
        print(f"insert changed rows: {changed}, tables: {db.fetchTableNames()}")
        in_stock = db.pd_query("select name, stock from fruit where stock > ? order by name", (0,))
        print(f"in stock: {in_stock.to_dict('records')}")
        failed = db.execute("insert into nowhere values (1)")
        print(f"a failing statement: {failed!r}, true in an if: {bool(failed)}")
        db.close()


# ---- the browser, faked ------------------------------------------------------------------------

def browser_click(component_id, value):
    """What the browser's onserver('click', value) puts on the WebSocket."""
    return json.dumps({"type": "component_event", "id": component_id, "event": "click",
                       "value": value, "data": {"x": 12, "y": 40}})


def show(title, value):
    print(f"\n== {title}")
    print(json.dumps(value, indent=2, ensure_ascii=False, default=lambda o: f"<{type(o).__name__}>"))


def main():
    testkit.reset()
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-1")
        counter = page()
        show("records registered", list(lk.lk_core.getcm().components.values()))

        message = json.loads(browser_click(counter.id, 1))
        print(f"\n== browser message\n{json.dumps(message)}")
        testkit.deliver(client, message["id"], message["event"], value=message["value"],
                        front_data=message["data"])

        print(f"\n== data after the click\n{dict(counter.data)}")
        show("update_cm pushes", client.updates)
        show("frames on the socket", client.frames())

        print("\n== the order page")
        client.clear()
        state, log = lk.State(fruit="apple"), []
        fruit, order = order_page(state, log)
        print(f"pick list {fruit.id}: value {fruit.value!r}, value label {fruit.value_label}")
        testkit.deliver(client, fruit.id, "onchange", value="pear")
        print(f"after the change: state.fruit is {state.fruit.value!r}, "
              f"value label {fruit.value_label}")
        testkit.deliver(client, order.id, "click", value={"x": 3, "y": 4})
        print("\n".join(log))
        print(f"button label: {order.data['label']!r}")
        print(f"update_cm pushes: {client.updates}")
        # The chain refreshes the page between its two steps: one mutation frame.
        print("frames on the socket:", [(frame["type"], frame.get("func") or sorted(frame.get("components", ())))
                                        for frame in client.frames()])

    layout_demo()
    report()
    with testkit.running_loop():
        table_demo()
    audio_demo()
    menu_demo()
    sqlite_demo()


# ---- a line chart, and Markdown with a slot holding a component ------------------------------

def report_page():
    chart = lk.plot.line(data={"Mon": 3, "Tue": 5, "Wed": 4}, title="Visits", smooth=True)
    chart.on_click(lambda event: lk.notify("点击", f"{event.value['name']}: {event.value['value']}"))
    notes = lk.markdown("## Weekly report\n\nSign it off here: {slot#approve}")
    with notes.slot("approve"):
        approve = lk.button("Approve", type="success")
    return chart, notes, approve


def report():
    testkit.reset()
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-3")
        chart, notes, approve = report_page()
        show("line chart record", client.record(chart))
        show("markdown record", client.record(notes))
        placed = client.children(notes.slot("approve"))
        print(f"\n== placed in the slot 'approve'\n{[(r['id'], r['type']) for r in placed]}")
        testkit.deliver(client, chart, "click", value={"name": "Tue", "value": 5})
        show("frames after a click on the chart", client.frames())


# ---- a dialog holding a tag ----------------------------------------------------------------------

def dialog_page(closed):
    """A dialog with a tag inside; its onclose hears which footer button closed it."""
    box = lk.dialog("新品", width="30%", onclose=lambda event: closed.append(event.value))
    with box:
        lk.tag("限时", type="success", round=True)
    return box


def dialog_example():
    """The dialog's and the tag's records before and after open(), then the browser's Confirm."""
    testkit.reset()
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-4")
        closed = []
        box = dialog_page(closed)
        show("dialog and tag registered (hidden until open())", list(client.manager.components.values()))
        client.clear()
        box.open()
        show("records after open()", list(client.manager.components.values()))
        show("update_cm pushes of open()", client.updates)
        testkit.deliver(client, box, "onclose", value=True)   # Confirm pressed, the dialog closed
        print(f"\n== onclose heard: {closed}")


if __name__ == "__main__":
    main()
    dialog_example()
