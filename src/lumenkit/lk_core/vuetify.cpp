// Template components: a Vue template plus keyword options, registered with the client's
// component manager. The data dictionary only marks its own changes; the component pushes its
// record when it is next read or written through its own attributes.
#include "lk/kit.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace lk::vuetify {

namespace {

using py::object;
namespace component = lk::component;

// Module state, set once by the module body: the classes made here, and their own __setattr__
// functions, which tell whether a subclass overrides them.
struct Made {
    // Addresses kept for identity tests: an object whose type is exactly this class can take the
    // short paths below, while an instance of a Python subclass fails the test and goes through
    // ordinary attribute access.
    PyObject* dict_class = nullptr;         // AutoUpdateDict
    PyObject* dict_setattr = nullptr;       // AutoUpdateDict.__setattr__
    PyObject* component_class = nullptr;    // vuetify
    PyObject* component_setattr = nullptr;  // vuetify.__setattr__
};
// Filled by make_dict_class, make_component_class and the module body. The references stored here
// are not given back, so the addresses stay valid for comparison as long as the process runs.
Made made;

// The name argument must be an interned string. Two different interned strings cannot have equal
// text, so an interned key at another address is rejected without comparing characters; only a key
// that is not interned needs the comparison.
bool same_name(PyObject* key, PyObject* name) {
    if (key == name) return true;
    if (!PyUnicode_Check(key) || PyUnicode_CHECK_INTERNED(key)) return false;
    return PyUnicode_Compare(key, name) == 0;
}

// An empty string or a non-string is not private; "_data" is. The length test must come before the
// read of character 0.
bool is_private(PyObject* name) {
    return PyUnicode_Check(name) && PyUnicode_GET_LENGTH(name) > 0 && PyUnicode_READ_CHAR(name, 0) == '_';
}

// Newer interpreters can manage the instance dict themselves and announce it by a type flag, so
// the offset alone does not settle the question.
bool has_instance_dict(PyTypeObject* tp) {
    return tp->tp_dictoffset != 0 || PyType_HasFeature(tp, Py_TPFLAGS_MANAGED_DICT);
}

// Own attributes (the flag, `_data`, `resource`...) sit in the instance dict, where the generic
// lookup finds them since no class here defines those names; anything else takes the full road.
object own_attr(PyObject* self, PyObject* name) {
    if (has_instance_dict(Py_TYPE(self))) {
        // PyObject_GenericGetDict creates the dict when the object has none yet and returns a new
        // reference, which is why it is stolen.
        object d = steal(PyObject_GenericGetDict(self, nullptr));
        if (PyObject* v = PyDict_GetItemWithError(d.ptr(), name)) return borrow(v);
        // A null from the lookup means either absent or failed. Only the error indicator tells
        // them apart, and going on with an error set would make a later, unrelated call appear to
        // fail.
        if (PyErr_Occurred()) throw py::error_already_set();
    }
    return lk::attr(self, name);
}

// The instance dict of one of our objects, fetched once per operation.
struct Own {
    // The held reference keeps the dict alive, but get returns borrowed values: take a reference
    // before running Python code that could replace the entry.
    object dict;
    explicit Own(PyObject* self) : dict(steal(PyObject_GenericGetDict(self, nullptr))) {}
    PyObject* get(PyObject* name) const {  // borrowed, null when absent
        PyObject* v = PyDict_GetItemWithError(dict.ptr(), name);
        if (!v && PyErr_Occurred()) throw py::error_already_set();
        return v;
    }
    // Writes into the dict itself, past any __setattr__ or property, so it suits only objects
    // whose exact class has been checked.
    void set(PyObject* name, PyObject* value) const { check(PyDict_SetItem(dict.ptr(), name, value)); }
};

// A write that the class's own __setattr__ hands straight to the base: done directly unless a
// subclass overrides __setattr__.
void set_own(PyObject* self, PyObject* name, PyObject* value, PyObject* own_setattr) {
    // The type lookup finds the __setattr__ that Python would use. If it is ours, the generic
    // setter gives the same result for the private and handle names written here, without a trip
    // through Python's call machinery.
    if (_PyType_Lookup(Py_TYPE(self), "__setattr__"_id) == own_setattr)
        check(PyObject_GenericSetAttr(self, name, value));
    else
        check(PyObject_SetAttr(self, name, value));
}

// From Python 3.12 on, tp_dict may be null for static built-in types, so the accessor is needed
// there; it returns a new reference, while the older field is only borrowed.
object type_dict(PyTypeObject* tp) {
#if PY_VERSION_HEX >= 0x030C0000
    return steal(PyType_GetDict(tp));
#else
    return borrow(tp->tp_dict);
#endif
}

// Whether a class in the MRO holds `name` with a callable value in its own namespace.
bool class_has_callable(PyTypeObject* tp, PyObject* name) {
    if (!_PyType_Lookup(tp, name)) return false;  // the type's cached lookup: in no namespace at all
    PyObject* mro = tp->tp_mro;
    // A value that is not callable in a nearer class does not end the walk: with x = 5 in a
    // subclass and a method x in its base, the answer is true.
    for (Py_ssize_t i = 0, n = PyTuple_GET_SIZE(mro); i < n; ++i) {
        object ns = type_dict(reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro, i)));
        PyObject* v = PyDict_GetItemWithError(ns.ptr(), name);
        if (v && PyCallable_Check(v)) return true;
        if (!v && PyErr_Occurred()) throw py::error_already_set();
    }
    return false;
}

