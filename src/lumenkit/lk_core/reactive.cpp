// Reactive state: values with change callbacks, named state entries read as path bindings,
// and the two-way binding of a state path to one property of a component.
#include "lk/kit.hpp"

#include <initializer_list>

namespace lk::reactive {

namespace {

py::object name_of(const char* s) { return py::reinterpret_steal<py::object>(lk::interned(s)); }

// Attribute and key names used on every read and write, interned once.
struct Names {
    py::object value = name_of("value"), _value = name_of("_value"), _callbacks = name_of("_callbacks");
    py::object add_callback = name_of("add_callback"), remove_callback = name_of("remove_callback");
    py::object reactive_data = name_of("_reactive_data"), component_bindings = name_of("_component_bindings");
    py::object state = name_of("_state"), attr_name = name_of("_attr_name");
    py::object get_value = name_of("get_value"), get_reactive = name_of("get_reactive");
    py::object data = name_of("_data"), prop = name_of("prop"), id = name_of("id");
    py::object prop_callbacks = name_of("_prop_callbacks"), update_callback = name_of("_update_callback");
    py::object updating = name_of("_updating_from_state"), triggering = name_of("_triggering_callbacks");
    py::object update_cm = name_of("update_cm"), get = name_of("get"), copy = name_of("copy");
    py::object strip = name_of("strip"), split = name_of("split"), items = name_of("items");
    py::object values = name_of("values"), name = name_of("__name__");
    py::object bracket = name_of("["), close = name_of("]"), dot = name_of("."), star = name_of("*");
    py::object empty = name_of("");
    py::object ReactiveValue = name_of("ReactiveValue"), StatePropBinding = name_of("StatePropBinding");
};
const Names& N() {
    static const Names* names = new Names();
    return *names;
}

// A module global as bound now (tests may replace it), looked up by an interned name.
py::object global(py::handle name) {
    PyObject* found = PyDict_GetItemWithError(lk::module_dict_ref(), name.ptr());
    if (!found) {
        if (PyErr_Occurred()) throw py::error_already_set();
        lk::raise_with(PyExc_NameError, py::str("name '{}' is not defined").format(name));
    }
    return py::reinterpret_borrow<py::object>(found);
}

py::object text(py::handle o) { return steal(PyObject_Str(o.ptr())); }
py::object formatted(py::handle o) { return steal(PyObject_Format(o.ptr(), N().empty.ptr())); }

// Text made of Python strings and literals, without a round trip through UTF-8.
py::str cat(std::initializer_list<py::object> parts) {
    py::list pieces;
    for (const auto& p : parts) pieces.append(p);
    return py::reinterpret_steal<py::str>(lk::check(PyUnicode_Join(N().empty.ptr(), pieces.ptr())));
}
py::object s(const char* literal) { return py::str(literal); }

py::object type_name(py::handle o) { return attr((PyObject*)Py_TYPE(o.ptr()), N().name); }

[[noreturn]] void raise_text(PyObject* type, py::handle message) { lk::raise_with(type, message); }

[[noreturn]] void no_attribute(py::handle self, py::handle name) {
    raise_text(PyExc_AttributeError, cat({s("'"), type_name(self), s("' object has no attribute '"), text(name), s("'")}));
}

// Call every callback of a list as it stands while it is walked: one appended meanwhile runs too.
void run_callbacks(py::handle callbacks, py::handle value) {
    py::object it = steal(PyObject_GetIter(callbacks.ptr()));
    while (PyObject* next = PyIter_Next(it.ptr())) call(steal(next), value);
    if (PyErr_Occurred()) throw py::error_already_set();
}

// The state entry of a path is the text before its first "[".
py::object base_name(py::handle path, bool& subscripted) {
    subscripted = contains(path, N().bracket);
    if (!subscripted) return py::reinterpret_borrow<py::object>(path);
    if (!PyUnicode_CheckExact(path.ptr())) return getitem(method(path, N().split, N().bracket), py::int_(0));
    Py_ssize_t at = PyUnicode_FindChar(path.ptr(), '[', 0, PyUnicode_GET_LENGTH(path.ptr()), 1);
    return steal(PyUnicode_Substring(path.ptr(), 0, at));
}

py::object table_of(py::handle state) { return attr(state, N().reactive_data); }

// ---- ReactiveValue --------------------------------------------------------------------------

// Whether an assignment changes the value. Comparisons that answer element-wise (arrays, frames)
// or fail cannot say "equal", so they count as a change; the same object never does.
bool changes(py::handle old, py::handle now) {
    if (old.ptr() == now.ptr()) return false;
    PyObject* answer = PyObject_RichCompare(old.ptr(), now.ptr(), Py_NE);
    if (!answer) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
        PyErr_Clear();
        return true;
    }
    py::object result = steal(answer);
    if (PyBool_Check(answer)) return answer == Py_True;
    PyTypeObject* t = Py_TYPE(answer);
    bool sized = (t->tp_as_sequence && t->tp_as_sequence->sq_length) ||
                 (t->tp_as_mapping && t->tp_as_mapping->mp_length);
    if (sized) return true;
    int truth = PyObject_IsTrue(answer);
    if (truth < 0) {
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
        PyErr_Clear();
        return true;
    }
    return truth != 0;
}

// A class of this module and one attribute of it, as the module made them. While an object is
// exactly of that class and the attribute is unchanged, the module calls its own code directly
// instead of going through the attribute; subclasses and replaced attributes take the ordinary
// route. Both are kept for the life of the process, so their addresses stay theirs.
struct Made {
    PyObject* cls = nullptr;
    PyObject* name = nullptr;
    PyObject* attribute = nullptr;

