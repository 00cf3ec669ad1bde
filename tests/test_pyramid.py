"""The console demo: exact output, edge rows, argument errors."""
import inspect
import itertools
import pathlib
import re
import subprocess
import sys

import pytest

import lumenkit.pyramid as pyramid

MAIN_OUTPUT = """\
Print various forms of pyramids
多种形式的金字塔打印
==================================================

1. Basic Pyramid:
1. 基本金字塔：
    *
   ***
  *****
 *******
*********

2. Reverse Pyramid:
2. 倒金字塔：
*********
 *******
  *****
   ***
    *

3. Number Pyramid:
3. 数字金字塔：
    1
   121
  12321
 1234321
123454321

4. Letter Pyramid:
4. 字母金字塔：
    A
   ABA
  ABCBA
 ABCDCBA
ABCDEDCBA

5. Hollow Pyramid:
5. 空心金字塔：
    *
   * *
  *   *
 *     *
*********

6. Diamond (Double Pyramid):
6. 菱形（双金字塔）：
    *
   ***
  *****
 *******
*********
 *******
  *****
   ***
    *

7. Even Rows Pyramid:
7. 偶数行金字塔：
    **
   ****
  ******
 ********
**********

==================================================
所有金字塔打印完成！
"""

SHAPES = ["print_basic_pyramid", "print_reverse_pyramid", "print_number_pyramid",
          "print_letter_pyramid", "print_hollow_pyramid", "print_diamond", "print_even_pyramid"]


def rows_of(capsys, name, rows):
    getattr(pyramid, name)(rows)
    lines = capsys.readouterr().out.split("\n")   # letter rows hold line-break characters past 127
    assert lines[0] == "" and lines.pop() == ""
    return lines[3:]


def test_main_prints_the_whole_demo(capsys):
    pyramid.main()
    assert capsys.readouterr().out == MAIN_OUTPUT


@pytest.mark.parametrize("name, one_row", [
    ("print_basic_pyramid", "*"), ("print_reverse_pyramid", "*"), ("print_number_pyramid", "1"),
    ("print_letter_pyramid", "A"), ("print_hollow_pyramid", "*"), ("print_diamond", "*"),
    ("print_even_pyramid", "**"),
])
def test_one_row(capsys, name, one_row):
    assert rows_of(capsys, name, 1) == [one_row]


@pytest.mark.parametrize("name", SHAPES)
@pytest.mark.parametrize("rows", [0, -3])
def test_no_rows_prints_headings_only(capsys, name, rows):
    assert rows_of(capsys, name, rows) == []


def test_wide_rows(capsys):
    assert rows_of(capsys, "print_number_pyramid", 11)[-1] == "123456789101110987654321"
    last = rows_of(capsys, "print_letter_pyramid", 28)[-1]
    assert last.startswith("ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\[Z")
    assert not any(line.endswith(" ") for line in rows_of(capsys, "print_hollow_pyramid", 6))


def twin(name, rows):
    """Each shape's rows as the demo's table gives them, formed by Python itself."""
    def letters(i):
        return "".join(chr(65 + j) for j in [*range(i + 1), *range(i - 1, -1, -1)])
    shapes = {
        "print_basic_pyramid": (range(1, rows + 1), lambda i: " " * (rows - i) + "*" * (2 * i - 1)),
        "print_reverse_pyramid": (range(rows, 0, -1), lambda i: " " * (rows - i) + "*" * (2 * i - 1)),
        "print_number_pyramid": (range(1, rows + 1), lambda i: " " * (rows - i) + "".join(
            str(j) for j in [*range(1, i + 1), *range(i - 1, 0, -1)])),
        "print_letter_pyramid": (range(rows), lambda i: " " * (rows - i - 1) + letters(i)),
        "print_hollow_pyramid": (range(rows), lambda i: " " * (rows - i - 1) + "".join(
            "*" if j in (0, 2 * i) or i == rows - 1 else " " for j in range(2 * i + 1))),
        "print_diamond": (itertools.chain(range(rows), range(rows - 2, -1, -1)),
                          lambda i: " " * (rows - i - 1) + "*" * (2 * i + 1)),
        "print_even_pyramid": (range(1, rows + 1), lambda i: " " * (rows - i) + "*" * (2 * i)),
    }
    indices, line = shapes[name]
    return [line(i) for i in indices]


@pytest.mark.parametrize("name", SHAPES)
@pytest.mark.parametrize("rows", [64, 130])
def test_rows_past_the_ascii_table(capsys, name, rows):
    assert rows_of(capsys, name, rows) == twin(name, rows)


@pytest.mark.parametrize("name", SHAPES)
@pytest.mark.parametrize("rows", [10**30, 2**63 - 1, 2**62, type("Rows", (int,), {})(10**30)])
def test_huge_row_counts_fail_at_once_with_the_interpreter_s_error(capsys, name, rows):
    with pytest.raises((OverflowError, MemoryError)) as want:
        twin(name, rows)
    with pytest.raises((OverflowError, MemoryError)) as got:
        getattr(pyramid, name)(rows)
    assert (type(got.value), str(got.value)) == (type(want.value), str(want.value))
    assert len(capsys.readouterr().out.splitlines()) == 3


@pytest.mark.parametrize("name", SHAPES)
@pytest.mark.parametrize("rows, message", [
    (2.5, "'float' object cannot be interpreted as an integer"),
    ("3", r"can only concatenate str|'str' object cannot be interpreted as an integer|unsupported operand"),
])
def test_non_integer_rows_fail_after_the_headings(capsys, name, rows, message):
    with pytest.raises(TypeError, match=message):
        getattr(pyramid, name)(rows)
    assert len(capsys.readouterr().out.splitlines()) == 3


@pytest.mark.parametrize("call, message", [
    (lambda: pyramid.print_diamond(), "print_diamond() missing 1 required positional argument: 'rows'"),
    (lambda: pyramid.print_diamond(1, 2), "print_diamond() takes 1 positional argument but 2 were given"),
    (lambda: pyramid.main(5), "main() takes 0 positional arguments but 1 was given"),
])
def test_wrong_calls(call, message):
    with pytest.raises(TypeError, match=re.escape(message)):
        call()


def test_signatures_and_keyword_rows(capsys):
    assert [str(inspect.signature(getattr(pyramid, n))) for n in SHAPES] == ["(rows)"] * 7
    assert str(inspect.signature(pyramid.main)) == "()"
    pyramid.print_even_pyramid(rows=2)
    assert capsys.readouterr().out.splitlines()[3:] == [" **", "****"]


def test_importing_prints_nothing_and_is_one_module():
    root = pathlib.Path(__file__).resolve().parents[1]
    for first, second in [("pyramid", "lumenkit.pyramid"), ("lumenkit.pyramid", "pyramid")]:
        code = (f"import sys; sys.path[:0] = [{str(root)!r}, {str(root / 'lumenkit')!r}]\n"
                f"import importlib; a = importlib.import_module({first!r}); b = importlib.import_module({second!r})\n"
                "assert a is b and a.__name__ == a.__spec__.name == 'lumenkit.pyramid', (a, b, a.__spec__)\n")
        done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
        assert (done.returncode, done.stdout, done.stderr) == (0, "", "")
