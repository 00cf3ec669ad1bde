"""Application services in the browser: the sidebar page menu built from a pages folder shows its
rows and folder panels, and a click on a row highlights it and opens its page."""
import importlib

import lumenkit as lk

menu = importlib.import_module("lumenkit.lk_modules.menu")

LIT, UNLIT = "rgb(242, 243, 245)", "initial"     # the two highlight styles, as the page reads them


def row_selector(page, label):
    """The menu row showing `label`, by its record id."""
    cid = page.run("""
        for (const row of document.querySelectorAll('.myitem')) {
          if (row.textContent.trim() === args[0]) return row.closest('.lk-record').dataset.lkId;
        }
        return null;""", label)
    assert cid, f"no row {label!r}"
    return f'[data-lk-id="{cid}"] .myitem'


def background(page, selector):
    return page.run("return document.querySelector(args[0]).style.backgroundColor;", selector)


def opened(client):
    return [f["data"]["pagename"] for f in client.frames() if f.get("func") == "openpage"]


def test_sidebar_rows_and_panels_open_their_pages(client, show, tmp_path, monkeypatch):
    pages = tmp_path / "pages"
    (pages / "guide").mkdir(parents=True)
    (pages / "intro.py").write_text("'''\ntitle: 介绍\n'''\n", encoding="utf-8")
    (pages / "guide" / "start.py").write_text("", encoding="utf-8")
    (pages / "guide" / "folder.yaml").write_text("alias: 指南\n", encoding="utf-8")
    monkeypatch.setenv("userscript_dir", str(tmp_path))
    menu.create_sidebar()
    page = show()
    assert page.errors == []
    assert [line.strip() for line in page.run(
        "return Array.from(document.querySelectorAll('.myitem'), (r) => r.textContent);")] == ["Home", "介绍", "start"]
    assert "指南" in page.html(".el-collapse-item__header")
    # The row style sheet reached the page.
    assert page.run("return getComputedStyle(document.querySelector('.myitem')).borderRadius;") == "8px"

    home, intro = row_selector(page, "Home"), row_selector(page, "介绍")
    events = page.click(home)
    assert [(name, payload) for _, name, payload in events] == [("onclick", None)]
    assert opened(client) == ["main"]
    assert background(page, home) == LIT

    page.click(intro)
    assert opened(client) == ["main", "intro"]
    assert (background(page, home), background(page, intro)) == (UNLIT, LIT)

    # A folder's row is shown once its panel is opened.
    page.click(".el-collapse-item__header")
    page.act("return new Promise((done) => setTimeout(done, 400));")
    page.click(row_selector(page, "start"))
    assert opened(client) == ["main", "intro", "guide/start"]
    assert background(page, intro) == UNLIT and page.errors == []


def test_a_row_without_onclick_changes_nothing(client, show):
    row = menu.list_item("Plain", style="color: red;")
    page = show()
    assert page.errors == [] and "Plain" in page.html(".myitem")
    frames = len(client.frames())     # the records the page was loaded with
    assert page.click(".myitem") == [(row.id, "onclick", None)]
    assert len(client.frames()) == frames and "color: red;" in page.html(".myitem")
