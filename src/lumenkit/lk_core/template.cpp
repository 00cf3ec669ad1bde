// Template-kind components: a Vue template with data and a style, whose handle pushes every
// change at once through a dictionary that calls back on each write; and this module's own
// loader of single-file Vue components.
#include "lk/kit.hpp"

#include <string>

namespace lk::templ {

namespace {

using py::object;
namespace component = lk::component;

// Module state, set once by the module body: this module's AutoUpdateDict and its own
// `_on_item_set`, which does nothing.
struct Made {
    PyObject* dict_class = nullptr;
    PyObject* own_hook = nullptr;
};
Made made;

// ---- the callback dictionary ----------------------------------------------------------------

void call_update_callback(PyObject* self, PyObject* own) {
    PyObject* callback = PyDict_GetItemWithError(own, "_update_callback"_id);
    if (!callback && PyErr_Occurred()) throw py::error_already_set();
    object held = callback ? borrow(callback) : attr(self, "_update_callback"_id);
    if (truthy(held)) call(held.ptr());
}

// The hook, skipped only where it is known to be the class's own (which does nothing).
void call_hook(PyObject* self, PyObject* own, PyObject* key, PyObject* value) {
    if (Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(made.dict_class) &&
        _PyType_Lookup(Py_TYPE(self), "_on_item_set"_id) == made.own_hook) {
        int hidden = check(PyDict_Contains(own, "_on_item_set"_id));
        if (!hidden) return;
    }
    method(self, "_on_item_set"_id, key, value);
}

// Store, then the owner's callback, then the per-item hook: subclasses rely on this order.
void dict_store(PyObject* self, PyObject* key, PyObject* value) {
    check(PyDict_SetItem(self, key, value));
    object own = instance_dict(self);
    call_update_callback(self, own.ptr());
    call_hook(self, own.ptr(), key, value);
}

const FuncSpec dict_init_spec{"__init__", sig({"self", "update_callback", "*args", "**kwargs"})};

void dict_init(Args& a) {
    PyObject* self = a[0].ptr();
    dict_base_init(self, a[2], a[3]);
    check(PyDict_SetItem(instance_dict(self).ptr(), "_update_callback"_id, a[1].ptr()));
}

const FuncSpec dict_on_item_set_spec{"_on_item_set", sig({"self", "key", "value"})};

void dict_on_item_set(Args&) {}

const FuncSpec dict_setitem_spec{"__setitem__", sig({"self", "key", "value"})};

void dict_setitem(Args& a) { dict_store(a[0].ptr(), a[1].ptr(), a[2].ptr()); }

const FuncSpec dict_update_spec{"update", sig({"self", "*args", "**kwargs"}),
                                "批量写入（参数同 dict.update），然后调用一次更新回调。"};

void dict_update(Args& a) {
    PyObject* self = a[0].ptr();
    dict_base_update(self, a[1], a[2]);
    call_update_callback(self, instance_dict(self).ptr());
}

// A name the ordinary lookup did not find: the data key, else the "options" entry.
object dict_getattr(PyObject* self, PyObject* name) {
    if (contains(self, name)) return getitem(self, name);
    if (contains(self, "options"_id)) {
        object options = getitem(self, "options"_id);
        if (contains(options.ptr(), name)) return getitem(options.ptr(), name);
    }
    return {};
}

void dict_setattr(PyObject* self, PyObject* name, PyObject* value) {
    if (!PyUnicode_Check(name)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    object own = instance_dict(self);
    if (check(PyDict_Contains(own.ptr(), name))) {
        check(PyDict_SetItem(own.ptr(), name, value));
        return;
    }
    // Without options a write still lands in the data, with callback and hook.
    vuefile::write_through_options(self, name, value);
}

object make_dict_class() {
    Class cls("AutoUpdateDict", {reinterpret_cast<PyObject*>(&PyDict_Type)});
    cls.doc("template 组件的数据字典：每次写入都调用所属句柄的更新回调，随即推送。")
        .def(dict_init_spec, dict_init)
        .def(dict_on_item_set_spec, dict_on_item_set)
        .def(dict_setitem_spec, dict_setitem)
        .def(dict_update_spec, dict_update)
        .getattr<dict_getattr>("AutoUpdateDict")
        .setattr<dict_setattr>();
    made.own_hook = cls.get("_on_item_set").release().ptr();
    object made_class = cls.make();
    store_items_with<dict_store>(made_class);
    return made_class;
}

// ---- single-file Vue components -------------------------------------------------------------

const FuncSpec loadvue_spec{"loadvue", vuefile::loadvue_sig(), vuefile::loadvue_doc};

object loadvue(Args& a) {
    // The runtime's path helper is needed only for a path, so it is imported only then.
    object url = a[1].is_none() ? vuefile::data_url(a[0].ptr()) : from_import_relative("utils", "convertPath2Url")(a[1]);
    return vuefile::register_handle(url, a[2], a[3], global("props"_id));
}

// ---- template components --------------------------------------------------------------------

// What the handle's methods share: the runtime functions that the `template` call imported.
struct Runtime {
    object base, getcm, update_cm;
    void refs(auto&& visit) { visit(base), visit(getcm), visit(update_cm); }

    void push(PyObject* self) const {
        object id = attr(self, "id"_id);
        call(update_cm, id);
    }
    // The record's options, held by the manager under the handle's id.
    object options_of(PyObject* self) const {
        object manager = call(getcm.ptr());
        object components = attr(manager, "components"_id);
        object id = attr(self, "id"_id);
        object record = getitem(components.ptr(), id.ptr());
        return getitem(getitem(record.ptr(), "content"_id).ptr(), "options"_id);
    }
    // The base class's own attribute write.
    void base_write(PyObject* self, PyObject* name, PyObject* value) const {
        auto* tp = reinterpret_cast<PyTypeObject*>(base.ptr());
        if (tp->tp_setattro == PyObject_GenericSetAttr) {
            check(PyObject_GenericSetAttr(self, name, value));
            return;
        }
        object write = attr(base, "__setattr__"_id);
        call(write, self, name, value);
    }
    // `value` as this module's dictionary, calling back into the handle on every change.
    object as_data(PyObject* self, PyObject* value) const {
        object cls = global("AutoUpdateDict"_id);
        if (check(PyObject_IsInstance(value, cls.ptr()))) return borrow(value);
        object callback = attr(self, "_on_data_changed"_id);
        return call(cls, callback, value);
    }
};

struct HandleInit : Runtime {
    void operator()(Args& a) {
        PyObject *self = a[0].ptr(), *res = a[1].ptr();
        vuefile::init_base(base, self, res);
        base_write(self, "_myprops__res"_id, res);
        object options = options_of(self);
        object data = getitem(options.ptr(), "data"_id);
        base_write(self, "_myprops__data"_id, data.ptr());
        object wrapped = as_data(self, data.ptr());
        if (wrapped.ptr() != data.ptr()) {
            base_write(self, "_myprops__data"_id, wrapped.ptr());
            setitem(options.ptr(), "data"_id, wrapped.ptr());
        }
    }
};

struct HandleChanged : Runtime {
    void operator()(Args& a) { push(a[0].ptr()); }
};

bool is_named(PyObject* name, PyObject* interned_name) {
    return name == interned_name || (PyUnicode_Check(name) && PyUnicode_Compare(name, interned_name) == 0);
}

// Reads of names found nowhere fall through to the data and never raise.
struct HandleGetattr : Runtime {
    object operator()(Args& a) {
        PyObject *self = a[0].ptr(), *name = a[1].ptr();
        if (is_named(name, "_myprops__data"_id)) return py::none();
        object data = attr(self, "_myprops__data"_id);
        object found = lookup_attr(data, name);
        return found ? found : py::none();
    }
};

struct HandleDataGet : Runtime {
    object operator()(Args& a) {
        object data = getitem(options_of(a[0].ptr()).ptr(), "data"_id);
        base_write(a[0].ptr(), "_myprops__data"_id, data.ptr());
        return data;
    }
};

struct HandleDataSet : Runtime {
    void operator()(Args& a) {
        PyObject* self = a[0].ptr();
        object data = as_data(self, a[1].ptr());
        setitem(options_of(self).ptr(), "data"_id, data.ptr());
        push(self);
        base_write(self, "_myprops__data"_id, data.ptr());
    }
};

struct HandleSetattr : Runtime {
    void operator()(Args& a) {
        PyObject *self = a[0].ptr(), *name = a[1].ptr(), *value = a[2].ptr();
        bool is_private = PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
        if (!is_private) {
            object data = attr(self, "_myprops__data"_id);
            if (truthy(data)) {
                if (contains(data.ptr(), name)) {
                    setitem(data.ptr(), name, value);
                    push(self);
                    return;
                }
                if (has_attribute(data, name)) {
                    check(PyObject_SetAttr(data.ptr(), name, value));
                    return;
                }
            }
        }
        base_write(self, name, value);
    }
};

// A class per call, on the runtime's `props`: its methods keep that call's runtime functions.
object handle_class(const Runtime& rt) {
    static const Sig* init_sig = sig({"self", "res"});
    static const Sig* name_sig = sig({"self", "name"});
    static const Sig* setattr_sig = sig({"self", "name", "value"});
    Class cls("myprops", {rt.base}, "template.<locals>.myprops");
    cls.def("__init__", init_sig, HandleInit{rt})
        .def("_on_data_changed", Class::getter_sig(), HandleChanged{rt})
        .def("__getattr__", name_sig, HandleGetattr{rt})
        .property("data", HandleDataGet{rt}, HandleDataSet{rt},
                  "组件数据：读取时取当前客户端记录中的 data；赋值时换成 AutoUpdateDict（不是时以它创建一个），"
                  "写入记录并推送到浏览器。")
        .property("prop", HandleDataGet{rt}, "组件数据（只读）：读取当前客户端记录中的 data。")
        .def("__setattr__", setattr_sig, HandleSetattr{rt});
    return cls.make();
}

// Merges the browser's values into the data (one push from the dictionary), then assigns the
// same dictionary back (stored in the record, one more push). The dispatcher hands a
// two-parameter handler the session state, a dictionary: the handle this call made stands in.
const Sig* const sync_sig = sig({"state", "value"});

struct SyncData {
    object handle;
    void refs(auto&& visit) { visit(handle); }
    void operator()(Args& a) {
        PyObject* state = PyDict_Check(a[0].ptr()) && handle ? handle.ptr() : a[0].ptr();
        object data = attr(state, "data"_id);
        method(data, "update"_id, a[1]);
        check(PyObject_SetAttr(state, "data"_id, data.ptr()));
    }
};

const FuncSpec template_spec{"template", sig({"template_str", "**kwargs"}),
                             "注册 template 类组件，返回读写其数据即推送的句柄。"};

object template_(Args& a) {
    Runtime rt{global("props"_id), from_import_relative("main", "getcm"), from_import_relative("main", "update_cm")};
    object page_vars = from_import_relative("session", "page_vars");
    PyObject* kwargs = a[1].ptr();
    object data = component::data_from(kwargs);
    object style = component::option(kwargs, "style"_id, ""_id);
    object event_data = component::option(kwargs, "eventData"_id, Py_None);
    object handlers = component::option(kwargs, "handlers"_id, Py_None);
    object key = component::option(kwargs, "key"_id, ""_id);

    if (check(PyObject_IsInstance(data.ptr(), page_vars.ptr()))) {
        print("can not use lk.store as data in template method");
        return py::none();
    }
    if (equal(handlers, py::none())) handlers = steal(PyDict_New());
    object sync = function({"default_sync_data", sync_sig, nullptr, "template.<locals>.default_sync_data"}, SyncData{});
    setitem(handlers.ptr(), "sync_data"_id, sync.ptr());

    object options = steal(PyDict_New());
    check(PyDict_SetItem(options.ptr(), "data"_id, data.ptr()));
    check(PyDict_SetItem(options.ptr(), "style"_id, style.ptr()));
    if (check(PyObject_RichCompareBool(event_data.ptr(), Py_None, Py_NE)))
        check(PyDict_SetItem(options.ptr(), "eventData"_id, event_data.ptr()));
    object content = steal(PyDict_New());
    check(PyDict_SetItem(content.ptr(), "template"_id, a[0].ptr()));
    check(PyDict_SetItem(content.ptr(), "options"_id, options.ptr()));
    check(PyDict_SetItem(content.ptr(), "key"_id, key.ptr()));

    object record = component::add_component({"template"_id}, {{"content"_id, content}, {"handlers"_id, handlers}},
                                             call(rt.getcm));
    object handle = call(handle_class(rt), record);
    state_of<SyncData>(sync).handle = handle;
    return handle;
}

}  // namespace

}  // namespace lk::templ

LK_MODULE(template, "lumenkit.lk_core.template") {
    using namespace lk::templ;
    m.attr("random") = lk::import("random");
    m.attr("base64") = lk::import("base64");
    m.attr("getcm") = lk::from_import_relative("main", "getcm");
    m.attr("props") = lk::from_import_relative("component", "props");
    m.attr("myprint") = lk::from_import_relative("print", "myprint");
    lk::global("myprint")("this is module template");

    lk::define(m, loadvue_spec, loadvue);
    lk::define(m, template_spec, template_);
    py::object dict_class = make_dict_class();
    made.dict_class = dict_class.inc_ref().ptr();
    m.attr("AutoUpdateDict") = dict_class;
    m.attr("props") = lk::from_import_relative("component", "props");
}
