// Widgets of the page API: plug-in pages in iframes, the localStorage mirror, per-page values
// and the observable dictionary.
#pragma once

#include "shared.hpp"

namespace lk::pagewire {
namespace {

// ---- plug-ins --------------------------------------------------------------------------

const FuncSpec post_message_spec{"postMessage", sig({"self", "msg_type", "**kwargs"}), "向插件页面发送一条消息。"};

struct PostMessage {
    py::object record;
    void refs(auto&& visit) { visit(record); }
    void operator()(Args& a) {
        py::dict payload;
        setitem(payload, "componentType"_id, getitem(record, "type"_id));
        setitem(payload, "componentId"_id, getitem(record, "id"_id));
        setitem(payload, "msg"_id, a["msg_type"]);
        // The extra keywords are merged last, so one named like a field set above replaces that
        // field.
        check(PyDict_Update(payload.ptr(), a.kwargs().ptr()));
        send("postMessage", payload);
    }
};

const FuncSpec plugin_init_spec{"__init__", sig({"self", "res"})};

void plugin_init(Args& a) {
    call(attr(global("props"_id), "__init__"_id), a["self"], a["res"]);
    // This is the name Python's mangling gives to __image inside a class called myprops; renaming
    // the class means changing this string too.
    set_attr(a["self"], "_myprops__image"_id, ""_id);
}

const FuncSpec component_spec{
    "component",
    sig({"path", {"width", nullptr}, {"height", nullptr}, {"style", nullptr}, {"handlers", nullptr}, {"data", nullptr}}),
    "把一个 HTML 页面作为插件放进 iframe，并返回可向它发送消息的句柄。\n\n"
    "只接受可信的插件页面：页面及其脚本原样在浏览器中运行。"};

py::object component(Args& a) {
    py::object url = call(attr(lk::import("lk_core.utils"), "convertPath2Url"_id), a["path"]);
    call(myprint(), py::str("检查iframe html_fullpath路径:"), url);
    py::object handlers = a["handlers"];
    if (handlers.is_none()) handlers = py::dict();
    py::dict content;
    setitem(content, "src"_id, url);
    setitem(content, "width"_id, a["width"]);
    setitem(content, "height"_id, a["height"]);
    setitem(content, "style"_id, a["style"]);
    py::object record =
        lk::component::add_component({"plugin"_id}, {{"content"_id, content}, {"handlers"_id, handlers}}, getcm());
    if (!a["data"].is_none()) setitem(record, "initial_data"_id, a["data"]);
    py::str base(url);
    // A URL that has a query already takes the id as one more parameter.
    py::str separator(contains(base, "?") ? "&" : "?");
    py::object src = plus(plus(plus(base, separator), py::str("componentId=")), py::str(getitem(record, "id"_id)));
    setitem(getitem(record, "content"_id), "src"_id, src);

    Class cls("myprops", {global("props"_id)}, "component.<locals>.myprops");
    cls.def(plugin_init_spec, plugin_init)
        .def(post_message_spec, PostMessage{record});
    return call(cls.make(), record);
}

// ---- localStorage ----------------------------------------------------------------------

py::list keys_of(py::handle pairs) {
    py::list keys;
    for (py::handle pair : pairs) keys.append(getitem(pair, py::int_(0)));
    return keys;
}

// The mirror is the same dictionary that the view returned by testit reads, so it has to be
// changed in place; assigning a new one here would cut the view off from later events.
struct LocalStorageHandler {
    py::object mirror;
    void refs(auto&& visit) { visit(mirror); }
    void operator()(Args& a) {
        py::object event = a["event"];
        py::object type = method(event, "get"_id, "type"_id);
        bool sync = equal(type, "localStorage_sync"_id);
        if (sync || equal(type, "localStorage_set"_id)) {
            // An event without data reads as an empty dictionary: a sync then empties the mirror,
            // while a set changes nothing.
            py::object data = method(event, "get"_id, "data"_id, py::dict());
            py::list pairs;
            if (sync) {
                // The pairs are taken before the mirror is cleared, so data without an items
                // method fails while the old contents are still there.
                pairs = steal(PySequence_List(method(data, "items"_id).ptr()));
                method(mirror, "clear"_id);
                method(mirror, "update"_id, pairs);
            } else {
                // A set merges where a sync replaces. With {"a": 1} in the mirror, setting {"b":
                // 2} leaves both keys, but syncing {"b": 2} leaves only b.
                method(mirror, "update"_id, data);
                pairs = steal(PySequence_List(method(data, "items"_id).ptr()));
            }
            py::object store = attr(global("lk"_id), "store"_id);
            // Pairs are added to the store one by one; a sync or a clear empties only the mirror.
            for (py::handle pair : pairs) setitem(store, getitem(pair, py::int_(0)), getitem(pair, py::int_(1)));
            // Browser storage holds tokens and personal data: the console sees key names only.
            call(myprint(), py::str(sync ? "LocalStorage 同步到后端:" : "LocalStorage 设置:"), keys_of(pairs));
        } else if (equal(type, "localStorage_clear"_id)) {
            method(mirror, "clear"_id);
            call(myprint(), py::str("LocalStorage 已清除"));
        }
    }
};

py::object mirror_of(py::handle self) {
    // Reads the instance dictionary directly. Normal attribute access on an object without _data
    // would fall back to __getattr__, which calls this function again and would recurse without
    // end.
    py::object data = dict_get(instance_dict(self), "_data"_id);
    if (!data) raise(PyExc_AttributeError, "_data");
    return data;
}

// The read-only view of the mirror that `testit` hands out, a class of its own per call.
const FuncSpec storage_init_spec{"__init__", sig({"self", "data"})};

void storage_init(Args& s) { set_attr(s["self"], "_data"_id, s["data"]); }

const FuncSpec storage_get_spec{"get", sig({"self", "key", {"default", nullptr}}),
                                "读取浏览器 localStorage 的镜像中的一项。\n\n"
                                "参数:\n"
                                "    key: 键\n"
                                "    default: 没有该键时的返回值，默认 None\n\n"
                                "返回:\n"
                                "    浏览器最近报告的值，或 default"};

py::object storage_get(Args& s) { return method(mirror_of(s["self"]), "get"_id, s["key"], s["default"]); }

const FuncSpec storage_getattr_spec{"__getattr__", sig({"self", "name"})};

py::object storage_getattr(Args& s) { return method(mirror_of(s["self"]), "get"_id, s["name"]); }

const FuncSpec storage_getitem_spec{"__getitem__", sig({"self", "key"})};

py::object storage_getitem(Args& s) { return method(mirror_of(s["self"]), "get"_id, s["key"]); }

const FuncSpec storage_items_spec{"items", Class::getter_sig(),
                                  "镜像的 (键, 值) 视图，随浏览器之后报告的变化而变化。\n\n返回:\n    字典的 items 视图"};

py::object storage_items(Args& s) { return method(mirror_of(s["self"]), "items"_id); }

const FuncSpec storage_keys_spec{"keys", Class::getter_sig(),
                                 "镜像的键视图，随浏览器之后报告的变化而变化。\n\n返回:\n    字典的 keys 视图"};

py::object storage_keys(Args& s) { return method(mirror_of(s["self"]), "keys"_id); }

const FuncSpec storage_values_spec{"values", Class::getter_sig(),
                                   "镜像的值视图，随浏览器之后报告的变化而变化。\n\n返回:\n    字典的 values 视图"};

py::object storage_values(Args& s) { return method(mirror_of(s["self"]), "values"_id); }

py::object local_storage_props() {
    Class cls("LocalStorageProps", {(PyObject*)&PyBaseObject_Type}, "testit.<locals>.LocalStorageProps");
    cls.def(storage_init_spec, storage_init);
    for (auto [spec, impl] : {std::pair{&storage_get_spec, &storage_get}, {&storage_getattr_spec, &storage_getattr},
                              {&storage_getitem_spec, &storage_getitem}, {&storage_items_spec, &storage_items},
                              {&storage_keys_spec, &storage_keys}, {&storage_values_spec, &storage_values}})
        cls.def(spec->name, spec->sig, impl, spec->doc);
    return cls.make();
}

const FuncSpec testit_spec{"testit", sig({"**kwargs"}), "注册 localStorage 镜像组件，返回镜像的只读视图。"};

py::object testit(Args&) {
    py::dict mirror;
    // One handler serves all three events and tells them apart by the event's type, so the names
    // registered below must match the strings it compares.
    py::object handler = lk::component::handler("handle_storage_event", "testit.<locals>.handle_storage_event",
                                            LocalStorageHandler{mirror});
    py::dict handlers;
    setitem(handlers, "localStorage_sync"_id, handler);
    setitem(handlers, "localStorage_set"_id, handler);
    setitem(handlers, "localStorage_clear"_id, handler);
    lk::component::add_component({"testit"_id, py::dict()}, {{"handlers"_id, handlers}}, getcm());
    // The view stores a reference to the mirror, not a copy, so values from later browser events
    // show up in a view handed out earlier.
    return call(local_storage_props(), mirror);
}

const FuncSpec local_storage_spec{
    "localStorage", sig({}),
    "创建一个 LocalStorage 实例\n\n返回:\n    LocalStorage 实例"};

py::object local_storage(Args&) { return call(global("LocalStorage"_id)); }

// ---- per-page values -------------------------------------------------------------------

const FuncSpec modules_init_spec{"__init__", Class::getter_sig()};

void modules_init(Args& a) { set_attr(a["self"], "_data"_id, py::dict()); }

const FuncSpec modules_get_spec{"get", sig({"self", "pagename"}), "取出该页面保存的值，没有时为 None。"};

py::object modules_get(Args& a) { return method(attr(a["self"], "_data"_id), "get"_id, a["pagename"]); }

const FuncSpec modules_add_spec{"add", sig({"self", "pagename", "value"}), "为该页面保存一个值。"};

void modules_add(Args& a) {
    // The name "_data" is special: it swaps the whole table for the given value, which later calls
    // then use through its get method and item assignment.
    if (equal(a["pagename"], "_data"_id))
        set_attr(a["self"], "_data"_id, a["value"]);
    else
        setitem(attr(a["self"], "_data"_id), a["pagename"], a["value"]);
}

py::object make_mymodules() {
    Class cls("mymodules", {(PyObject*)&PyBaseObject_Type});
    cls.def(modules_init_spec, modules_init)
        .def(modules_get_spec, modules_get)
        .def(modules_add_spec, modules_add)
        .doc("按页面名保存数值的登记表。");
    return cls.make();
}

// ---- the observable dictionary ---------------------------------------------------------

py::object owner_of(py::handle self) { return attr(self, "_ObservableDict__owner"_id); }

// `f(**value)`: a value that is no mapping, or has keys that are not strings, fails as there.
void call_with_keywords(py::handle f, py::handle value) {
    py::dict kwargs;
    // PyDict_Merge reports an object without keys() as AttributeError, but a Python call with **
    // raises TypeError, so that one case is translated. Other errors, such as one raised while
    // reading the values, pass through unchanged.
    if (PyDict_Merge(kwargs.ptr(), value.ptr(), 1) < 0) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) throw py::error_already_set();
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%U argument after ** must be a mapping, not %.200s", function_str(f).ptr(),
                     Py_TYPE(value.ptr())->tp_name);
        throw py::error_already_set();
    }
    // Keys are checked before the call, so the target never starts with a partly valid set of
    // keywords.
    for (auto [key, v] : kwargs)
        if (!PyUnicode_Check(key.ptr())) raise(PyExc_TypeError, "keywords must be strings");
    call_with(f, py::tuple(), kwargs);
}