// ---- the data dictionary --------------------------------------------------------------------

bool is_plain_dict(PyObject* d) { return Py_TYPE(d) == reinterpret_cast<PyTypeObject*>(made.dict_class); }

// The flag lives in the instance dict: on the class's own instances it is read and written
// there directly; subclasses go through their own attribute rules.
void mark(PyObject* d, PyObject* flag) {
    // Only the exact class may be written directly; a subclass can define its own __setattr__, and
    // set_own respects it.
    if (is_plain_dict(d))
        Own(d).set("_needs_update"_id, flag);
    else
        set_own(d, "_needs_update"_id, flag, made.dict_setattr);
}

bool marked(PyObject* d) {  // getattr(d, "_needs_update", False)
    // An instance without the flag in its dict falls through to the full lookup, where an absent
    // flag counts as false.
    if (is_plain_dict(d))
        if (PyObject* flag = Own(d).get("_needs_update"_id)) return truthy(flag);
    object flag = lookup_attr(d, "_needs_update"_id);
    return flag && truthy(flag);
}

void call_update_callback(PyObject* d, const Own* own = nullptr) {
    PyObject* callback = own ? own->get("_update_callback"_id) : nullptr;
    // The callback is held by a reference of its own while it runs, since it may replace the
    // attribute it was read from. None, the value our own constructor stores, is falsy and is not
    // called.
    object held = callback ? borrow(callback) : own_attr(d, "_update_callback"_id);
    if (truthy(held)) call(held);
}

void dict_store(PyObject* self, PyObject* key, PyObject* value) {
    // Goes to the base dict's storage directly. Calling the object's __setitem__ from here would
    // come back to this function and recurse.
    check(PyDict_SetItem(self, key, value));
    if (is_plain_dict(self)) {
        Own own(self);
        // The flag is set before the callback runs, so a callback that inspects the dictionary
        // already finds it marked.
        own.set("_needs_update"_id, Py_True);
        call_update_callback(self, &own);
        return;
    }
    mark(self, Py_True);
    call_update_callback(self);
}

// A new data dictionary holding a copy of `items`, as `AutoUpdateDict(callback, items)` makes
// one; the callback (a component's `_on_data_changed`, else None) only matters to a class that
// replaced ours, since ours does not keep it.
object new_data(PyObject* items, PyObject* owner = nullptr) {
    // The class is looked up in the module at each call, so a replacement assigned to the module's
    // AutoUpdateDict is used for new components too.
    object cls = global("AutoUpdateDict"_id);
    if (cls.ptr() != made.dict_class) {
        object callback = owner ? attr(owner, "_on_data_changed"_id) : py::none();
        return cls(callback, borrow(items));
    }
    auto* tp = reinterpret_cast<PyTypeObject*>(made.dict_class);
    static PyObject* no_args = PyTuple_New(0);
    // Only tp_new runs here, not __init__; the two attributes that dict_init would set are
    // therefore set by hand below, and marked and call_update_callback rely on them.
    object d = steal(tp->tp_new(tp, no_args, nullptr));
    // An exact dict is merged directly. A dict subclass or another iterable goes through dict's
    // own initialiser, which applies the usual rules for mappings and key-value pairs.
    if (PyDict_CheckExact(items)) {
        check(PyDict_Merge(d.ptr(), items, 1));
    } else {
        object args = steal(PyTuple_Pack(1, items));
        check(PyDict_Type.tp_init(d.ptr(), args.ptr(), nullptr));
    }
    check(PyObject_GenericSetAttr(d.ptr(), "_needs_update"_id, Py_True));
    check(PyObject_GenericSetAttr(d.ptr(), "_update_callback"_id, Py_None));
    return d;
}