    void keep(py::handle made_class, const char* attr_name) {
        cls = Py_NewRef(made_class.ptr());
        name = lk::interned(attr_name);
        attribute = Py_NewRef(PyDict_GetItem(((PyTypeObject*)cls)->tp_dict, name));
    }
    bool holds(py::handle o) const {
        if ((PyObject*)Py_TYPE(o.ptr()) != cls) return false;
        PyObject* current = PyDict_GetItemWithError(((PyTypeObject*)cls)->tp_dict, name);
        if (!current && PyErr_Occurred()) throw py::error_already_set();
        return current == attribute;
    }
};
Made made_value, made_get_value;

bool plain_value(py::handle rv) { return made_value.holds(rv); }

void assign(py::handle rv, py::handle now) {
    if (!changes(attr(rv, N()._value), now)) return;
    set_attr(rv, N()._value, now);
    run_callbacks(attr(rv, N()._callbacks), now);
}

py::object value_of(py::handle rv) { return attr(rv, plain_value(rv) ? N()._value : N().value); }

void rv_init(Args& a) {
    py::handle self = a[0];
    set_attr(self, N()._value, a["value"]);
    set_attr(self, N()._callbacks, py::list());
    if (lk::truthy(a["callback"])) method(attr(self, N()._callbacks), py::str("append"), a["callback"]);
}

py::object rv_get(Args& a) { return attr(a[0], N()._value); }

void rv_set(Args& a) { assign(a[0], a[1]); }

void rv_add(Args& a) {
    py::object callbacks = attr(a[0], N()._callbacks);
    if (!contains(callbacks, a[1])) method(callbacks, py::str("append"), a[1]);
}

void rv_remove(Args& a) {
    py::object callbacks = attr(a[0], N()._callbacks);
    if (contains(callbacks, a[1])) method(callbacks, py::str("remove"), a[1]);
}

// A new list: a notification walking the old one goes on over it.
void rv_clear(Args& a) { set_attr(a[0], N()._callbacks, py::list()); }

py::object rv_repr(Args& a) { return cat({s("Reactive("), formatted(attr(a[0], N()._value)), s(")")}); }

// ---- State ----------------------------------------------------------------------------------

bool is_table_name(py::handle name) {
    PyObject* n = name.ptr();
    if (n == N().reactive_data.ptr() || n == N().component_bindings.ptr()) return true;
    if (!PyUnicode_Check(n) || PyUnicode_GET_LENGTH(n) == 0 || PyUnicode_READ_CHAR(n, 0) != '_') return false;
    return PyUnicode_Compare(n, N().reactive_data.ptr()) == 0 || PyUnicode_Compare(n, N().component_bindings.ptr()) == 0;
}

// The table as the instance dictionary holds it: a state never constructed has none (KeyError).
py::object own_table(py::handle self) { return getitem(lk::instance_dict(self), N().reactive_data); }

void state_init(Args& a) {
    py::handle self = a[0];
    py::dict d = lk::instance_dict(self);
    py::dict table;
    d[N().reactive_data] = table;
    d[N().component_bindings] = py::dict();
    py::object reactive_value = global(N().ReactiveValue);
    for (auto kv : a.kwargs()) table[kv.first] = call(reactive_value, kv.second);
}

py::object state_getattr(Args& a) {
    py::handle self = a[0], name = a[1];
    if (is_table_name(name)) return getitem(lk::instance_dict(self), name);
    if (contains(own_table(self), name)) return call(global(N().StatePropBinding), self, name);
    no_attribute(self, name);
}

void state_setattr(Args& a) {
    py::handle self = a[0], name = a[1], value = a[2];
    if (is_table_name(name)) {
        setitem(lk::instance_dict(self), name, value);
        return;
    }
    py::object table = own_table(self);
    if (contains(table, name)) {
        py::object rv = getitem(table, name);
        if (plain_value(rv))
            assign(rv, value);
        else
            set_attr(rv, N().value, value);
    } else
        setitem(table, name, call(global(N().ReactiveValue), value));
}


void report_update_error(py::handle key, py::error_already_set& e) {
    lk::print(cat({s("[State.update] Callback error for '"), text(key), s("': "), text(e.value())}));
    Handled handling(e);
    lk::import("traceback").attr("print_exc")();
}

// Every value of the batch is stored before any callback runs, so each callback sees them all.
void state_update(Args& a) {
    py::handle self = a[0];
    py::dict kwargs = a.kwargs();
    for (auto kv : kwargs) {
        py::object table = table_of(self);
        if (contains(table, kv.first)) set_attr(getitem(table, kv.first), N()._value, kv.second);
    }
    for (auto kv : kwargs) {
        py::object table = table_of(self);
        if (!contains(table, kv.first)) continue;
        py::object it = steal(PyObject_GetIter(attr(getitem(table, kv.first), N()._callbacks).ptr()));
        while (PyObject* next = PyIter_Next(it.ptr())) {
            py::object callback = steal(next);
            try {
                call(callback, kv.second);
            } catch (py::error_already_set& e) {
                if (!e.matches(PyExc_Exception)) throw;
                report_update_error(kv.first, e);
            }
        }
        if (PyErr_Occurred()) throw py::error_already_set();
    }
}

py::object state_repr(Args& a) {
    py::dict current;
    py::object table = table_of(a[0]);
    for (auto key : table) current[key] = value_of(getitem(table, key));
    return cat({s("State("), text(current), s(")")});
}

py::object get_reactive(py::handle self, py::handle name) {
    bool subscripted = false;
    py::object base = base_name(name, subscripted);
    py::object table = table_of(self);
    if (!contains(table, base)) no_attribute(self, base);
    return getitem(table, base);
}

py::object state_get_reactive(Args& a) { return get_reactive(a[0], a[1]); }

// A key inside brackets: quoted text stays text, digits become an int, anything else is text.
py::object path_key(py::handle raw) {
    py::object key = method(raw, N().strip);
    PyObject* k = key.ptr();
    Py_ssize_t n = PyUnicode_GET_LENGTH(k);
    if (n >= 1) {
        Py_UCS4 first = PyUnicode_READ_CHAR(k, 0), last = PyUnicode_READ_CHAR(k, n - 1);
        if ((first == '\'' && last == '\'') || (first == '"' && last == '"'))
            return steal(PyUnicode_Substring(k, 1, n - 1));
    }
    bool digits = n > 0;
    for (Py_ssize_t i = 0; i < n && digits; ++i) digits = Py_UNICODE_ISDIGIT(PyUnicode_READ_CHAR(k, i));
    if (digits) return steal(PyNumber_Long(k));
    return key;
}

py::object step_into(py::handle current, py::handle key) {
    if ((PyList_Check(current.ptr()) && PyLong_Check(key.ptr())) || PyDict_Check(current.ptr()))
        return getitem(current, key);
    raise_text(PyExc_TypeError,
               cat({s("Cannot access "), text((PyObject*)Py_TYPE(current.ptr())), s(" with key "), text(key)}));
}

// The keys of a path's segments, in order. Segments follow one another; whatever follows the
// last one is not part of the path. A path that is no str (UserString) is read as its text.
py::list path_keys(py::handle name, py::handle base) {
    py::list keys;
    py::object characters = PyUnicode_Check(name.ptr()) ? py::reinterpret_borrow<py::object>(name) : text(name);
    PyObject* path = characters.ptr();
    Py_ssize_t end = PyUnicode_GET_LENGTH(path);
    Py_ssize_t at = PyObject_Length(base.ptr());
    if (at < 0) throw py::error_already_set();
    while (at < end && PyUnicode_READ_CHAR(path, at) == '[') {
        Py_ssize_t close = PyUnicode_FindChar(path, ']', at, end, 1);
        if (close == -2) throw py::error_already_set();
        if (close < 0) raise_text(PyExc_ValueError, cat({s("Invalid path format: "), text(name)}));
        keys.append(path_key(steal(PyUnicode_Substring(path, at + 1, close))));
        at = close + 1;
    }
    return keys;
}

py::object get_value(py::handle self, py::handle name) {
    bool subscripted = false;
    py::object base = base_name(name, subscripted);
    py::object table = table_of(self);
    if (!contains(table, base)) no_attribute(self, base);
    py::object current = value_of(getitem(table, base));
    if (!subscripted) return current;

    for (py::handle key : path_keys(name, base)) current = step_into(current, key);
    return current;
}

py::object state_get_value(Args& a) { return get_value(a[0], a[1]); }

// `state.get_value(path)`, the state's own reader when it is this module's.
py::object read_path(py::handle state, py::handle path) {
    if (made_get_value.holds(state)) return get_value(state, path);
    return method(state, N().get_value, path);
}

// The callback `watch` registers per name of a list, or per entry for "*".
struct NamedWatcher {
    py::object func, attr_name;
    void refs(auto&& visit) { visit(func), visit(attr_name); }
    void operator()(Args& a) { call(func, attr_name, a[0]); }
};

struct WatchDecorator {
    py::object state, prop_name;
    void refs(auto&& visit) { visit(state), visit(prop_name); }

