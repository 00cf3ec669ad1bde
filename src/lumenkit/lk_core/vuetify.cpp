// Template components: a Vue template plus keyword options, registered with the client's
// component manager. The data dictionary only marks its own changes; the component pushes its
// record when it is next read or written through its own attributes.
#include "lk/kit.hpp"
#include "lk/vuefile.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace lk::vuetify {

namespace {

using py::object;


// Names met on every hot path, interned once.
struct Names {
    PyObject* needs_update = interned("_needs_update");
    PyObject* update_callback = interned("_update_callback");
    PyObject* data_attr = interned("_data");
    PyObject* with_context_attr = interned("_with_context");
    PyObject* check_data_update = interned("_check_data_update");
    PyObject* on_data_changed = interned("_on_data_changed");
    PyObject* setattr = interned("__setattr__");
    PyObject* enter = interned("__enter__");
    PyObject* exit = interned("__exit__");
    PyObject* data = interned("data");
    PyObject* prop = interned("prop");
    PyObject* options = interned("options");
    PyObject* content = interned("content");
    PyObject* template_ = interned("template");
    PyObject* visible = interned("visible");
    PyObject* value = interned("value");
    PyObject* handlers = interned("handlers");
    PyObject* with_context = interned("with_context");
    PyObject* bind = interned("bind");
    PyObject* class_in = interned("class_");
    PyObject* class_out = interned("class");
    PyObject* css_class = interned("css_class");
    PyObject* class_name = interned("className");
    PyObject* css_class_key = interned("_css_class");
    PyObject* state = interned("_state");
    PyObject* attr_name = interned("_attr_name");
    PyObject* bind_to = interned("bind_to");
    PyObject* resource = interned("resource");
    PyObject* props = interned("props");
    PyObject* id = interned("id");
    PyObject* container_stack = interned("container_stack");
    PyObject* append = interned("append");
    PyObject* pop = interned("pop");
    PyObject* get = interned("get");
    PyObject* items = interned("items");
    PyObject* add_component = interned("add_component");
    PyObject* update_cm_method = interned("update_cm");
    PyObject* getcm = interned("getcm");
    PyObject* dict_class_name = interned("AutoUpdateDict");
    PyObject* convert_path = interned("convertPath2Url");
    PyObject* kind_vuetify = interned("vuetify");
    PyObject* empty = interned("");
    PyObject* register_kwnames = steal(PyTuple_Pack(2, content, handlers)).release().ptr();
};
const Names* N = nullptr;

// The classes of this module and the functions that tell whether a subclass overrides them.
PyObject* dict_class = nullptr;        // AutoUpdateDict
PyObject* dict_setattr = nullptr;      // AutoUpdateDict.__setattr__
PyObject* component_class = nullptr;   // vuetify
PyObject* component_setattr = nullptr; // vuetify.__setattr__

bool same_name(PyObject* key, PyObject* name) {
    if (key == name) return true;
    if (!PyUnicode_Check(key) || PyUnicode_CHECK_INTERNED(key)) return false;
    return PyUnicode_Compare(key, name) == 0;
}

bool is_private(PyObject* name) {
    return PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}


bool has_instance_dict(PyTypeObject* tp) {
    return tp->tp_dictoffset != 0 || PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT);
}

