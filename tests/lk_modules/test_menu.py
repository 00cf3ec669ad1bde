"""lk_modules.menu: the pages folder scan, and the sidebar of rows built from it."""
import importlib
import inspect
import math
import os
import re

import pytest

import lumenkit as lk
from lumenkit.standin import testkit

menu = importlib.import_module("lumenkit.lk_modules.menu")

HEADER_ERROR = "解析文件头部信息时出错: "

ROW_TEMPLATE = (
    "\n"
    '          <el-row :style="data.style" type="flex" :align="data.align || undefined" class="myitem"\n'
    "          \\@click=\"onserver('onclick')\"\n"
    "          >\n"
    '          <el-text class="mx-1" v-if="data.prefix">{{data.prefix}}</el-text>\n'
    "          </el-row>\n"
    "    ")
ROW_CSS = (
    "\n    .myitem.el-row{\n        padding:7px 10px;\n        margin:1px;\n        border-radius: 8px;\n    }\n"
    "\n    .myitem.el-row:hover {\n        background-color: #f2f3f5;\n        color: #409eff;\n"
    "        cursor: pointer;\n        transition: all 0.3s ease;\n    }\n"
    "\n    .myitem.el-row:active {\n        color: red;\n    }\n    ")
LIT, UNLIT = "background-color: #f2f3f5;", "background-color: initial;"
FOLDER_TITLE_STYLE = "padding-left: 10px; color: #707276; font-weight: bold; font-size: 14px;"


def make_tree(root, files):
    """files: relative path -> text (str, written as UTF-8), bytes, or None for a directory."""
    for rel, body in files.items():
        path = root / rel
        if body is None:
            path.mkdir(parents=True, exist_ok=True)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(body, bytes):
            path.write_bytes(body)
        else:
            path.write_text(body, encoding="utf-8")
    return root


@pytest.fixture
def pages(tmp_path):
    """pages(files): a pages folder holding those files, its path as a string."""
    return lambda files: str(make_tree(tmp_path / "pages", files))


def header(**keys):
    return "'''\n" + "".join(f"{k}: {v}\n" for k, v in keys.items()) + "'''\nprint('page')\n"


def test_module_shape():
    assert menu.__doc__ == "\n菜单模块 - 用于生成左侧边栏菜单\n"
    assert menu.lk is lk and menu.yaml is importlib.import_module("yaml")
    assert [str(inspect.signature(getattr(menu, name))) for name in
            ("list_item", "normalize_order_name", "build_simple_menu", "extract_yaml_header",
             "create_sidebar")] == ["(prefix, **kwargs)", "(order_name)", "(pages_path=None)",
                                    "(file_path)", "()"]
    assert importlib.import_module("lk_modules.menu") is menu


# ---- the pages folder -------------------------------------------------------------------------

@pytest.mark.parametrize("userscript_dir, where", [
    (None, "cwd"), ("", "cwd"), ("app", "userscript"),
])
def test_pages_folder_resolution(tmp_path, monkeypatch, userscript_dir, where):
    make_tree(tmp_path / "pages", {"cwd_page.py": "x = 1\n"})
    make_tree(tmp_path / "app" / "pages", {"app_page.py": "x = 1\n"})
    monkeypatch.chdir(tmp_path)
    monkeypatch.delenv("userscript_dir", raising=False)
    if userscript_dir is not None:
        monkeypatch.setenv("userscript_dir", str(tmp_path / userscript_dir) if userscript_dir else "")
    expected = {"cwd": "cwd_page", "userscript": "app_page"}[where]
    assert menu.build_simple_menu() == ({}, [(expected, expected)])
    # A path given wins over both.
    assert menu.build_simple_menu(str(tmp_path / "app" / "pages"))[1] == [("app_page", "app_page")]


@pytest.mark.parametrize("kind", ["missing", "file", "empty"])
def test_no_pages_folder_gives_empty_results(tmp_path, capsys, kind):
    path = tmp_path / "pages"
    if kind == "file":
        path.write_text("not a folder")
    elif kind == "empty":
        path.mkdir()
    assert menu.build_simple_menu(str(path)) == ({}, [])
    assert capsys.readouterr().out == ""