const FuncSpec dict_init_spec{"__init__", sig({"self", {"update_callback", nullptr}, "*args", "**kwargs"})};

void dict_init(Args& a) {
    PyObject* self = a[0].ptr();
    dict_base_init(self, a[2], a[3]);
    // A new dictionary starts out marked, even an empty one, so the component that owns it pushes
    // it at the first check.
    mark(self, Py_True);
    set_own(self, "_update_callback"_id, Py_None, made.dict_setattr);
}

const FuncSpec dict_setitem_spec{"__setitem__", sig({"self", "key", "value"})};

void dict_setitem(Args& a) { dict_store(a[0].ptr(), a[1].ptr(), a[2].ptr()); }

const FuncSpec dict_update_spec{"update", sig({"self", "*args", "**kwargs"}),
                                "批量写入（参数同 dict.update），置变更标记并调用更新回调。"};

// The whole batch causes one mark and one callback, where the same keys stored one by one through
// dict_store would call back for each key. An update without items marks the dictionary as well.
void dict_update(Args& a) {
    PyObject* self = a[0].ptr();
    dict_base_update(self, a[1], a[2]);
    mark(self, Py_True);
    call_update_callback(self);
}

// A name the ordinary lookup did not find: the data key, else the "options" entry, else the
// instance's own attribute; a null handle for none of them.
object dict_getattr(PyObject* self, PyObject* name) {
    // Data keys win over entries of the nested options: with {"color": "red", "options": {"color":
    // "blue", "size": 2}}, d.color gives red and d.size gives 2.
    if (contains(self, name)) return getitem(self, name);
    if (contains(self, "options"_id)) {
        object options = getitem(self, "options"_id);
        if (contains(options.ptr(), name)) return getitem(options.ptr(), name);
    }
    object own = steal(PyObject_GenericGetDict(self, nullptr));
    if (PyObject* v = PyDict_GetItemWithError(own.ptr(), name)) return borrow(v);
    if (PyErr_Occurred()) throw py::error_already_set();
    return {};
}

