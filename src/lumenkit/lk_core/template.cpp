// Template-kind components: a Vue template with data and a style, whose handle pushes every
// change at once through a dictionary that calls back on each write; and this module's own
// loader of single-file Vue components.
#include "lk/kit.hpp"
#include "lk/vuefile.hpp"

#include <string>

namespace lk::templ {

namespace {

using py::object;


struct Names {
    PyObject* update_callback = interned("_update_callback");
    PyObject* on_item_set = interned("_on_item_set");
    PyObject* on_data_changed = interned("_on_data_changed");
    PyObject* handle_res = interned("_myprops__res");
    PyObject* handle_data = interned("_myprops__data");
    PyObject* setattr = interned("__setattr__");
    PyObject* options = interned("options");
    PyObject* content = interned("content");
    PyObject* template_ = interned("template");
    PyObject* data = interned("data");
    PyObject* style = interned("style");
    PyObject* event_data = interned("eventData");
    PyObject* handlers = interned("handlers");
    PyObject* key = interned("key");
    PyObject* sync_data = interned("sync_data");
    PyObject* update = interned("update");
    PyObject* id = interned("id");
    PyObject* components = interned("components");
    PyObject* add_component = interned("add_component");
    PyObject* getcm = interned("getcm");
    PyObject* props = interned("props");
    PyObject* dict_class_name = interned("AutoUpdateDict");
    PyObject* kind_template = interned("template");
    PyObject* empty = interned("");
    PyObject* register_kwnames = steal(PyTuple_Pack(2, content, handlers)).release().ptr();
};
const Names* N = nullptr;

PyObject* dict_class = nullptr;   // AutoUpdateDict of this module
PyObject* own_hook = nullptr;     // its _on_item_set, which does nothing



// ---- the callback dictionary ----------------------------------------------------------------

void call_update_callback(PyObject* self, PyObject* own) {
    PyObject* callback = PyDict_GetItemWithError(own, N->update_callback);
    if (!callback && PyErr_Occurred()) throw py::error_already_set();
    object held = callback ? borrow(callback) : steal(PyObject_GetAttr(self, N->update_callback));
    if (truthy(held)) call(held.ptr());
}

// The hook, skipped only where it is known to be the class's own (which does nothing).
void call_hook(PyObject* self, PyObject* own, PyObject* key, PyObject* value) {
    if (Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(dict_class) &&
        _PyType_Lookup(Py_TYPE(self), N->on_item_set) == own_hook) {
        int hidden = check(PyDict_Contains(own, N->on_item_set));
        if (!hidden) return;
    }
    PyObject* args[] = {self, key, value};
    steal(PyObject_VectorcallMethod(N->on_item_set, args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// Store, then the owner's callback, then the per-item hook: subclasses rely on this order.
void dict_store(PyObject* self, PyObject* key, PyObject* value) {
    check(PyDict_SetItem(self, key, value));
    object own = instance_dict(self);
    call_update_callback(self, own.ptr());
    call_hook(self, own.ptr(), key, value);
}

int dict_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
    if (!value) return PyDict_Type.tp_as_mapping->mp_ass_subscript(self, key, nullptr);
    try {
        dict_store(self, key, value);
        return 0;
    } catch (...) {
        restore_current_exception();
        return -1;
    }
}

void dict_init(Args& a) {  // (self, update_callback, *args, **kwargs)
    PyObject* self = a[0].ptr();
    PyObject* kwargs = a[3].ptr();
    check(PyDict_Type.tp_init(self, a[2].ptr(), PyDict_GET_SIZE(kwargs) ? kwargs : nullptr));
    check(PyDict_SetItem(instance_dict(self).ptr(), N->update_callback, a[1].ptr()));
}

void dict_on_item_set(Args&) {}

void dict_setitem(Args& a) { dict_store(a[0].ptr(), a[1].ptr(), a[2].ptr()); }

void dict_update(Args& a) {  // (self, *args, **kwargs)
    static PyObject* update = PyObject_GetAttrString(reinterpret_cast<PyObject*>(&PyDict_Type), "update");
    PyObject* self = a[0].ptr();
    PyObject* rest = a[1].ptr();
    Py_ssize_t n = PyTuple_GET_SIZE(rest);
    object args = steal(PyTuple_New(n + 1));
    PyTuple_SET_ITEM(args.ptr(), 0, Py_NewRef(self));
    for (Py_ssize_t i = 0; i < n; ++i) PyTuple_SET_ITEM(args.ptr(), i + 1, Py_NewRef(PyTuple_GET_ITEM(rest, i)));
    PyObject* kwargs = a[2].ptr();
    steal(PyObject_Call(update, args.ptr(), PyDict_GET_SIZE(kwargs) ? kwargs : nullptr));
    call_update_callback(self, instance_dict(self).ptr());
}

object dict_getattr(Args& a) {  // only after the ordinary lookup failed
    PyObject *self = a[0].ptr(), *name = a[1].ptr();
    if (contains(self, name)) return getitem(self, name);
    if (contains(self, N->options)) {
        object options = getitem(self, N->options);
        if (contains(options.ptr(), name)) return getitem(options.ptr(), name);
    }
    PyErr_Format(PyExc_AttributeError, "'AutoUpdateDict' object has no attribute '%S'", name);
    throw py::error_already_set();
}

void dict_setattr(Args& a) {
    PyObject *self = a[0].ptr(), *name = a[1].ptr(), *value = a[2].ptr();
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
    py::dict ns;
    ns["__init__"] = function({"__init__", sig({"self", "update_callback", "*args", "**kwargs"}), nullptr,
                               "AutoUpdateDict.__init__"}, dict_init);
    object hook = function({"_on_item_set", sig({"self", "key", "value"}), nullptr, "AutoUpdateDict._on_item_set"},
                           dict_on_item_set);
    ns["_on_item_set"] = hook;
    ns["__setitem__"] = function({"__setitem__", sig({"self", "key", "value"}), nullptr, "AutoUpdateDict.__setitem__"},
                                 dict_setitem);
    ns["update"] = function({"update", sig({"self", "*args", "**kwargs"}), nullptr, "AutoUpdateDict.update"}, dict_update);
    ns["__getattr__"] = function({"__getattr__", sig({"self", "name"}), nullptr, "AutoUpdateDict.__getattr__"},
                                 dict_getattr);
    ns["__setattr__"] = function({"__setattr__", sig({"self", "name", "value"}), nullptr, "AutoUpdateDict.__setattr__"},
                                 dict_setattr);
    object cls = make_class("AutoUpdateDict", py::make_tuple(py::handle(reinterpret_cast<PyObject*>(&PyDict_Type))), ns);
    // The class's own instances store items without the method lookup; reassigning __setitem__
    // resets the slot, and subclasses get the interpreter's dispatch to what they resolve to.
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_as_mapping->mp_ass_subscript = dict_ass_subscript;
    own_hook = hook.release().ptr();
    return cls;
}

// ---- single-file Vue components -------------------------------------------------------------

object loadvue(Args& a) {  // (template=None, path=None, data=None, handlers=None)
    // The runtime's path helper is needed only for a path, so it is imported only then.
    object url = a[1].is_none() ? vuefile::data_url(a[0].ptr()) : from_import_relative("utils", "convertPath2Url")(a[1]);
    return vuefile::register_handle(url, a[2], a[3], global(N->props));
}

// ---- template components --------------------------------------------------------------------

// What the handle's methods share: the runtime functions that the `template` call imported.
struct Runtime {
    object base, getcm, update_cm;
    void refs(auto&& visit) { visit(base), visit(getcm), visit(update_cm); }

    void push(PyObject* self) const {
        object id = steal(PyObject_GetAttr(self, N->id));
        steal(PyObject_CallOneArg(update_cm.ptr(), id.ptr()));
    }
    // The record's options, held by the manager under the handle's id.
    object options_of(PyObject* self) const {
        object manager = call(getcm.ptr());
        object components = steal(PyObject_GetAttr(manager.ptr(), N->components));
        object id = steal(PyObject_GetAttr(self, N->id));
        object record = getitem(components.ptr(), id.ptr());
        return getitem(getitem(record.ptr(), N->content).ptr(), N->options);
    }
    // The base class's own attribute write.
    void base_write(PyObject* self, PyObject* name, PyObject* value) const {
        auto* tp = reinterpret_cast<PyTypeObject*>(base.ptr());
        if (tp->tp_setattro == PyObject_GenericSetAttr) {
            check(PyObject_GenericSetAttr(self, name, value));
            return;
        }
        object write = steal(PyObject_GetAttr(base.ptr(), N->setattr));
        PyObject* args[] = {self, name, value};
        steal(PyObject_Vectorcall(write.ptr(), args, 3, nullptr));
    }
    // `value` as this module's dictionary, calling back into the handle on every change.
    object as_data(PyObject* self, PyObject* value) const {
        object cls = global(N->dict_class_name);
        if (check(PyObject_IsInstance(value, cls.ptr()))) return borrow(value);
        object callback = steal(PyObject_GetAttr(self, N->on_data_changed));
        PyObject* args[] = {callback.ptr(), value};
        return steal(PyObject_Vectorcall(cls.ptr(), args, 2, nullptr));
    }
};

struct HandleInit : Runtime {
    void operator()(Args& a) {
        PyObject *self = a[0].ptr(), *res = a[1].ptr();
        vuefile::init_base(base, self, res);
        base_write(self, N->handle_res, res);
        object options = options_of(self);
        object data = getitem(options.ptr(), N->data);
        base_write(self, N->handle_data, data.ptr());
        object wrapped = as_data(self, data.ptr());
        if (wrapped.ptr() != data.ptr()) {
            base_write(self, N->handle_data, wrapped.ptr());
            setitem(options.ptr(), N->data, wrapped.ptr());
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
        if (is_named(name, N->handle_data)) return py::none();
        object data = steal(PyObject_GetAttr(self, N->handle_data));
        object found = lookup_attr(data, name);
        return found ? found : py::none();
    }
};

struct HandleDataGet : Runtime {
    object operator()(Args& a) {
        object data = getitem(options_of(a[0].ptr()).ptr(), N->data);
        base_write(a[0].ptr(), N->handle_data, data.ptr());
        return data;
    }
};

struct HandleDataSet : Runtime {
    void operator()(Args& a) {
        PyObject* self = a[0].ptr();
        object data = as_data(self, a[1].ptr());
        setitem(options_of(self).ptr(), N->data, data.ptr());
        push(self);
        base_write(self, N->handle_data, data.ptr());
    }
};

struct HandleSetattr : Runtime {
    void operator()(Args& a) {
        PyObject *self = a[0].ptr(), *name = a[1].ptr(), *value = a[2].ptr();
        bool is_private = PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
        if (!is_private) {
            object data = steal(PyObject_GetAttr(self, N->handle_data));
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

object handle_class(const Runtime& rt) {
    static const Sig* self_only = sig({"self"});
    py::dict ns;
    ns["__init__"] = function({"__init__", sig({"self", "res"}), nullptr, "template.<locals>.myprops.__init__"},
                              HandleInit{rt});
    ns["_on_data_changed"] = function({"_on_data_changed", self_only, nullptr, "template.<locals>.myprops._on_data_changed"},
                                      HandleChanged{rt});
    ns["__getattr__"] = function({"__getattr__", sig({"self", "name"}), nullptr, "template.<locals>.myprops.__getattr__"},
                                 HandleGetattr{rt});
    ns["data"] = property(function({"data", self_only, nullptr, "template.<locals>.myprops.data"}, HandleDataGet{rt}),
                          function({"data", sig({"self", "value"}), nullptr, "template.<locals>.myprops.data"},
                                   HandleDataSet{rt}));
    ns["prop"] = property(function({"prop", self_only, nullptr, "template.<locals>.myprops.prop"}, HandleDataGet{rt}));
    ns["__setattr__"] = function({"__setattr__", sig({"self", "name", "value"}), nullptr,
                                  "template.<locals>.myprops.__setattr__"}, HandleSetattr{rt});
    return make_class("myprops", py::make_tuple(rt.base), ns, "template.<locals>.myprops");
}

// Merges the browser's values into the data (one push from the dictionary), then assigns the
// same dictionary back (stored in the record, one more push).
void default_sync_data(Args& a) {  // (state, value)
    PyObject* state = a[0].ptr();
    object data = steal(PyObject_GetAttr(state, N->data));
    steal(PyObject_CallMethodOneArg(data.ptr(), N->update, a[1].ptr()));
    check(PyObject_SetAttr(state, N->data, data.ptr()));
}

object keyword(PyObject* kwargs, PyObject* name, PyObject* fallback) {
    object v = dict_get(kwargs, name);
    return v ? v : borrow(fallback);
}

object template_(Args& a) {  // (template_str, **kwargs)
    Runtime rt{global(N->props), from_import_relative("main", "getcm"), from_import_relative("main", "update_cm")};
    object page_vars = from_import_relative("session", "page_vars");
    PyObject* kwargs = a[1].ptr();
    object data = dict_get(kwargs, N->data);
    if (!data) data = steal(PyDict_New());
    object style = keyword(kwargs, N->style, N->empty);
    object event_data = keyword(kwargs, N->event_data, Py_None);
    object handlers = keyword(kwargs, N->handlers, Py_None);
    object key = keyword(kwargs, N->key, N->empty);

    if (check(PyObject_IsInstance(data.ptr(), page_vars.ptr()))) {
        print("can not use lk.store as data in template method");
        return py::none();
    }
    if (equal(handlers, py::none())) handlers = steal(PyDict_New());
    static const Sig* sync_sig = sig({"state", "value"});
    setitem(handlers.ptr(), N->sync_data,
            function({"default_sync_data", sync_sig, nullptr, "template.<locals>.default_sync_data"}, default_sync_data)
                .ptr());

    object options = steal(PyDict_New());
    check(PyDict_SetItem(options.ptr(), N->data, data.ptr()));
    check(PyDict_SetItem(options.ptr(), N->style, style.ptr()));
    if (check(PyObject_RichCompareBool(event_data.ptr(), Py_None, Py_NE)))
        check(PyDict_SetItem(options.ptr(), N->event_data, event_data.ptr()));
    object content = steal(PyDict_New());
    check(PyDict_SetItem(content.ptr(), N->template_, a[0].ptr()));
    check(PyDict_SetItem(content.ptr(), N->options, options.ptr()));
    check(PyDict_SetItem(content.ptr(), N->key, key.ptr()));

    object manager = call(rt.getcm.ptr());
    PyObject* call[] = {manager.ptr(), N->kind_template, content.ptr(), handlers.ptr()};
    object record = steal(PyObject_VectorcallMethod(N->add_component, call, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                                    N->register_kwnames));
    return handle_class(rt)(record);
}

}  // namespace

}  // namespace lk::templ

LK_MODULE(template, "lumenkit.lk_core.template") {
    using namespace lk::templ;
    N = new Names;
    m.attr("random") = lk::import("random");
    m.attr("base64") = lk::import("base64");
    m.attr("getcm") = lk::from_import_relative("main", "getcm");
    m.attr("props") = lk::from_import_relative("component", "props");
    m.attr("myprint") = lk::from_import_relative("print", "myprint");
    lk::global("myprint")("this is module template");

    static const lk::Sig* loadvue_sig =
        lk::sig({{"template", nullptr}, {"path", nullptr}, {"data", nullptr}, {"handlers", nullptr}});
    m.attr("loadvue") = lk::function(
        {"loadvue", loadvue_sig, "加载 Vue 单文件组件（文件路径或源码文本），返回可读写 data 的句柄。"}, loadvue);
    m.attr("template") = lk::function(
        {"template", lk::sig({"template_str", "**kwargs"}), "注册 template 类组件，返回读写其数据即推送的句柄。"},
        template_);
    py::object dict_cls = make_dict_class();
    dict_class = dict_cls.inc_ref().ptr();
    m.attr("AutoUpdateDict") = dict_cls;
    m.attr("props") = lk::from_import_relative("component", "props");
}
