"""Rows per second from a DataFrame to a table's cleaned rows.

Ten mixed columns (ints, floats with NaN, strings, None among strings and ints, timestamps with
NaT) go through `table(df)` and through `updateData(df)` of a table, beside pandas' own
`df.reset_index().to_dict("records")` alone (the floor: every road pays for it) and beside the
same conversion cleaned by a plain-Python loop applying the cell rule. All four give the same
rows; each figure is the best of --repeat runs.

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


def plain_python(df):
    """pandas' records, then the cell rule as plain Python writes it."""
    records = df.reset_index().to_dict("records")
    isna, isinf, isnan = pd.isna, np.isinf, np.isnan
    for row in records:
        for key, value in row.items():
            if isna(value) or (isinstance(value, float) and (isinf(value) or isnan(value))) or value is None:
                row[key] = ""
    return records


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
    shown = table([{"x": 1}])
    shown.updateData(df)
    assert table(df).data["tableData"] == plain_python(df) == shown.data["tableData"]

    def forget():
        client.manager.components.clear()
        client.updates.clear()
        gc.collect()

    seconds = {
        "floor: reset_index().to_dict('records')": best_s(lambda: floor(df), args.repeat, gc.collect),
        "table(df)": best_s(lambda: table(df), args.repeat, forget),
        "updateData(df)": best_s(lambda: shown.updateData(df), args.repeat, gc.collect),
        "plain-Python loop (records + cell rule)": best_s(lambda: plain_python(df), args.repeat, gc.collect),
    }
    print(f"Python {sys.version.split()[0]}, pandas {pd.__version__}, NumPy {np.__version__}; "
          f"{args.rows} rows x {df.shape[1]} columns; best of {args.repeat}")
    print(f"{'road':44} {'s':>7} {'rows/s':>10}")
    for label, s in seconds.items():
        print(f"{label:44} {s:7.3f} {args.rows / s:10.0f}")
    floor_s, table_s, update_s, plain_s = seconds.values()
    print(f"table(df)      / floor: {table_s / floor_s:5.2f}x    plain-Python / table(df):      {plain_s / table_s:5.2f}x")
    print(f"updateData(df) / floor: {update_s / floor_s:5.2f}x    plain-Python / updateData(df): {plain_s / update_s:5.2f}x")
    # The part each road adds to the floor: the cleaning itself.
    print(f"cleaning alone: table(df) {table_s - floor_s:6.3f} s, plain Python {plain_s - floor_s:6.3f} s "
          f"({(plain_s - floor_s) / max(table_s - floor_s, 1e-9):.1f}x)")


if __name__ == "__main__":
    main()
