"""Layout and navigation: a card holding columns and tabs, with components in their areas.

The card's header holds an icon and a title, its body two columns and two tabs (one with a
breadcrumb), its footer a link; the script prints each record with its parent.

Run from the repo root: /usr/bin/python3 examples/layout_navigation.py
"""
import tree  # noqa: F401  first: it puts the tree on the import path
import lumenkit as lk  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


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


def main():
    testkit.reset()
    client = testkit.new_client(client_id="browser-2")
    layout_page()
    print("\n== a card holding columns and tabs: records and their parents")
    for record in client.manager.components.values():
        print(f"{record['id']:>4}  {what(record):26} in {where(record['parent'])}")


if __name__ == "__main__":
    main()
