"""Application services: the sidebar menu built from a pages folder, and the SQLite helper.

The sidebar is built from the example pages folder (examples/pages), one row is clicked and
the page it opened is printed; then a few rows go into an SQLite database through the helper
and come back out.

Run from the repo root: /usr/bin/python3 examples/app_services.py
"""
import os

import tree  # noqa: F401  first: it puts the tree on the import path
from lumenkit.lk_modules import menu  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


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


def main():
    testkit.reset()
    menu_demo()
    sqlite_demo()


if __name__ == "__main__":
    main()
