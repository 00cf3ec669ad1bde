"""lk_ui.carousel: a slide show of empty slides, one area handle per slide."""
import importlib
import inspect
import json

import pytest

import lumenkit as lk

carousel_module = importlib.import_module("lumenkit.lk_ui.carousel")
carousel = carousel_module.carousel

TEMPLATE = """<el-carousel min-height="100px" :style="{width: data.width, textAlign: 'center'}" v-bind="data.options">
  <el-carousel-item v-for="(id, index) in data.item_ids" :key="id">
    <div :id="id" class="carousel-item-content"></div>
  </el-carousel-item>
</el-carousel>"""
KEYS = ["_css", "options", "width", "items_count", "item_ids"]


@pytest.fixture
def uuids(counting_uuid):
    return counting_uuid(carousel_module)


def record_of(client):
    (record,) = client.manager.components.values()
    return record


def test_defaults(client, uuids):
    c = carousel()
    record = record_of(client)
    assert record["type"] == "vuetify" and record["handlers"] is None
    assert record["content"]["template"] == TEMPLATE
    assert list(record["content"]["options"]) == ["data", "visible"]
    assert list(c.data) == KEYS + ["items"]
    ids = [f"{n:08x}-item-{i}" for i, n in enumerate([1, 2, 3])]
    assert c.data["options"] == {"autoplay": True, "direction": "horizontal"}
    assert (c.data["width"], c.data["items_count"], c.data["item_ids"]) == ("200px", 3, ids)
    manager = c.items
    assert type(manager) is carousel_module.CarouselItemsManager and c.data["items"] is manager
    assert manager.parent_res is c and manager.item_ids == ids and list(manager) == manager.items
    assert [(h.parent_id, h.key, h.element_id) for h in manager] == [(c.id, 0, i) for i in ids]


def test_style_sheet(client, css_rules):
    css = carousel().data["_css"]
    rules = css_rules(css)
    assert rules[0] == (".carousel-item-content", ["height: 100%", "display: flex", "align-items: center",
                                                   "justify-content: center"])
    comment, selector = rules[1][0].split("*/")
    assert comment.strip() == "/* Element Plus Carousel默认奇偶项背景色效果"
    assert [(selector.strip(), rules[1][1]), rules[2]] == [
        (".el-carousel__item:nth-child(2n)", ["background-color: #99a9bf"]),
        (".el-carousel__item:nth-child(2n + 1)", ["background-color: #d3dce6"])]


@pytest.mark.parametrize("index", [3, -1])
def test_out_of_range_index(client, index):
    manager = carousel().items
    with pytest.raises(IndexError, match=rf"^Item index {index} out of range$"):
        manager[index]


@pytest.mark.parametrize("items", [0, -2])
def test_no_slides(client, items):
    c = carousel(items=items)
    assert c.data["item_ids"] == [] and c.data["items_count"] == items and list(c.items) == []


@pytest.mark.parametrize("kwargs, options", [
    ({"autoplay": False}, {"autoplay": False, "direction": "horizontal"}),
    ({"direction": "vertical", "interval": 2000}, {"direction": "vertical", "interval": 2000, "autoplay": True}),
    ({"indicator_position": "outside", "pause_on_hover": True, "width": "1px", "items": 1},
     {"indicator-position": "outside", "pause-on-hover": True, "autoplay": True, "direction": "horizontal"}),
    ({"eventData": {"a": 1}, "style": "x"},
     {"eventData": {"a": 1}, "style": "x", "autoplay": True, "direction": "horizontal"}),
])
def test_other_keywords_are_forwarded_in_kebab_case(client, kwargs, options):
    c = carousel(**kwargs)
    assert c.data["options"] == options and list(c.data["options"]) == list(options)
    assert list(record_of(client)["content"]["options"]) == ["data", "visible"]


def test_keyword_names_built_at_run_time(client):
    auto, direction = "".join(["auto", "play"]), "".join(["dir", "ection"])
    c = carousel(**{auto: 0, direction: "vertical", "".join(["loop"]): False})
    assert list(c.data["options"].items()) == [("autoplay", 0), ("direction", "vertical"), ("loop", False)]


def test_callers_data_is_filled_in_place_and_never_forwarded(client):
    given = {"own": 1}
    c = carousel(data=given, items=2, arrow="always")
    assert list(given) == ["own"] + KEYS and "data" not in given["options"]
    assert given["options"] == {"arrow": "always", "autoplay": True, "direction": "horizontal"}
    assert c.data["own"] == 1 and "items" not in given
    json.dumps(given)
    json.dumps(record_of(client)["content"]["options"]["data"], default=lambda o: True)


def test_slides_host_components(client):
    c = lk.carousel(items=2)
    with c.items[1]:
        inside = lk.text("x")
    assert [r["id"] for r in client.children(c.items[1])] == [inside.id] and client.children(c.items[0]) == []


@pytest.mark.parametrize("kwargs", [{"items": 2.0}, {"items": "3"}, {"data": (1,)}])
def test_failures_before_registering(client, kwargs):
    with pytest.raises(TypeError):
        carousel(**kwargs)
    assert client.manager.components == {}


def test_items_write_pushes_the_data(client):
    c = carousel()
    assert client.updates == [c.id]


# ---- mended: add() creates nothing and says so -----------------------------------------------

def test_add_refuses_and_the_manager_has_no_length(client):
    c = carousel()
    with pytest.raises(NotImplementedError) as e:
        c.items.add()
    assert str(e.value) == "carousel的幻灯片在创建时已固定，不能再添加"
    assert len(c.items.items) == 3
    with pytest.raises(TypeError):
        len(c.items)


def test_signatures_and_argument_errors(client):
    assert str(inspect.signature(carousel)) == "(**kwargs)"
    with pytest.raises(TypeError, match=r"^carousel\(\) takes 0 positional arguments but 1 was given$"):
        carousel(3)
    assert client.manager.components == {}
    assert str(inspect.signature(carousel_module.CarouselItemsManager.add)) == "(self)"
    assert lk.carousel is carousel