def test_what_counts_as_a_page(pages, capsys):
    path = pages({
        "__init__.py": "", "home.py": "", "notes.PY": "", "readme.txt": "", "dir.py": None,
        "guide/__init__.py": "", "guide/intro.py": "", "guide/sub.py/x.py": "", "guide/deeper/y.py": "",
        ".hidden/a.py": "", "lk_system/b.py": "", "__pycache__/c.cpython-311.pyc": "",
    })
    menu_dict, root_files = menu.build_simple_menu(path)
    assert root_files == [("home", "home")]
    assert menu_dict == {"guide": {"__init__": "guide/__init__", "intro": "guide/intro", "sub": "guide/sub"}}
    # The directory named like a page cannot be read as one: its line, and its stem as title.
    assert capsys.readouterr().out.count(HEADER_ERROR) == 1


def test_pathlike_pages_path(pages):
    import pathlib
    path = pages({"a.py": "", "g/b.py": ""})
    assert menu.build_simple_menu(pathlib.Path(path)) == ({"g": {"b": "g/b"}}, [("a", "a")])


# ---- page headers -----------------------------------------------------------------------------

@pytest.mark.parametrize("text, expected", [
    (header(title="Sales", order_name="3", hidden="false"), {"title": "Sales", "order_name": "3", "hidden": False}),
    ("x = 1\n'''  TITLE:   Spaced  \n'''\n'''title: second'''", {"title": "Spaced"}),
    (header(hidden="TRUE"), {"hidden": True}),
    (header(hidden="yes"), None),
    (header(hidden="trueish"), {"hidden": True}),
    ("'''\nsubtitle: A\ntitle: B\n'''", {"title": "A"}),
    ("'''\ntitle:\nNext line\n'''", {"title": "Next line"}),
    ("'''\nauthor: me\n'''", None),
    ('"""\ntitle: Double\n"""', None),
    ("print('no block')", None),
    ("'''\ntitle: 标题\n'''", {"title": "标题"}),
])
def test_extract_yaml_header(tmp_path, text, expected):
    path = tmp_path / "page.py"
    path.write_text(text, encoding="utf-8")
    assert menu.extract_yaml_header(str(path)) == expected


@pytest.mark.parametrize("make", [
    lambda p: p.write_bytes(b"'''\ntitle: caf\xe9\n'''\n"),   # Latin-1, not UTF-8
    lambda p: p.mkdir(),
    lambda p: None,                                          # missing
])
def test_unreadable_header_prints_its_line(tmp_path, capsys, make):
    path = tmp_path / "page.py"
    make(path)
    assert menu.extract_yaml_header(str(path)) is None
    (line,) = capsys.readouterr().out.splitlines()
    assert line.startswith(HEADER_ERROR) and len(line) > len(HEADER_ERROR)


def test_headers_give_titles_order_and_hide_pages(pages, capsys):
    path = pages({
        "b.py": header(title="Bee", order_name="1"),
        "a.py": header(title="Ay", order_name="2"),
        "gone.py": header(hidden="true"),
        "latin.py": b"'''\ntitle: caf\xe9\n'''\n",
        "f/only_hidden.py": header(hidden="true"),
    })
    assert menu.build_simple_menu(path) == ({}, [("Bee", "b"), ("Ay", "a"), ("latin", "latin")])
    assert capsys.readouterr().out.startswith(HEADER_ERROR)


def test_a_failure_applying_a_header_keeps_the_page(pages, monkeypatch, capsys):
    path = pages({"a.py": "", "b.py": ""})

    class Exploding(dict):
        def get(self, *args):
            raise RuntimeError("boom")

        def __contains__(self, key):
            raise RuntimeError("boom")

        def __getitem__(self, key):
            raise RuntimeError("boom")

    monkeypatch.setattr(menu, "extract_yaml_header", lambda p: Exploding(title="x") if p.endswith("a.py") else None)
    assert menu.build_simple_menu(path) == ({}, [("a", "a"), ("b", "b")])
    assert capsys.readouterr().out == f"读取 {os.path.join(path, 'a.py')} 头部信息时出错: boom\n"


class Failing:
    """Raises an error whose text holds a lone surrogate, as a file name from os.fsdecode can."""
    def __getattr__(self, name):
        def fail(*args, **kwargs):
            raise RuntimeError("bad \udcff")
        return fail


class FailingHeader(dict):
    def __contains__(self, key):
        raise RuntimeError("bad \udcff")


