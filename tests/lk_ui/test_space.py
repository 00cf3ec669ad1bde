"""lk_ui.space: the spacing container and the spacers that make room by size or utility classes."""
import importlib
import inspect

import pytest

import lumenkit as lk
from lumenkit.standin import testkit
from lumenkit.standin.vuecheck import PAYLOADS, assert_inert

space_module = importlib.import_module("lumenkit.lk_ui.space")
space = space_module.space
Space = getattr(space_module, "__space")

DEFAULTS = [("direction", "horizontal"), ("size", "default"), ("wrap", False), ("customSize", ""),
            ("align", "flex-start"), ("justify", "start"), ("classname", "")]


def record_of(client):
    (record,) = client.manager.components.values()
    return record


# ---- the container ------------------------------------------------------------------------------

def test_container_defaults(client):
    s = space()
    record = record_of(client)
    assert type(s) is Space and Space.__qualname__ == "__space" and Space.__bases__ == (object,)
    assert record["type"] == "space" and record["handlers"] is None
    assert list(record["content"]) == ["options"]
    assert list(record["content"]["options"].items()) == DEFAULTS
    assert s.resource is record and s.id == record["id"]


@pytest.mark.parametrize("kwargs, options", [
    ({"direction": "vertical", "class_name": "gap"},
     [("direction", "vertical"), ("class_name", "gap"), ("size", "default"), ("wrap", False), ("customSize", ""),
      ("align", "flex-start"), ("justify", "start"), ("classname", "gap")]),
    ({"classname": "mine", "size": "large", "extra": 1},
     [("classname", ""), ("size", "large"), ("extra", 1), ("direction", "horizontal"), ("wrap", False),
      ("customSize", ""), ("align", "flex-start"), ("justify", "start")]),
    ({"wrap": True, "customSize": 8, "class_name": ""}, [
        ("wrap", True), ("customSize", 8), ("class_name", ""), ("direction", "horizontal"), ("size", "default"),
        ("align", "flex-start"), ("justify", "start"), ("classname", "")]),
])
def test_container_options_keep_the_given_order(client, kwargs, options):
    space(**kwargs)
    assert list(record_of(client)["content"]["options"].items()) == options


@pytest.mark.parametrize("kwargs, classname", [
    ({"cls": "a", "class_name": "b"}, "a"), ({"cls": "", "class_name": "b"}, "b"), ({"cls": 0}, ""), ({}, ""),
])
def test_classname_prefers_cls_then_class_name(client, kwargs, classname):
    Space(**kwargs)
    options = record_of(client)["content"]["options"]
    assert options["classname"] == classname and all(options[k] == v for k, v in kwargs.items())


def test_with_block_pushes_and_pops_its_id(client):
    s = lk.space()
    stack = client.manager.container_stack
    with s as opened:
        assert opened == s.id and stack == [s.id]
        inside = lk.text("x")
    assert stack == [] and client.record(inside)["parent"] == s.id
    with pytest.raises(KeyError):
        with s:
            raise KeyError("goes on")
    assert stack == []


def test_start_and_end(client):
    outer, inner = space(), space()
    assert outer.start() == outer.id and inner.start() == inner.id
    assert client.manager.container_stack == [outer.id, inner.id]
    assert outer.end() is None  # the last entry goes, whoever's it is
    assert client.manager.container_stack == [outer.id]
    outer.end()
    with pytest.raises(IndexError):
        outer.end()
    assert (Space.start.__doc__, Space.end.__doc__) == ("开始容器，将组件添加到容器栈", "结束容器，从容器栈中移除组件")


def test_each_operation_looks_up_the_current_manager(client):
    s = space()
    other = testkit.new_client()
    s.start()
    assert other.manager.container_stack == [s.id] and client.manager.container_stack == []
    testkit.use(client)
    with pytest.raises(IndexError):
        s.end()


class Traced(Space):
    started = 0

    def start(self):
        Traced.started += 1
        return super().start()


def test_with_block_goes_through_start_and_end_as_looked_up(client):
    s = Traced()
    with s as opened:
        pass
    assert Traced.started == 1 and opened == s.id and client.manager.container_stack == []


# ---- spacers ----------------------------------------------------------------------------------

class Loud(int):
    def __str__(self):
        return '1" onclick="alert(1)'


@pytest.mark.parametrize("cls, kwargs, template", [
    (16, {}, '<div style="display:inline-flex; margin: 0 16px;"></div>'),
    (16, {"direction": "vertical"}, '<div style="display:block; margin: 16px 0;"></div>'),
    (4, {"direction": "Vertical", "color": "red"}, '<div style="display:inline-flex; margin: 0 4px;"></div>'),
    (True, {}, '<div style="display:inline-flex; margin: 0 Truepx;"></div>'),
    ("mb-4", {}, '<div class="mb-4"></div>'),
    ("x mt-2", {}, '<div class="x mt-2"></div>'),
    ("ml-2", {}, '<div style="display:inline-flex" class="ml-2"></div>'),
    ("ml-2", {"wrap": True, "direction": "vertical"}, '<div class="ml-2"></div>'),
    (2.5, {"wrap": 1}, '<div class="2.5"></div>'),
    (Loud(3), {}, '<div style="display:inline-flex; margin: 0 1&quot; onclick=&quot;alert(1)px;"></div>'),
])
def test_spacers(client, cls, kwargs, template):
    space(cls, **kwargs)
    record = record_of(client)
    assert record["content"]["template"] == template
    assert record["content"]["options"] == {"data": {}, "visible": True} and record["handlers"] is None


# mended: the classes are pasted as text
@pytest.mark.parametrize("payload", PAYLOADS)
def test_spacer_classes_are_inert(client, payload):
    space(payload)
    assert_inert(record_of(client)["content"]["template"], shown=payload)


def test_signatures_and_argument_errors(client):
    assert str(inspect.signature(space)) == "(cls=None, **kwargs)"
    with pytest.raises(TypeError, match=r"^space\(\) takes from 0 to 1 positional arguments but 2 were given$"):
        space(1, 2)
    with pytest.raises(TypeError, match=r"^__space.__init__\(\) takes 1 positional argument but 2 were given$"):
        Space("x")
    with pytest.raises(TypeError, match="not iterable"):
        space(2.5)
    assert client.manager.components == {}
    assert lk.space is space