void dict_setattr(PyObject* self, PyObject* name, PyObject* value) {
    // Private names such as _needs_update are bookkeeping and stay on the object; writing them as
    // data would put them among the entries that belong to the component's record.
    if (!PyUnicode_Check(name) || is_private(name)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    object own = steal(PyObject_GenericGetDict(self, nullptr));
    // A public name that already sits in the instance dict is updated there, so one name does not
    // end up with an attribute and a data entry that differ.
    if (check(PyDict_Contains(own.ptr(), name))) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    vuefile::write_through_options(self, name, value);
}

// ---- the component --------------------------------------------------------------------------

// A binding has both `_state` and `_attr_name`; values of the plain built-in types never do.
bool is_binding(PyObject* v) {
    // These exact-type tests spare the two attribute lookups for the common values. An instance of
    // a subclass of str or dict is still probed, because it could carry the attributes.
    if (v == Py_None || PyUnicode_CheckExact(v) || PyLong_CheckExact(v) || PyBool_Check(v) ||
        PyFloat_CheckExact(v) || PyDict_CheckExact(v) || PyList_CheckExact(v) || PyTuple_CheckExact(v))
        return false;
    return has_attribute(v, "_state"_id) && has_attribute(v, "_attr_name"_id);
}

// `options.pop(key, default)` on the keyword dictionary.
object pop_or(PyObject* options, PyObject* key, PyObject* fallback) {
    // The key is removed as well as read, so that it does not travel on in the record's options. A
    // key given with the value None counts as present, and the fallback is not used.
    object v = dict_get(options, key);
    if (!v) return borrow(fallback);
    check(PyDict_DelItem(options, key));
    return v;
}

// The result is a separate list, so the caller may write to the dictionary while walking it. A
// dict subclass is asked through its own items(), which may differ from the stored entries.
object items_of(PyObject* d) {
    if (PyDict_CheckExact(d)) return steal(PyDict_Items(d));
    return steal(PySequence_List(method(d, "items"_id).ptr()));
}

// These keywords steer the component itself. component_init copies the other options into the data
// dictionary, where the template reads them as data.
bool stays_out_of_data(PyObject* key) {
    for (PyObject* name : {"data"_id, "bind"_id, "handlers"_id, "with_context"_id, "visible"_id, "class_"_id})
        if (same_name(key, name)) return true;
    return false;
}

bool is_plain_component(PyObject* self) {
    return Py_TYPE(self) == reinterpret_cast<PyTypeObject*>(made.component_class);
}

// An own attribute of a component: from the instance dict fetched for this operation, else by
// the full lookup (null when absent).
object component_attr(PyObject* self, const Own* own, PyObject* name) {
    // An attribute missing from the instance dict may still exist on the class or be supplied by
    // __getattr__, hence the second, slower lookup.
    if (own)
        if (PyObject* v = own->get(name)) return borrow(v);
    return lookup_attr(self, name);
}

void check_data_update(PyObject* self, const Own* own) {
    object data = component_attr(self, own, "_data"_id);
    // No data yet, as during construction, means nothing to push; this is not an error.
    if (!data) return;
    // Cleared before the push: a write landing during the push goes out with the next one.
    if (is_plain_dict(data.ptr())) {
        Own fields(data.ptr());
        PyObject* found = fields.get("_needs_update"_id);
        object flag = found ? borrow(found) : lookup_attr(data, "_needs_update"_id);
        if (!flag || !truthy(flag)) return;
        fields.set("_needs_update"_id, Py_False);
    } else {
        if (!marked(data.ptr())) return;
        mark(data.ptr(), Py_False);
    }
    object resource = component_attr(self, own, "resource"_id);
    object id = resource ? component_attr(self, own, "id"_id) : object();
    if (!id) return;
    object options = getitem(getitem(resource.ptr(), "content"_id).ptr(), "options"_id);
    // Puts the current dictionary back into the record before the push, so the record carries the
    // same object as _data even if _data was reassigned in the meantime.
    setitem(options.ptr(), "data"_id, data.ptr());
    call(global("update_cm"_id), id);
}

// `self._check_data_update()`, unless the object hides or overrides the method.
void push_check(PyObject* self, const Own* own) {
    // A non-null own already proves the exact class, so only an entry in the instance dict could
    // hide the method. Without one, the C++ function is called directly; otherwise Python's lookup
    // decides.
    if (own && !own->get("_check_data_update"_id)) {
        check_data_update(self, own);
        return;
    }
    method(self, "_check_data_update"_id);
}

// The instance dict of a component of this very class, for the fast paths.
std::optional<Own> own_of(PyObject* self) {
    // An empty result for a subclass makes the helpers fall back to full attribute lookup, so
    // overridden attributes are honoured.
    if (is_plain_component(self)) return Own(self);
    return std::nullopt;
}
// The pointer refers into the optional and is valid only as long as that variable lives; callers
// keep the optional in a local.
const Own* ptr(const std::optional<Own>& own) { return own ? &*own : nullptr; }

object own_data_of(PyObject* self, const Own* own) {
    object data = component_attr(self, own, "_data"_id);
    // Asks again through the plain attribute access, so that a missing _data is reported like any
    // other missing attribute instead of as a null handle.
    return data ? data : attr(self, "_data"_id);
}

object binding_value(PyObject* binding) { return attr(binding, "value"_id); }

const FuncSpec component_init_spec{"__init__", sig({"self", "component_str", "**kwargs"})};

void component_init(Args& a) {
    PyObject* self = a[0].ptr();
    PyObject* options = a[2].ptr();  // the record's options themselves
    std::vector<std::pair<object, object>> bindings;

    // css_class takes precedence. className is popped only when css_class is absent or falsy; if
    // both are given, className stays in the options and is later copied into the data like any
    // other keyword.
    object css = pop_or(options, "css_class"_id, ""_id);
    if (!truthy(css)) css = pop_or(options, "className"_id, ""_id);

    object data = dict_get(options, "data"_id);
    // A data argument that is not a dict is replaced by an empty one, and this happens before the
    // scan for bindings, so a binding passed as data itself is not collected.
    if (!data || !PyDict_Check(data.ptr())) {
        bool given = bool(data);
        data = steal(PyDict_New());
        if (given) check(PyDict_SetItem(options, "data"_id, data.ptr()));
    }

    if (truthy(css)) {
        // The binding is noted under _css_class and only its value is stored. Because the value
        // replaces it, the scan of the data below does not meet the same binding again.
        if (is_binding(css.ptr())) {
            bindings.emplace_back(borrow("_css_class"_id), css);
            setitem(data.ptr(), "_css_class"_id, binding_value(css.ptr()).ptr());
        } else {
            setitem(data.ptr(), "_css_class"_id, css.ptr());
        }
    }

    // Bindings among the options and the data give way to their values; bound once registered.
    object snapshot = steal(PyDict_Items(options));
    // The walk uses a list of the items, because options is written inside the loop. With value=b
    // and data={"label": c}, the two scans collect (value, b) and then (label, c).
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
        // A dict subclass may yield its pairs as lists or other sequences. The converted tuple is
        // held in unpacked, since key and value are only borrowed from it.
        if (!PyTuple_CheckExact(pair)) unpacked = steal(PySequence_Tuple(pair)), pair = unpacked.ptr();
        if (PyTuple_GET_SIZE(pair) != 2) raise(PyExc_ValueError, "items() must yield pairs");
        PyObject *key = PyTuple_GET_ITEM(pair, 0), *value = PyTuple_GET_ITEM(pair, 1);
        if (!is_binding(value)) continue;
        bindings.emplace_back(borrow(key), borrow(value));
        setitem(data.ptr(), key, binding_value(value).ptr());
    }

    // Up to here data may be the caller's own dict; from here on the component works with a copy,
    // and later writes by the caller to the original do not reach it.
    object own_data = new_data(data.ptr(), self);
    set_own(self, "_data"_id, own_data.ptr(), made.component_setattr);
    bool plain = Py_TYPE(own_data.ptr()) == reinterpret_cast<PyTypeObject*>(made.dict_class);
    // A fresh snapshot is needed, because the first one still holds the bindings that have since
    // been replaced by their values.
    snapshot = steal(PyDict_Items(options));
    for (Py_ssize_t i = 0, n = PyList_GET_SIZE(snapshot.ptr()); i < n; ++i) {
        PyObject* pair = PyList_GET_ITEM(snapshot.ptr(), i);
        PyObject *key = PyTuple_GET_ITEM(pair, 0), *value = PyTuple_GET_ITEM(pair, 1);
        // Keywords are stored after the data was copied, so they win: data={"value": 1} together
        // with value=2 leaves 2 in the dictionary.
        if (stays_out_of_data(key)) continue;
        if (plain)
            dict_store(own_data.ptr(), key, value);
        else
            setitem(own_data.ptr(), key, value);
    }
    // The record and _data now share one dictionary. Later writes are visible in the record
    // without copying; the flag only decides when update_cm is called.
    check(PyDict_SetItem(options, "data"_id, own_data.ptr()));

    // class is a reserved word in Python, so callers write class_; the record gets the name that
    // Vue uses.
    if (object cls = dict_get(options, "class_"_id)) {
        check(PyDict_DelItem(options, "class_"_id));
        check(PyDict_SetItem(options, "class"_id, cls.ptr()));
    }
    object visible = dict_get(options, "visible"_id);
    check(PyDict_SetItem(options, "visible"_id, visible ? visible.ptr() : Py_True));
    object handlers = dict_get(options, "handlers"_id);
    if (!handlers) handlers = py::none();
    object with_context = dict_get(options, "with_context"_id);
    set_own(self, "_with_context"_id, with_context ? with_context.ptr() : Py_True, made.component_setattr);

    object content = steal(PyDict_New());
    check(PyDict_SetItem(content.ptr(), "template"_id, a[1].ptr()));
    check(PyDict_SetItem(content.ptr(), "options"_id, options));
    // Registration creates the record and its id. The resource, props and id attributes depend on
    // it and must be in place before the bindings run, because those receive the component and may
    // write to it, which needs resource and id for the push.
    object record = component::add_component({"vuetify"_id}, {{"content"_id, content}, {"handlers"_id, handlers}});
    set_own(self, "resource"_id, record.ptr(), made.component_setattr);
    object handle = call(global("props"_id), record);
    set_own(self, "props"_id, handle.ptr(), made.component_setattr);
    set_own(self, "id"_id, getitem(record.ptr(), "id"_id).ptr(), made.component_setattr);

    // A binding without bind_to is left out; its value at construction time has already been
    // stored.
    for (auto& [key, binding] : bindings)
        if (has_attribute(binding, "bind_to"_id)) {
            method(binding, "bind_to"_id, self, key);
        }
    // The bind option comes last, when the component is complete. An object without a bind method
    // is ignored.
    object bind = dict_get(options, "bind"_id);
    if (bind && !bind.is_none() && has_attribute(bind, "bind"_id)) {
        method(bind, "bind"_id, self);
    }
}