// Own attributes (the flag, `_data`, `resource`...) sit in the instance dict, where the generic
// lookup finds them since no class here defines those names; anything else takes the full road.
object attr_or_null(PyObject* self, PyObject* name) {
    if (has_instance_dict(Py_TYPE(self))) {
        object d = steal(PyObject_GenericGetDict(self, nullptr));
        if (PyObject* v = PyDict_GetItemWithError(d.ptr(), name)) return borrow(v);
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    return lookup_attr(self, name);
}
object attr(PyObject* self, PyObject* name) {
    object v = attr_or_null(self, name);
    return v ? v : steal(PyObject_GetAttr(self, name));
}

// The instance dict of one of our objects, fetched once per operation.
struct Own {
    object dict;
    explicit Own(PyObject* self) : dict(steal(PyObject_GenericGetDict(self, nullptr))) {}
    PyObject* get(PyObject* name) const {  // borrowed, null when absent
        PyObject* v = PyDict_GetItemWithError(dict.ptr(), name);
        if (!v && PyErr_Occurred()) throw py::error_already_set();
        return v;
    }
    void set(PyObject* name, PyObject* value) const { check(PyDict_SetItem(dict.ptr(), name, value)); }
};

// A write that the class's own __setattr__ hands straight to the base: done directly unless a
// subclass overrides __setattr__.
void set_own(PyObject* self, PyObject* name, PyObject* value, PyObject* own_setattr) {
    if (_PyType_Lookup(Py_TYPE(self), N->setattr) == own_setattr)
        check(PyObject_GenericSetAttr(self, name, value));
    else
        check(PyObject_SetAttr(self, name, value));
}

object type_dict(PyTypeObject* tp) {
#if PY_VERSION_HEX >= 0x030C0000
    return steal(PyType_GetDict(tp));
#else
    return borrow(tp->tp_dict);
#endif
}

// The first class in the MRO whose own namespace holds `name` with a callable value.
bool class_has_callable(PyTypeObject* tp, PyObject* name) {
    PyObject* mro = tp->tp_mro;
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(mro); i < n; ++i) {
        object ns = type_dict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i)));
        PyObject* v = PyDict_GetItemWithError(ns.ptr(), name);
        if (v && PyCallable_Check(v)) return true;
        if (!v && PyErr_Occurred()) throw py::error_already_set();
    }
    return false;
}

[[noreturn]] void no_attribute(const char* type_name, PyObject* name) {
    PyErr_Format(PyExc_AttributeError, "'%s' object has no attribute '%S'", type_name, name);
    throw py::error_already_set();
}

// ---- the data dictionary --------------------------------------------------------------------

bool is_plain_dict(PyObject* d) { return Py_TYPE(d) == reinterpret_cast<PyTypeObject*>(dict_class); }

// The flag lives in the instance dict: on the class's own instances it is read and written
// there directly; subclasses go through their own attribute rules.
void mark(PyObject* d, PyObject* flag) {
    if (is_plain_dict(d))
        Own(d).set(N->needs_update, flag);
    else
        set_own(d, N->needs_update, flag, dict_setattr);
}

bool marked(PyObject* d) {  // getattr(d, "_needs_update", False)
    if (is_plain_dict(d))
        if (PyObject* flag = Own(d).get(N->needs_update)) return truthy(flag);
    object flag = lookup_attr(d, N->needs_update);
    return flag && truthy(flag);
}

void call_update_callback(PyObject* d, const Own* own = nullptr) {
    PyObject* callback = own ? own->get(N->update_callback) : nullptr;
    object held = callback ? borrow(callback) : attr(d, N->update_callback);
    if (truthy(held)) steal(PyObject_CallNoArgs(held.ptr()));
}

void dict_store(PyObject* self, PyObject* key, PyObject* value) {
    check(PyDict_SetItem(self, key, value));
    if (is_plain_dict(self)) {
        Own own(self);
        own.set(N->needs_update, Py_True);
        call_update_callback(self, &own);
        return;
    }
    mark(self, Py_True);
    call_update_callback(self);
}

// Item writes on instances of the class itself skip the method lookup; subclasses get the
// interpreter's own dispatch to whatever __setitem__ they resolve to.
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

// A new data dictionary holding a copy of `items`, as `AutoUpdateDict(callback, items)` makes
// one; the callback (a component's `_on_data_changed`, else None) only matters to a class that
// replaced ours, since ours does not keep it.
object new_data(PyObject* items, PyObject* owner = nullptr) {
    object cls = global(N->dict_class_name);
    if (cls.ptr() != dict_class) {
        object callback = owner ? steal(PyObject_GetAttr(owner, N->on_data_changed)) : py::none();
        return cls(callback, borrow(items));
    }
    auto* tp = reinterpret_cast<PyTypeObject*>(dict_class);
    static PyObject* no_args = PyTuple_New(0);
    object d = steal(tp->tp_new(tp, no_args, nullptr));
    if (PyDict_CheckExact(items)) {
        check(PyDict_Merge(d.ptr(), items, 1));
    } else {
        object args = steal(PyTuple_Pack(1, items));
        check(PyDict_Type.tp_init(d.ptr(), args.ptr(), nullptr));
    }
    check(PyObject_GenericSetAttr(d.ptr(), N->needs_update, Py_True));
    check(PyObject_GenericSetAttr(d.ptr(), N->update_callback, Py_None));
    return d;
}