const FuncSpec observable_init_spec{"__init__", sig({"self", "owner", {"dict_value", nullptr}})};

void observable_init(Args& a) {
    // The owner must be set first, since the update below is looked up on it.
    set_attr(a["self"], "_ObservableDict__owner"_id, a["owner"]);
    py::object value = a["dict_value"];
    // The initial value goes to the owner's update as keywords; nothing is written to the
    // dictionary itself here. An empty mapping is not None, so it still triggers an update, one
    // without keywords.
    if (check(PyObject_RichCompareBool(value.ptr(), Py_None, Py_NE)))
        call_with_keywords(attr(owner_of(a["self"]), "update"_id), value);
}

const FuncSpec observable_setitem_spec{"__setitem__", sig({"self", "key", "value"})};

void observable_setitem(Args& a) {
    // Stores with the dict type's own function, because ordinary item assignment would come back
    // to this method and recurse. The value is in place before prop_changed runs, and it stays
    // there if the owner raises.
    check(PyDict_SetItem(a["self"].ptr(), a["key"].ptr(), a["value"].ptr()));
    method(owner_of(a["self"]), "prop_changed"_id, a["key"], a["value"]);
}

const FuncSpec observable_getitem_spec{"__getitem__", sig({"self", "key"})};

py::object observable_getitem(Args& a) {
    // A stored None and a missing key look the same to the reader; use the in operator to tell
    // them apart.
    py::object found = dict_get(a["self"], a["key"]);
    return found ? found : py::none();
}