// Asks for the manager at each call instead of keeping it, so enter and exit work on whichever
// manager getcm returns at that moment.
object component_stack() {
    object manager = call(global("getcm"_id));
    return attr(manager, "container_stack"_id);
}

const FuncSpec component_enter_spec{"__enter__", sig({"self"})};

void component_enter(Args& a) {
    PyObject* self = a[0].ptr();
    // A component created with with_context=False refuses the with statement with Python's usual
    // TypeError, before anything is put on the stack.
    if (!truthy(own_attr(self, "_with_context"_id))) {
        object cls = steal(PyObject_GetAttrString(self, "__class__"));
        object name = steal(PyObject_GetAttrString(cls.ptr(), "__name__"));
        PyErr_Format(PyExc_TypeError, "'%S' object does not support the 'with' statement", name.ptr());
        throw py::error_already_set();
    }
    object stack = component_stack();
    object id = getitem(own_attr(self, "resource"_id).ptr(), "id"_id);
    method(stack, "append"_id, id);
}

// Never swallows the block's error.
const FuncSpec component_exit_spec{"__exit__", sig({"self", "exc_type", "exc_val", "exc_tb"})};

void component_exit(Args& a) {
    PyObject* self = a[0].ptr();
    // Pops the last entry without comparing ids, so enters and exits must nest strictly. The
    // condition mirrors component_enter: a component that pushes nothing must not remove another
    // one's entry.
    if (truthy(own_attr(self, "_with_context"_id))) method(component_stack(), "pop"_id);
}

