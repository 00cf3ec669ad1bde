// Markdown: a text that the browser renders as Markdown, inline HTML kept, in which slot
// placeholders become child areas. A record of its own kind ("markdown"), registered directly;
// a text bound to a state value is sent again whenever that value changes. The text is markup
// on purpose and goes to the browser verbatim: callers pass trusted text only.
#include "lk/kit.hpp"

#include <algorithm>
#include <string>

namespace lk::markdown {
namespace {

namespace component = lk::component;

// The pattern texts of the preparation; compiled by `re` once, on first use.
const lk::Text kCodeBlock = R"re((```[\s\S]*?```))re";
const lk::Text kPlaceholder = R"re(\{slot#([^#\}]*)#?(.*?)\})re";
const lk::Text kEmptySpan = R"re(<span\s+id\s*=\s*["\']([^"\']+)["\']\s*>\s*</span>)re";

py::object compiled(const lk::Text& pattern) { return method(global("re"_id), "compile"_id, pattern); }

py::object cat(std::initializer_list<py::handle> parts) {
    py::object out = steal(PyUnicode_FromStringAndSize("", 0));
    for (py::handle p : parts) out = steal(PyUnicode_Concat(out.ptr(), p.ptr()));
    return out;
}

py::object numbered_slot(Py_ssize_t& index) {
    return steal(PyUnicode_FromFormat("slot_%zd", index++));
}

// ---- text preparation -------------------------------------------------------------------------

// One text part (no code block): `{slot#id#tip}` placeholders first, then the bare `{slot}`s;
// each slot id is appended to `ids`, numbered ones counted on across the parts.
py::object slots_of_part(py::object part, py::handle ids, Py_ssize_t& index) {
    static lk::Once placeholder_pattern;
    PyObject* placeholder = placeholder_pattern.get([] { return compiled(kPlaceholder); });
    for (py::handle match : method(placeholder, "findall"_id, part)) {
        py::object given = getitem(match, py::int_(0)), tip = getitem(match, py::int_(1));
        py::object id = truthy(given) ? given : numbered_slot(index);
        check(PyList_Append(ids.ptr(), id.ptr()));
        bool tipped = truthy(tip);
        py::object written = tipped ? cat({"{slot#"_id, given, "#"_id, tip, "}"_id}) : cat({"{slot#"_id, given, "}"_id});
        py::object span = tipped ? cat({R"(<span class="slot-container" id=")"_id, id, R"(" data-tip=")"_id, tip,
                                        R"("></span>)"_id})
                                 : cat({R"(<span class="slot-container" id=")"_id, id, R"("></span>)"_id});
        part = steal(PyUnicode_Replace(part.ptr(), written.ptr(), span.ptr(), -1));
    }
    // `{slot}` is a literal: each one found becomes the next numbered span, first one first.
    for (;;) {
        Py_ssize_t at = PyUnicode_Find(part.ptr(), "{slot}"_id, 0, PyUnicode_GET_LENGTH(part.ptr()), 1);
        if (at == -2) throw py::error_already_set();
        if (at < 0) break;
        py::object id = numbered_slot(index);
        check(PyList_Append(ids.ptr(), id.ptr()));
        py::object before = steal(PyUnicode_Substring(part.ptr(), 0, at));
        py::object after = steal(PyUnicode_Substring(part.ptr(), at + 6, PY_SSIZE_T_MAX));
        part = cat({before, R"(<span id=")"_id, id, R"("></span>)"_id, after});
    }
    return part;
}

// The text the browser gets, and the slot ids in the order it meets them (repeats kept).
py::object prepare(py::handle given, py::handle ids) {
    static lk::Once code_block_pattern, empty_span_pattern;
    PyObject* code_block = code_block_pattern.get([] { return compiled(kCodeBlock); });
    PyObject* empty_span = empty_span_pattern.get([] { return compiled(kEmptySpan); });
    py::object text = lookup_attr(given, "value"_id);
    if (!text) text = py::reinterpret_borrow<py::object>(given);
    if (!PyUnicode_Check(text.ptr())) text = cat({steal(PyObject_Str(text.ptr())), "\u200b"_id});

    // The split keeps the code blocks: text parts at even positions, code blocks (untouched) at odd.
    py::object pieces = method(code_block, "split"_id, text);
    Py_ssize_t n = PyList_GET_SIZE(pieces.ptr()), index = 0;
    py::object joined = steal(PyList_New(0));
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::object piece = borrow(PyList_GET_ITEM(pieces.ptr(), i));
        check(PyList_Append(joined.ptr(), (i % 2 ? piece : slots_of_part(piece, ids, index)).ptr()));
    }
    text = steal(PyUnicode_Join(""_id, joined.ptr()));

