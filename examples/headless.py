"""Every example page, one family after another, in one process: what scripts/main runs.

    page_api.py           one browser event end to end: a template counter, a notification, a toast
    inputs.py             a pick list bound to a State, and a button with a two-step chain
    layout_navigation.py  a card holding columns and tabs, with components in their areas
    data_display.py       a line chart, Markdown with a slot, and a table from a DataFrame
    media.py              one second of PCM streamed to an audio player
    app_services.py       the sidebar menu from examples/pages, and the SQLite helper
    overlays.py           a dialog holding a tag, opened and confirmed

Each one runs on its own too, from the repo root: /usr/bin/python3 examples/inputs.py

Run from the repo root: /usr/bin/python3 examples/headless.py
"""
import importlib

import tree  # noqa: F401  first: it puts the tree on the import path

EXAMPLES = ["page_api", "inputs", "layout_navigation", "data_display", "media", "app_services", "overlays"]


def main():
    client = None
    for name in EXAMPLES:
        example = importlib.import_module(name)
        # The order form goes on the counter's page, as a second page script of that client.
        client = example.main(client) if name == "inputs" else example.main()


if __name__ == "__main__":
    main()
