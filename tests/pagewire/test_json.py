"""The JSON text of the frames, against the interpreter's own encoder: json.dumps with its
default settings and default=lambda o: True, outputs and errors alike."""
import collections
import datetime
import decimal
import enum
import json
import math
import random
import re
import reprlib
import struct
import sys

import pytest

import pagewire
from lumenkit.standin.testkit import clear_printed, new_client, printed

FAILED = "WebSocket发送失败（连接可能已关闭）: "


def dumps(obj):
    return json.dumps(obj, default=lambda o: True)


def command(func, payload):
    return {"type": "server_command", "func": func, "data": payload}


def mutation(components, mutations=()):
    return {"type": "server_mutation", "mutations": list(mutations), "components": components}


def expected_line(frame):
    """The frame's text, or the sender's console line for the error json.dumps raises."""
    try:
        return dumps(frame)
    except Exception as e:
        return FAILED + str(e)


def through_channel(client, loop, payloads):
    """Each payload sent as the command "c<i>": its frame's text, or its console line."""
    client.clear()
    clear_printed()
    for i, payload in enumerate(payloads):
        pagewire.send_message(f"c{i}", payload)
    loop.flush()
    frames = {int(re.match(r'\{"type": "server_command", "func": "c(\d+)"', text)[1]): text
              for text in client.socket.sent}
    lines = iter(printed())
    return [frames[i] if i in frames else next(lines, "no frame, no line") for i in range(len(payloads))]


def written_as(client, loop, payload):
    """The frame of one command, as the browser receives it."""
    return through_channel(client, loop, [payload])[0]


def outcome(run):
    try:
        return "ok", run()
    except Exception as e:
        return type(e), str(e)


def refreshed(loop, payload):
    """refresh_page_as for a new client whose one mutation is the payload: its frame's text, or
    its exception."""
    client = new_client()
    client.add_mutation(payload)

    def run():
        loop.run(pagewire.refresh_page_as(client.session_state))
        return client.socket.sent[0]
    return outcome(run)


def difference(expected, got):
    """Where two texts part, with some context: pytest's own diff of long texts takes minutes."""
    if not isinstance(expected, str) or not isinstance(got, str):
        return expected, got
    at = next((i for i, (a, b) in enumerate(zip(expected, got)) if a != b), min(len(expected), len(got)))
    return f"at {at}: expected ...{expected[max(at - 40, 0):at + 40]!r}... got ...{got[max(at - 40, 0):at + 40]!r}..."


# ---- values the encoder takes in its own way -----------------------------------------------

class Level(enum.IntEnum):
    LOW = 1
    HIGH = 2 ** 40


class Perm(enum.IntFlag):
    R = 4
    W = 2


class Color(enum.Enum):
    RED = 1


class Count(int):
    def __repr__(self):
        return "Count()"
    __str__ = __repr__


class Real(float):
    def __repr__(self):
        return "Real()"
    __str__ = __repr__


class Text(str):
    def __str__(self):
        return "Text()"
    __repr__ = __str__


class Seq(list):
    pass


class Backwards(list):
    """Iterates in reverse: the encoder writes what __iter__ gives."""
    def __iter__(self):
        return reversed(list(list.__iter__(self)))


class NotIterable(list):
    __iter__ = None


class Pair(tuple):
    pass


class Map(dict):
    pass


class BackwardsMap(dict):
    """Its own items(): the encoder writes those pairs."""
    def items(self):
        return list(reversed(list(dict.items(self))))


class BadItems(dict):
    def items(self):
        return [("only a key",)]


class Meddler(list):
    """Changes the open containers around it when the encoder asks for its items."""
    dicts = lists = ()

    def __iter__(self):
        for dictionary in self.dicts:
            keys = [k for k, v in dict.items(dictionary) if v is not self]
            if keys:
                del dictionary[keys[-1]]
            dictionary["meddled"] = len(keys)
        for sequence in self.lists:
            sequence.append("meddled")
        return list.__iter__(self)


# ---- generated payloads ---------------------------------------------------------------------