    static py::object watcher(py::handle func, py::handle attr_name) {
        static const Sig* sig = lk::sig({"value"});
        return lk::function({"wrapper", sig, nullptr, "State.watch.<locals>.decorator.<locals>.wrapper"},
                            NamedWatcher{py::reinterpret_borrow<py::object>(func),
                                         py::reinterpret_borrow<py::object>(attr_name)});
    }

    py::object operator()(Args& a) {
        py::object func = a[0];
        if (lk::equal(prop_name, N().star)) {
            py::object entries = py::list(method(table_of(state), N().items));
            for (auto entry : entries) {
                py::object key = getitem(entry, py::int_(0)), rv = getitem(entry, py::int_(1));
                method(rv, N().add_callback, watcher(func, key));
            }
        } else if (PyList_Check(prop_name.ptr()) || PyTuple_Check(prop_name.ptr())) {
            for (auto element : prop_name)
                method(method(state, N().get_reactive, element), N().add_callback, watcher(func, element));
        } else {
            method(method(state, N().get_reactive, prop_name), N().add_callback, func);
        }
        return func;
    }
};

py::object state_watch(Args& a) {
    static const Sig* sig = lk::sig({"func"});
    return lk::function({"decorator", sig, nullptr, "State.watch.<locals>.decorator"}, WatchDecorator{a[0], a[1]});
}

// ---- StatePropBinding -----------------------------------------------------------------------

void binding_init(Args& a) {
    set_attr(a[0], N().state, a["state"]);
    set_attr(a[0], N().attr_name, a["attr_name"]);
}

py::object binding_getitem(Args& a) {
    py::object path = cat({formatted(attr(a[0], N().attr_name)), s("["), formatted(a[1]), s("]")});
    return call(global(N().StatePropBinding), attr(a[0], N().state), path);
}

// Copy on write: the container the state held is never changed, so readers keep the old one
// and the entry compares old and new to decide whether its callbacks run.
void binding_setitem(Args& a) {
    py::object state = attr(a[0], N().state);
    bool subscripted = false;
    py::object base = base_name(attr(a[0], N().attr_name), subscripted);
    py::object current = read_path(state, base);
    if (!PyList_Check(current.ptr()) && !PyDict_Check(current.ptr()))
        raise_text(PyExc_TypeError, cat({s("Cannot set item on "), text((PyObject*)Py_TYPE(current.ptr()))}));
    py::object copy = method(current, N().copy);
    setitem(copy, a[1], a[2]);
    set_attr(state, base, copy);
}

py::object binding_get(Args& a) { return read_path(attr(a[0], N().state), attr(a[0], N().attr_name)); }

py::object copy_container(py::handle current) {
    if (!PyList_Check(current.ptr()) && !PyDict_Check(current.ptr()))
        raise_text(PyExc_TypeError, cat({s("Cannot set item on "), text((PyObject*)Py_TYPE(current.ptr()))}));
    return method(current, N().copy);
}

// A write through a binding. A plain name is assigned to the state; a subscripted path such as
// opts[0]['a'] writes the element it names, copying every container on the way (copy on write,
// as item assignment on a binding does), and assigns the new base value to the entry, so the
// entry's callbacks run when the value changed.
void write_path(py::handle state, py::handle path, py::handle value) {
    bool subscripted = false;
    py::object base = base_name(path, subscripted);
    if (!subscripted || !PyUnicode_Check(path.ptr())) return set_attr(state, path, value);
    py::list keys = path_keys(path, base);
    if (keys.empty()) return set_attr(state, base, value);
    py::object root = copy_container(read_path(state, base)), current = root;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        py::object child = copy_container(step_into(current, keys[i]));
        setitem(current, keys[i], child);
        current = child;
    }
    setitem(current, keys[keys.size() - 1], value);
    set_attr(state, base, root);
}

