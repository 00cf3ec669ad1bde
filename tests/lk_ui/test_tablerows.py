"""DataFrame rows of the table and the paginated table: the rows read from a frame's columns are
the rows of pandas' records with each module's cell rule, cell type for cell type, and every
error is the records' own; generated frames cover every column kind, the kinds read from the
columns and the kinds left to the records."""
import datetime as dt
import importlib
import os
import random
import warnings
import zoneinfo
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import lumenkit as lk

rmod = importlib.import_module("lumenkit.lk_ui.rowpager")
nan, inf = float("nan"), float("inf")
SENT = (str, int, float, bool, type(None), list, tuple, dict)
PROVEN = pd.__version__.startswith(("1.5.", "2.2."))
FRAMES = 300 if os.environ.get("LUMENKIT_SANITIZED") else 3000
COLUMNS = [{"prop": "x", "label": "X"}]      # given columns: any key may be a row key


def table_rule(v):
    if pd.isna(v) or (isinstance(v, float) and (np.isinf(v) or np.isnan(v))) or v is None:
        return ""
    return v if isinstance(v, SENT) else str(v)


def rowpager_rule(v):
    return v if isinstance(v, SENT) else str(v)


ROADS = [
    (lambda df: lk.table(df, columns=COLUMNS).data["tableData"], table_rule),
    (lambda df: rmod.table(df, columns=COLUMNS).data["tableData"], rowpager_rule),
]


def expected(df, rule):
    """pandas' records, every cell then given the rule: (rows, None) or (None, the error)."""
    try:
        if df.empty:
            return [], None
        return [{k: rule(v) for k, v in row.items()} for row in df.reset_index().to_dict("records")], None
    except Exception as error:  # noqa: BLE001  (whichever pandas raises must reach the caller)
        return None, (type(error), str(error))


def same_cell(got, want):
    return type(got) is type(want) and (got == want or (got != got and want != want))


def mismatch(got, want):
    if len(got) != len(want):
        return f"{len(got)} rows for {len(want)}"
    for r, (g, w) in enumerate(zip(got, want)):
        if type(g) is not dict or list(g) != list(w):
            return f"row {r}: keys {list(g)} for {list(w)}"
        for key in w:
            if not same_cell(g[key], w[key]):
                return f"row {r} [{key!r}]: {g[key]!r} ({type(g[key]).__name__}) for {w[key]!r} ({type(w[key]).__name__})"
    return None


# ---- the generator ---------------------------------------------------------------------------

class StrSub(str):
    pass


ZONES = ["UTC", "Europe/Oslo", "America/New_York", "Asia/Kolkata", zoneinfo.ZoneInfo("Australia/Lord_Howe"),
         dt.timezone(dt.timedelta(hours=-3, minutes=-30))]
NS_MIN, NS_MAX = -(2 ** 63) + 1, 2 ** 63 - 1


def nanoseconds(rng, n, wide):
    def one():
        pick = rng.random()
        if pick < 0.25:   # whole seconds, then whole microseconds, then nanoseconds
            return rng.randrange(-2 ** 33, 2 ** 33) * 10 ** 9
        if pick < 0.5:
            return rng.randrange(-2 ** 50, 2 ** 50) * 1000
        if pick < 0.6:
            return rng.randrange(-999, 1000)
        return rng.randrange(NS_MIN, NS_MAX) if wide else rng.randrange(-2 ** 62, 2 ** 62)
    return np.array([one() for _ in range(n)], dtype="i8")


def with_nat(rng, values):
    values = values.copy()
    for i in range(len(values)):
        if rng.random() < 0.2:
            values[i] = np.iinfo("i8").min
    return values


def object_pool():
    return [None, nan, pd.NaT, pd.NA, "", "text", 0, -5, 2 ** 70, -(2 ** 65), 1.5, -0.0, inf, -inf, True, False,
            pd.Timestamp("2024-01-02 03:04:05.000000007"), pd.Timestamp("1999-12-31", tz="Europe/Oslo"),
            dt.date(2024, 2, 29), dt.datetime(2024, 1, 2, 3, 4, 5, 6), dt.time(23, 59), dt.timedelta(days=-1),
            Decimal("1.50"), Decimal("NaN"), np.int64(3), np.uint64(2 ** 64 - 1), np.float64(nan), np.float32(2.5),
            np.float16(-0.5), np.bool_(True), np.datetime64("2024-01-02"), np.datetime64("NaT"),
            np.timedelta64(5, "s"), pd.Timedelta("1h")]


