"""lk_ui.markuppane: the frame's data, style and template, and the resize script."""
import importlib
import inspect

import pytest

import lumenkit as lk

pane_module = importlib.import_module("lumenkit.lk_ui.markuppane")
markuppane = pane_module.markuppane

TEMPLATE = ('\n        <iframe id="myIframe" :srcdoc="data.srcdoc" :src="data.src" :onload="data.js" '
            ':style="data.style"></iframe>\n    ')
STYLE = "width: 100%; height: {}; border: {}; max-height:1200px"


def data_of(client, pane):
    return client.record(pane)["content"]["options"]["data"]


def test_record_template_and_data(client):
    pane = markuppane("<p>Hi</p>")
    record = client.record(pane)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == TEMPLATE and list(record["content"]["options"]) == ["data", "visible"]
    data = data_of(client, pane)
    assert list(data) == ["srcdoc", "src", "js", "style"]
    assert (data["srcdoc"], data["src"], data["style"]) == ("<p>Hi</p>", "", STYLE.format("auto", "1px solid #ccc"))


def test_resize_script(client):
    lines = [line.strip() for line in data_of(client, markuppane())["js"].splitlines() if line.strip()]
    assert lines == [
        "var iframe = this;",
        "var only = false;",
        "var observer = new MutationObserver(function() {",
        "// 每次 DOM 变动时调整高度",
        "if(!only){ iframe.style.height = iframe.contentWindow.document.body.scrollHeight + 5 + 'px'; "
        "only = true; }",
        "});",
        "// 观察 iframe 内部的 DOM 变动",
        "observer.observe(iframe.contentWindow.document.body, {childList: true, subtree: true});",
    ]


class Auto(str):
    pass


@pytest.mark.parametrize("args, kwargs, height, border, scripted", [
    ((), {}, "auto", "1px solid #ccc", True),
    (("<p>Hi</p>", 300), {"border": False}, "300px", "none", False),
    ((None, "480"), {}, "480px", "1px solid #ccc", False),
    ((None, 2.5), {"border": ""}, "2.5px", "none", False),
    ((None, "AUTO"), {}, "AUTOpx", "1px solid #ccc", False),
    ((None, Auto("auto")), {"border": 1}, "auto", "1px solid #ccc", True),
    ((None, "".join(["au", "to"])), {}, "auto", "1px solid #ccc", True),
])
def test_height_and_border(client, args, kwargs, height, border, scripted):
    data = data_of(client, markuppane(*args, **kwargs))
    assert data["style"] == STYLE.format(height, border)
    assert (data["js"] != "") is scripted


def test_src_and_unread_keywords(client):
    pane = markuppane(src="https://example.org/doc.html", style="color: red", className="x", visible=False,
                      handlers={"load": print})
    record = client.record(pane)
    assert data_of(client, pane)["src"] == "https://example.org/doc.html" and data_of(client, pane)["srcdoc"] is None
    assert list(record["content"]["options"]) == ["data", "visible"] and record["content"]["options"]["visible"]
    assert record["handlers"] is None and record["content"]["template"] == TEMPLATE


def test_document_is_kept_verbatim_for_trusted_markup(client):
    document = "<script>parent.alert(1)</script>{{ data }}"
    pane = markuppane(document)
    assert data_of(client, pane)["srcdoc"] is document and client.record(pane)["content"]["template"] == TEMPLATE
    assert "可信" in markuppane.__doc__


def test_two_panes_share_the_frame_id(client):
    first, second = markuppane("a"), markuppane("b")
    assert client.record(first)["content"]["template"] == client.record(second)["content"]["template"]


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(markuppane)) == "(srcdoc=None, height='auto', **kwargs)" and lk.markuppane is markuppane
    with pytest.raises(TypeError, match=r"^markuppane\(\) takes from 0 to 2 positional arguments but 3 were given$"):
        markuppane("a", 1, 2)
    assert client.manager.components == {}