const FuncSpec observable_getattr_spec{"__getattr__", sig({"self", "name"})};

// Reached only when normal lookup fails, so dict methods such as keys win over items of that name.
// An unknown attribute reads as None instead of raising AttributeError.
py::object observable_getattr(Args& a) { return getitem(a["self"], a["name"]); }

const FuncSpec observable_setattr_spec{"__setattr__", sig({"self", "name", "value"})};

void observable_setattr(Args& a) {
    // d.x = 1 stores d["x"] and so notifies the owner through __setitem__, while d._x = 1 sets a
    // plain attribute and notifies nobody.
    if (starts_with(a["name"], "_"))
        base_setattr(a["self"], a["name"], a["value"]);
    else
        setitem(a["self"], a["name"], a["value"]);
}

const FuncSpec observable_update_spec{
    "update", sig({"self", "*args", "**kwargs"}),
    "批量更新：所有参数先按普通字典的 update 存入（不逐项通知 prop_changed），"
    "然后只用关键字参数调用属主的 update（每次调用都通知属主，只给位置映射时不带参数）。\n\n"
    "参数:\n"
    "    *args: 交给字典 update 的映射或键值对序列，只存入，不交给属主\n"
    "    **kwargs: 存入的键值，也原样交给属主的 update\n\n"
    "返回:\n"
    "    None"};

void observable_update(Args& a) {
    // The base update does not go through __setitem__, so the owner gets one update call instead
    // of a prop_changed for each key. Only the keywords are forwarded: update({"a": 1}, b=2)
    // stores both keys, and the owner receives b=2.
    dict_base_update(a["self"], a.varargs(), a.kwargs());
    call_with(attr(owner_of(a["self"]), "update"_id), py::tuple(), a.kwargs());
}

py::object make_observable_dict() {
    Class cls("ObservableDict", {(PyObject*)&PyDict_Type});
    cls.def(observable_init_spec, observable_init)
        .def(observable_setitem_spec, observable_setitem)
        .def(observable_getitem_spec, observable_getitem)
        .def(observable_getattr_spec, observable_getattr)
        .def(observable_setattr_spec, observable_setattr)
        .def(observable_update_spec, observable_update)
        .doc("字典：每次写入单项都通知属主的 prop_changed，批量更新通知属主的 update；缺失的键读作 None。");
    return cls.make();
}

}  // namespace
}  // namespace lk::pagewire