def read_column(rng, n):
    """A column of a kind read from the columns themselves."""
    kind = rng.choice(["int64", "int8", "int32", "uint8", "uint64", "float64", "float32", "float16", "bool", "str",
                       "objects", "naive", "naive", "zoned"])
    if kind in ("int64", "uint64"):
        low, high = (-(2 ** 63), 2 ** 63 - 1) if kind == "int64" else (0, 2 ** 64 - 1)
        return np.array([rng.choice([rng.randint(low, high), low, high, 0]) for _ in range(n)], dtype=kind)
    if kind in ("int8", "int32", "uint8"):
        info = np.iinfo(kind)
        return np.array([rng.randint(info.min, info.max) for _ in range(n)], dtype=kind)
    if kind.startswith("float"):
        pool = [nan, inf, -inf, -0.0, 0.1, 1e300 if kind == "float64" else 1e4, 5e-324, 12345.678]
        spread = 6e4 if kind == "float16" else 1e6
        return np.array([rng.choice(pool) if rng.random() < 0.5 else rng.uniform(-spread, spread) for _ in range(n)],
                        dtype=kind)
    if kind == "bool":
        return np.array([rng.random() < 0.5 for _ in range(n)])
    if kind == "str":
        return pd.Series([rng.choice(["a", "é", "", None, nan, pd.NaT, pd.NA, "long " * 3]) for _ in range(n)],
                         dtype=object)
    if kind == "objects":
        return pd.Series([rng.choice(object_pool()) for _ in range(n)], dtype=object)
    if kind == "naive":
        return pd.Series(with_nat(rng, nanoseconds(rng, n, wide=True)).view("M8[ns]"))
    zone = rng.choice(ZONES)
    return pd.Series(pd.to_datetime(with_nat(rng, nanoseconds(rng, n, wide=False)), unit="ns", utc=True)).dt.tz_convert(zone)


def records_column(rng, n):
    """A column of a kind left to pandas' records."""
    kind = rng.choice(["category", "Int64", "string", "boolean", "sparse", "period", "interval", "timedelta",
                       "complex", "odd objects"])
    if kind == "category":
        return pd.Categorical([rng.choice(["x", "y", None]) for _ in range(n)])
    if kind == "Int64":
        return pd.array([rng.choice([1, -(2 ** 62), None]) for _ in range(n)], dtype="Int64")
    if kind == "string":
        return pd.array([rng.choice(["s", None]) for _ in range(n)], dtype="string")
    if kind == "boolean":
        return pd.array([rng.choice([True, False, None]) for _ in range(n)], dtype="boolean")
    if kind == "sparse":
        return pd.arrays.SparseArray([rng.choice([0.0, nan, 2.5]) for _ in range(n)])
    if kind == "period":
        return pd.period_range("2024-01", periods=n, freq="M")
    if kind == "interval":
        return pd.interval_range(0, n + 1)[:n]
    if kind == "timedelta":
        return pd.Series(with_nat(rng, nanoseconds(rng, n, wide=True)).view("m8[ns]"))
    if kind == "complex":
        return np.array([complex(rng.random(), nan if rng.random() < 0.3 else 1) for _ in range(n)])
    odd = [[1], (1, 2), {"k": None}, StrSub("sub"), object(), b"bytes", [1, 2]]
    return pd.Series([rng.choice(odd + [None, "x"]) if i else rng.choice(odd) for i in range(n)], dtype=object)


def index_of(rng, n, names):
    """An index, and whether the rows are read from the columns with it."""
    kind = rng.choice(["range", "range", "named", "ints", "strings", "dates", "zoned", "floats", "mixed", "multi",
                       "category", "clash"])
    name = rng.choice([None, "id", 7])
    if kind == "range":
        return pd.RangeIndex(n), True
    if kind == "named":
        return pd.RangeIndex(5, 5 + 3 * n, 3, name=name), True
    if kind == "ints":
        return pd.Index([rng.randint(-3, 3) for _ in range(n)], name=name), True
    if kind == "strings":
        return pd.Index([rng.choice(["a", "b", None]) for _ in range(n)], name=name), True
    if kind == "dates":
        return pd.DatetimeIndex(with_nat(rng, nanoseconds(rng, n, wide=True)).view("M8[ns]"), name=name), True
    if kind == "zoned":
        return pd.date_range("2024-03-31", periods=n, freq="37min", tz="Europe/Oslo", name=name), True
    if kind == "floats":
        return pd.Index([rng.choice([0.5, nan, -inf]) for _ in range(n)], name=name), True
    if kind == "mixed":
        return pd.Index([rng.choice([1, "a", 2.5, None]) for _ in range(n)], dtype=object, name=name), True
    if kind == "multi":
        return pd.MultiIndex.from_arrays([list(range(n)), [rng.choice("pq") for _ in range(n)]],
                                         names=[name, rng.choice([None, "k"])]), False
    if kind == "category":
        return pd.CategoricalIndex([rng.choice("uv") for _ in range(n)], name=name), False
    return pd.RangeIndex(n, name=rng.choice(names)), True     # a name already taken: pandas refuses


