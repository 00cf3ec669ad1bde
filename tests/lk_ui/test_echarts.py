"""lk_ui.echarts: the "echarts" record, its per-call handle class and the chart commands."""
import importlib
import inspect

import pytest

from lumenkit.lk_core.component import props
from lumenkit.standin import testkit
from lumenkit.standin.testkit import deliver, printed

echarts_module = importlib.import_module("lumenkit.lk_ui.echarts")
echarts = echarts_module.echarts

FIXED = ["id", "type", "page", "content", "handlers", "sent", "parent"]


@pytest.fixture
def commands(loop):
    """A client with a socket; commands() gives what reached it, (func, payload items) in order."""
    client = testkit.new_client()

    def sent():
        loop.flush()
        return [(f["func"], list(f["data"].items())) for f in client.frames()]
    client.commands = sent
    return client


def test_defaults_record(client):
    chart = echarts()
    record = client.record(chart)
    assert list(record) == FIXED and record["type"] == "echarts" and record["handlers"] is None
    assert list(record["content"].items()) == [("option", {}), ("width", "100%"), ("height", "400px"),
                                               ("border", True)]
    assert client.record(echarts())["content"]["option"] is not record["content"]["option"]


def test_values_are_stored_as_passed(client):
    option, handlers = {"series": []}, {"click": print}
    record = client.record(echarts(option, 300, None, 0, handlers))
    assert record["content"]["option"] is option and record["handlers"] is handlers
    assert list(record["content"].values())[1:] == [300, None, 0]


def test_further_keywords_reach_add_component(client):
    name = "".join(["the", "me"])         # a keyword name made at run time
    record = client.record(echarts(renderer="svg", **{name: "dark"}))
    assert list(record) == FIXED + ["renderer", "theme"] and (record["renderer"], record["theme"]) == ("svg", "dark")


@pytest.mark.parametrize("name", ["content", "".join(["con", "tent"])])
def test_content_keyword_is_refused_before_registering(client, name):
    with pytest.raises(TypeError, match=r"got multiple values for keyword argument 'content'$"):
        echarts(**{name: {}})
    assert client.manager.components == {}


def test_signature_and_argument_errors(client):
    assert str(inspect.signature(echarts)) == (
        "(option=None, width='100%', height='400px', border=True, handlers=None, **kwargs)")
    with pytest.raises(TypeError, match=r"^echarts\(\) takes from 0 to 5 positional arguments but 6 were given$"):
        echarts({}, "1", "2", True, None, 6)
    assert client.manager.components == {}


# ---- the handle -------------------------------------------------------------------------------

def test_handle_class_is_made_per_call(client):
    first, second = echarts(), echarts()
    cls = type(first)
    assert cls is not type(second) and cls.__bases__ == (props,)
    assert (cls.__name__, cls.__qualname__, cls.__module__) == (
        "myprops", "echarts.<locals>.myprops", "lumenkit.lk_ui.echarts")
    members = [name for name in vars(cls) if not name.startswith("__") or name == "__init__"]
    assert members == ["__init__", "option", "width", "height", "border", "update_option", "resize", "clear",
                       "on_click"]
    assert [str(inspect.signature(getattr(cls, m))) for m in ("update_option", "resize", "on_click")] == [
        "(self, option)", "(self)", "(self, handler)"]


def test_private_copies_are_set_at_construction(client):
    option = {"a": 1}
    chart = echarts(option, "10px", "20px", False)
    assert chart.id == client.record(chart)["id"]
    assert (chart._option, chart._width, chart._height) == (option, "10px", "20px")
    assert chart._option is option and not hasattr(chart, "_border")


@pytest.mark.parametrize("name, value", [("option", {"series": [1]}), ("width", "50%"), ("height", 300)])
def test_property_write_and_read(client, name, value):
    chart = echarts()
    client.clear()
    setattr(chart, name, value)
    assert client.record(chart)["content"][name] is value and client.updates == [chart.id]
    assert getattr(chart, "_" + name) is value and getattr(chart, name) is value


@pytest.mark.parametrize("name", ["option", "width", "height"])
def test_reads_follow_the_record_and_refresh_the_copy(client, name):
    chart = echarts()
    client.record(chart)["content"][name] = replaced = {"other": True}
    assert getattr(chart, name) is replaced and getattr(chart, "_" + name) is replaced
    assert client.updates == []


def test_border_has_no_copy(client):
    chart = echarts()
    chart.border = False
    assert chart.border is False and client.updates == [chart.id] and not hasattr(chart, "_border")
    client.record(chart)["content"]["border"] = "thin"
    assert chart.border == "thin"


def test_update_option_replaces_the_whole_option(client):
    chart = echarts({"title": {}, "series": [1]})
    client.clear()
    new = {"series": [2]}
    assert chart.update_option(new) is None
    assert client.record(chart)["content"]["option"] is new and client.updates == [chart.id]


def test_update_option_goes_through_the_option_property(client):
    class Chart(type(echarts())):
        written = []

        @property
        def option(self):
            return None

        @option.setter
        def option(self, value):
            self.written.append(value)

    chart = Chart(client.record(echarts()))
    chart.update_option({"x": 1})
    assert Chart.written == [{"x": 1}]


@pytest.mark.parametrize("method", ["resize", "clear"])
def test_methods_send_call_method(commands, method):
    chart = echarts()
    before = dict(commands.record(chart))
    assert getattr(chart, method)() is None and getattr(chart, method)() is None
    assert commands.commands() == [("call_method", [("cid", chart.id), ("method", method)])] * 2
    assert commands.record(chart) == before and commands.updates == []


def test_methods_without_a_socket_drop_the_command(loop):
    testkit.new_client(socket=False)
    chart = echarts()
    assert chart.resize() is None and chart.clear() is None
    assert printed() == ["[pagewire] WebSocket连接无效，无法发送"] * 2


def test_on_click_without_handlers(client):
    chart = echarts()
    first, second = (lambda e: None), (lambda e: None)
    assert chart.on_click(first) is None
    chart.on_click(second)
    assert client.record(chart)["handlers"] == {"click": second} and client.updates == []


def test_on_click_keeps_other_handlers(client):
    other = print
    handlers = {"legendselectchanged": other}
    chart = echarts(handlers=handlers)
    chart.on_click(len)
    assert client.record(chart)["handlers"] is handlers and handlers == {"legendselectchanged": other, "click": len}


@pytest.mark.parametrize("drop", [lambda record: record.pop("handlers"), lambda record: record.update(handlers=None)])
def test_on_click_without_a_handlers_entry(client, drop):
    chart = echarts()
    drop(client.record(chart))
    chart.on_click(len)
    assert client.record(chart)["handlers"] == {"click": len}


def test_click_reaches_the_handler_through_the_dispatcher(commands):
    seen = []
    chart = echarts()
    chart.on_click(lambda event: seen.append(event.value))
    deliver(commands, chart, "click", value={"name": "a", "value": 3})
    assert seen == [{"name": "a", "value": 3}] and commands.commands() == []


def test_handle_of_a_removed_record(client):
    chart = echarts()
    del client.manager.components[chart.id]
    for action in (lambda: chart.option, lambda: setattr(chart, "width", "1px"), lambda: chart.on_click(len),
                   lambda: chart.update_option({})):
        with pytest.raises(KeyError):
            action()
    assert client.updates == [] and chart._width == "100%"


def test_handle_acts_on_the_current_client(client):
    chart = echarts()
    testkit.new_client()
    with pytest.raises(KeyError):
        chart.border
    testkit.use(client)
    assert chart.border is True