# Each failure report of the scan, on a console that refuses the text: escaped, and the scan goes on.
@pytest.mark.parametrize("break_it, line", [
    (lambda mp, path: mp.setattr(menu, "re", Failing()), HEADER_ERROR + "bad \\udcff"),
    (lambda mp, path: mp.setattr(menu, "extract_yaml_header",
                                 lambda p: FailingHeader() if p.endswith("a.py") else None),
     "读取 {path}/a.py 头部信息时出错: bad \\udcff"),
    (lambda mp, path: mp.setattr(menu, "yaml", Failing()), "读取 {path}/f/folder.yaml 时出错: bad \\udcff"),
])
def test_a_report_the_console_cannot_take_is_escaped_and_the_scan_goes_on(pages, monkeypatch, strict_console,
                                                                          break_it, line):
    path = pages({"a.py": "", "f/b.py": "", "f/folder.yaml": ""})
    break_it(monkeypatch, path)
    with strict_console:
        assert menu.build_simple_menu(path) == ({"f": {"b": "f/b"}}, [("a", "a")])
    assert line.format(path=path) in strict_console.out.splitlines()


def test_same_title_in_one_folder_leaves_one_row(pages):
    path = pages({"f/a.py": header(title="Same", order_name="1"), "f/b.py": header(title="Same", order_name="2"),
                  "x.py": header(title="T"), "y.py": header(title="T")})
    menu_dict, root_files = menu.build_simple_menu(path)
    assert menu_dict == {"f": {"Same": "f/b"}}
    assert root_files == [("T", "x"), ("T", "y")]


# ---- order names ------------------------------------------------------------------------------

class Name(str):
    pass


@pytest.mark.parametrize("name, key", [
    (7, (7.0, "007")), (42, (42.0, "042")), (1234, (1234.0, "1234")), (-5, (-5.0, "-05")),
    (True, (1.0, "001")), (3.0, (3.0, "003")), (2.5, (2.5, "2.5")),
    ("1", (1.0, "001")), ("001", (1.0, "001")), (" 12 ", (12.0, "012")),
    (Name("12"), (12.0, "012")), ("intro", (math.inf, "intro")), ("", (math.inf, "")),
    (None, (math.inf, "None")), ([1], (math.inf, "[1]")),
    # whole floats past the 64-bit range keep every digit, as int(x) gives them
    (1e19, (1e19, "10000000000000000000")), (2.0 ** 63, (2.0 ** 63, "9223372036854775808")),
    (-2.0 ** 70, (-2.0 ** 70, "-1180591620717411303424")), ("1e19", (1e19, "10000000000000000000")),
    (9007199254740993.0, (9007199254740992.0, "9007199254740992")), (-0.0, (0.0, "000")),
    (math.inf, (math.inf, "inf")), ("-inf", (-math.inf, "-inf")),
])
def test_normalize_order_name(name, key):
    got = menu.normalize_order_name(name)
    assert got == key and type(got[0]) is float and type(got[1]) is str


def test_order_names_sort_numbers_first_and_ties_keep_listing_order(pages):
    path = pages({f"{n}.py": header(order_name=o) for n, o in
                  [("p10", "10"), ("p2", "2"), ("p1", "1"), ("pintro", "intro"), ("p01", "01")]})
    listed = [n[:-3] for n in os.listdir(path)]
    titles = [t for t, _ in menu.build_simple_menu(path)[1]]
    ones = [n for n in listed if n in ("p1", "p01")]
    assert titles == ones + ["p2", "p10", "pintro"]


@pytest.mark.parametrize("reverse", [False, True])
def test_tied_order_names_keep_the_listing_order_whatever_the_titles(pages, monkeypatch, reverse):
    yaml = "order_name: 3\n"
    path = pages({"a.py": header(order_name=5), "b.py": header(order_name="5.0"), "c.py": header(order_name=1),
                  "fa/x.py": header(order_name=2), "fa/y.py": header(order_name=2), "fa/folder.yaml": yaml,
                  "fb/z.py": "", "fb/folder.yaml": yaml})

    class Listed:
        """`os` listing every folder in code-point order, or in its reverse (titles sort the other way)."""
        path, environ = os.path, os.environ

        @staticmethod
        def listdir(folder):
            return sorted(os.listdir(folder), reverse=reverse)

    monkeypatch.setattr(menu, "os", Listed)
    menu_dict, root_files = menu.build_simple_menu(path)
    tied = ["b", "a"] if reverse else ["a", "b"]
    assert [t for t, _ in root_files] == ["c"] + tied
    assert list(menu_dict) == (["fb", "fa"] if reverse else ["fa", "fb"])
    assert list(menu_dict["fa"]) == (["y", "x"] if reverse else ["x", "y"])