def generated(seed):
    """A frame, and whether its rows should be read from its columns."""
    rng = random.Random(seed)
    n = rng.choice([0, 1, 1, 2, 3, 5, 8, 13, 40])
    width = rng.choice([1, 2, 3, 5, 8])
    names = [rng.choice([f"c{i}", f"C{i}", i, f"c{i}"]) for i in range(width)]
    if rng.random() < 0.1:
        names[0] = rng.choice(["index", "level_0"])
    if rng.random() < 0.05:
        names = ["index", "level_0"] + names[2:]
    read = True
    data = {}
    for i, name in enumerate(names):
        if rng.random() < 0.85:
            data[i] = read_column(rng, n)
        else:
            data[i] = records_column(rng, n)
            read = False
    df = pd.DataFrame({i: pd.Series(data[i]).reset_index(drop=True) for i in data})
    df.columns = names
    if len(set(map(repr, names))) < len(names) or len(set(names)) < len(names):
        read = False                                 # equal names share one key
    if rng.random() < 0.05:
        df.columns = pd.MultiIndex.from_tuples([(str(name), "x") for name in names])
        read = False
    index, plain = index_of(rng, n, names)
    df.index = index
    try:       # pandas may have found dates in an object column: the kinds are the frame's own
        read = read and all(map(read_kind, df.reset_index().dtypes))
    except ValueError:
        pass
    return df, read and plain and PROVEN


def read_kind(dtype):
    if isinstance(dtype, pd.DatetimeTZDtype):
        return dtype.unit == "ns"
    return dtype.kind in "iubO" or (dtype.kind == "f" and dtype.itemsize <= 8) or dtype == np.dtype("M8[ns]")


@pytest.fixture
def to_dict_calls(monkeypatch):
    """How often pandas' own records were made."""
    calls = []
    original = pd.DataFrame.to_dict

    def counting(self, *args, **kwargs):
        calls.append(args)
        return original(self, *args, **kwargs)

    monkeypatch.setattr(pd.DataFrame, "to_dict", counting)
    return calls


def test_generated_frames_give_the_records_own_rows_and_errors(client, to_dict_calls):
    failures, read_count = [], 0
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")             # pandas' own, the same on both roads
        for seed in range(FRAMES):
            df, read = generated(seed)
            for road, (make, rule) in enumerate(ROADS):
                want, error = expected(df, rule)
                to_dict_calls.clear()
                try:
                    got, got_error = make(df), None
                except Exception as raised:  # noqa: BLE001
                    got, got_error = None, (type(raised), str(raised))
                if got_error != error:
                    failures.append(f"seed {seed} road {road}: {got_error} for {error}")
                elif error is None and (why := mismatch(got, want)):
                    failures.append(f"seed {seed} road {road}: {why}")
                elif error is None and not df.empty and len(to_dict_calls) != (0 if read else 1):
                    failures.append(f"seed {seed} road {road}: records made {len(to_dict_calls)} times")
                read_count += error is None and not df.empty and read
            client.manager.components.clear()
    assert failures[:10] == [] and len(failures) == 0
    if PROVEN:
        assert read_count > FRAMES // 2             # most frames take the column road


# ---- frames picked by hand -------------------------------------------------------------------

def naive(*texts):
    return pd.Series(pd.to_datetime(list(texts)))


@pytest.mark.parametrize("column, shown", [
    (naive("2024-01-02 03:04:05"), "2024-01-02 03:04:05"),
    (naive("2024-01-02 03:04:05.5"), "2024-01-02 03:04:05.500000"),
    (naive("2024-01-02 03:04:05.000001"), "2024-01-02 03:04:05.000001"),
    (naive("2024-01-02 03:04:05.000000001"), "2024-01-02 03:04:05.000000001"),
    (naive("2024-01-02 03:04:05.123456789"), "2024-01-02 03:04:05.123456789"),
    (naive("1677-09-21 00:12:43.145224193"), "1677-09-21 00:12:43.145224193"),   # the first and last
    (naive("2262-04-11 23:47:16.854775807"), "2262-04-11 23:47:16.854775807"),   # nanoseconds
    (naive("1969-12-31 23:59:59.999999999"), "1969-12-31 23:59:59.999999999"),
    (naive("1900-02-28", "2000-02-29"), "1900-02-28 00:00:00"),
    (pd.Series(pd.to_datetime(["2024-10-27 00:30"]).tz_localize("UTC").tz_convert("Europe/Oslo")),
     "2024-10-27 02:30:00+02:00"),
])
def test_timestamps_read_from_their_column_are_shown_as_their_text(client, column, shown):
    df = pd.DataFrame({"t": column})
    assert df["t"][0].__str__() == shown
    for make, _ in ROADS:
        assert make(df)[0]["t"] == shown


def test_a_subclassed_frame_keeps_its_own_records(client):
    class Frame(pd.DataFrame):
        @property
        def _constructor(self):
            return Frame

        def to_dict(self, *args, **kwargs):
            return [{"own": "records"}]

    assert [make(Frame({"a": [1]})) for make, _ in ROADS] == [[{"own": "records"}]] * 2