    // Hand-written empty spans become slots too, code blocks included.
    for (py::handle match : method(empty_span, "finditer"_id, text)) {
        py::object id = method(match, "group"_id, py::int_(1));
        if (!contains(ids, id)) check(PyList_Append(ids.ptr(), id.ptr()));
    }
    return text;
}

// ---- areas ------------------------------------------------------------------------------------

py::object area(py::handle record, py::handle id) {
    return call(global("inner_context"_id), {getitem(record, "id"_id), id, id}, {{"owner"_id, "markdown"_id}});
}

// What `slot` shares with the handle it is set on.
const FuncSpec slot_spec{
    "slot", sig({{"id", nullptr}, {"index", nullptr}}),
    "取得文本中一个占位符的子区域，在 with 块中创建的组件放进该区域；同一个 id 每次返回同一个区域。\n\n"
    "参数:\n"
    "    id: 占位符的 id（{slot#id} 中的 id；未命名的按出现顺序为 slot_0、slot_1……）；"
    "为假值时返回第一个尚未取过的区域，文本中没有的 id 新建一个区域（不加入 containers）\n"
    "    index: 整数时按占位符在文本中的顺序取第 index 个区域（不看 id），超出范围时引发 IndexError\n\n"
    "返回:\n"
    "    子区域句柄（runtime 的 inner_context）；没有 id 且区域都已取过（或文本中没有占位符）时引发 ValueError",
    "markdown.<locals>.slot"};

struct Slots {
    py::object record, handle, ids, areas, references;  // ids and references: lists; areas: id -> area
    void refs(auto&& visit) { visit(record), visit(handle), visit(ids), visit(areas), visit(references); }

    void mark_used(py::handle id) {
        py::object used = lookup_attr(handle, "_used_containers"_id);
        if (!used) set_attr(handle, "_used_containers"_id, used = steal(PySet_New(nullptr)));
        method(used, "add"_id, id);
    }