# ---- folder.yaml ------------------------------------------------------------------------------

@pytest.mark.parametrize("yaml_text, name, printed", [
    ("alias: 2024\norder_name: 3\n", 2024, False),
    ("alias: Guide\n", "Guide", False),
    ("", "zfolder", False),
    ("alias: [unclosed\n", "zfolder", True),            # not valid YAML
    ("- alias\n- order_name\n", "zfolder", True),        # a list: `in` works, item access does not
    ("42\n", "zfolder", True),                          # a scalar: no `in` at all
    ("alias: [a, b]\n", "zfolder", True),               # cannot be a dict key
    ("alias: {a: 1}\norder_name: 0\n", "zfolder", True),
    (b"alias: caf\xe9\n", "zfolder", True),             # not UTF-8
])
def test_folder_yaml(pages, capsys, yaml_text, name, printed):
    path = pages({"afolder/p.py": "", "zfolder/q.py": "", "zfolder/folder.yaml": yaml_text})
    menu_dict, _ = menu.build_simple_menu(path)
    assert menu_dict[name] == {"q": "zfolder/q"}
    out = capsys.readouterr().out
    yaml_path = os.path.join(path, "zfolder", "folder.yaml")
    assert out.startswith(f"读取 {yaml_path} 时出错: ") if printed else out == ""
    # A numeric order name sorts the folder before "afolder"; a failed read keeps the folder name.
    assert list(menu_dict)[0] == (2024 if name == 2024 else "afolder")


# ---- rows ---------------------------------------------------------------------------------------

@pytest.fixture
def client():
    return testkit.new_client()


def rows_of(client):
    return [r for r in client.manager.components.values()
            if r["type"] == "vuetify" and "prefix" in r["content"]["options"]["data"]]


def test_list_item_record(client):
    onclick = lambda event: None  # noqa: E731
    row = menu.list_item("Reports", style="color: red;", align="middle", onclick=onclick,
                         eventData={"route": "r"}, unread=1)
    record = client.record(row)
    options = record["content"]["options"]
    assert record["content"]["template"] == ROW_TEMPLATE
    assert list(options) == ["data", "handlers", "eventData", "visible"]
    assert options["eventData"] == {"route": "r"} and options["handlers"] is None
    assert list(options["data"].items()) == [
        ("style", "color: red;"), ("align", "middle"), ("prefix", "Reports"), ("onclick", onclick),
        ("eventData", {"route": "r"}), ("_css", ROW_CSS)]
    (name,) = record["handlers"]
    assert name == "onclick" and record["handlers"]["onclick"].__qualname__ == "list_item.<locals>.item_click"


def test_list_item_defaults_and_no_handler(client):
    row = menu.list_item("Plain")
    record = client.record(row)
    assert record["handlers"] is None
    assert [row.data[k] for k in ("style", "align", "onclick", "eventData")] == ["", "", None, None]
    testkit.dispatch(client, row, "onclick", front_data={})
    assert row.data["style"] == "" and getattr(lk.session, "__current_row") is None


def test_clicks_move_the_highlight(client):
    seen = []
    a = menu.list_item("A", style="font-weight: bold;", onclick=lambda e: seen.append(e.data), eventData={"route": "a"})
    b = menu.list_item("B", onclick=lambda e: seen.append(e.data), eventData={"route": "b"})
    testkit.deliver(client, a, "onclick", front_data={"x": 1})
    assert a.data["style"] == LIT and b.data["style"] == ""
    assert getattr(lk.session, "__current_row") is a
    for record in (client.record(a), client.record(b)):
        record["sent"] = True
    testkit.deliver(client, b, "onclick", front_data={})
    # Marked for sending again, before anything reads the rows' data (which pushes them).
    assert client.record(a)["sent"] is False and client.record(b)["sent"] is False
    assert (a.data["style"], b.data["style"]) == (UNLIT, LIT)
    testkit.deliver(client, b, "onclick", front_data={})       # the same row again: still lit
    assert (a.data["style"], b.data["style"]) == (UNLIT, LIT)
    assert seen == [{"x": 1, "route": "a"}, {"route": "b"}, {"route": "b"}]