CHARACTER_RANGES = [
    (0x20, 0x7E), (0x20, 0x7E), (0x00, 0x1F), (0x7F, 0xFF), (0x100, 0x7FF), (0x4E00, 0x9FFF),
    (0xD800, 0xDFFF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF),
]
SPECIAL_CHARACTERS = '"\\/\b\f\n\r\t\x7f\u2028\u2029\ufeff\uffff\U0001F600\U0010FFFF'
EDGE_INTS = [0, 1, 9, 10, 99, 100, 2 ** 30 - 1, 2 ** 30, 2 ** 31, 2 ** 53 + 1, 2 ** 60, 2 ** 63 - 1, 2 ** 63,
             2 ** 63 + 1, 2 ** 64, 10 ** 18, 10 ** 19, 10 ** 4299]
EDGE_FLOATS = [0.0, -0.0, 0.1, 1.5, -2.5, 1e16, 1e15, 9999999999999998.0, 1e-4, 1e-5, 5e-324, 2.2250738585072014e-308,
               1.7976931348623157e308, 2.0 ** 53, 2.0 ** 53 + 2, -2.0 ** 63, 1 / 3, 1e22, 123456789.125,
               float("nan"), float("inf"), float("-inf")]
OPAQUE = [lambda: {1, 2}, frozenset, lambda: b"bytes", lambda: bytearray(b"x"), object, lambda: 1j,
          lambda: decimal.Decimal("1.5"), lambda: range(3), lambda: Color.RED, lambda: datetime.date(2024, 1, 2),
          lambda: len, lambda: collections.UserList([1]), lambda: collections.UserDict(a=1)]
BAD_KEYS = [lambda: (1, 2), frozenset, lambda: b"k", lambda: Color.RED, object, lambda: decimal.Decimal(1)]
CONTAINERS = {"list": list, "Seq": Seq, "Backwards": Backwards, "Meddler": Meddler, "dict": dict, "Map": Map,
              "BackwardsMap": BackwardsMap, "OrderedDict": collections.OrderedDict,
              "defaultdict": lambda: collections.defaultdict(int), "Counter": collections.Counter}