void binding_set(Args& a) { write_path(attr(a[0], N().state), attr(a[0], N().attr_name), a[1]); }

py::object binding_repr(Args& a) {
    return cat({s("StatePropBinding("), formatted(attr(a[0], N().state)), s(", '"),
                formatted(attr(a[0], N().attr_name)), s("')")});
}

// Item reads accept any key, so without this `in` would walk indices for ever.
void binding_contains(Args& a) {
    raise_text(PyExc_TypeError, cat({s("'"), type_name(a[0]), s("' object is not iterable")}));
}

// ---- bind_to: state path <-> component property ---------------------------------------------

bool attr_true(py::handle o, py::handle name) {
    py::object v = lk::lookup_attr(o, name);
    return v && lk::truthy(v);
}

void set_flag(py::handle component, bool on) {
    set_attr(attr(component, N().data), N().updating, on ? Py_True : Py_False);
}

struct StateToComponent {
    py::object binding, component, prop_name;
    void refs(auto&& visit) { visit(binding), visit(component), visit(prop_name); }

    void push(py::object v) {
        py::object path = attr(binding, N().attr_name);
        if (contains(path, N().bracket)) v = read_path(attr(binding, N().state), path);
        py::object data = lk::lookup_attr(component, N().data);
        if (data && PyDict_Check(data.ptr())) setitem(data, prop_name, v);
        if (lk::lookup_attr(component, N().prop)) {
            try {
                set_attr(attr(component, N().prop), prop_name, v);
            } catch (py::error_already_set& e) {
                if (!e.matches(PyExc_Exception)) throw;
            }
        }
        if (lk::lookup_attr(component, N().id)) {
            py::object update_cm = lk::from_import_relative("main", "update_cm");
            call(update_cm, attr(component, N().id));
        }
    }

