"""What the floor benchmarks share: the arguments, the time of one call, the table they print."""
import argparse
import sys


def arguments(repeat=40, number=2000):
    parser = argparse.ArgumentParser()
    parser.add_argument("--repeat", type=int, default=repeat)
    parser.add_argument("--number", type=int, default=number)
    return parser.parse_args()


def best_ns(timer, number):
    """Nanoseconds per run of a timeit.Timer, over `number` runs."""
    return timer.timeit(number) / number * 1e9


def print_table(rows, args, what="operation"):
    """Rows of (label, C++ ns, floor ns), with their ratio."""
    width = max([44] + [len(label) for label, *_ in rows])
    print(f"Python {sys.version.split()[0]}; best of {args.repeat} x {args.number}; ns per {what}")
    print(f"{what:{width}} {'C++':>9} {'floor':>9} {'ratio':>7}")
    for label, cpp, flo in rows:
        print(f"{label:{width}} {cpp:9.0f} {flo:9.0f} {cpp / flo:7.2f}")
