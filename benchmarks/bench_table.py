"""Rows per second from a DataFrame to a table's rows, every road side by side in one run.

Ten mixed columns (ints, floats with NaN, strings, None among strings and ints, timestamps with
NaT) go through `table(df)`, `updateData(df)` of a table and `updateData(df)` of the paginated
table, beside pandas' own `df.reset_index().to_dict("records")` alone, beside the limit road
(each column's values taken once as Python objects, then zipped into rows: the same records,
uncleaned) and beside the records cleaned by a plain-Python loop applying the cell rule. The
tables give the rows of the plain-Python loop; each figure is the best of --repeat runs.

    /usr/bin/python3 benchmarks/bench_table.py [--rows 100000] [--repeat 5]
"""
import argparse
import gc
import importlib
import os
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
for path in (os.path.join(ROOT, "lumenkit"), ROOT):
    if path not in sys.path:
        sys.path.insert(0, path)

import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

import lumenkit  # noqa: E402,F401  (the package's import hooks)
from lumenkit.standin import testkit  # noqa: E402

table = importlib.import_module("lumenkit.lk_ui.table").table
paginated = importlib.import_module("lumenkit.lk_ui.rowpager").table
SENT = (str, int, float, bool, type(None), list, tuple, dict)


def mixed_frame(n):
    rng = np.random.default_rng(7)
    i = np.arange(n)
    floats = rng.random(n)
    floats[::7] = np.nan
    return pd.DataFrame({
        "id": i,
        "count": rng.integers(0, 1000, n),
        "ratio": floats,
        "price": np.where(i % 13 == 0, np.nan, rng.random(n) * 100),
        "name": [f"name-{k}" for k in range(n)],
        "code": rng.choice(["a", "bb", "ccc"], n),
        "note": pd.Series(np.where(i % 3 == 0, None, "note"), dtype=object),
        "ref": pd.Series([None if k % 5 == 0 else k for k in range(n)], dtype=object),
        "start": pd.date_range("2024-01-01", periods=n, freq="min"),
        "end": pd.Series(pd.date_range("2024-02-01", periods=n, freq="min")).where(i % 4 != 0),
    })


def floor(df):
    return df.reset_index().to_dict("records")


def limit(df):
    """pandas' records made from the columns: each column's values once, zipped into rows."""
    reset = df.reset_index()
    keys = reset.columns.tolist()
    return [dict(zip(keys, row)) for row in zip(*[column.tolist() for _, column in reset.items()])]


def plain_python(df):
    """pandas' records, then the table's cell rule as plain Python writes it."""
    records = df.reset_index().to_dict("records")
    isna, isinf, isnan = pd.isna, np.isinf, np.isnan
    for row in records:
        for key, value in row.items():
            if isna(value) or (isinstance(value, float) and (isinf(value) or isnan(value))) or value is None:
                row[key] = ""
            elif not isinstance(value, SENT):
                row[key] = str(value)
    return records


def as_sent(df):
    """pandas' records, every cell the channel has no form for as its text: the paginated table's rows."""
    return [{k: v if isinstance(v, SENT) else str(v) for k, v in row.items()} for row in floor(df)]


def same_rows(got, want):
    nan_free = [{k: "nan" if v != v else (type(v), v) for k, v in row.items()} for row in got]
    return nan_free == [{k: "nan" if v != v else (type(v), v) for k, v in row.items()} for row in want]


def best_s(run, repeat, before=lambda: None):
    best = float("inf")
    for _ in range(repeat):
        before()
        start = time.perf_counter()
        run()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    testkit.reset()
    client = testkit.new_client()
    df = mixed_frame(args.rows)
    shown, paged = table([{"x": 1}]), paginated([{"x": 1}])
    shown.updateData(df)
    paged.updateData(df)
    assert same_rows(table(df).data["tableData"], plain_python(df))
    assert same_rows(shown.data["tableData"], plain_python(df))
    assert same_rows(paged.data["tableData"], as_sent(df))
    assert same_rows(limit(df), floor(df))

    def forget():
        client.manager.components.clear()
        client.updates.clear()
        gc.collect()

    seconds = {
        "to_dict: reset_index().to_dict('records')": best_s(lambda: floor(df), args.repeat, gc.collect),
        "limit road: columns once, zipped": best_s(lambda: limit(df), args.repeat, gc.collect),
        "plain-Python loop (records + cell rule)": best_s(lambda: plain_python(df), args.repeat, gc.collect),
        "table(df)": best_s(lambda: table(df), args.repeat, forget),
        "updateData(df)": best_s(lambda: shown.updateData(df), args.repeat, gc.collect),
        "paginated updateData(df)": best_s(lambda: paged.updateData(df), args.repeat, gc.collect),
    }
    print(f"Python {sys.version.split()[0]}, pandas {pd.__version__}, NumPy {np.__version__}; "
          f"{args.rows} rows x {df.shape[1]} columns; best of {args.repeat}")
    print(f"{'road':44} {'s':>7} {'rows/s':>10}")
    for label, s in seconds.items():
        print(f"{label:44} {s:7.3f} {args.rows / s:10.0f}")
    to_dict_s, limit_s, plain_s = list(seconds.values())[:3]
    print(f"{'':26} {'/ limit':>8} {'to_dict /':>10} {'plain-Python /':>15}")
    for label in ("table(df)", "updateData(df)", "paginated updateData(df)"):
        s = seconds[label]
        print(f"{label:26} {s / limit_s:7.2f}x {to_dict_s / s:9.2f}x {plain_s / s:14.2f}x")


if __name__ == "__main__":
    main()