    void operator()(Args& a) {
        set_flag(component, true);
        try {
            push(a[0]);
        } catch (...) {
            set_flag(component, false);
            throw;
        }
        set_flag(component, false);
    }
};

// Numbers typed into a component arrive as text; a numeric state gets them back as numbers.
py::object as_number_like(py::handle state_value, py::object value) {
    if (!(PyLong_Check(state_value.ptr()) || PyFloat_Check(state_value.ptr())) || !PyUnicode_Check(value.ptr()))
        return value;
    PyObject* converted = contains(value, N().dot) ? PyNumber_Float(value.ptr()) : PyNumber_Long(value.ptr());
    if (converted) return steal(converted);
    if (!PyErr_ExceptionMatches(PyExc_ValueError) && !PyErr_ExceptionMatches(PyExc_TypeError))
        throw py::error_already_set();
    PyErr_Clear();
    return value;
}

struct WriteBack {
    py::object binding, component, prop_name;
    void refs(auto&& visit) { visit(binding), visit(component), visit(prop_name); }

    void write_back() {
        py::object data = lk::lookup_attr(component, N().data);
        py::object value = data && PyDict_Check(data.ptr()) ? method(data, N().get, prop_name)
                                                            : attr(attr(component, N().prop), prop_name);
        if (lk::has_attribute(value, N().state) && lk::has_attribute(value, N().attr_name))
            value = attr(value, N().value);
        py::object state = attr(binding, N().state), path = attr(binding, N().attr_name);
        py::object state_value = read_path(state, path);
        value = as_number_like(state_value, value);
        if (lk::check(PyObject_RichCompareBool(value.ptr(), state_value.ptr(), Py_NE))) write_path(state, path, value);
    }

