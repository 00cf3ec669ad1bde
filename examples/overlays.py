"""Overlays: a dialog holding a tag, opened, then closed by the browser's Confirm.

The script prints the dialog's and the tag's records before and after `open()`, the pushes of
`open()`, and what the dialog's `onclose` heard.

Run from the repo root: /usr/bin/python3 examples/overlays.py
"""
from tree import show  # first: it puts the tree on the import path
import lumenkit as lk  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402



def dialog_page(closed):
    """A dialog with a tag inside; its onclose hears which footer button closed it."""
    box = lk.dialog("新品", width="30%", onclose=lambda event: closed.append(event.value))
    with box:
        lk.tag("限时", type="success", round=True)
    return box


def main():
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