def test_list_item_forgets_the_highlighted_row(client):
    a = menu.list_item("A", onclick=print)
    b = menu.list_item("B", onclick=lambda e: None)
    testkit.deliver(client, a, "onclick", front_data={})
    menu.list_item("C")
    testkit.deliver(client, b, "onclick", front_data={})
    assert a.data["style"] == LIT and b.data["style"] == LIT


def test_a_removed_previous_row_is_skipped(client):
    a = menu.list_item("A", onclick=lambda e: None)
    b = menu.list_item("B", onclick=lambda e: None)
    testkit.deliver(client, a, "onclick", front_data={})
    del client.manager.components[a.id]
    testkit.deliver(client, b, "onclick", front_data={})
    assert b.data["style"] == LIT


def test_highlight_is_kept_per_client():
    first = testkit.new_client()
    a = menu.list_item("A", onclick=lambda e: None)
    second = testkit.new_client()
    b = menu.list_item("B", onclick=lambda e: None)
    testkit.deliver(first, a, "onclick", front_data={})
    testkit.deliver(second, b, "onclick", front_data={})
    assert a.data["style"] == LIT and b.data["style"] == LIT
    assert getattr(first.session, "__current_row") is a and getattr(second.session, "__current_row") is b


# ---- the sidebar --------------------------------------------------------------------------------

def describe(client):
    """Every record as (kind, what it shows, where it is), parents by kind and position."""
    records = list(client.manager.components.values())
    names = {r["id"]: f"{r['type']}#{i}" for i, r in enumerate(records)}

    def shown(r):
        if r["type"] == "vuetify":
            data = r["content"]["options"]["data"]
            if "prefix" in data:
                return ("row", data["prefix"], data["eventData"]["route"])
            if "titles_list" in data:
                return ("collapse", tuple(data["titles_list"]), data["accordion"])
            return ("div", r["content"]["template"])
        if r["type"] == "text":
            return ("text", r["content"]["text"])
        return (r["type"],)

    def where(parent):
        if parent is None or "#" not in parent:
            return names.get(parent)
        component, element = parent.split("#", 1)
        return names[component] + (":header" if element.startswith("title_") else ":content")

    return [shown(r) + (where(r["parent"]),) for r in records]


@pytest.fixture
def sidebar_pages(pages, monkeypatch):
    def use(files):
        monkeypatch.setenv("userscript_dir", os.path.dirname(pages(files)))
    return use


def test_sidebar_from_pages_and_folders(client, sidebar_pages):
    sidebar_pages({"about.py": header(title="About", order_name="2"), "intro.py": header(order_name="1"),
                   "guide/start.py": "", "guide/folder.yaml": "alias: 2024\n", "tools/calc.py": header(title="Calc")})
    sidebar = menu.create_sidebar()
    record = sidebar.resource
    assert record is client.record(record["id"]) and record["type"] == "sidebar" and sidebar.system_files is True
    assert record["content"]["options"] == {"position": "left", "shared": True, "system_files": True,
                                           "style": "width: 90%"}
    s, c = "sidebar#0", "vuetify#8"
    assert describe(client) == [
        ("sidebar", None),
        ("row", "Home", "main", s), ("space", s),
        ("row", "intro", "intro", s), ("space", s),
        ("row", "About", "about", s), ("space", s),
        ("div", '<div class="mb-4"></div>', s),
        ("collapse", ("", ""), True, s),
        ("text", "2024", c + ":header"),
        ("row", "start", "guide/start", c + ":content"), ("space", c + ":content"),
        ("text", "tools", c + ":header"),
        ("row", "Calc", "tools/calc", c + ":content"), ("space", c + ":content"),
    ]
    texts = [r for r in client.manager.components.values() if r["type"] == "text"]
    assert all(r["content"]["options"] == {"style": FOLDER_TITLE_STYLE, "css_class": "el-text"} for r in texts)
    # The two panels' areas are distinct.
    assert len({r["parent"] for r in texts}) == 2
    assert client.manager.container_stack == [] and getattr(lk.session, "__current_row") is None