const FuncSpec component_start_spec{"start", sig({"self"}), "Start the container context (equivalent to __enter__)"};

// Goes through the Python method, so a subclass's own __enter__ runs. The component is returned,
// which lets the caller write c = vuetify(...).start().
object component_start(Args& a) {
    method(a[0], "__enter__"_id);
    return a[0];
}

const FuncSpec component_end_spec{"end", sig({"self"}), "End the container context (equivalent to __exit__)"};

object component_end(Args& a) {
    // Three None values tell __exit__ that the block ended without an exception.
    method(a[0], "__exit__"_id, Py_None, Py_None, Py_None);
    return a[0];
}

const FuncSpec component_on_data_changed_spec{"_on_data_changed", sig({"self"})};

// Only marks the data; the push waits for the next check. This is the callback that new_data hands
// to a replacement dictionary class.
void component_on_data_changed(Args& a) { mark(own_attr(a[0].ptr(), "_data"_id).ptr(), Py_True); }

const FuncSpec component_check_data_update_spec{"_check_data_update", sig({"self"})};

void component_check_data_update(Args& a) {
    auto own = own_of(a[0].ptr());
    check_data_update(a[0].ptr(), ptr(own));
}

constexpr const char* visible_doc =
    "组件是否显示：读取时先推送待推送的数据变更，返回数据中的 \"visible\"；"
    "赋值写入数据中的 \"visible\"，在下次读写组件属性时推送。";

