// Sidebar menu: the pages folder scanned into folders and pages, and the sidebar built from it,
// one clickable row per page, the row clicked last highlighted.
#include "lk/kit.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace lk::menu {
namespace {

// ---- the pages folder scan ------------------------------------------------------------------

py::object os_path() { return attr(global("os"_id), "path"_id); }

// Looks `os.path` up at the call through the module's own `os` name, which the module body at the
// bottom has to set first.
py::object join(py::handle a, py::handle b) { return call(attr(os_path(), "join"_id), a, b); }

bool os_test(PyObject* name, py::handle path) { return truthy(call(attr(os_path(), name), path)); }

py::object listdir(py::handle path) { return call(attr(global("os"_id), "listdir"_id), path); }

// splitext drops just the last extension: "a.b.py" gives "a.b".
py::object stem_of(py::handle name) { return getitem(call(attr(os_path(), "splitext"_id), name), py::int_(0)); }

bool ends_with_py(py::handle name) { return truthy(method(name, "endswith"_id, ".py"_id)); }

// Only Exception is absorbed: KeyboardInterrupt and friends still stop the scan.
void absorb_only_exceptions(py::error_already_set& e) {
    // The bare `throw;` raises the exception being handled, so this may be called only from inside
    // a catch block.
    if (!e.matches(PyExc_Exception)) throw;
}

// `with open(path, encoding="utf-8") as f: return use(f)`.
template <class Use>
py::object with_text_file(py::handle path, Use&& use) {
    py::object open = attr(import("builtins"), "open"_id);
    py::object file = call(open, {path, "r"_id}, {{"encoding"_id, "utf-8"_id}});
    py::object result;
    try {
        result = use(file);
    } catch (py::error_already_set&) {
        // Closed before the error goes on, so a failing read or parse leaves no open file behind.
        method(file, "close"_id);
        throw;
    }
    // Kept outside the try: an error raised by this close must not lead to a second close.
    method(file, "close"_id);
    return result;
}

// re.search(pattern, text, re.IGNORECASE), the first group stripped, or a null handle.
py::object search_group(py::handle text, const char* pattern) {
    // Expects a pattern with one capture group. `.` stops at a line end, so "title: My Page "
    // followed by other lines gives "My Page"; the first match in the text wins, in either letter
    // case.
    py::object re = global("re"_id);
    py::object found = call(attr(re, "search"_id), {py::str(pattern), text, attr(re, "IGNORECASE"_id)}, {});
    // The null handle means "key absent" and is false in the callers' `if (py::object x = ...)`,
    // whereas an object holding an empty string would be true.
    if (found.is_none()) return {};
    return method(method(found, "group"_id, py::int_(1)), "strip"_id);
}

const FuncSpec extract_yaml_header_spec{"extract_yaml_header", sig({"file_path"}),
                                        "读取页面文件头部信息块中的 title、order_name 和 hidden。"};

// The header is picked out by regular expressions, not by a YAML parser. The result is a dict
// holding just the keys that were found, title and order_name as text and hidden as a bool, or
// None if there is nothing to tell.
py::object extract_yaml_header(Args& a) {
    try {
        py::object text = with_text_file(a[0], [](py::handle f) { return method(f, "read"_id); });
        // The lazy group ends at the first closing ''' and may span lines. The whole file is
        // searched, so the block need not come first, but a block in double quotes does not match.
        py::object block = call(attr(global("re"_id), "search"_id), py::str(R"re('''\s*([\s\S]*?)\s*''')re"), text);
        if (block.is_none()) return py::none();
        py::object inner = method(method(block, "group"_id, py::int_(1)), "strip"_id);
        py::dict header;
        if (py::object title = search_group(inner, R"re(title:\s*(.+))re")) header["title"] = title;
        if (py::object order = search_group(inner, R"re(order_name:\s*(.+))re")) header["order_name"] = order;
        // "True" and "FALSE" match too, hence the lower() below. Another value, such as "yes",
        // leaves the key out, and the page stays visible.
        if (py::object hidden = search_group(inner, R"re(hidden:\s*(true|false))re"))
            header["hidden"] = py::bool_(equal(method(hidden, "lower"_id), "true"_id));
        if (header.empty()) return py::none();
        return header;
    } catch (py::error_already_set& e) {
        // An unreadable or undecodable file costs the page its header, not its place in the menu:
        // page_entry then falls back to the file's stem.
        absorb_only_exceptions(e);
        lk::report_line(py::str("解析文件头部信息时出错: {}").format(lk::failure_text(e.value())));
        return py::none();
    }
}

// format(n, "03d"): 7 -> "007", -5 -> "-05", 1234 -> "1234".
py::object three_digits(py::handle whole) { return steal(PyObject_Format(whole.ptr(), "03d"_id)); }

// A float's text key: the three-digit form of a whole value, else its own text.
py::object float_key(py::handle number) {
    // -1.0 is both the error return and a legal value, so the pending Python error has to be
    // checked to tell them apart.
    double v = PyFloat_AsDouble(number.ptr());
    if (PyErr_Occurred()) throw py::error_already_set();
    // The finite test must come first: infinity equals its own trunc, and PyLong_FromDouble raises
    // on it. 3.0 gives "003", 2.5 gives "2.5".
    if (std::isfinite(v) && v == std::trunc(v)) return three_digits(steal(PyLong_FromDouble(v)));  // int(v), exact
    return py::str(number);
}

const FuncSpec normalize_order_name_spec{"normalize_order_name", sig({"order_name"}),
                                         "把排序名转换为排序键 (数字键, 文本键)。"};

// Numbers sort by value, ahead of text, which gets infinity as its number and sorts by its
// characters. 7 gives (7.0, "007"), "2.5" gives (2.5, "2.5") and "intro" gives (inf, "intro").
py::object normalize_order_name(Args& a) {
    py::handle name = a[0];
    py::float_ infinity(Py_HUGE_VAL);
    // bool is a subclass of int and lands here: True gives (1.0, "001").
    if (PyLong_Check(name.ptr())) return py::make_tuple(steal(PyNumber_Float(name.ptr())), three_digits(name));
    if (PyFloat_Check(name.ptr())) return py::make_tuple(steal(PyNumber_Float(name.ptr())), float_key(name));
    if (PyUnicode_Check(name.ptr())) {
        // Parses as Python's float() does, so " 7 " and "07" both give (7.0, "007") and tie with
        // the integer 7.
        PyObject* number = PyFloat_FromString(name.ptr());
        if (!number) {
            // ValueError just means the text is no number; another error goes on. The pending
            // error must be cleared before further Python calls are made.
            if (!PyErr_ExceptionMatches(PyExc_ValueError)) throw py::error_already_set();
            PyErr_Clear();
            return py::make_tuple(infinity, name);
        }
        py::object value = steal(number);
        return py::make_tuple(value, float_key(value));
    }
    return py::make_tuple(infinity, py::str(name));
}

// Entries (order name, title, value) sorted by the order name's key, stably and with Python's own
// comparison: the listing index breaks ties, so the entries themselves are never compared.
py::list sorted_by_order(const std::vector<py::tuple>& entries) {
    // Called through the module's name, not as the C++ function, so a replacement set on the
    // module takes effect.
    py::object normalize = global("normalize_order_name"_id);
    py::list keyed;
    size_t index = 0;
    // Two pages ordered "1" become ((1.0, "001"), 0, entry) and ((1.0, "001"), 1, entry), and the
    // comparison stops at the index.
    for (const py::tuple& entry : entries)
        keyed.append(py::make_tuple(call(normalize, entry[0]), py::int_(index++), entry));
    check(PyList_Sort(keyed.ptr()));
    py::list out;
    for (py::handle k : keyed) out.append(k.cast<py::tuple>()[2]);
    return out;
}

// A page's (order name, title, route), its header applied; hidden pages give a null handle.
py::object page_entry(py::handle path, py::handle stem, py::handle route) {
    // The file's stem serves as both title and order name until the header overrides one or the
    // other, so a page without a header sorts by its file name.
    py::object title = py::reinterpret_borrow<py::object>(stem), order = title;
    try {
        py::object header = call(global("extract_yaml_header"_id), path);
        if (is_dict(header)) {
            // Item access as Python's, so a dict subclass answers for itself.
            if (contains(header, "title"_id)) title = getitem(header, "title"_id);
            if (contains(header, "order_name"_id)) order = getitem(header, "order_name"_id);
            // The null handle tells build_simple_menu to skip the page; it is not an error.
            if (contains(header, "hidden"_id) && truthy(getitem(header, "hidden"_id))) return {};
        }
    } catch (py::error_already_set& e) {
        // The entry is still made after a failure, from whatever had been read by then.
        absorb_only_exceptions(e);
        lk::report_line(py::str("读取 {} 头部信息时出错: {}").format(path, lk::failure_text(e.value())));
    }
    return py::make_tuple(order, title, route);
}

py::object pages_folder(py::handle given) {
    if (!given.is_none()) return py::reinterpret_borrow<py::object>(given);
    // An unset variable and an empty one both fall through to "./pages", which is relative to the
    // working directory.
    py::object dir = method(attr(global("os"_id), "environ"_id), "get"_id, "userscript_dir"_id);
    if (truthy(dir)) return join(dir, "pages"_id);
    return py::str("./pages");
}

// A folder's display name and order name from its folder.yaml. The alias becomes a dict key,
// so one that cannot be one (a list, a mapping) is refused here, the folder name kept.
void read_folder_yaml(py::handle yaml_path, py::object& display, py::object& order) {
    try {
        py::object config = with_text_file(
            yaml_path, [](py::handle f) { return call(attr(global("yaml"_id), "safe_load"_id), f); });
        // An empty file loads as None and leaves both names as the caller set them.
        if (!truthy(config)) return;
        if (contains(config, "alias"_id)) {
            py::object alias = getitem(config, "alias"_id);
            // PyObject_Hash returns -1 only with an exception set. The throw goes to the catch
            // below, so order_name is not read either and the folder keeps its own name for both.
            if (PyObject_Hash(alias.ptr()) == -1) throw py::error_already_set();
            // Stored unconverted: a numeric alias stays a number as the dict key, and
            // create_sidebar turns it into text for display.
            display = alias;
        }
        // Made text so that a YAML 3 and a quoted "3" take the same path in normalize_order_name,
        // both giving (3.0, "003").
        if (contains(config, "order_name"_id)) order = py::str(getitem(config, "order_name"_id));
    } catch (py::error_already_set& e) {
        absorb_only_exceptions(e);
        lk::report_line(py::str("读取 {} 时出错: {}").format(yaml_path, lk::failure_text(e.value())));
    }
}

const FuncSpec build_simple_menu_spec{"build_simple_menu", sig({{"pages_path", nullptr}}),
                                      "扫描页面目录，返回 (菜单字典, 根目录页面列表)。"};

// Root pages and folders are collected in separate passes, each sorted before it is stored. The
// dicts keep insertion order, and that order is what the sidebar shows. The shape is ({folder:
// {title: route}}, [(title, route)]).
py::object build_simple_menu(Args& a) {
    py::dict menu_dict;
    py::list root_files;
    py::object folder = pages_folder(a[0]);
    // A missing folder is no error: the empty pair makes create_sidebar return None.
    if (!os_test("exists"_id, folder) || !os_test("isdir"_id, folder)) return py::make_tuple(menu_dict, root_files);

    std::vector<py::tuple> pages;
    for (py::handle name : listdir(folder)) {
        if (!ends_with_py(name) || equal(name, "__init__.py"_id)) continue;
        py::object path = join(folder, name);
        if (!os_test("isfile"_id, path)) continue;
        py::object stem = stem_of(name);
        // A root page's route is its stem: "about.py" gives "about".
        if (py::object entry = page_entry(path, stem, stem)) pages.push_back(entry.cast<py::tuple>());
    }
    for (py::handle entry : sorted_by_order(pages)) {
        py::tuple e = entry.cast<py::tuple>();
        root_files.append(py::make_tuple(e[1], e[2]));
    }

    std::vector<py::tuple> folders;
    for (py::handle name : listdir(folder)) {
        py::object path = join(folder, name);
        if (!os_test("isdir"_id, path) || truthy(method(name, "startswith"_id, "."_id)) ||
            equal(name, "lk_system"_id))
            continue;
        py::object display = py::reinterpret_borrow<py::object>(name), order = display;
        py::object yaml_path = join(path, "folder.yaml"_id);
        if (os_test("isfile"_id, yaml_path)) read_folder_yaml(yaml_path, display, order);

        std::vector<py::tuple> folder_pages;
        for (py::handle entry_name : listdir(path)) {
            if (!ends_with_py(entry_name)) continue;
            py::object stem = stem_of(entry_name);
            // Built from the folder's name on disk, not its alias: "edit.py" in "tools" gives
            // "tools/edit" whatever the panel is called.
            py::object route = steal(PyNumber_Add(steal(PyNumber_Add(name.ptr(), "/"_id)).ptr(), stem.ptr()));
            py::object page_path = join(path, entry_name);
            if (py::object entry = page_entry(page_path, stem, route)) folder_pages.push_back(entry.cast<py::tuple>());
        }
        // A folder whose pages are all hidden, or that has none, gets no panel.
        if (folder_pages.empty()) continue;
        py::dict titled;
        for (py::handle entry : sorted_by_order(folder_pages)) {
            py::tuple e = entry.cast<py::tuple>();
            // Titles are keys: for two pages with the same title, the later one's route replaces
            // the earlier one's, at the earlier one's position. Folder display names behave
            // likewise below.
            setitem(titled, e[1], e[2]);
        }
        folders.push_back(py::make_tuple(order, display, titled));
    }
    for (py::handle entry : sorted_by_order(folders)) {
        py::tuple e = entry.cast<py::tuple>();
        setitem(menu_dict, e[1], e[2]);
    }
    return py::make_tuple(menu_dict, root_files);
}

// ---- the sidebar ----------------------------------------------------------------------------

const lk::Text kRowTemplate = R"vue(
          <el-row :style="data.style" type="flex" :align="data.align || undefined" class="myitem"
          \@click="onserver('onclick')"
          >
          <el-text class="mx-1" v-if="data.prefix">{{data.prefix}}</el-text>
          </el-row>
    )vue";