def test_sidebar_with_only_top_level_pages(client, sidebar_pages):
    sidebar_pages({"a.py": ""})
    menu.create_sidebar()
    assert [d[:3] for d in describe(client)][1:] == [
        ("row", "Home", "main"), ("space", "sidebar#0"), ("row", "a", "a"), ("space", "sidebar#0"),
        ("div", '<div class="mb-4"></div>', "sidebar#0"), ("collapse", (), True)]


def test_sidebar_with_only_folders(client, sidebar_pages):
    sidebar_pages({"g/a.py": ""})
    menu.create_sidebar()
    assert [d[0] for d in describe(client)] == ["sidebar", "row", "space", "div", "collapse", "text", "row", "space"]


def test_no_pages_no_sidebar(client, sidebar_pages):
    sidebar_pages({"notes.txt": "", "empty/readme.md": ""})
    assert menu.create_sidebar() is None
    assert client.manager.components == {}


@pytest.mark.parametrize("row, route", [(0, "main"), (1, "intro"), (2, "guide/start")])
def test_a_row_click_opens_its_page(loop, sidebar_pages, row, route):
    client = testkit.new_client()
    sidebar_pages({"intro.py": "", "guide/start.py": ""})
    menu.create_sidebar()
    rows = rows_of(client)
    testkit.deliver(client, rows[row]["id"], "onclick", front_data={})
    assert client.frames() == [{"type": "server_command", "func": "openpage",
                                "data": {"pagename": route, "pagetitle": "", "reload": False}}]
    assert rows[row]["content"]["options"]["data"]["style"] == LIT


def test_an_error_while_building_pops_the_sidebar(client, sidebar_pages, monkeypatch):
    sidebar_pages({"a.py": "", "b.py": ""})
    made = []

    def failing_row(prefix, **kwargs):
        if len(made) == 2:
            raise RuntimeError("no more rows")
        made.append(prefix)

    monkeypatch.setattr(menu, "list_item", failing_row)
    with pytest.raises(RuntimeError, match="no more rows"):
        menu.create_sidebar()
    assert made == ["Home", "a"] and client.manager.container_stack == []
    assert [r["type"] for r in client.manager.components.values()] == ["sidebar", "space", "space"]


def test_a_listing_error_reaches_the_caller_before_any_component(client, sidebar_pages, monkeypatch):
    sidebar_pages({"a.py": ""})

    class Os:
        path, environ = os.path, os.environ

        @staticmethod
        def listdir(path):
            raise PermissionError(13, "Permission denied", path)

    monkeypatch.setattr(menu, "os", Os)
    with pytest.raises(PermissionError):
        menu.create_sidebar()
    assert client.manager.components == {}


@pytest.mark.parametrize("scanned, error, message", [
    (lambda: [{}, [("intro", "intro")]], None, None),             # any pair unpacks, as in Python
    (lambda: 5, TypeError, "cannot unpack non-iterable int object"),
    (lambda: ({},), ValueError, r"not enough values to unpack \(expected 2, got 1\)"),
    (lambda: iter([{}, [], []]), ValueError, r"too many values to unpack \(expected 2\)"),
])
def test_the_scan_s_result_is_unpacked_as_python_unpacks_it(client, monkeypatch, scanned, error, message):
    monkeypatch.setattr(menu, "build_simple_menu", scanned)
    if error is None:
        menu.create_sidebar()
        assert [d[0] for d in describe(client)][:2] == ["sidebar", "row"]
    else:
        with pytest.raises(error, match=message):
            menu.create_sidebar()


# ---- the README's headless example ------------------------------------------------------------

def test_headless_example_builds_the_sidebar_and_opens_a_page(headless_output):
    out = headless_output
    section = out.split("== the sidebar menu built from examples/pages: rows and their parents\n", 1)[1]
    section = section.split("\n\n")[0].splitlines()
    shown = [re.sub(r"^\s*c\d+\s+|\bc\d+\b", "", line) for line in section]
    # The hidden page "Drafts" is left out; folder pages sit in the panel of their folder.
    assert [" ".join(s.split()) for s in shown] == [
        "row 'Home' -> main in", "row 'Introduction' -> intro in", "row 'About' -> about in",
        "text 'Reports' in , title of panel 0",
        "row 'Sales' -> reports/sales in , body of panel 0", "row 'Stock' -> reports/stock in , body of panel 0",
        "clicked Sales: page opened {'pagename': 'reports/sales', 'pagetitle': '', 'reload': False}, "
        "row style 'background-color: #f2f3f5;'"]