object visible_get(Args& a) {
    auto own = own_of(a[0].ptr());
    push_check(a[0].ptr(), ptr(own));
    return getitem(own_data_of(a[0].ptr(), ptr(own)).ptr(), "visible"_id);
}

// Stores without pushing. Ordinary assignment is taken over by component_setattr, which stores the
// entry and then pushes.
void visible_set(Args& a) { setitem(own_data_of(a[0].ptr(), nullptr).ptr(), "visible"_id, a[1].ptr()); }

constexpr const char* data_doc =
    "组件的数据字典：读取时先推送待推送的变更再返回它；"
    "赋值时换成新的数据字典（不是 AutoUpdateDict 时复制为一个），写入记录并立即推送。";
constexpr const char* prop_doc = "同 data：组件的数据字典。";

object data_get(Args& a) {
    auto own = own_of(a[0].ptr());
    // Changes made earlier go out before the dictionary is handed over. In c.data["x"] = 1 the
    // read comes first, so x is only marked and leaves with the next access.
    push_check(a[0].ptr(), ptr(own));
    return own_data_of(a[0].ptr(), ptr(own));
}

void data_set(Args& a) {
    PyObject *self = a[0].ptr(), *v = a[1].ptr();
    object cls = global("AutoUpdateDict"_id);
    // An AutoUpdateDict is adopted as it is and stays shared with the caller; anything else is
    // copied into a new one.
    object replacement = check(PyObject_IsInstance(v, cls.ptr())) ? borrow(v) : new_data(v);
    set_own(self, "_data"_id, replacement.ptr(), made.component_setattr);
    object options = getitem(getitem(own_attr(self, "resource"_id).ptr(), "content"_id).ptr(), "options"_id);
    setitem(options.ptr(), "data"_id, replacement.ptr());
    // Replacing the whole dictionary is pushed at once, whatever the flag says.
    call(global("update_cm"_id), own_attr(self, "id"_id));
}

constexpr const char* value_doc =
    "数据中的 \"value\"（没有时为 None）：读取时先推送待推送的变更；赋值写入数据并立即推送。";

object value_get(Args& a) {
    auto own = own_of(a[0].ptr());
    push_check(a[0].ptr(), ptr(own));
    object data = own_data_of(a[0].ptr(), ptr(own));
    if (is_plain_dict(data.ptr())) {
        // A component without a value entry reads as None instead of raising KeyError.
        object v = dict_get(data, "value"_id);
        return v ? v : py::none();
    }
    return method(data, "get"_id, "value"_id);
}

void value_set(Args& a) {
    auto own = own_of(a[0].ptr());
    // The write must precede the check: it sets the flag that push_check looks for, so the new
    // value goes out in the same call.
    setitem(own_data_of(a[0].ptr(), ptr(own)).ptr(), "value"_id, a[1].ptr());
    push_check(a[0].ptr(), ptr(own));
}

// These names belong to the component and are never looked up in the data. A data key called id is
// reached through c.data["id"], since c.id is the id of the record.
bool is_handle_name(PyObject* name) {
    return is_private(name) || same_name(name, "props"_id) || same_name(name, "resource"_id) || same_name(name, "id"_id);
}

// A name the ordinary lookup did not find: handle names and private names are missing; else
// the instance's own attribute, a callable class attribute as a bound method, the data key.
object component_getattr(PyObject* self, PyObject* name) {
    if (is_handle_name(name)) return {};
    object own = steal(PyObject_GenericGetDict(self, nullptr));
    if (PyObject* v = PyDict_GetItemWithError(own.ptr(), name)) return borrow(v);
    if (PyErr_Occurred()) throw py::error_already_set();
    PyTypeObject* tp = Py_TYPE(self);
    if (class_has_callable(tp, name)) {
        object method = attr(reinterpret_cast<PyObject*>(tp), name);
        return steal(PyMethod_New(method.ptr(), self));
    }
    if (PyObject* data = PyDict_GetItemWithError(own.ptr(), "_data"_id)) {
        // The membership test can run Python code that replaces _data, so the dictionary is kept
        // alive until the item has been read.
        object keep = borrow(data);
        if (contains(data, name)) return getitem(data, name);
    } else if (PyErr_Occurred()) {
        throw py::error_already_set();
    }
    return {};
}