    void operator()(Args&) {
        if (attr_true(attr(component, N().data), N().triggering)) return;
        if (attr_true(attr(component, N().data), N().updating)) return;
        try {
            write_back();
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_KeyError) && !e.matches(PyExc_AttributeError)) throw;
        }
    }
};

// One trigger per component walks every bound property once, in binding order.
struct TriggerAll {
    py::object prop_callbacks;
    void refs(auto&& visit) { visit(prop_callbacks); }
    void operator()(Args&) {
        py::set done;
        py::object it = steal(PyObject_GetIter(method(prop_callbacks, N().values).ptr()));
        while (PyObject* next = PyIter_Next(it.ptr())) {
            py::object callback = steal(next);
            if (contains(done, callback)) continue;
            done.add(callback);
            call(callback);
        }
        if (PyErr_Occurred()) throw py::error_already_set();
    }
};

// Registry entries of one component are keyed by (path, property): a repeated bind of the same
// pair replaces its callable instead of adding a second one.
void record_binding(py::handle bindings, py::handle cid, py::handle key, py::handle callable) {
    if (!contains(bindings, cid)) setitem(bindings, cid, py::dict());
    setitem(getitem(bindings, cid), key, callable);
}

void binding_bind_to(Args& a) {
    py::object self = a[0], component = a["component"], prop_name = a["prop_name"];
    py::object state = attr(self, N().state), path = attr(self, N().attr_name);
    py::object reactive = method(state, N().get_reactive, path);
    py::object cid = steal(PyLong_FromVoidPtr(component.ptr()));
    py::object bindings = attr(state, N().component_bindings);
    py::object key = py::make_tuple(path, prop_name);

    py::object old = py::none();
    if (contains(bindings, cid)) old = method(getitem(bindings, cid), N().get, key);

    static const Sig* value_sig = lk::sig({"v"});
    static const Sig* no_args = lk::sig({});
    py::object to_component = lk::function(
        {"state_to_component", value_sig, nullptr, "StatePropBinding.bind_to.<locals>.state_to_component"},
        StateToComponent{self, component, prop_name});

    if (lk::truthy(old) && contains(attr(reactive, N()._callbacks), old)) method(reactive, N().remove_callback, old);
    method(reactive, N().add_callback, to_component);

    py::object data = attr(component, N().data);
    if (!lk::has_attribute(data, N().prop_callbacks)) set_attr(data, N().prop_callbacks, py::dict());
    py::object prop_callbacks = attr(data, N().prop_callbacks);

    // A property bound before keeps its write-back: writes go on to the path bound first.
    if (!contains(prop_callbacks, prop_name)) {
        setitem(prop_callbacks, prop_name,
                 lk::function({"new_update_callback", no_args, nullptr,
                               "StatePropBinding.bind_to.<locals>.new_update_callback"},
                              WriteBack{self, component, prop_name}));
        set_attr(attr(component, N().data), N().update_callback,
                 lk::function({"trigger_all_callbacks", no_args, nullptr,
                               "StatePropBinding.bind_to.<locals>.trigger_all_callbacks"},
                              TriggerAll{prop_callbacks}));
    }
    record_binding(bindings, cid, key, to_component);
    call(to_component, attr(reactive, N().value));
}

