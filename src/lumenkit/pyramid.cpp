// Console demo: seven text pyramids, each under an English and a Chinese heading.
#include "lk/kit.hpp"

namespace lk::pyramid {

namespace {

// Rows are formed from the caller's value as Python would form them, so a non-integer fails
// with the interpreter's own TypeError (after the headings, as the demo prints them first).
py::object range(py::object start, py::object stop, long step = 1) {
    return call(attr(import("builtins"), "range"_id), start, stop, py::int_(step));
}
py::object plus(py::handle a, long b) { return steal(PyNumber_Add(a.ptr(), py::int_(b).ptr())); }
py::object minus(py::handle a, long b) { return steal(PyNumber_Subtract(a.ptr(), py::int_(b).ptr())); }
long as_long(py::handle i) { return py::int_(py::reinterpret_borrow<py::object>(i)).cast<long>(); }

void headings(const char* english, const char* chinese) {
    print(english);
    print(chinese);
}

std::string spaces(long n) { return n > 0 ? std::string(size_t(n), ' ') : std::string(); }
std::string repeat(char c, long n) { return n > 0 ? std::string(size_t(n), c) : std::string(); }

void row(long indent, const std::string& body) { print(spaces(indent) + body); }

const Sig* rows_sig() {
    static const Sig* s = sig({"rows"});
    return s;
}

void basic(Args& a) {
    headings("\n1. Basic Pyramid:", "1. 基本金字塔：");
    for (auto i : range(py::int_(1), plus(a["rows"], 1))) {
        long rows = as_long(a["rows"]), k = as_long(i);
        row(rows - k, repeat('*', 2 * k - 1));
    }
}

void reverse(Args& a) {
    headings("\n2. Reverse Pyramid:", "2. 倒金字塔：");
    for (auto i : range(a["rows"], py::int_(0), -1)) {
        long rows = as_long(a["rows"]), k = as_long(i);
        row(rows - k, repeat('*', 2 * k - 1));
    }
}

void number(Args& a) {
    headings("\n3. Number Pyramid:", "3. 数字金字塔：");
    for (auto i : range(py::int_(1), plus(a["rows"], 1))) {
        long rows = as_long(a["rows"]), k = as_long(i);
        std::string body;
        for (long j = 1; j <= k; ++j) body += std::to_string(j);
        for (long j = k - 1; j >= 1; --j) body += std::to_string(j);
        row(rows - k, body);
    }
}

void letter(Args& a) {
    headings("\n4. Letter Pyramid:", "4. 字母金字塔：");
    for (auto i : range(py::int_(0), a["rows"])) {
        long rows = as_long(a["rows"]), k = as_long(i);
        std::string body;
        for (long j = 0; j <= k; ++j) body += char(65 + j);
        for (long j = k - 1; j >= 0; --j) body += char(65 + j);
        row(rows - k - 1, body);
    }
}

void hollow(Args& a) {
    headings("\n5. Hollow Pyramid:", "5. 空心金字塔：");
    for (auto i : range(py::int_(0), a["rows"])) {
        long rows = as_long(a["rows"]), k = as_long(i);
        std::string body;
        for (long j = 0; j < 2 * k + 1; ++j) body += (j == 0 || j == 2 * k || k == rows - 1) ? '*' : ' ';
        row(rows - k - 1, body);
    }
}

void diamond(Args& a) {
    headings("\n6. Diamond (Double Pyramid):", "6. 菱形（双金字塔）：");
    auto line = [&](py::handle i) {
        long rows = as_long(a["rows"]), k = as_long(i);
        row(rows - k - 1, repeat('*', 2 * k + 1));
    };
    for (auto i : range(py::int_(0), a["rows"])) line(i);
    for (auto i : range(minus(a["rows"], 2), py::int_(-1), -1)) line(i);
}

void even(Args& a) {
    headings("\n7. Even Rows Pyramid:", "7. 偶数行金字塔：");
    for (auto i : range(py::int_(1), plus(a["rows"], 1))) {
        long rows = as_long(a["rows"]), k = as_long(i);
        row(rows - k, repeat('*', 2 * k));
    }
}

}  // namespace

}  // namespace lk::pyramid

LK_MODULE(pyramid, "lumenkit.pyramid") {
    using namespace lk;
    using namespace lk::pyramid;
    struct Shape {
        const char* name;
        void (*body)(Args&);
        const char* doc;
    };
    static const Shape shapes[] = {
        {"print_basic_pyramid", basic, "Print a basic pyramid.\n打印基本金字塔。"},
        {"print_reverse_pyramid", reverse, "Print a reverse pyramid.\n打印倒金字塔。"},
        {"print_number_pyramid", number, "Print a number pyramid.\n打印数字金字塔。"},
        {"print_letter_pyramid", letter, "Print a letter pyramid.\n打印字母金字塔。"},
        {"print_hollow_pyramid", hollow, "Print a hollow pyramid.\n打印空心金字塔。"},
        {"print_diamond", diamond, "Print a diamond (double pyramid).\n打印菱形（双金字塔）。"},
        {"print_even_pyramid", even, "Print a pyramid of even-length rows.\n打印偶数行金字塔。"},
    };
    for (const Shape& s : shapes) m.attr(s.name) = function({s.name, rows_sig(), s.doc}, s.body);

    static const Sig* no_args = sig({});
    m.attr("main") = function({"main", no_args, "Print every pyramid with 5 rows.\n打印所有形式的金字塔（5 行）。"},
                              [](Args&) {
                                  print("Print various forms of pyramids");
                                  print("多种形式的金字塔打印");
                                  print(std::string(50, '='));
                                  py::module_ self = this_module();
                                  for (const Shape& s : shapes) self.attr(s.name)(5);
                                  print("\n" + std::string(50, '='));
                                  print("所有金字塔打印完成！");
                              });
}
