"""What the browser reads: the text frames of the client's socket, as the channel wrote them (values
that JSON cannot hold as the channel's fallback, non-finite floats as bare tokens), a frame that
does not parse failing the test, and tabs of several clients acting in any order."""
import datetime
import importlib
import json

import pytest

import lumenkit as lk
from lumenkit.standin import testkit
from lumenkit.standin.browser import BrowserError

echarts = importlib.import_module("lumenkit.lk_ui.echarts").echarts


def carried(client, component):
    """The component's record as the last frame that carried it holds it."""
    frames = [json.loads(f) for f in client.socket.sent if isinstance(f, str)]
    records = [f["components"][component.id] for f in frames
               if f.get("type") == "server_mutation" and component.id in f["components"]]
    assert records, f"no frame carried {component.id}"
    return records[-1]


def texts(page, selector):
    return page.run("return Array.from(document.querySelectorAll(args[0]), (e) => e.textContent.trim());", selector)


def test_values_json_cannot_hold_are_drawn_as_the_socket_carried_them(client, show):
    state = lk.State(total=5)
    shown = lk.vuetify('<b class="v">{{ data.v }}</b>', data={"v": state})          # a State, not a value
    table = lk.table([{"n": state.total, "d": datetime.date(2024, 1, 2), "k": "plain"}])
    page = show()
    assert page.errors == []
    # The channel writes `true` for an object its JSON cannot represent: that is what the page gets.
    assert carried(client, shown)["content"]["options"]["data"]["v"] is True
    assert page.data(shown) == {"v": True} and texts(page, ".v") == ["true"]
    # A table shows such cells as their text, so the row arrives as text, a date too.
    row = carried(client, table)["content"]["options"]["data"]["tableData"][0]
    assert row == {"n": str(state.total), "d": "2024-01-02", "k": "plain"}
    assert page.data(table)["tableData"] == [row]
    assert texts(page, ".el-table__body td") == [row["n"], "2024-01-02", "plain"]


def test_a_chart_with_non_finite_points_is_drawn(client, show):
    handle = echarts({"animation": False, "xAxis": {"type": "category", "data": ["a", "b", "c", "d"]},
                      "yAxis": {"type": "value"},
                      "series": [{"type": "line", "data": [1, float("nan"), float("inf"), 3]}]})
    page = show()
    assert page.errors == []
    assert '"data": [1, NaN, Infinity, 3]' in next(f for f in client.socket.sent if handle.id in f)
    points = page.run("const c = echarts.getInstanceByDom(document.querySelector(args[0]).firstChild);"
                      "return c.getOption().series[0].data.map(String);", f'[data-lk-id="{handle.id}"]')
    assert points == ["1", "NaN", "Infinity", "3"]
    assert page.count(f'[data-lk-id="{handle.id}"] canvas') == 1


# (frame text, the value read, shown with String() per item of an array), or None: refused.
PARSES = [
    ("[NaN, Infinity, -Infinity, -0.5e1, 0]", ["NaN", "Infinity", "-Infinity", "-5", "0"]),
    ('["NaN", "Infinity", "a\\"NaN\\"b", "\\u00e9"]', ["NaN", "Infinity", 'a"NaN"b', "é"]),
    ('{"a": {"__proto__": [NaN]}}', ["NaN"]),
    (' [ true , false , null ] ', ["true", "false", "null"]),
    ("[nan]", None), ("[-NaN]", None), ("[- Infinity]", None), ("[NaN1]", None), ("[Infinityx]", None),
    ('{NaN: 1}', None), ("[01]", None), ("[1.]", None), ("[+1]", None), ("[1,]", None), ("{'a': 1}", None),
    ('["\\x"]', None), ('["a\tb"]', None), ('["open]', None), ("[1] [2]", None), ("", None), ("[undefined]", None),
]


@pytest.mark.parametrize("text, read", PARSES)
def test_frame_text_is_strict_json_with_the_non_finite_tokens(client, show, text, read):
    page = show()
    got = page.run("""
        let v;
        try { v = window.lumenkit.parseFrame(args[0]); } catch (err) { return err instanceof SyntaxError ? null : String(err); }
        if (!Array.isArray(v)) v = v.a.__proto__;
        return v.map(String);""", text)
    assert got == read


def test_a_frame_that_does_not_parse_fails_naming_it(client, show):
    page = show()
    client.socket.sent.append('{"type": "server_command", "func": "notify", "data": {"x": nan}}')
    number = len(client.socket.sent) - 1
    with pytest.raises(BrowserError, match=rf'frame {number} does not parse: .*"x": nan'):
        page.sync()


def counter(label):
    calls = []
    button = lk.button(label, onclick=lambda e: calls.append(label))
    return button, calls


@pytest.mark.parametrize("order", [(0, 1, 0), (1, 0, 1)])
def test_tabs_of_two_clients_act_in_either_order(browser, order):
    clients = [testkit.new_client(), testkit.new_client()]
    made = []
    for n, one in enumerate(clients):
        testkit.use(one)
        made.append(counter(f"tab {n}"))
    pages = [browser.open(one) for one in clients]
    try:
        for n in order:
            button, calls = made[n]
            assert pages[n].click(".mybutton") == [(button.id, "click", pages[n].events[-1][2])]
        for n, (button, calls) in enumerate(made):
            assert calls == [f"tab {n}"] * order.count(n)
            assert pages[n].count(".mybutton") == 1 and pages[n].errors == []
    finally:
        for page in pages:
            page.close()