// ---- the module -----------------------------------------------------------------------------

py::object object_base() { return py::make_tuple(py::handle((PyObject*)&PyBaseObject_Type)); }

template <class F>
py::object def(const char* cls, const char* name, const Sig* sig, const char* doc, F impl) {
    std::string qualname = std::string(cls) + "." + name;
    return lk::function({name, sig, doc, qualname.c_str()}, impl);
}

py::object make_reactive_value() {
    const char* c = "ReactiveValue";
    py::dict ns;
    ns["__doc__"] = py::str("响应式值包装器");
    ns["__init__"] = def(c, "__init__", lk::sig({"self", {"value", nullptr}, {"callback", nullptr}}),
                         "创建响应式值。\n\n"
                         "参数:\n    value: 初始值\n    callback: 可选的回调函数，值变化时以新值调用", rv_init);
    ns["value"] = lk::property(def(c, "value", lk::sig({"self"}), nullptr, rv_get),
                               def(c, "value", lk::sig({"self", "new_value"}), nullptr, rv_set),
                               "当前值；赋予不同的值时按注册顺序调用所有回调函数");
    ns["add_callback"] = def(c, "add_callback", lk::sig({"self", "callback"}), "添加回调函数", rv_add);
    ns["remove_callback"] = def(c, "remove_callback", lk::sig({"self", "callback"}), "移除回调函数", rv_remove);
    ns["clear_callbacks"] = def(c, "clear_callbacks", lk::sig({"self"}), "清除所有回调函数", rv_clear);
    ns["__repr__"] = def(c, "__repr__", lk::sig({"self"}), nullptr, rv_repr);
    return lk::make_class(c, object_base(), ns);
}

py::object make_binding() {
    const char* c = "StatePropBinding";
    const Sig* self_only = lk::sig({"self"});
    py::dict ns;
    ns["__doc__"] = py::str(
        "State 属性绑定包装器，用于实现 mystate.prop.attr 语法\n"
        "支持下标访问：mystate.opts[0]、mystate.opts[\"a\"]\n\n"
        "用法:\n"
        "    state = lk.State(title=\"标题\", opts=[1, 2, 3])\n"
        "    lk.button(state.title)        # 组件属性与状态双向绑定\n"
        "    state.title.value             # 读取当前值\n"
        "    state.title.value = \"新标题\"  # 写回状态\n"
        "    state.opts[1] = 5             # 复制后整体替换列表或字典");
    ns["__init__"] = def(c, "__init__", lk::sig({"self", "state", "attr_name"}),
                         "参数:\n    state: 所属的 State\n    attr_name: 状态名或路径，如 opts[0]", binding_init);
    ns["__getitem__"] = def(c, "__getitem__", lk::sig({"self", "key"}),
                            "下标访问：返回路径为 原路径[key] 的新绑定", binding_getitem);
    ns["__setitem__"] = def(c, "__setitem__", lk::sig({"self", "key", "value"}),
                            "替换容器中的一项：先复制列表或字典，修改副本后整体赋回状态", binding_setitem);
    ns["__iter__"] = py::none();
    ns["__contains__"] = def(c, "__contains__", lk::sig({"self", "item"}), nullptr, binding_contains);
    ns["value"] = lk::property(def(c, "value", self_only, nullptr, binding_get),
                               def(c, "value", lk::sig({"self", "new_value"}), nullptr, binding_set),
                               "路径处的当前值；赋值时写回状态");
    ns["__repr__"] = def(c, "__repr__", self_only, nullptr, binding_repr);
    ns["bind_to"] = def(c, "bind_to", lk::sig({"self", "component", "prop_name"}),
                        "将状态路径与组件属性双向绑定。\n\n"
                        "状态变化时写入组件数据并推送到浏览器；组件数据变化时写回状态。\n\n"
                        "参数:\n    component: 组件对象（具有 _data，可选 prop 与 id）\n    prop_name: 组件属性名",
                        binding_bind_to);
    return lk::make_class(c, object_base(), ns);
}

