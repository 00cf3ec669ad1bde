// Console demo: seven text pyramids, each under an English and a Chinese heading.
#include "lk/kit.hpp"

#include <algorithm>
#include <functional>

namespace lk::pyramid {

namespace {

// Rows are formed from the caller's value as Python forms them: its row range, the counts by
// int arithmetic and the pieces by str repetition. A non-integer fails with the interpreter's
// own TypeError (after the headings, as the demo prints them first), and a count too large for
// a piece with its OverflowError or MemoryError at once, as `" " * (rows - 1)` does.
py::object number(long n) { return steal(PyLong_FromLong(n)); }
py::object range(py::handle start, py::handle stop, long step = 1) {
    return call(attr(import("builtins"), "range"_id), start, stop, number(step));
}
py::object plus(py::handle a, long b) { return steal(PyNumber_Add(a.ptr(), number(b).ptr())); }
py::object minus(py::handle a, long b) { return steal(PyNumber_Subtract(a.ptr(), number(b).ptr())); }
py::object minus(py::handle a, py::handle b) { return steal(PyNumber_Subtract(a.ptr(), b.ptr())); }
// 2 * i + b
py::object twice_plus(py::handle i, long b) {
    return plus(steal(PyNumber_Multiply(number(2).ptr(), i.ptr())), b);
}

// `text * count`
py::object repeat(const char* text, py::handle count) {
    return steal(PyNumber_Multiply(py::str(text).ptr(), count.ptr()));
}

void headings(const char* english, const char* chinese) {
    print(english);
    print(chinese);
}

// One row: `" " * indent + body`, the indent formed first.
void row(py::handle indent, const std::function<py::object()>& body) {
    py::object spaces = repeat(" ", indent);
    lk::print(steal(PyNumber_Add(spaces.ptr(), body().ptr())));
}

const FuncSpec basic_spec{"print_basic_pyramid", sig({"rows"}), "Print a basic pyramid.\n打印基本金字塔。"};

void basic(Args& a) {
    headings("\n1. Basic Pyramid:", "1. 基本金字塔：");
    for (auto i : range(number(1), plus(a["rows"], 1)))
        row(minus(a["rows"], i), [&] { return repeat("*", twice_plus(i, -1)); });
}

const FuncSpec reverse_spec{"print_reverse_pyramid", sig({"rows"}), "Print a reverse pyramid.\n打印倒金字塔。"};

void reverse(Args& a) {
    headings("\n2. Reverse Pyramid:", "2. 倒金字塔：");
    for (auto i : range(a["rows"], number(0), -1))
        row(minus(a["rows"], i), [&] { return repeat("*", twice_plus(i, -1)); });
}

const FuncSpec numbers_spec{"print_number_pyramid", sig({"rows"}), "Print a number pyramid.\n打印数字金字塔。"};

void numbers(Args& a) {
    headings("\n3. Number Pyramid:", "3. 数字金字塔：");
    for (auto i : range(number(1), plus(a["rows"], 1)))
        row(minus(a["rows"], i), [&] {
            Py_ssize_t k = as_ssize(i);
            std::string body;
            for (Py_ssize_t j = 1; j <= k; ++j) body += std::to_string(j);
            for (Py_ssize_t j = k - 1; j >= 1; --j) body += std::to_string(j);
            return py::str(body);
        });
}

const FuncSpec letter_spec{"print_letter_pyramid", sig({"rows"}), "Print a letter pyramid.\n打印字母金字塔。"};

// chr(65 + j) for j from 0 up to i and back down: past "Z" the code table goes on, and past
// its end chr's own ValueError.
void letter(Args& a) {
    headings("\n4. Letter Pyramid:", "4. 字母金字塔：");
    for (auto i : range(number(0), a["rows"]))
        row(minus(minus(a["rows"], i), 1), [&] {
            Py_ssize_t k = as_ssize(i);
            if (k > 0x10FFFF - 65) steal(PyUnicode_FromOrdinal(int(std::min<Py_ssize_t>(k, 0x110000 - 65)) + 65));
            std::u32string body;
            body.reserve(size_t(2 * k + 1));
            for (Py_ssize_t j = 0; j <= k; ++j) body += char32_t(65 + j);
            for (Py_ssize_t j = k - 1; j >= 0; --j) body += char32_t(65 + j);
            return steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, body.data(), Py_ssize_t(body.size())));
        });
}

const FuncSpec hollow_spec{"print_hollow_pyramid", sig({"rows"}), "Print a hollow pyramid.\n打印空心金字塔。"};

void hollow(Args& a) {
    headings("\n5. Hollow Pyramid:", "5. 空心金字塔：");
    for (auto i : range(number(0), a["rows"]))
        row(minus(minus(a["rows"], i), 1), [&] {
            bool last = equal(i, minus(a["rows"], 1));
            Py_ssize_t width = as_ssize(twice_plus(i, 1));
            std::string body(size_t(width), last ? '*' : ' ');
            body.front() = body.back() = '*';
            return py::str(body);
        });
}

const FuncSpec diamond_spec{"print_diamond", sig({"rows"}), "Print a diamond (double pyramid).\n打印菱形（双金字塔）。"};

void diamond(Args& a) {
    headings("\n6. Diamond (Double Pyramid):", "6. 菱形（双金字塔）：");
    auto line = [&](py::handle i) {
        row(minus(minus(a["rows"], i), 1), [&] { return repeat("*", twice_plus(i, 1)); });
    };
    for (auto i : range(number(0), a["rows"])) line(i);
    for (auto i : range(minus(a["rows"], 2), number(-1), -1)) line(i);
}

const FuncSpec even_spec{"print_even_pyramid", sig({"rows"}), "Print a pyramid of even-length rows.\n打印偶数行金字塔。"};

void even(Args& a) {
    headings("\n7. Even Rows Pyramid:", "7. 偶数行金字塔：");
    for (auto i : range(number(1), plus(a["rows"], 1)))
        row(minus(a["rows"], i), [&] { return repeat("*", twice_plus(i, 0)); });
}

// The shapes in the order `main` prints them.
const FuncSpec* const kShapes[] = {&basic_spec, &reverse_spec, &numbers_spec, &letter_spec,
                                   &hollow_spec, &diamond_spec, &even_spec};

const FuncSpec main_spec{"main", sig({}), "Print every pyramid with 5 rows.\n打印所有形式的金字塔（5 行）。"};

// Each shape through the module's own attribute, as bound now.
void main_(Args&) {
    print("Print various forms of pyramids");
    print("多种形式的金字塔打印");
    print(std::string(50, '='));
    py::module_ self = this_module();
    for (const FuncSpec* s : kShapes) self.attr(s->name)(5);
    print("\n" + std::string(50, '='));
    print("所有金字塔打印完成！");
}

}  // namespace

}  // namespace lk::pyramid

LK_MODULE(pyramid, "lumenkit.pyramid") {
    using namespace lk::pyramid;
    lk::define(m, basic_spec, basic);
    lk::define(m, reverse_spec, reverse);
    lk::define(m, numbers_spec, numbers);
    lk::define(m, letter_spec, letter);
    lk::define(m, hollow_spec, hollow);
    lk::define(m, diamond_spec, diamond);
    lk::define(m, even_spec, even);
    lk::define(m, main_spec, main_);
}