    py::object operator()(Args& a) {  // (id=None, index=None)
        py::object id = a[0], index = a[1];
        if (PyLong_Check(index.ptr())) {
            int overflow = 0;
            long long i = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
            if (i == -1 && PyErr_Occurred()) throw py::error_already_set();
            if (overflow || i < 0 || i >= PyList_GET_SIZE(references.ptr()))
                raise(PyExc_IndexError, "Slot index out of range");
            // `containers` is the public list, which may have grown past the ids since.
            mark_used(getitem(ids, index));
            return getitem(references, index);
        }
        if (!truthy(id)) {
            py::object used = lookup_attr(handle, "_used_containers"_id);
            for (auto [key, handed] : py::reinterpret_borrow<py::dict>(areas)) {
                if (used && contains(used, key)) continue;
                mark_used(key);
                return py::reinterpret_borrow<py::object>(handed);
            }
            raise(PyExc_ValueError, "No available containers");
        }
        py::object found = dict_get(areas, id);
        if (!found) setitem(areas, id, found = area(record, id));
        mark_used(id);
        return found;
    }
};

const FuncSpec subscript_spec{"__getitem__", sig({"key"}),
                              "同 slot(key)：key 总是作为 id，整数也一样。\n\n"
                              "参数:\n"
                              "    key: 占位符的 id\n\n"
                              "返回:\n"
                              "    子区域句柄",
                              "markdown.<locals>.__getitem__"};

struct Subscript {
    py::object slot;
    void refs(auto&& visit) { visit(slot); }
    py::object operator()(Args& a) { return call(slot, a[0]); }
};

// ---- following a bound text -------------------------------------------------------------------

// The state calls this with the new value of the attribute it watches; for a path binding
// ("items[0]") that is the whole attribute, so the text is the binding's own value then.
const FuncSpec follow_spec{"_on_change", sig({"new_value"}), nullptr, "markdown.<locals>._on_change"};

struct Follow {
    py::object record, binding;  // binding: set for a path only
    void refs(auto&& visit) { visit(record), visit(binding); }
    void operator()(Args& a) {
        if (!PyDict_Check(record.ptr()) || !contains(record, "content"_id)) return;
        py::object shown = binding ? attr(binding, "value"_id) : a[0];
        setitem(getitem(record, "content"_id), "markdown"_id, steal(PyObject_Str(shown.ptr())));
        call(from_import("lk_core.main", "update_cm"), getitem(record, "id"_id));
    }
};

bool is_path(py::handle name) {
    return PyUnicode_Check(name.ptr()) &&
           PyUnicode_FindChar(name.ptr(), '[', 0, PyUnicode_GET_LENGTH(name.ptr()), 1) >= 0;
}

// ---- the component ----------------------------------------------------------------------------

const FuncSpec markdown_spec{
    "markdown", sig({"markdown_text", "**kwargs"}),
    "创建 Markdown 组件：{slot}、{slot#id#提示} 占位符成为子区域（slot(id, index) 取得）；"
    "绑定状态时随之更新。文本中的 HTML 原样送往浏览器，只传入可信的文本。"};

py::object markdown(Args& a) {
    py::object given = a[0];
    py::dict options = a.kwargs();
    py::object class_name = component::take(options, "className"_id, Py_None);
    if (truthy(class_name)) setitem(options, "className"_id, class_name);

    py::object ids = steal(PyList_New(0));
    py::object text = prepare(given, ids);
    py::dict content;
    setitem(content, "markdown"_id, text);
    setitem(content, "options"_id, options);
    py::object record = component::add_component({"markdown"_id, content, Py_None});
    py::object handle = call(global("props"_id), record);

    py::object state = lookup_attr(given, "_state"_id), name = state ? lookup_attr(given, "_attr_name"_id) : py::object();
    if (state && name && has_attribute(state, "watch"_id)) {
        py::object follow = function(follow_spec, Follow{record, is_path(name) ? given : py::object()});
        call(method(state, "watch"_id, name), follow);
    }

    py::dict areas;
    py::object references = steal(PyList_New(0));
    for (py::handle id : ids) {
        py::object made = area(record, id);
        setitem(areas, id, made);
        check(PyList_Append(references.ptr(), made.ptr()));
    }
    py::object slot = function(slot_spec, Slots{record, handle, ids, areas, references});
    set_attr(handle, "slot"_id, slot);
    set_attr(handle, "container"_id, slot);
    set_attr(handle, "__getitem__"_id, function(subscript_spec, Subscript{slot}));
    if (PyList_GET_SIZE(references.ptr())) set_attr(handle, "containers"_id, references);
    return handle;
}

const FuncSpec md_spec{"md", sig({"html", "**kwargs"}),
                       "markdown 的另一个名字（第一个参数名为 html）；HTML 原样送往浏览器，只传入可信的文本。"};

py::object md(Args& a) {
    py::object args = steal(PyTuple_Pack(1, a[0].ptr()));
    return steal(PyObject_Call(global("markdown"_id).ptr(), args.ptr(), a.kwargs().ptr()));
}

const FuncSpec html_spec{"html", sig({"html_content", {"visible", true}, {"handlers", nullptr}, {"is_root_style", false}}),
                         "显示一段原始 HTML：内容不做转义，原样送往浏览器，只传入可信的标记。"};

py::object html(Args& a) {
    py::dict content;
    setitem(content, "html"_id, a[0]);
    setitem(content, "visible"_id, a[1]);
    setitem(content, "is_root_style"_id, a[3]);
    return call(global("props"_id), component::add_component({"html"_id, content, a[2]}));
}

}  // namespace
}  // namespace lk::markdown

LK_MODULE(markdown, "lumenkit.lk_ui.markdown") {
    lk::from_import_into(m, "lk_core", {"getcm", "props", "inner_context"});
    m.attr("re") = lk::import("re");
    lk::define(m, lk::markdown::markdown_spec, lk::markdown::markdown);
    lk::define(m, lk::markdown::md_spec, lk::markdown::md);
    lk::define(m, lk::markdown::html_spec, lk::markdown::html);
}