py::object make_state() {
    const char* c = "State";
    const Sig* self_only = lk::sig({"self"});
    const Sig* self_name = lk::sig({"self", "name"});
    py::dict ns;
    ns["__doc__"] = py::str(
        "响应式状态容器，在组件之间共享命名的值。\n\n"
        "用法:\n"
        "    state = lk.State(items=[1, 2], title=\"标题\", selected=None)\n"
        "    lk.picklist(state.items, value=state.selected)  # 传入绑定，组件与状态双向同步\n"
        "    state.title = \"新标题\"          # 修改值并通知所有绑定的组件\n"
        "    state.title.value               # 读取当前值\n"
        "    state.update(a=1, b=2, c=3)     # 批量更新");
    ns["__init__"] = def(c, "__init__", lk::sig({"self", "**initial_data"}),
                         "以关键字参数创建状态，每个关键字成为一个响应式值", state_init);
    ns["__getattr__"] = def(c, "__getattr__", self_name,
                            "读取状态名时返回 StatePropBinding，可传给组件实现双向绑定", state_getattr);
    ns["__setattr__"] = def(c, "__setattr__", lk::sig({"self", "name", "value"}),
                            "为已有状态赋值时在值变化后通知回调；新名称创建新的响应式值", state_setattr);
    ns["update"] = def(c, "update", lk::sig({"self", "**kwargs"}),
                       "批量更新：先写入全部新值，再依次调用各项的回调（不比较新旧值）。\n\n"
                       "用法:\n    state.update(a=1, b=2, c=3)", state_update);
    ns["get_reactive"] = def(c, "get_reactive", self_name,
                             "返回路径所属状态项的 ReactiveValue，如 opts[0]['a'] 返回 opts 的响应式值",
                             state_get_reactive);
    ns["get_value"] = def(c, "get_value", self_name,
                          "按路径读取值。\n\n"
                          "支持的路径:\n"
                          "    opts          状态项本身\n"
                          "    opts[0]       列表下标\n"
                          "    opts['a']     字典键（也可写作 opts[\"a\"] 或 opts[a]）\n"
                          "    opts[0]['a']  多级访问",
                          state_get_value);
    ns["watch"] = def(c, "watch", lk::sig({"self", "prop_name"}),
                      "监听状态变化的装饰器。\n\n"
                      "用法:\n"
                      "    @state.watch(\"buttons\")\n"
                      "    def update_buttons(value): ...            # 单个名称：以新值调用\n\n"
                      "    @state.watch([\"code\", \"lang\"])\n"
                      "    def update_code(prop_name, value): ...    # 名称列表：以名称和新值调用\n\n"
                      "    @state.watch(\"*\")\n"
                      "    def on_any_change(prop_name, value): ...  # 所有现有状态项",
                      state_watch);
    ns["__repr__"] = def(c, "__repr__", self_only, nullptr, state_repr);
    return lk::make_class(c, object_base(), ns);
}

}  // namespace

}  // namespace lk::reactive

LK_MODULE(reactive, "lumenkit.lk_core.reactive") {
    using namespace lk::reactive;
    m.attr("__doc__") = py::str(
        "响应式状态：ReactiveValue（带回调的值）、StatePropBinding（状态路径绑定）与 State（状态容器）。");
    py::object value_class = make_reactive_value(), state_class = make_state();
    made_value.keep(value_class, "value");
    made_get_value.keep(state_class, "get_value");
    m.attr("ReactiveValue") = value_class;
    m.attr("StatePropBinding") = make_binding();
    m.attr("State") = state_class;
}