const lk::Text kRowCss = R"css(
    .myitem.el-row{
        padding:7px 10px;
        margin:1px;
        border-radius: 8px;
    }

    .myitem.el-row:hover {
        background-color: #f2f3f5;
        color: #409eff;
        cursor: pointer;
        transition: all 0.3s ease;
    }

    .myitem.el-row:active {
        color: red;
    }
    )css";

const lk::Text kHighlight = "background-color: #f2f3f5;";
const lk::Text kUnlit = "background-color: initial;";
const lk::Text kFolderTitleStyle = "padding-left: 10px; color: #707276; font-weight: bold; font-size: 14px;";

py::object lk_package() { return global("lk"_id); }

// The row clicked last lives on the runtime's session (one per client), under this very name.
py::object session() { return attr(lk_package(), "session"_id); }

// A session on which no row was ever stored reads as None, the same as one that was reset.
py::object current_row() {
    py::object row = lookup_attr(session(), "__current_row"_id);
    return row ? row : py::none();
}

void set_current_row(py::handle row) { set_attr(session(), "__current_row"_id, row); }

py::object row_id(py::handle row) { return getitem(attr(row, "resource"_id), "id"_id); }

const FuncSpec item_click_spec{"item_click", sig({"event"}), nullptr, "list_item.<locals>.item_click"};

