"""lk_ui.autocomplete: the single-file component, its record and handle, and its browser script."""
import base64
import importlib
import json
import re
import shutil
import subprocess

import pytest

import lumenkit as lk
from lumenkit.lk_core.base import Event
from lumenkit.standin.testkit import deliver, dispatch

amod = importlib.import_module("lumenkit.lk_ui.autocomplete")
TEXT = amod.vue_template_basic


def test_lk_name_is_the_module_function():
    assert lk.autocomplete is amod.autocomplete
    assert amod.autocomplete.__doc__.startswith("创建一个自动补全输入框组件")


@pytest.mark.parametrize("onselect, handlers", [
    (None, {}), (0, {}), ("", {}), (print, {"onSelect": print}),
])
def test_the_record(client, onselect, handlers):
    data = {"items": [{"value": "Apple"}]}
    handle = lk.autocomplete(data, onselect)
    record = client.record(handle)
    assert record["type"] == "vue_file" and record["handlers"] == handlers
    assert list(record["content"]) == ["vuefile", "data"] and record["content"]["data"] is data
    url = record["content"]["vuefile"]
    assert url.startswith("data:text/plain;base64,")
    assert base64.b64decode(url.split(",", 1)[1]).decode("utf-8") == TEXT


def test_the_handle_reads_and_replaces_the_record_s_data(client):
    data = {"items": []}
    handle = lk.autocomplete(autocomplete_data=data)
    assert handle.data is data
    client.updates.clear()
    handle.data = {"items": [{"value": "x"}]}
    assert client.record(handle)["content"]["data"] == {"items": [{"value": "x"}]}
    assert client.updates == [handle.id]


def test_the_component_text(elements):
    template = re.search(r"<template>(.*)</template>", TEXT, re.S).group(1)
    assert elements(template) == [
        (0, "div", [("class", "demo-autocomplete")]),
        (1, "el-autocomplete", [("v-model", "state1"), (":fetch-suggestions", "querySearch"), ("clearable", None),
                                ("class", "w-50"), ("placeholder", "Please enter search content"),
                                ("@select", "handleSelect")]),
    ]
    assert 'name: "AutoCompleteComponent"' in TEXT and "module.exports" in TEXT


def picks(client, onselect, send=deliver):
    item = {"value": "Apple", "id": 7, "extra": [1, 2]}
    send(client, lk.autocomplete({"items": [item]}, onselect=onselect), "onSelect", value=item)
    return item


@pytest.mark.parametrize("make, expect", [
    (lambda got: lambda: got.append("bare"), lambda item, client: ["bare"]),
    (lambda got: lambda event: got.append((type(event), event.value)), lambda item, client: [(Event, item)]),
    (lambda got: lambda state, item: got.append((state, item)), lambda item, client: [(client.session_state, item)]),
])
def test_a_selection_reaches_onselect_by_the_dispatcher_s_rule(client, make, expect):
    got = []
    item = picks(client, make(got))
    assert got == expect(item, client)


def test_a_selection_without_onselect_is_ignored(client):
    picks(client, None, send=dispatch)
    assert client.frames() == []


def test_onselect_failures_are_reported(client):
    def fail(event):
        raise ValueError("bad pick")
    picks(client, fail)
    notice = client.frames()[-1]["data"]
    assert (notice["title"], notice["msg"]) == ("App Error", "bad pick")


def python_autocomplete(autocomplete_data, onselect=None): pass


@pytest.mark.parametrize("args, kwargs", [((), {}), ((1, 2, 3), {}), (({},), {"onselect": None, "other": 1})])
def test_argument_errors_are_cpython_s(client, args, kwargs):
    with pytest.raises(TypeError) as want:
        python_autocomplete(*args, **kwargs)
    with pytest.raises(TypeError) as got:
        lk.autocomplete(*args, **kwargs)
    assert str(got.value) == str(want.value).replace("python_autocomplete", "autocomplete")
    assert client.manager.components == {}


# ---- the browser side, run in node when it is installed ----------------------------------------

BROWSER = r"""
const module = {exports: {}};
%s
const spec = module.exports;
const run = (data) => {
  const vm = {...spec.data(), ...spec.methods, forwarded: [],
              fetchData: () => data, webbridge: {forwardData: (c, name, item) => vm.forwarded.push([c === vm, name, item])}};
  for (const name of Object.keys(spec.methods)) vm[name] = spec.methods[name].bind(vm);
  spec.mounted.call(vm);
  return vm;
};
const out = {};
const vm = run({items: [{value: "Apple", n: 1}, {value: "apricot"}, {value: "Banana"}]});
for (const q of ["ap", "AP", "pp", ""]) vm.querySearch(q, (r) => { out[q] = r.map((i) => i.value); });
vm.handleSelect({value: "Apple", n: 1});
out.forwarded = vm.forwarded;
out.name = spec.name;
out.initial = spec.data();
out.without = [run(null).items, run({}).items, run({items: []}).items];
console.log(JSON.stringify(out));
"""


@pytest.mark.skipif(shutil.which("node") is None, reason="no node to run the component's script")
def test_the_browser_script_filters_by_case_insensitive_prefix():
    script = re.search(r"<script>(.*)</script>", TEXT, re.S).group(1)
    done = subprocess.run(["node", "-e", BROWSER % script], capture_output=True, text=True, timeout=30)
    assert done.returncode == 0, done.stderr
    out = json.loads(done.stdout)
    assert (out["ap"], out["AP"], out["pp"], out[""]) == (["Apple", "apricot"], ["Apple", "apricot"], [],
                                                         ["Apple", "apricot", "Banana"])
    assert out["forwarded"] == [[True, "onSelect", {"value": "Apple", "n": 1}]]
    assert out["name"] == "AutoCompleteComponent" and out["initial"] == {"state1": "", "items": []}
    assert out["without"] == [[], [], []]