void component_setattr(PyObject* self, PyObject* name, PyObject* value) {
    // data and prop must reach their property setter, and a callable stays on the object instead
    // of entering the data that is pushed.
    if (!PyUnicode_Check(name) || is_handle_name(name) || same_name(name, "data"_id) ||
        same_name(name, "prop"_id) || PyCallable_Check(value)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    Own own(self);
    // Existing attributes and methods are overwritten as attributes. A property object is not
    // callable, so c.value = 5 passes this test and is stored in the data below.
    if (own.get(name) || class_has_callable(Py_TYPE(self), name)) {
        check(PyObject_GenericSetAttr(self, name, value));
        return;
    }
    // setitem marks the dictionary and push_check sends it right away, so each attribute
    // assignment causes its own push; several writes through c.data are gathered into one.
    const Own* fast = is_plain_component(self) ? &own : nullptr;
    setitem(own_data_of(self, fast).ptr(), name, value);
    push_check(self, fast);
}

// ---- single-file Vue components -------------------------------------------------------------

const FuncSpec loadvue_spec{"loadvue", vuefile::loadvue_sig(), vuefile::loadvue_doc};

object loadvue(Args& a) {
    // Without a second argument the first is turned into a data URL; otherwise the second argument
    // is converted by convertPath2Url.
    object url = a[1].is_none() ? vuefile::data_url(a[0].ptr()) : global("convertPath2Url"_id)(a[1]);
    return vuefile::register_handle(url, a[2], a[3], global("props"_id));
}

// ---- classes --------------------------------------------------------------------------------

object make_dict_class() {
    Class cls("AutoUpdateDict", {reinterpret_cast<PyObject*>(&PyDict_Type)});
    cls.doc("组件数据字典：写入只置变更标记，由所属组件在下次读写时推送。")
        .def(dict_init_spec, dict_init)
        .def(dict_setitem_spec, dict_setitem)
        .def(dict_update_spec, dict_update)
        .getattr<dict_getattr>("AutoUpdateDict")
        .setattr<dict_setattr>();
    made.dict_setattr = cls.get("__setattr__").release().ptr();
    object made_class = cls.make();
    store_items_with<dict_store>(made_class);
    return made_class;
}

object make_component_class() {
    Class cls("vuetify");
    cls.doc("模板组件：Vue 模板加关键字选项，注册到当前客户端的组件管理器。")
        .def(component_init_spec, component_init)
        .def(component_enter_spec, component_enter)
        .def(component_exit_spec, component_exit)
        .def(component_start_spec, component_start)
        .def(component_end_spec, component_end)
        .def(component_on_data_changed_spec, component_on_data_changed)
        .def(component_check_data_update_spec, component_check_data_update)
        .property("visible", visible_get, visible_set, visible_doc)
        .property("data", data_get, data_set, data_doc)
        .property("prop", data_get, data_set, prop_doc)
        .property("value", value_get, value_set, value_doc)
        .getattr<component_getattr>()
        .setattr<component_setattr>();
    made.component_setattr = cls.get("__setattr__").release().ptr();
    return cls.make();
}

}  // namespace

}  // namespace lk::vuetify

LK_MODULE(vuetify, "lumenkit.lk_core.vuetify") {
    using namespace lk::vuetify;
    m.attr("getcm") = lk::from_import_relative("main", "getcm");
    m.attr("update_cm") = lk::from_import_relative("main", "update_cm");
    m.attr("props") = lk::from_import_relative("component", "props");
    m.attr("convertPath2Url") = lk::from_import_relative("utils", "convertPath2Url");

    py::object dict_class = make_dict_class(), component_class = make_component_class();
    made.dict_class = dict_class.inc_ref().ptr();
    made.component_class = component_class.inc_ref().ptr();
    m.attr("AutoUpdateDict") = dict_class;
    m.attr("vuetify") = component_class;
    lk::define(m, loadvue_spec, loadvue);
}