// Highlights its row, takes the highlight off the row clicked before, then runs the row's onclick.
struct ItemClick {
    // The row's handlers hold this object and it holds the row, which is a cycle. `refs` names
    // both references; a Python object added as a field belongs there too.
    py::object row, data;
    void refs(auto&& visit) { visit(row), visit(data); }
    py::object operator()(Args& a) {
        py::object components = attr(call(from_import("lk_core", "getcm")), "components"_id);
        // Must be read before set_current_row below overwrites it.
        py::object previous = current_row();
        if (!previous.is_none()) {
            // Unlighting comes before highlighting, so a second click on the same row still ends
            // with it lit. The assignment replaces the row's whole style.
            setitem(attr(previous, "data"_id), "style"_id, kUnlit);
            // Looked up with get, since the earlier row may no longer be among the components; the
            // clicked row is indexed directly and has to be there.
            py::object record = method(components, "get"_id, row_id(previous));
            if (!record.is_none()) setitem(record, "sent"_id, Py_False);
        }
        set_current_row(row);
        setitem(attr(row, "data"_id), "style"_id, kHighlight);
        setitem(getitem(components, row_id(row)), "sent"_id, Py_False);
        py::object onclick = getitem(data, "onclick"_id);
        // The callback's result is returned so that the dispatcher can await it if it is a
        // coroutine.
        return truthy(onclick) ? component::call_back(onclick, a[0]) : py::none();
    }
};