void dict_init(Args& a) {  // (self, update_callback=None, *args, **kwargs)
    PyObject* self = a[0].ptr();
    PyObject* kwargs = a[3].ptr();
    check(PyDict_Type.tp_init(self, a[2].ptr(), PyDict_GET_SIZE(kwargs) ? kwargs : nullptr));
    mark(self, Py_True);
    set_own(self, N->update_callback, Py_None, dict_setattr);
}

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
    mark(self, Py_True);
    call_update_callback(self);
}

object dict_getattr(Args& a) {  // only after the ordinary lookup failed
    PyObject *self = a[0].ptr(), *name = a[1].ptr();
    if (contains(self, name)) return getitem(self, name);
    if (contains(self, N->options)) {
        object options = getitem(self, N->options);
        if (contains(options.ptr(), name)) return getitem(options.ptr(), name);
    }
    object own = steal(PyObject_GenericGetDict(self, nullptr));
    if (PyObject* v = PyDict_GetItemWithError(own.ptr(), name)) return borrow(v);
    if (PyErr_Occurred()) throw py::error_already_set();
    no_attribute("AutoUpdateDict", name);
}

void dict_setattr_impl(Args& a) {
    PyObject *self = a[0].ptr(), *name = a[1].ptr(), *value = a[2].ptr();
    if (!PyUnicode_Check(name) || is_private(name)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    object own = steal(PyObject_GenericGetDict(self, nullptr));
    if (check(PyDict_Contains(own.ptr(), name))) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    vuefile::write_through_options(self, name, value);
}

// ---- the component --------------------------------------------------------------------------

// A binding has both `_state` and `_attr_name`; values of the plain built-in types never do.
bool is_binding(PyObject* v) {
    if (v == Py_None || PyUnicode_CheckExact(v) || PyLong_CheckExact(v) || PyBool_Check(v) ||
        PyFloat_CheckExact(v) || PyDict_CheckExact(v) || PyList_CheckExact(v) || PyTuple_CheckExact(v))
        return false;
    return has_attribute(v, N->state) && has_attribute(v, N->attr_name);
}

// `options.pop(key, default)` on the keyword dictionary.
object pop_or(PyObject* options, PyObject* key, PyObject* fallback) {
    object v = dict_get(options, key);
    if (!v) return borrow(fallback);
    check(PyDict_DelItem(options, key));
    return v;
}

object items_of(PyObject* d) {
    if (PyDict_CheckExact(d)) return steal(PyDict_Items(d));
    return steal(PySequence_List(steal(PyObject_CallMethodNoArgs(d, N->items)).ptr()));
}

bool stays_out_of_data(PyObject* key) {
    for (PyObject* name : {N->data, N->bind, N->handlers, N->with_context, N->visible, N->class_in})
        if (same_name(key, name)) return true;
    return false;
}

bool is_plain_component(PyObject* self) {
    return Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(component_class);
}

// An own attribute of a component: from the instance dict fetched for this operation, else by
// the full lookup (null when absent).
object component_attr(PyObject* self, const Own* own, PyObject* name) {
    if (own)
        if (PyObject* v = own->get(name)) return borrow(v);
    return lookup_attr(self, name);
}

void check_data_update(PyObject* self, const Own* own) {
    object data = component_attr(self, own, N->data_attr);
    if (!data) return;
    // Cleared before the push: a write landing during the push goes out with the next one.
    if (is_plain_dict(data.ptr())) {
        Own fields(data.ptr());
        PyObject* found = fields.get(N->needs_update);
        object flag = found ? borrow(found) : lookup_attr(data, N->needs_update);
        if (!flag || !truthy(flag)) return;
        fields.set(N->needs_update, Py_False);
    } else {
        if (!marked(data.ptr())) return;
        mark(data.ptr(), Py_False);
    }
    object resource = component_attr(self, own, N->resource);
    object id = resource ? component_attr(self, own, N->id) : object();
    if (!id) return;
    object options = getitem(getitem(resource.ptr(), N->content).ptr(), N->options);
    setitem(options.ptr(), N->data, data.ptr());
    steal(PyObject_CallOneArg(global(N->update_cm_method).ptr(), id.ptr()));
}

// `self._check_data_update()`, unless the object hides or overrides the method.
void push_check(PyObject* self, const Own* own) {
    if (own && !own->get(N->check_data_update)) {
        check_data_update(self, own);
        return;
    }
    steal(PyObject_CallMethodNoArgs(self, N->check_data_update));
}

// The instance dict of a component of this very class, for the fast paths.
std::optional<Own> own_of(PyObject* self) {
    if (is_plain_component(self)) return Own(self);
    return std::nullopt;
}
const Own* ptr(const std::optional<Own>& own) { return own ? &*own : nullptr; }

object own_data_of(PyObject* self, const Own* own) {
    object data = component_attr(self, own, N->data_attr);
    return data ? data : steal(PyObject_GetAttr(self, N->data_attr));
}

object binding_value(PyObject* binding) { return steal(PyObject_GetAttr(binding, N->value)); }

void component_init(Args& a) {  // (self, component_str, **kwargs)
    PyObject* self = a[0].ptr();
    PyObject* options = a[2].ptr();  // the record's options themselves
    std::vector<std::pair<object, object>> bindings;

    object css = pop_or(options, N->css_class, N->empty);
    if (!truthy(css)) css = pop_or(options, N->class_name, N->empty);

    object data = dict_get(options, N->data);
    if (!data || !PyDict_Check(data.ptr())) {
        bool given = bool(data);
        data = steal(PyDict_New());
        if (given) check(PyDict_SetItem(options, N->data, data.ptr()));
    }

    if (truthy(css)) {
        if (is_binding(css.ptr())) {
            bindings.emplace_back(borrow(N->css_class_key), css);
            setitem(data.ptr(), N->css_class_key, binding_value(css.ptr()).ptr());
        } else {
            setitem(data.ptr(), N->css_class_key, css.ptr());
        }
    }

    // Bindings among the options and the data give way to their values; bound once registered.
    object snapshot = steal(PyDict_Items(options));
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(snapshot.ptr()); i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(snapshot.ptr(), i);
        PyObject *key = PyTuple_GET_ITEM(pair, 0), *value = PyTuple_GET_ITEM(pair, 1);
        if (!is_binding(value)) continue;
        bindings.emplace_back(borrow(key), borrow(value));
        check(PyDict_SetItem(options, key, binding_value(value).ptr()));
    }
    snapshot = items_of(data.ptr());
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(snapshot.ptr()); i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(snapshot.ptr(), i);
        object unpacked;
        if (!PyTuple_CheckExact(pair)) unpacked = steal(PySequence_Tuple(pair)), pair = unpacked.ptr();
        if (PyTuple_GET_SIZE(pair) != 2) raise(PyExc_ValueError, "items() must yield pairs");
        PyObject *key = PyTuple_GET_ITEM(pair, 0), *value = PyTuple_GET_ITEM(pair, 1);
        if (!is_binding(value)) continue;
        bindings.emplace_back(borrow(key), borrow(value));
        setitem(data.ptr(), key, binding_value(value).ptr());
    }

    object own_data = new_data(data.ptr(), self);
    set_own(self, N->data_attr, own_data.ptr(), component_setattr);
    bool plain = Py_TYPE(own_data.ptr()) == reinterpret_cast<PyTypeObject*>(dict_class);
    snapshot = steal(PyDict_Items(options));
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(snapshot.ptr()); i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(snapshot.ptr(), i);
        PyObject *key = PyTuple_GET_ITEM(pair, 0), *value = PyTuple_GET_ITEM(pair, 1);
        if (stays_out_of_data(key)) continue;
        if (plain)
            dict_store(own_data.ptr(), key, value);
        else
            setitem(own_data.ptr(), key, value);
    }
    check(PyDict_SetItem(options, N->data, own_data.ptr()));

    if (object cls = dict_get(options, N->class_in)) {
        check(PyDict_DelItem(options, N->class_in));
        check(PyDict_SetItem(options, N->class_out, cls.ptr()));
    }
    object visible = dict_get(options, N->visible);
    check(PyDict_SetItem(options, N->visible, visible ? visible.ptr() : Py_True));
    object handlers = dict_get(options, N->handlers);
    if (!handlers) handlers = py::none();
    object with_context = dict_get(options, N->with_context);
    set_own(self, N->with_context_attr, with_context ? with_context.ptr() : Py_True, component_setattr);

    object manager = steal(PyObject_CallNoArgs(global(N->getcm).ptr()));
    object content = steal(PyDict_New());
    check(PyDict_SetItem(content.ptr(), N->template_, a[1].ptr()));
    check(PyDict_SetItem(content.ptr(), N->options, options));
    PyObject* call[] = {manager.ptr(), N->kind_vuetify, content.ptr(), handlers.ptr()};
    object record = steal(PyObject_VectorcallMethod(N->add_component, call, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                                    N->register_kwnames));
    set_own(self, N->resource, record.ptr(), component_setattr);
    object handle = steal(PyObject_CallOneArg(global(N->props).ptr(), record.ptr()));
    set_own(self, N->props, handle.ptr(), component_setattr);
    set_own(self, N->id, getitem(record.ptr(), N->id).ptr(), component_setattr);

    for (auto& [key, binding] : bindings)
        if (has_attribute(binding, N->bind_to)) {
            PyObject* args[] = {binding.ptr(), self, key.ptr()};
            steal(PyObject_VectorcallMethod(N->bind_to, args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
        }
    object bind = dict_get(options, N->bind);
    if (bind && !bind.is_none() && has_attribute(bind, N->bind)) {
        PyObject* args[] = {bind.ptr(), self};
        steal(PyObject_VectorcallMethod(N->bind, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    }
}

object component_stack() {
    object manager = steal(PyObject_CallNoArgs(global(N->getcm).ptr()));
    return steal(PyObject_GetAttr(manager.ptr(), N->container_stack));
}

void component_enter(Args& a) {
    PyObject* self = a[0].ptr();
    if (!truthy(attr(self, N->with_context_attr))) {
        object cls = steal(PyObject_GetAttrString(self, "__class__"));
        object name = steal(PyObject_GetAttrString(cls.ptr(), "__name__"));
        PyErr_Format(PyExc_TypeError, "'%S' object does not support the 'with' statement", name.ptr());
        throw py::error_already_set();
    }
    object stack = component_stack();
    object id = getitem(attr(self, N->resource).ptr(), N->id);
    steal(PyObject_CallMethodOneArg(stack.ptr(), N->append, id.ptr()));
}

void component_exit(Args& a) {  // (self, exc_type, exc_val, exc_tb): never swallows the block's error
    PyObject* self = a[0].ptr();
    if (truthy(attr(self, N->with_context_attr))) steal(PyObject_CallMethodNoArgs(component_stack().ptr(), N->pop));
}

object component_start(Args& a) {
    steal(PyObject_CallMethodNoArgs(a[0].ptr(), N->enter));
    return a[0];
}

object component_end(Args& a) {
    PyObject* args[] = {a[0].ptr(), Py_None, Py_None, Py_None};
    steal(PyObject_VectorcallMethod(N->exit, args, 4 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
    return a[0];
}

void component_on_data_changed(Args& a) { mark(attr(a[0].ptr(), N->data_attr).ptr(), Py_True); }

void component_check_data_update(Args& a) {
    auto own = own_of(a[0].ptr());
    check_data_update(a[0].ptr(), ptr(own));
}

object visible_get(Args& a) {
    auto own = own_of(a[0].ptr());
    push_check(a[0].ptr(), ptr(own));
    return getitem(own_data_of(a[0].ptr(), ptr(own)).ptr(), N->visible);
}

void visible_set(Args& a) { setitem(own_data_of(a[0].ptr(), nullptr).ptr(), N->visible, a[1].ptr()); }

object data_get(Args& a) {
    auto own = own_of(a[0].ptr());
    push_check(a[0].ptr(), ptr(own));
    return own_data_of(a[0].ptr(), ptr(own));
}

void data_set(Args& a) {
    PyObject *self = a[0].ptr(), *v = a[1].ptr();
    object cls = global(N->dict_class_name);
    object replacement = check(PyObject_IsInstance(v, cls.ptr())) ? borrow(v) : new_data(v);
    set_own(self, N->data_attr, replacement.ptr(), component_setattr);
    object options = getitem(getitem(attr(self, N->resource).ptr(), N->content).ptr(), N->options);
    setitem(options.ptr(), N->data, replacement.ptr());
    steal(PyObject_CallOneArg(global(N->update_cm_method).ptr(), attr(self, N->id).ptr()));
}

object value_get(Args& a) {
    auto own = own_of(a[0].ptr());
    push_check(a[0].ptr(), ptr(own));
    object data = own_data_of(a[0].ptr(), ptr(own));
    if (is_plain_dict(data.ptr())) {
        object v = dict_get(data, N->value);
        return v ? v : py::none();
    }
    PyObject* args[] = {data.ptr(), N->value};
    return steal(PyObject_VectorcallMethod(N->get, args, 2 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

void value_set(Args& a) {
    auto own = own_of(a[0].ptr());
    setitem(own_data_of(a[0].ptr(), ptr(own)).ptr(), N->value, a[1].ptr());
    push_check(a[0].ptr(), ptr(own));
}

bool is_handle_name(PyObject* name) {
    return is_private(name) || same_name(name, N->props) || same_name(name, N->resource) || same_name(name, N->id);
}

object component_getattr(Args& a) {  // only after the ordinary lookup failed
    PyObject *self = a[0].ptr(), *name = a[1].ptr();
    PyTypeObject* tp = Py_TYPE(self);
    if (is_handle_name(name)) no_attribute(tp->tp_name, name);
    object own = steal(PyObject_GenericGetDict(self, nullptr));
    if (PyObject* v = PyDict_GetItemWithError(own.ptr(), name)) return borrow(v);
    if (PyErr_Occurred()) throw py::error_already_set();
    if (class_has_callable(tp, name)) {
        object method = steal(PyObject_GetAttr(reinterpret_cast<PyObject*>(tp), name));
        return steal(PyMethod_New(method.ptr(), self));
    }
    if (PyObject* data = PyDict_GetItemWithError(own.ptr(), N->data_attr)) {
        object keep = borrow(data);
        if (contains(data, name)) return getitem(data, name);
    } else if (PyErr_Occurred()) {
        throw py::error_already_set();
    }
    no_attribute(tp->tp_name, name);
}

void component_setattr_impl(Args& a) {
    PyObject *self = a[0].ptr(), *name = a[1].ptr(), *value = a[2].ptr();
    if (!PyUnicode_Check(name) || is_handle_name(name) || same_name(name, N->data) ||
        same_name(name, N->prop) || PyCallable_Check(value)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    Own own(self);
    if (own.get(name) || class_has_callable(Py_TYPE(self), name)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    const Own* fast = is_plain_component(self) ? &own : nullptr;
    setitem(own_data_of(self, fast).ptr(), name, value);
    push_check(self, fast);
}

// ---- single-file Vue components -------------------------------------------------------------

object loadvue(Args& a) {  // (template=None, path=None, data=None, handlers=None)
    object url = a[1].is_none() ? vuefile::data_url(a[0].ptr()) : global(N->convert_path)(a[1]);
    return vuefile::register_handle(url, a[2], a[3], global(N->props));
}

// ---- classes --------------------------------------------------------------------------------

object make_dict_class() {
    py::dict ns;
    ns["__doc__"] = py::str("组件数据字典：写入只置变更标记，由所属组件在下次读写时推送。");
    ns["__init__"] = function({"__init__", sig({"self", {"update_callback", nullptr}, "*args", "**kwargs"}),
                               nullptr, "AutoUpdateDict.__init__"}, dict_init);
    ns["__setitem__"] = function({"__setitem__", sig({"self", "key", "value"}), nullptr, "AutoUpdateDict.__setitem__"},
                                 dict_setitem);
    ns["update"] = function({"update", sig({"self", "*args", "**kwargs"}), nullptr, "AutoUpdateDict.update"}, dict_update);
    ns["__getattr__"] = function({"__getattr__", sig({"self", "name"}), nullptr, "AutoUpdateDict.__getattr__"},
                                 dict_getattr);
    object setattr_fn = function({"__setattr__", sig({"self", "name", "value"}), nullptr, "AutoUpdateDict.__setattr__"},
                                 dict_setattr_impl);
    ns["__setattr__"] = setattr_fn;
    object cls = make_class("AutoUpdateDict", py::make_tuple(py::handle(reinterpret_cast<PyObject*>(&PyDict_Type))), ns);
    // The class's own instances store items without the method lookup; the slot stays in step
    // with the class (reassigning __setitem__ resets it) and subclasses get their own dispatch.
    reinterpret_cast<PyTypeObject*>(cls.ptr())->tp_as_mapping->mp_ass_subscript = dict_ass_subscript;
    dict_setattr = setattr_fn.release().ptr();
    return cls;
}

object make_component_class() {
    static const Sig* self_only = sig({"self"});
    static const Sig* self_value = sig({"self", "value"});
    auto method = [](const char* name, const char* qualname, const Sig* s, auto fn, const char* doc = nullptr) {
        return function({name, s, doc, qualname}, fn);
    };
    py::dict ns;
    ns["__doc__"] = py::str("模板组件：Vue 模板加关键字选项，注册到当前客户端的组件管理器。");
    ns["__init__"] = method("__init__", "vuetify.__init__", sig({"self", "component_str", "**kwargs"}), component_init);
    ns["__enter__"] = method("__enter__", "vuetify.__enter__", self_only, component_enter);
    ns["__exit__"] = method("__exit__", "vuetify.__exit__", sig({"self", "exc_type", "exc_val", "exc_tb"}), component_exit);
    ns["start"] = method("start", "vuetify.start", self_only, component_start,
                         "Start the container context (equivalent to __enter__)");
    ns["end"] = method("end", "vuetify.end", self_only, component_end,
                       "End the container context (equivalent to __exit__)");
    ns["_on_data_changed"] = method("_on_data_changed", "vuetify._on_data_changed", self_only, component_on_data_changed);
    ns["_check_data_update"] =
        method("_check_data_update", "vuetify._check_data_update", self_only, component_check_data_update);
    ns["visible"] = property(method("visible", "vuetify.visible", self_only, visible_get),
                             method("visible", "vuetify.visible", self_value, visible_set));
    ns["data"] = property(method("data", "vuetify.data", self_only, data_get),
                          method("data", "vuetify.data", self_value, data_set));
    ns["prop"] = property(method("prop", "vuetify.prop", self_only, data_get),
                          method("prop", "vuetify.prop", self_value, data_set));
    ns["value"] = property(method("value", "vuetify.value", self_only, value_get),
                           method("value", "vuetify.value", self_value, value_set));
    ns["__getattr__"] = method("__getattr__", "vuetify.__getattr__", sig({"self", "name"}), component_getattr);
    object setattr_fn = method("__setattr__", "vuetify.__setattr__", sig({"self", "name", "value"}), component_setattr_impl);
    ns["__setattr__"] = setattr_fn;
    object cls = make_class("vuetify", py::make_tuple(), ns);
    component_setattr = setattr_fn.release().ptr();
    return cls;
}

}  // namespace

}  // namespace lk::vuetify

LK_MODULE(vuetify, "lumenkit.lk_core.vuetify") {
    using namespace lk::vuetify;
    N = new Names;
    m.attr("getcm") = lk::from_import_relative("main", "getcm");
    m.attr("update_cm") = lk::from_import_relative("main", "update_cm");
    m.attr("props") = lk::from_import_relative("component", "props");
    m.attr("convertPath2Url") = lk::from_import_relative("utils", "convertPath2Url");

    py::object dict_cls = make_dict_class();
    dict_class = dict_cls.inc_ref().ptr();
    m.attr("AutoUpdateDict") = dict_cls;
    py::object component_cls = make_component_class();
    component_class = component_cls.inc_ref().ptr();
    m.attr("vuetify") = component_cls;
    static const lk::Sig* loadvue_sig =
        lk::sig({{"template", nullptr}, {"path", nullptr}, {"data", nullptr}, {"handlers", nullptr}});
    m.attr("loadvue") = lk::function(
        {"loadvue", loadvue_sig, "加载 Vue 单文件组件（文件路径或源码文本），返回可读写 data 的句柄。"}, loadvue);
}
