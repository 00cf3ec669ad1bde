"""Data display: a line chart, Markdown with a slot holding a button, and a table from a DataFrame.

A click on the chart sends a notification. The table's rows come from a DataFrame (a missing
score shows empty); one row click names the row in a notification and narrows the table to
that row. The script prints the records, the rows before and after the click and the frames.

Run from the repo root: /usr/bin/python3 examples/data_display.py
"""
import json

from tree import show  # first: it puts the tree on the import path
import lumenkit as lk  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402



# ---- a line chart, and Markdown with a slot holding a component ------------------------------

def report_page():
    chart = lk.plot.line(data={"Mon": 3, "Tue": 5, "Wed": 4}, title="Visits", smooth=True)
    chart.on_click(lambda event: lk.notify("点击", f"{event.value['name']}: {event.value['value']}"))
    notes = lk.markdown("## Weekly report\n\nSign it off here: {slot#approve}")
    with notes.slot("approve"):
        approve = lk.button("Approve", type="success")
    return chart, notes, approve


def report():
    client = testkit.new_client(client_id="browser-3")
    chart, notes, approve = report_page()
    show("line chart record", client.record(chart))
    show("markdown record", client.record(notes))
    placed = client.children(notes.slot("approve"))
    print(f"\n== placed in the slot 'approve'\n{[(r['id'], r['type']) for r in placed]}")
    testkit.deliver(client, chart, "click", value={"name": "Tue", "value": 5})
    show("frames after a click on the chart", client.frames())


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


def main():
    testkit.reset()
    with testkit.running_loop():
        report()
    with testkit.running_loop():
        table_demo()


if __name__ == "__main__":
    main()