const FuncSpec list_item_spec{"list_item", sig({"prefix", "**kwargs"}), "创建一个可点击的菜单行。"};

py::object list_item(Args& a) {
    py::dict kw = a.kwargs();
    py::dict data;
    auto keyword = [&](PyObject* key, py::handle fallback) {
        py::object given = dict_get(kw, key);
        setitem(data, key, given ? given : py::reinterpret_borrow<py::object>(fallback));
    };
    keyword("style"_id, ""_id);
    keyword("align"_id, ""_id);
    setitem(data, "prefix"_id, a[0]);
    keyword("onclick"_id, Py_None);
    keyword("eventData"_id, Py_None);
    setitem(data, "_css"_id, kRowCss);

    // Building a row forgets the remembered one, so the first click after a sidebar is built has
    // no earlier row to unlight.
    set_current_row(py::none());
    // Created without handlers because ItemClick needs the finished row; they are put into its
    // resource afterwards.
    py::object row = call(attr(lk_package(), "vuetify"_id), {kRowTemplate},
                          {{"data"_id, data}, {"handlers"_id, Py_None}, {"eventData"_id, getitem(data, "eventData"_id)}});
    if (truthy(getitem(data, "onclick"_id))) {
        py::dict handlers;
        handlers["onclick"] = function(item_click_spec, ItemClick{row, data});
        setitem(attr(row, "resource"_id), "handlers"_id, handlers);
    }
    return row;
}

