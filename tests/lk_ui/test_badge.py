"""lk_ui.badge: a badge around one empty div; every keyword is an attribute of the element."""
import importlib
import inspect
import json
import os
import subprocess
import sys

import pytest

import lumenkit as lk
from lumenkit.standin import vuecheck

badge = importlib.import_module("lumenkit.lk_ui.badge").badge

TEMPLATE = '<el-badge v-bind="data.options"><div></div></el-badge>'


@pytest.mark.parametrize("kwargs, attributes", [
    ({}, {}),
    ({"value": 5, "is_dot": True}, {"value": 5, "is-dot": True}),
    ({"max": 99, "value": 120, "type": "danger", "show_zero": False},
     {"max": 99, "value": 120, "type": "danger", "show-zero": False}),
    ({"class_": "x", "badge_style": {"a": 1}}, {"class-": "x", "badge-style": {"a": 1}}),
    # component-level keywords are attributes too: nothing reaches the component's options
    ({"visible": False, "handlers": {"e": print}, "data": {"a": 1}, "css_class": "c", "with_context": False},
     {"visible": False, "handlers": {"e": print}, "data": {"a": 1}, "css-class": "c", "with-context": False}),
])
def test_keywords_become_attributes_in_order(client, kwargs, attributes):
    b = badge(**kwargs)
    record = client.record(b)
    assert record["content"]["template"] == TEMPLATE and record["handlers"] is None
    options = record["content"]["options"]
    assert list(options) == ["data", "visible"] and options["visible"] is True
    assert list(b.data) == ["options"]
    assert list(b.data["options"].items()) == list(attributes.items())
    with b:  # a container like any component
        inside = lk.text("x")
    assert client.children(b)[0]["id"] == inside.id


def test_other_road_names_made_at_run_time(client):
    b = badge(**{"is" + "_dot": True, "".join(["va", "lue"]): 1})
    assert list(b.data["options"].items()) == [("is-dot", True), ("value", 1)]


def test_template_compiles():
    vuecheck.assert_compiles(TEMPLATE)


def test_banner_is_printed_once_under_both_names():
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([root, os.path.join(root, "lumenkit")]))
    script = ("import importlib, json, lumenkit\n"
              "from lumenkit.standin import testkit\n"
              "importlib.import_module('lumenkit.lk_ui.badge'); importlib.import_module('lk_ui.badge')\n"
              "lumenkit.badge(value=1)\n"
              "print(json.dumps(testkit.printed()))\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=60)
    assert done.returncode == 0, done.stderr
    *lines, log = done.stdout.splitlines()
    assert lines[0] == "this is module badge" and lines.count("this is module badge") == 1
    assert json.loads(log).count("this is module badge") == 1  # other modules that load print their own lines


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(badge)) == "(**kwargs)" and lk.badge is badge
    with pytest.raises(TypeError, match=r"^badge\(\) takes 0 positional arguments but 1 was given$"):
        badge(5)
    assert client.manager.components == {}