class Payloads:
    """Random payloads, the same for the same seed: one build for each encoder, since writing
    some of them (a Meddler) changes them."""

    def __init__(self, seed):
        self.random = random.Random(seed)
        self.ancestors = []   # open containers, outermost first
        self.finished = []    # containers done, for shared references

    def chance(self, p):
        return self.random.random() < p

    def payload(self):
        return self.container(0) if self.chance(0.9) else self.value(0)

    def text(self):
        r = self.random
        if self.chance(0.01):             # long, past the writer's chunk of 4096 characters
            piece = self.text() or "x"
            return (piece * (4200 // len(piece) + 1))[:r.randint(4090, 4200)]
        out = []
        for _ in range(r.choice([0, 1, 2, 5, 12, 30])):
            if r.random() < 0.1:
                out.append(r.choice(SPECIAL_CHARACTERS))
            else:
                low, high = r.choice(CHARACTER_RANGES)
                out.append(chr(r.randint(low, high)))
        return "".join(out)

    def integer(self):
        r = self.random
        if self.chance(0.002):
            return 10 ** 4300        # past the interpreter's digit limit
        if self.chance(0.5):
            return r.choice(EDGE_INTS) * r.choice([1, -1])
        return r.getrandbits(r.randint(1, 200)) * r.choice([1, -1])

    def real(self):
        r = self.random
        if self.chance(0.4):
            return r.choice(EDGE_FLOATS)
        if self.chance(0.3):
            return r.randint(-10 ** 6, 10 ** 6) / 100
        return struct.unpack("<d", struct.pack("<Q", r.getrandbits(64)))[0]

    def scalar(self):
        r = self.random
        kind = r.randrange(14)
        if kind < 3:
            return self.text()
        if kind < 5:
            return self.integer()
        if kind < 7:
            return self.real()
        if kind == 7:
            return r.choice([None, True, False])
        if kind == 8:
            return r.choice([Level.LOW, Level.HIGH, Perm.R | Perm.W, Count(r.randint(-5, 5)), Count(2 ** 70)])
        if kind == 9:
            return Real(self.real())
        if kind == 10:
            return Text(self.text())
        if kind == 11:
            return r.choice(OPAQUE)()
        return r.choice(["", "plain", 0, 1.0])

    def key(self):
        r = self.random
        if self.chance(0.01):
            return r.choice(BAD_KEYS)()
        kind = r.randrange(10)
        if kind < 5:
            return self.text()
        if kind < 7:
            return self.integer()
        if kind == 7:
            return self.real()
        if kind == 8:
            return r.choice([None, True, False])
        return r.choice([Level.HIGH, Count(7), Real(2.5), Text("key")])

    def value(self, depth):
        r = self.random
        if self.ancestors and self.chance(0.003):
            return r.choice(self.ancestors)          # the payload contains itself
        if self.finished and self.chance(0.03):
            return r.choice(self.finished)           # shared, not circular
        if self.chance(0.002):
            return self.chain(r.choice([40, 100, 300]))
        if self.chance(0.0005):
            return self.chain(30_000)                # deeper than the recursion limits
        if depth < 5 and self.chance(0.35):
            return self.container(depth + 1)
        return self.scalar()

    def chain(self, depth):
        """Nested one-item containers; sometimes the innermost refers back into the chain."""
        links = [[] for _ in range(depth)] if self.chance(0.5) else [{} for _ in range(depth)]
        innermost = self.random.choice(links) if self.chance(0.2) else self.scalar()
        for outer, inner in zip(links, links[1:] + [innermost]):
            if isinstance(outer, list):
                outer.append(inner)
            else:
                outer["k"] = inner
        return links[0]

    def count(self):
        return self.random.choice([0, 1, 2, 3, 5, 8])

    def container(self, depth):
        r = self.random
        kind = r.choice(["list", "list", "dict", "dict", "tuple", "Pair", "errs"] + list(CONTAINERS))
        if kind in ("tuple", "Pair"):
            made = (tuple if kind == "tuple" else Pair)(self.value(depth) for _ in range(self.count()))
        elif kind == "errs":
            made = r.choice([NotIterable([1]), BadItems(a=1)]) if self.chance(0.1) else Seq()
        else:
            made = CONTAINERS[kind]()
            if kind == "Meddler":
                made.dicts = [a for a in self.ancestors if type(a) is dict][-1:]
                made.lists = [a for a in self.ancestors if type(a) is list][-1:]
            self.ancestors.append(made)
            if isinstance(made, list):
                made.extend(self.value(depth) for _ in range(self.count()))
            else:
                for _ in range(self.count()):
                    key = self.key()
                    made[key] = self.value(depth)
            self.ancestors.pop()
        self.finished.append(made)
        return made


def build(seed, case):
    return Payloads(seed * 1_000_003 + case).payload()


class Short(reprlib.Repr):
    """A payload in a line, for failure messages (ints past the digit limit have no repr)."""
    def __init__(self):
        super().__init__()
        self.maxlevel, self.maxstring, self.maxother = 4, 40, 40

    def repr_int(self, x, level):
        return super().repr_int(x, level) if x.bit_length() < 1000 else f"<int of {x.bit_length()} bits>"


def describe(payload):
    return Short().repr(payload)


@pytest.mark.parametrize("seed", range(4))
def test_generated_payloads_as_json_dumps_writes_them(client, loop, seed):
    cases = range(1000)
    expected = [expected_line(command(f"c{i}", build(seed, i))) for i in cases]
    got = through_channel(client, loop, [build(seed, i) for i in cases])
    wrong = [(f"build({seed}, {i})", describe(build(seed, i)), difference(e, g))
             for i, e, g in zip(cases, expected, got) if e != g]
    assert not wrong, wrong[:3]
    assert sum(e.startswith(FAILED) for e in expected) < len(expected) / 4  # most payloads are written


# ---- tables ----------------------------------------------------------------------------------

def record_rows(n, rnd):
    return [{"id": i, "name": f"row {i}", "price": rnd.randint(0, 10 ** 6) / 100, "ratio": rnd.random(),
             "qty": rnd.randint(-10 ** 12, 10 ** 12), "ok": i % 3 == 0, "note": None if i % 5 else "备注 ✓",
             "city": rnd.choice(["北京", "Zürich", "São Paulo", "Reykjavík", "東京"]),
             "tags": ["a", "b"][: i % 3], "emoji": "\U0001F600" * (i % 2)} for i in range(n)]


def list_rows(n, rnd):
    return [[i, rnd.random() * 10 ** rnd.randint(-8, 20), f'"{i}"\n', (i, None), -i * 2 ** 40] for i in range(n)]


def columns(n, rnd):
    return {"x": [rnd.random() for _ in range(n)], "n": list(range(n)), "label": [f"第{i}行" for i in range(n)],
            "flag": [i % 2 == 0 for i in range(n)]}


def numpy_rows(n, rnd):
    np = pytest.importorskip("numpy")
    # np.float64 and np.str_ are float and str subclasses; np.int64 and np.bool_ are neither.
    return [{"f": np.float64(rnd.random()), "s": np.str_(f"行{i}"), "i": np.int64(i), "b": np.bool_(i % 2)}
            for i in range(n)]


@pytest.mark.parametrize("rows", [record_rows, list_rows, columns, numpy_rows])
def test_table_frames_as_json_dumps_writes_them(client, loop, rows):
    record = {"id": "t1", "type": "vuetify", "page": "main", "handlers": {"onrowclick": print},
              "content": {"data": {"tableData": rows(10_000, random.Random(rows.__name__)), "render_key": 3}}}
    pagewire.send_message("server_mutation", {"mutations": [], "components": {"t1": record}})
    loop.flush()
    expected, got = dumps(mutation({"t1": record})), client.socket.sent
    same = [expected] == got
    assert same, difference(expected, got[0] if got else printed())


# ---- one payload at a time -------------------------------------------------------------------

@pytest.mark.parametrize("exact, subclass", [
    ("ab\u00e9\U0001F600", Text("ab\u00e9\U0001F600")),
    (7, Count(7)),
    (2 ** 40, Level.HIGH),
    (6, Perm.R | Perm.W),
    (2 ** 70, Count(2 ** 70)),
    (1.5, Real(1.5)),
    (float("-inf"), Real("-inf")),
    ([1, "x"], Seq([1, "x"])),
    ((1, "x"), Pair((1, "x"))),
    ({"a": [1]}, Map(a=[1])),
    ({"a": 1, "b": 2}, collections.OrderedDict(a=1, b=2)),
    ({1.5: 1, 2: 2, "s": 3}, {Real(1.5): 1, Count(2): 2, Text("s"): 3}),
])
def test_a_subclass_is_written_as_its_base(client, loop, exact, subclass):
    assert written_as(client, loop, subclass) == written_as(client, loop, exact) == dumps(command("c0", exact))


def test_floats_as_float_repr_writes_them(client, loop):
    rnd = random.Random(5)
    values = EDGE_FLOATS + [struct.unpack("<d", struct.pack("<Q", rnd.getrandbits(64)))[0] for _ in range(50_000)]
    values += [rnd.random() * 10.0 ** rnd.randint(-30, 30) for _ in range(20_000)]
    values += [rnd.randint(-2 ** 53, 2 ** 53) * 2.0 ** rnd.randint(-60, 60) for _ in range(20_000)]
    values += [float(rnd.randrange(2 ** 52, 2 ** 53)) * 2.0 ** e for e in range(-1074, 972, 2) for _ in range(10)]
    values += [2.0 ** 50 + j / 4 for j in range(2000)]   # two shortest digit strings, equally near
    edges = [10.0 ** k for k in range(-325, 309)] + [2.0 ** k for k in range(-1074, 1024)]
    values += edges + [math.nextafter(v, math.inf) for v in edges] + [math.nextafter(v, 0) for v in edges]
    payload = {"values": values, "keys": {v: 0 for v in values[:5000]}}
    expected, got = dumps(command("c0", payload)), written_as(client, loop, payload)
    same = expected == got
    assert same, difference(expected, got)


def circle_through_a_tuple():
    inner = []
    outer = [(inner,)]
    inner.append(outer)
    return outer


def circle_at_depth(depth):
    links = [[] for _ in range(depth)]
    for outer, inner in zip(links, links[1:]):
        outer.append(inner)
    links[-1].append(links[depth // 2])
    return links[0]


def chain(depth, make=lambda inner: [inner]):
    value = 0
    for _ in range(depth):
        value = make(value)
    return value


@pytest.mark.parametrize("payload", [
    pytest.param({(1, 2): "tuple key"}, id="tuple key"),
    pytest.param({frozenset(): 1}, id="frozenset key"),
    pytest.param({b"k": 1}, id="bytes key"),
    pytest.param({Color.RED: 1}, id="enum key"),
    pytest.param({decimal.Decimal(1): 1}, id="Decimal key"),
    pytest.param([{"ok": 1, object(): 2}], id="object key after a good one"),
    pytest.param(circle_through_a_tuple(), id="circle through a tuple"),
    pytest.param(circle_at_depth(4), id="circle at depth 4"),
    pytest.param(circle_at_depth(100), id="circle at depth 100"),   # checked another way past 32
    pytest.param({"x": 10 ** 4300}, id="int past the digit limit"),
    pytest.param({10 ** 4300: "key"}, id="int key past the digit limit"),
    pytest.param([NotIterable([1])], id="list subclass that cannot be iterated"),
    pytest.param([BadItems(a=1)], id="items() without pairs"),
    pytest.param(chain(30_000), id="deep lists"),
    pytest.param(chain(30_000, lambda inner: {"k": inner}), id="deep dicts"),
    pytest.param(chain(30_000, lambda inner: (inner,)), id="deep tuples"),
])
def test_errors_as_json_dumps_raises_them(loop, payload):
    expected = outcome(lambda: dumps(mutation({}, [payload])))
    assert expected[0] != "ok"
    assert refreshed(loop, payload) == expected


def test_shared_containers_are_not_circular(client, loop):
    shared = [1, {"a": (2,)}]
    payload = {"x": shared, "y": [shared, shared], "z": {"w": shared}}
    assert written_as(client, loop, payload) == dumps(command("c0", payload))


def test_an_open_dict_changed_by_a_subclass_is_written_as_json_dumps_writes_it(client, loop):
    # The interpreter's encoder walks a snapshot of a dict on 3.11 and the dict itself on 3.13.
    def payload():
        outer, inner = {}, {"m": 0}
        meddler = Meddler([1, inner])
        meddler.dicts = [outer, inner]
        outer.update(first={"inner": inner, "x": meddler, "y": 2}, later=3)
        return outer
    assert written_as(client, loop, payload()) == dumps(command("c0", payload()))


def test_failed_deep_payloads_leave_the_recursion_depth_as_it_was(loop):
    deep = chain(30_000)
    for _ in range(5):
        assert refreshed(loop, deep)[0] is RecursionError
    fine = chain(400)
    assert refreshed(loop, fine) == ("ok", dumps(mutation({}, [fine])))


def test_nesting_past_the_c_stack_fails_cleanly_or_is_written(loop):
    """With the recursion limit raised out of the way, the writer still never overflows the C stack."""
    depth = 300_000
    limit = sys.getrecursionlimit()
    sys.setrecursionlimit(10 ** 7)
    try:
        result = refreshed(loop, chain(depth))
    finally:
        sys.setrecursionlimit(limit)
    written = '{"type": "server_mutation", "mutations": [%s0%s], "components": {}}' % ("[" * depth, "]" * depth)
    fine = result in [("ok", written), (RecursionError, "maximum recursion depth exceeded while encoding a JSON object")]
    assert fine, difference(written, result[1])