// The event's data is the row's eventData, as the dispatcher hands it on.
const FuncSpec myclick_spec{"myclick", sig({"event"}), nullptr, "create_sidebar.<locals>.myclick"};

void myclick(Args& a) {
    // The route arrives through the eventData that create_sidebar gave the row.
    call(attr(lk_package(), "openpage"_id), getitem(attr(a[0], "data"_id), "route"_id));
}

// `with context: body()`, the exception (if any) handed to __exit__ and raised on unless it
// swallows it.
template <class Body>
void with_block(py::handle context, Body&& body) {
    // Fetched before __enter__ is called, so a context lacking __exit__ fails before it is
    // entered. Both are looked up on the type, as Python does, hence the context passed
    // explicitly.
    py::object exit = attr(py::type::handle_of(context), "__exit__"_id);
    call(attr(py::type::handle_of(context), "__enter__"_id), context);
    try {
        body();
    } catch (py::error_already_set& e) {
        py::object trace = e.trace() ? py::reinterpret_borrow<py::object>(e.trace()) : py::none();
        if (!truthy(call(exit, {context, e.type(), e.value(), trace}, {}))) throw;
        return;
    }
    // Outside the try, so an error raised by this call is not handed to __exit__ a second time.
    call(exit, {context, Py_None, Py_None, Py_None}, {});
}

