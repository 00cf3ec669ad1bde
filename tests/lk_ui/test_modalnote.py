"""lk_ui.modalnote: one alert, confirm or prompt box per call, as a single-file component; its
browser script is run in node against a fake message box."""
import base64
import importlib
import inspect
import json
import re
import shutil
import subprocess

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin.testkit import deliver, dispatch

modalnote = importlib.import_module("lumenkit.lk_ui.modalnote").modalnote


def component_text(client, handle):
    url = client.record(handle)["content"]["vuefile"]
    assert url.startswith("data:text/plain;base64,")
    return base64.b64decode(url.split(",", 1)[1]).decode("utf-8")


@pytest.mark.parametrize("args, kwargs, data", [
    ((), {}, {"title": "title", "message": "this is a message", "type": ""}),
    (("注意", "确定吗？", "confirm"), {}, {"title": "注意", "message": "确定吗？", "type": "confirm"}),
    ((), {"msg_type": "prompt", "message": "名字？"}, {"title": "title", "message": "名字？", "type": "prompt"}),
])
def test_the_record(client, args, kwargs, data):
    handle = modalnote(*args, **kwargs)
    record = client.record(handle)
    assert record["type"] == "vue_file" and list(record["content"]) == ["vuefile", "data"]
    assert list(record["content"]["data"].items()) == list(data.items()) and handle.data is record["content"]["data"]
    assert record["handlers"] == {"onclose": None}
    text = component_text(client, handle)
    assert text.startswith("<template></template>") and re.search(r"<script>\s*module\.exports = \{", text)


def test_one_component_per_call(client):
    first, second = modalnote(), modalnote()
    assert first.id != second.id and len(client.manager.components) == 2
    assert component_text(client, first) == component_text(client, second)


def test_the_handle_replaces_the_data(client):
    handle = modalnote()
    client.clear()
    handle.data = {"title": "t", "message": "m", "type": "confirm"}
    assert client.record(handle)["content"]["data"]["type"] == "confirm" and client.updates == [handle.id]


@pytest.mark.parametrize("value", [True, False, "typed"])
def test_the_outcome_reaches_onclose_by_its_parameter_count(client, value):
    got = []
    callbacks = [lambda: got.append("bare"), lambda event: got.append((type(event), event.value)),
                 lambda state, outcome: got.append((state, outcome))]
    for onclose in callbacks:
        handle = modalnote(msg_type="prompt", onclose=onclose)
        assert client.record(handle)["handlers"]["onclose"] is onclose
        deliver(client, handle, "onclose", value=value)
    assert got == ["bare", (Event, value), (client.session_state, value)]


def test_without_onclose_the_outcome_has_no_effect(client):
    dispatch(client, modalnote(), "onclose", value=True)
    assert client.frames() == []


def test_an_onclose_that_raises_is_reported(client):
    def fail(event):
        raise RuntimeError("no")
    deliver(client, modalnote(onclose=fail), "onclose", value=True)
    assert (client.frames()[-1]["data"]["title"], client.frames()[-1]["data"]["msg"]) == ("App Error", "no")


def python_modalnote(title="title", message="this is a message", msg_type="", onclose=None): pass


@pytest.mark.parametrize("args, kwargs", [
    ((1, 2, 3, 4, 5), {}), ((), {"type": "confirm"}), (("a",), {"title": "b"}), ((), {"data": {}}),
])
def test_argument_errors_are_cpython_s(client, args, kwargs):
    with pytest.raises(TypeError) as want:
        python_modalnote(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        modalnote(*args, **kwargs)
    assert str(got.value) == str(want.value).replace("python_modalnote", "modalnote")
    assert client.manager.components == {}


def test_signature(client):
    assert str(inspect.signature(modalnote)) == "(title='title', message='this is a message', msg_type='', onclose=None)"
    assert lk.modalnote is modalnote


# ---- the browser side, run in node when it is installed ----------------------------------------

BROWSER = r"""
const module = {exports: {}};
const unhandled = [];
process.on("unhandledRejection", (reason) => unhandled.push(String(reason)));
let answer;
const opened = [];
const box = (name) => (...args) => {
  opened.push([name, ...args]);
  return answer.ok ? Promise.resolve(answer.result) : Promise.reject(answer.result);
};
globalThis.ElMessageBox = {alert: box("alert"), confirm: box("confirm"), prompt: box("prompt")};
%s
const spec = module.exports;
const cases = JSON.parse(process.argv[1]);
(async () => {
  const out = [];
  for (const [data, given] of cases) {
    answer = given;
    opened.length = 0;
    unhandled.length = 0;
    const forwarded = [];
    const vm = {...spec.methods, fetchData: () => data,
                webbridge: {forwardData: (c, name, value) => forwarded.push([c === vm, name, value])}};
    for (const name of Object.keys(spec.methods)) vm[name] = spec.methods[name].bind(vm);
    spec.mounted.call(vm);
    await new Promise((done) => setTimeout(done, 20));
    out.push({opened: opened.map((o) => [...o]), forwarded, unhandled: [...unhandled]});
  }
  console.log(JSON.stringify(out));
})();
"""

ALERT = {"confirmButtonText": "OK", "type": "warning"}
CONFIRM = {"confirmButtonText": "OK", "cancelButtonText": "Cancel", "type": "warning"}
PROMPT = {"confirmButtonText": "OK", "cancelButtonText": "Cancel"}
OK, CANCEL, CLOSE = {"ok": True, "result": "confirm"}, {"ok": False, "result": "cancel"}, {"ok": False, "result": "close"}

# (type, what the user does) -> (the box opened, its options, what reaches "onclose")
BOXES = [
    ("", OK, "alert", ALERT, [True]),
    ("", CLOSE, "alert", ALERT, []),             # mended: nothing sent, nothing left unhandled
    ("", CANCEL, "alert", ALERT, []),
    ("Confirm", OK, "alert", ALERT, [True]),
    ("other", CLOSE, "alert", ALERT, []),
    ("confirm", OK, "confirm", CONFIRM, [True]),
    ("confirm", CANCEL, "confirm", CONFIRM, [False]),
    ("confirm", CLOSE, "confirm", CONFIRM, [False]),
    ("prompt", {"ok": True, "result": {"value": "typed text", "action": "confirm"}}, "prompt", PROMPT,
     ["typed text"]),
    ("prompt", CANCEL, "prompt", PROMPT, [False]),
    ("PROMPT", OK, "alert", ALERT, [True]),
]


@pytest.mark.skipif(shutil.which("node") is None, reason="no node to run the component's script")
def test_the_browser_script_opens_one_box_and_forwards_its_outcome(client):
    script = re.search(r"<script>(.*)</script>", component_text(client, modalnote()), re.S).group(1)
    cases = [[{"title": "标题", "message": "消息", "type": kind}, answer] for kind, answer, *_ in BOXES]
    done = subprocess.run(["node", "-e", BROWSER % script, json.dumps(cases)], capture_output=True, text=True,
                          timeout=60)
    assert done.returncode == 0, done.stderr
    for (kind, answer, name, options, sent), out in zip(BOXES, json.loads(done.stdout), strict=True):
        assert out["opened"] == [[name, "消息", "标题", options]], kind
        assert out["forwarded"] == [[True, "onclose", value] for value in sent], (kind, answer)
        assert out["unhandled"] == [], (kind, answer)