const FuncSpec create_sidebar_spec{"create_sidebar", sig({}), "根据页面目录创建左侧边栏菜单。"};

py::object create_sidebar(Args&) {
    auto [menu_dict, root_files] = unpack<2>(call(global("build_simple_menu"_id)));
    // Fixes the folder order once; the index into this list also picks the collapse panel below.
    py::list folder_names(menu_dict);
    if (!truthy(menu_dict) && !truthy(root_files)) return py::none();

    py::object lk = lk_package();
    py::object sidebar = call(attr(lk, "sidebar"_id), {},
                              {{"position"_id, "left"_id}, {"shared"_id, Py_True}, {"system_files"_id, Py_True},
                               {"style"_id, py::str("width: 90%")}});
    // One handler serves all rows; what differs between them is the route in their eventData.
    py::object onclick = function(myclick_spec, myclick);
    py::object item = global("list_item"_id);
    py::object space = attr(lk, "space"_id);
    auto page_row = [&](py::handle title, py::handle route) {
        // A fresh dict per row: a shared one would leave all rows with the last route.
        py::dict event_data;
        event_data["route"] = route;
        call(item, {title}, {{"onclick"_id, onclick}, {"eventData"_id, event_data}});
        call(space);
    };

    with_block(sidebar, [&] {
        page_row(py::str("Home"), py::str("main"));
        for (py::handle page : root_files) page_row(getitem(page, py::int_(0)), getitem(page, py::int_(1)));
        call(space, py::str("mb-4"));
        py::list titles;
        // One blank title per folder, just to get that many panels; the visible name is drawn in
        // the header block below.
        for (size_t i = 0; i < folder_names.size(); ++i) titles.append(py::str(""));
        py::object collapse = call(attr(lk, "collapse"_id), {}, {{"items"_id, titles}, {"accordion"_id, Py_True}});
        py::object items = attr(collapse, "items"_id);
        for (size_t i = 0; i < folder_names.size(); ++i) {
            py::object panel = getitem(items, py::int_(i));
            py::object name = folder_names[i];
            with_block(attr(panel, "header"_id), [&] {
                call(attr(lk, "text"_id), {py::str(name)},
                     {{"style"_id, kFolderTitleStyle}, {"css_class"_id, "el-text"_id}});
            });
            with_block(attr(panel, "content"_id), [&] {
                // Indexed with the key itself, not its text: an alias of 5 is stored under the
                // number, and "5" would not find it.
                py::object pages = getitem(menu_dict, name);
                for (py::handle title : pages) page_row(title, getitem(pages, title));
            });
        }
    });
    return sidebar;
}

}  // namespace
}  // namespace lk::menu

LK_MODULE(menu, "lumenkit.lk_modules.menu") {
    using namespace lk;
    using namespace lk::menu;
    m.attr("__doc__") = py::str("\n菜单模块 - 用于生成左侧边栏菜单\n");
    py::object myprint = from_import("lk_core.print", "myprint");
    m.attr("myprint") = myprint;
    myprint("this is module menu");
    m.attr("lk") = import("lumenkit");
    // These attributes are the names the functions above look up when they run, so renaming one
    // here breaks its lookups.
    m.attr("os") = import("os");
    m.attr("re") = import("re");
    m.attr("yaml") = import("yaml");

    // The functions also reach each other by these names: create_sidebar finds build_simple_menu
    // and list_item through the module, and page_entry finds extract_yaml_header.
    lk::define(m, list_item_spec, list_item);
    lk::define(m, normalize_order_name_spec, normalize_order_name);
    lk::define(m, build_simple_menu_spec, build_simple_menu);
    lk::define(m, extract_yaml_header_spec, extract_yaml_header);
    lk::define(m, create_sidebar_spec, create_sidebar);
}
