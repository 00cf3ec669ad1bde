// Reactive state: values with change callbacks, named state entries read as path bindings,
// and the two-way binding of a state path to one property of a component.
#include "lk/kit.hpp"

#include <initializer_list>

namespace lk::reactive {

namespace {

py::object type_name(py::handle o) { return attr((PyObject*)Py_TYPE(o.ptr()), "__name__"_id); }

[[noreturn]] void no_attribute(py::handle self, py::handle name) {
    // Words the error as Python does for an ordinary miss, with the object's own class name:
    // 'State' object has no attribute 'x'.
    raise_with(PyExc_AttributeError, concat({py::str("'"), type_name(self), py::str("' object has no attribute '"), str_of(name), py::str("'")}));
}

// Call every callback of a list as it stands while it is walked: one appended meanwhile runs too.
void run_callbacks(py::handle callbacks, py::handle value) {
    py::object it = steal(PyObject_GetIter(callbacks.ptr()));
    while (PyObject* next = PyIter_Next(it.ptr())) call(steal(next), value);
    // PyIter_Next returns null both at the end and on an error, so the error indicator decides. An
    // exception from a callback leaves the loop at once, and the callbacks after it do not run.
    if (PyErr_Occurred()) throw py::error_already_set();
}

// The state entry of a path is the text before its first "[".
py::object base_name(py::handle path, bool& subscripted) {
    subscripted = contains(path, "["_id);
    // A plain name comes back as the same object, without a copy. For opts[0]['a'] the result is
    // opts and subscripted is true.
    if (!subscripted) return py::reinterpret_borrow<py::object>(path);
    // A str subclass or another string-like object goes through its own split; the direct
    // character access below is for exact str.
    if (!PyUnicode_CheckExact(path.ptr())) return getitem(method(path, "split"_id, "["_id), py::int_(0));
    Py_ssize_t at = PyUnicode_FindChar(path.ptr(), '[', 0, PyUnicode_GET_LENGTH(path.ptr()), 1);
    return steal(PyUnicode_Substring(path.ptr(), 0, at));
}

py::object table_of(py::handle state) { return attr(state, "_reactive_data"_id); }

// ---- ReactiveValue --------------------------------------------------------------------------

// Whether an assignment changes the value. Comparisons that answer element-wise (arrays, frames)
// or fail cannot say "equal", so they count as a change; the same object never does.
bool changes(py::handle old, py::handle now) {
    // Assigning back a list that was altered in place is therefore no change and notifies nobody;
    // a new list with other contents is needed for that.
    if (old.ptr() == now.ptr()) return false;
    PyObject* answer = PyObject_RichCompare(old.ptr(), now.ptr(), Py_NE);
    if (!answer) {
        // Only ordinary exceptions mean that the values cannot be compared. KeyboardInterrupt and
        // the like go on to the caller.
        if (!PyErr_ExceptionMatches(PyExc_Exception)) throw py::error_already_set();
        PyErr_Clear();
        return true;
    }
    py::object result = steal(answer);
    if (PyBool_Check(answer)) return answer == Py_True;
    PyTypeObject* t = Py_TYPE(answer);
    // An answer that has a length is an element-wise one. Its truth is not asked for, since an
    // array of several elements raises there and one of a single element would answer for that
    // element only. An equal copy of an array thus still counts as changed.
    bool sized = (t->tp_as_sequence && t->tp_as_sequence->sq_length) ||
                 (t->tp_as_mapping && t->tp_as_mapping->mp_length);
    if (sized) return true;
    // Reached by answers that are neither bool nor sized, such as NumPy's own bool scalar.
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
        // Taken from the class's own dictionary, so this is the raw property or function and not
        // the result of reading it. The class must define the name itself: an inherited one is not
        // found here, and Py_NewRef does not accept null.
        attribute = Py_NewRef(PyDict_GetItem(((PyTypeObject*)cls)->tp_dict, name));
    }
    bool holds(py::handle o) const {
        // An exact type test, so instances of subclasses fail it even when they override nothing.
        if ((PyObject*)Py_TYPE(o.ptr()) != cls) return false;
        // Looked up afresh on each call, which is how an attribute replaced later at run time is
        // noticed. The borrowed result is only compared by address.
        PyObject* current = PyDict_GetItemWithError(((PyTypeObject*)cls)->tp_dict, name);
        if (!current && PyErr_Occurred()) throw py::error_already_set();
        return current == attribute;
    }
};
// Filled in when the module loads. Until then cls is null and holds answers false, which selects
// the ordinary route.
Made made_value, made_get_value;

bool plain_value(py::handle rv) { return made_value.holds(rv); }

void assign(py::handle rv, py::handle now) {
    if (!changes(attr(rv, "_value"_id), now)) return;
    // Stored before the callbacks run, so a callback that reads the value sees the new one. A
    // callback that assigns an equal value again stops at the test above, which keeps two-way
    // bindings from circling.
    set_attr(rv, "_value"_id, now);
    run_callbacks(attr(rv, "_callbacks"_id), now);
}

// For a plain ReactiveValue the property would only return _value, so it is read directly;
// otherwise the value attribute is asked, which a subclass may compute.
py::object value_of(py::handle rv) { return attr(rv, plain_value(rv) ? "_value"_id : "value"_id); }

const FuncSpec rv_init_spec{
    "__init__", sig({"self", {"value", nullptr}, {"callback", nullptr}}),
    "创建响应式值。\n\n"
    "参数:\n    value: 初始值\n    callback: 可选的回调函数，值变化时以新值调用"};

void rv_init(Args& a) {
    py::handle self = a[0];
    // Written to _value and not through the property, so the initial value triggers no callback.
    set_attr(self, "_value"_id, a["value"]);
    set_attr(self, "_callbacks"_id, py::list());
    if (lk::truthy(a["callback"])) method(attr(self, "_callbacks"_id), py::str("append"), a["callback"]);
}

constexpr const char* rv_value_doc = "当前值；赋予不同的值时按注册顺序调用所有回调函数";
const Sig* const rv_set_sig = sig({"self", "new_value"});

py::object rv_get(Args& a) { return attr(a[0], "_value"_id); }

void rv_set(Args& a) { assign(a[0], a[1]); }

const FuncSpec rv_add_spec{"add_callback", sig({"self", "callback"}), "添加回调函数"};

void rv_add(Args& a) {
    py::object callbacks = attr(a[0], "_callbacks"_id);
    // Membership goes by equality, so registering the same function again has no effect and it
    // still runs once per change.
    if (!contains(callbacks, a[1])) method(callbacks, py::str("append"), a[1]);
}

const FuncSpec rv_remove_spec{"remove_callback", sig({"self", "callback"}), "移除回调函数"};

void rv_remove(Args& a) {
    py::object callbacks = attr(a[0], "_callbacks"_id);
    // An unknown callback is ignored, where list.remove alone would raise ValueError.
    if (contains(callbacks, a[1])) method(callbacks, py::str("remove"), a[1]);
}

const FuncSpec rv_clear_spec{"clear_callbacks", sig({"self"}), "清除所有回调函数"};

// A new list: a notification walking the old one goes on over it.
void rv_clear(Args& a) { set_attr(a[0], "_callbacks"_id, py::list()); }

const FuncSpec rv_repr_spec{"__repr__", sig({"self"})};

py::object rv_repr(Args& a) { return concat({py::str("Reactive("), format_of(attr(a[0], "_value"_id)), py::str(")")}); }

// ---- State ----------------------------------------------------------------------------------

bool is_table_name(py::handle name) {
    PyObject* n = name.ptr();
    // Interned names are settled by address. The first-character test below then rejects names
    // without a leading underscore before any text is compared, and the last line catches equal
    // text held in a different string object.
    if (n == "_reactive_data"_id || n == "_component_bindings"_id) return true;
    if (!PyUnicode_Check(n) || PyUnicode_GET_LENGTH(n) == 0 || PyUnicode_READ_CHAR(n, 0) != '_') return false;
    return PyUnicode_Compare(n, "_reactive_data"_id) == 0 || PyUnicode_Compare(n, "_component_bindings"_id) == 0;
}

// The table as the instance dictionary holds it: a state never constructed has none (KeyError).
py::object own_table(py::handle self) { return getitem(lk::instance_dict(self), "_reactive_data"_id); }

const FuncSpec state_init_spec{
    "__init__", sig({"self", "**initial_data"}),
    "以关键字参数创建状态，每个关键字成为一个响应式值"};

void state_init(Args& a) {
    py::handle self = a[0];
    py::dict d = lk::instance_dict(self);
    py::dict table;
    // Both tables go straight into the instance dictionary, where own_table looks for them. They
    // are plain attributes and not entries of the state.
    d["_reactive_data"_id] = table;
    d["_component_bindings"_id] = py::dict();
    py::object reactive_value = global("ReactiveValue"_id);
    for (auto kv : a.kwargs()) table[kv.first] = call(reactive_value, kv.second);
}

constexpr const char* state_getattr_doc = "读取状态名时返回 StatePropBinding，可传给组件实现双向绑定";

// A name the ordinary lookup did not find: the tables themselves, else a binding of the entry of
// that name; a null handle for a name the state does not hold.
py::object state_getattr(PyObject* self, PyObject* name) {
    // Python asks here only after the ordinary lookup has failed, so a table name arrives when the
    // instance has no such table and ends in KeyError instead of calling this function again.
    if (is_table_name(name)) return getitem(lk::instance_dict(self), name);
    // Reading state.title gives a new binding on each access, not the value; the value is behind
    // .value or get_value.
    if (contains(own_table(self), name)) return call(global("StatePropBinding"_id), self, name);
    return {};
}

const FuncSpec state_setattr_spec{
    "__setattr__", sig({"self", "name", "value"}),
    "为已有状态赋值时在值变化后通知回调；新名称创建新的响应式值"};

void state_setattr(Args& a) {
    py::handle self = a[0], name = a[1], value = a[2];
    // Without this branch, assigning one of the tables would store it as a state entry inside the
    // table itself.
    if (is_table_name(name)) {
        setitem(lk::instance_dict(self), name, value);
        return;
    }
    py::object table = own_table(self);
    if (contains(table, name)) {
        // The existing ReactiveValue is kept and only its content changes, so callbacks and
        // component bindings stay attached. Replacing the entry would cut them off.
        py::object rv = getitem(table, name);
        if (plain_value(rv))
            assign(rv, value);
        else
            set_attr(rv, "value"_id, value);
    } else
        setitem(table, name, call(global("ReactiveValue"_id), value));
}

void report_update_error(py::handle key, py::error_already_set& e) {
    lk::print(concat({py::str("[State.update] Callback error for '"), str_of(key), py::str("': "), str_of(e.value())}));
    // print_exc prints the exception that is currently being handled, so e has to be made that
    // exception first.
    Handled handling(e);
    lk::import("traceback").attr("print_exc")();
}

const FuncSpec state_update_spec{
    "update", sig({"self", "**kwargs"}),
    "批量更新：先写入全部新值，再依次调用各项的回调（不比较新旧值）。\n\n"
    "用法:\n    state.update(a=1, b=2, c=3)"};

// Every value of the batch is stored before any callback runs, so each callback sees them all.
void state_update(Args& a) {
    py::handle self = a[0];
    py::dict kwargs = a.kwargs();
    for (auto kv : kwargs) {
        py::object table = table_of(self);
        // Writes _value directly, past the comparison and the callbacks. Names the state does not
        // hold are skipped here and below; unlike attribute assignment, update creates no entries.
        if (contains(table, kv.first)) set_attr(getitem(table, kv.first), "_value"_id, kv.second);
    }
    // The second pass notifies even for values that did not change. With update(a=1, b=2), a
    // callback of a that reads b already finds 2.
    for (auto kv : kwargs) {
        py::object table = table_of(self);
        if (!contains(table, kv.first)) continue;
        py::object it = steal(PyObject_GetIter(attr(getitem(table, kv.first), "_callbacks"_id).ptr()));
        while (PyObject* next = PyIter_Next(it.ptr())) {
            py::object callback = steal(next);
            try {
                call(callback, kv.second);
            } catch (py::error_already_set& e) {
                // An ordinary error is printed and the next callback still runs, whereas in a
                // single assignment the first error ends the notification.
                if (!e.matches(PyExc_Exception)) throw;
                report_update_error(kv.first, e);
            }
        }
        if (PyErr_Occurred()) throw py::error_already_set();
    }
}

const FuncSpec state_repr_spec{"__repr__", sig({"self"})};

py::object state_repr(Args& a) {
    py::dict current;
    py::object table = table_of(a[0]);
    for (auto key : table) current[key] = value_of(getitem(table, key));
    return concat({py::str("State("), str_of(current), py::str(")")});
}

py::object get_reactive(py::handle self, py::handle name) {
    bool subscripted = false;
    py::object base = base_name(name, subscripted);
    py::object table = table_of(self);
    // The table is keyed by base names only, so opts, opts[0] and opts[0]['a'] share one
    // ReactiveValue. Its callbacks receive the whole of opts, whichever path was asked for.
    if (!contains(table, base)) no_attribute(self, base);
    return getitem(table, base);
}

const FuncSpec state_get_reactive_spec{
    "get_reactive", sig({"self", "name"}),
    "返回路径所属状态项的 ReactiveValue，如 opts[0]['a'] 返回 opts 的响应式值"};

py::object state_get_reactive(Args& a) { return get_reactive(a[0], a[1]); }

// A key inside brackets: quoted text stays text, digits become an int, anything else is text.
py::object path_key(py::handle raw) {
    py::object key = method(raw, "strip"_id);
    PyObject* k = key.ptr();
    Py_ssize_t n = PyUnicode_GET_LENGTH(k);
    if (n >= 1) {
        // Quotes decide the type: '0' in quotes stays the text 0, while a bare 0 becomes an int
        // further down.
        Py_UCS4 first = PyUnicode_READ_CHAR(k, 0), last = PyUnicode_READ_CHAR(k, n - 1);
        if ((first == '\'' && last == '\'') || (first == '"' && last == '"'))
            return steal(PyUnicode_Substring(k, 1, n - 1));
    }
    // A bare key becomes an int only if it consists of digits alone. So 12 gives 12, but -1 stays
    // text because of its sign and is refused as a list index by step_into. Empty brackets give an
    // empty text key.
    bool digits = n > 0;
    for (Py_ssize_t i = 0; i < n && digits; ++i) digits = Py_UNICODE_ISDIGIT(PyUnicode_READ_CHAR(k, i));
    if (digits) return steal(PyNumber_Long(k));
    return key;
}

py::object step_into(py::handle current, py::handle key) {
    // Lists take integers only, dictionaries take any key, and other containers, tuples included,
    // are refused. A missing index or key raises its own IndexError or KeyError.
    if ((PyList_Check(current.ptr()) && PyLong_Check(key.ptr())) || PyDict_Check(current.ptr()))
        return getitem(current, key);
    raise_with(PyExc_TypeError,
               concat({py::str("Cannot access "), str_of((PyObject*)Py_TYPE(current.ptr())), py::str(" with key "), str_of(key)}));
}

// The keys of a path's segments, in order. Segments follow one another; whatever follows the
// last one is not part of the path. A path that is no str (UserString) is read as its text.
py::list path_keys(py::handle name, py::handle base) {
    py::list keys;
    py::object characters = PyUnicode_Check(name.ptr()) ? py::reinterpret_borrow<py::object>(name) : str_of(name);
    PyObject* path = characters.ptr();
    Py_ssize_t end = PyUnicode_GET_LENGTH(path);
    // Scanning starts right behind the base name. For opts[0]['a'].x that is position 4; the keys
    // are 0 and a, and the loop stops at the dot, so .x is ignored.
    Py_ssize_t at = PyObject_Length(base.ptr());
    if (at < 0) throw py::error_already_set();
    while (at < end && PyUnicode_READ_CHAR(path, at) == '[') {
        // A key ends at the first closing bracket, inside quotes or not, so the text of a key
        // cannot contain one.
        Py_ssize_t close = PyUnicode_FindChar(path, ']', at, end, 1);
        // PyUnicode_FindChar returns -2 for an error and -1 for no match. The second means an
        // unclosed path such as opts[0, reported as ValueError.
        if (close == -2) throw py::error_already_set();
        if (close < 0) raise_with(PyExc_ValueError, concat({py::str("Invalid path format: "), str_of(name)}));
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

    // Each key is applied to the result of the one before it: with opts holding [{'a': 7}], the
    // path opts[0]['a'] goes from the list to its first item and then to 7.
    for (py::handle key : path_keys(name, base)) current = step_into(current, key);
    return current;
}

const FuncSpec state_get_value_spec{
    "get_value", sig({"self", "name"}),
    "按路径读取值。\n\n"
    "支持的路径:\n"
    "    opts          状态项本身\n"
    "    opts[0]       列表下标\n"
    "    opts['a']     字典键（也可写作 opts[\"a\"] 或 opts[a]）\n"
    "    opts[0]['a']  多级访问"};

py::object state_get_value(Args& a) { return get_value(a[0], a[1]); }

// `state.get_value(path)`, the state's own reader when it is this module's.
py::object read_path(py::handle state, py::handle path) {
    // A subclass of State, or a State whose get_value was replaced, fails this test and is read
    // through its own method.
    if (made_get_value.holds(state)) return get_value(state, path);
    return method(state, "get_value"_id, path);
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
        if (lk::equal(prop_name, "*"_id)) {
            // A list copy of the entries as they are now. Entries created after the decorator ran
            // are not watched.
            py::object entries = py::list(method(table_of(state), "items"_id));
            for (auto entry : entries) {
                py::object key = getitem(entry, py::int_(0)), rv = getitem(entry, py::int_(1));
                // Each entry gets a wrapper of its own, because a callback receives only the new
                // value and func also expects the name.
                method(rv, "add_callback"_id, watcher(func, key));
            }
        } else if (PyList_Check(prop_name.ptr()) || PyTuple_Check(prop_name.ptr())) {
            // The element is passed on as written: watching opts[0] calls func with the name
            // opts[0] and the whole new value of opts.
            for (auto element : prop_name)
                method(method(state, "get_reactive"_id, element), "add_callback"_id, watcher(func, element));
        } else {
            // Here func itself is registered without a wrapper, so it receives the value alone and
            // can be taken off again with remove_callback(func).
            method(method(state, "get_reactive"_id, prop_name), "add_callback"_id, func);
        }
        // Returning func keeps the decorated name bound to the original function.
        return func;
    }
};

const FuncSpec state_watch_spec{
    "watch", sig({"self", "prop_name"}),
    "监听状态变化的装饰器。\n\n"
    "用法:\n"
    "    @state.watch(\"buttons\")\n"
    "    def update_buttons(value): ...            # 单个名称：以新值调用\n\n"
    "    @state.watch([\"code\", \"lang\"])\n"
    "    def update_code(prop_name, value): ...    # 名称列表：以名称和新值调用\n\n"
    "    @state.watch(\"*\")\n"
    "    def on_any_change(prop_name, value): ...  # 所有现有状态项"};

py::object state_watch(Args& a) {
    static const Sig* sig = lk::sig({"func"});
    return lk::function({"decorator", sig, nullptr, "State.watch.<locals>.decorator"}, WatchDecorator{a[0], a[1]});
}

// ---- StatePropBinding -----------------------------------------------------------------------

const FuncSpec binding_init_spec{
    "__init__", sig({"self", "state", "attr_name"}),
    "参数:\n    state: 所属的 State\n    attr_name: 状态名或路径，如 opts[0]"};

void binding_init(Args& a) {
    set_attr(a[0], "_state"_id, a["state"]);
    set_attr(a[0], "_attr_name"_id, a["attr_name"]);
}

const FuncSpec binding_getitem_spec{
    "__getitem__", sig({"self", "key"}),
    "下标访问：返回路径为 原路径[key] 的新绑定"};

py::object binding_getitem(Args& a) {
    // Only the path text grows: key 0 on opts gives opts[0], and key a gives opts[a], which
    // path_key later reads as the text a. Nothing is looked up in the state, so a key that does
    // not exist shows up only when the binding is read or written.
    py::object path = concat({format_of(attr(a[0], "_attr_name"_id)), py::str("["), format_of(a[1]), py::str("]")});
    return call(global("StatePropBinding"_id), attr(a[0], "_state"_id), path);
}

const FuncSpec binding_setitem_spec{
    "__setitem__", sig({"self", "key", "value"}),
    "替换容器中的一项：先复制列表或字典，修改副本后整体赋回状态"};

// Copy on write: the container the state held is never changed, so readers keep the old one
// and the entry compares old and new to decide whether its callbacks run.
void binding_setitem(Args& a) {
    py::object state = attr(a[0], "_state"_id);
    bool subscripted = false;
    py::object base = base_name(attr(a[0], "_attr_name"_id), subscripted);
    py::object current = read_path(state, base);
    if (!PyList_Check(current.ptr()) && !PyDict_Check(current.ptr()))
        raise_with(PyExc_TypeError, concat({py::str("Cannot set item on "), str_of((PyObject*)Py_TYPE(current.ptr()))}));
    // A shallow copy: nested lists and dictionaries are still shared between the old value and the
    // new one.
    py::object copy = method(current, "copy"_id);
    setitem(copy, a[1], a[2]);
    set_attr(state, base, copy);
}

constexpr const char* binding_value_doc = "路径处的当前值；赋值时写回状态";

py::object binding_get(Args& a) { return read_path(attr(a[0], "_state"_id), attr(a[0], "_attr_name"_id)); }

py::object copy_container(py::handle current) {
    if (!PyList_Check(current.ptr()) && !PyDict_Check(current.ptr()))
        raise_with(PyExc_TypeError, concat({py::str("Cannot set item on "), str_of((PyObject*)Py_TYPE(current.ptr()))}));
    return method(current, "copy"_id);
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
    // With opts = [{'a': 1}], writing 2 to opts[0]['a'] copies the list, copies the dictionary at
    // 0, puts that copy into the new list and sets a there. The state then gets [{'a': 2}], while
    // the old list still shows 1.
    py::object root = copy_container(read_path(state, base)), current = root;
    for (size_t i = 0; i + 1 < keys.size(); ++i) {
        py::object child = copy_container(step_into(current, keys[i]));
        // The copy is hooked into its already copied parent before going deeper; otherwise the
        // write below would land in a container that root does not reach.
        setitem(current, keys[i], child);
        current = child;
    }
    // The last key is written without being read first, so a dictionary may gain a new key here,
    // while a list index must already exist.
    setitem(current, keys[keys.size() - 1], value);
    // The state is touched only at this point. A bad key or a refused container on the way raises
    // earlier and leaves the entry as it was.
    set_attr(state, base, root);
}

void binding_set(Args& a) { write_path(attr(a[0], "_state"_id), attr(a[0], "_attr_name"_id), a[1]); }

const FuncSpec binding_repr_spec{"__repr__", sig({"self"})};

py::object binding_repr(Args& a) {
    return concat({py::str("StatePropBinding("), format_of(attr(a[0], "_state"_id)), py::str(", '"),
                format_of(attr(a[0], "_attr_name"_id)), py::str("')")});
}

const FuncSpec binding_contains_spec{"__contains__", sig({"self", "item"})};

// Item reads accept any key, so without this `in` would walk indices for ever.
void binding_contains(Args& a) {
    raise_with(PyExc_TypeError, concat({py::str("'"), type_name(a[0]), py::str("' object is not iterable")}));
}

// ---- bind_to: state path <-> component property ---------------------------------------------

bool attr_true(py::handle o, py::handle name) {
    // A flag that was never set counts as false, so component data need not define it.
    py::object v = lk::lookup_attr(o, name);
    return v && lk::truthy(v);
}

void set_flag(py::handle component, bool on) {
    // The flag is an attribute of _data, not an item. Where _data is a dictionary it must
    // therefore be of a subclass, because a plain dict accepts no attributes.
    set_attr(attr(component, "_data"_id), "_updating_from_state"_id, on ? Py_True : Py_False);
}

struct StateToComponent {
    py::object binding, component, prop_name;
    void refs(auto&& visit) { visit(binding), visit(component), visit(prop_name); }

    void push(py::object v) {
        py::object path = attr(binding, "_attr_name"_id);
        // The callback hands over the whole base entry. For a binding to opts[0] the element has
        // to be read again through the path, or the component would be given the entire list.
        if (contains(path, "["_id)) v = read_path(attr(binding, "_state"_id), path);
        py::object data = lk::lookup_attr(component, "_data"_id);
        if (data && PyDict_Check(data.ptr())) setitem(data, prop_name, v);
        if (lk::lookup_attr(component, "prop"_id)) {
            // Setting the property may fail without stopping the push: the data item is already
            // written, and the update through id below still goes ahead.
            try {
                set_attr(attr(component, "prop"_id), prop_name, v);
            } catch (py::error_already_set& e) {
                if (!e.matches(PyExc_Exception)) throw;
            }
        }
        // A component without an id gets its data written but no update_cm call.
        if (lk::lookup_attr(component, "id"_id)) {
            py::object update_cm = lk::from_import_relative<"main">("update_cm"_id);
            call(update_cm, attr(component, "id"_id));
        }
    }

    void operator()(Args& a) {
        // Writing to the component can set off its update callback. While the flag is up,
        // WriteBack returns at once, so a value coming from the state is not sent back to it.
        set_flag(component, true);
        try {
            push(a[0]);
        } catch (...) {
            // The flag must come down on failure too; left up, it would keep every later edit of
            // this component from reaching the state.
            set_flag(component, false);
            throw;
        }
        set_flag(component, false);
    }
};

// Numbers typed into a component arrive as text; a numeric state gets them back as numbers.
py::object as_number_like(py::handle state_value, py::object value) {
    // bool is a subclass of int, so a state holding True is treated as numeric as well.
    if (!(PyLong_Check(state_value.ptr()) || PyFloat_Check(state_value.ptr())) || !PyUnicode_Check(value.ptr()))
        return value;
    // With a numeric state, 7 typed as text becomes the int 7 and 7.5 becomes a float. Text
    // without a dot is tried only as an int, so 1e3 and abc fail and are returned unchanged as
    // text.
    PyObject* converted = contains(value, "."_id) ? PyNumber_Float(value.ptr()) : PyNumber_Long(value.ptr());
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
        py::object data = lk::lookup_attr(component, "_data"_id);
        // Where _data is a dictionary it is the source, and a property absent from it reads as
        // None; otherwise the value comes from component.prop.
        py::object value = data && PyDict_Check(data.ptr()) ? method(data, "get"_id, prop_name)
                                                            : attr(attr(component, "prop"_id), prop_name);
        // The property may hold a binding rather than a value, recognised by these two attributes;
        // it is replaced by what it currently stands for.
        if (lk::has_attribute(value, "_state"_id) && lk::has_attribute(value, "_attr_name"_id))
            value = attr(value, "value"_id);
        py::object state = attr(binding, "_state"_id), path = attr(binding, "_attr_name"_id);
        py::object state_value = read_path(state, path);
        // Converted before the comparison, because the text 5 and the number 5 would otherwise
        // count as a change and put text into a numeric state.
        value = as_number_like(state_value, value);
        // The rule of an assignment: frames and arrays compare element-wise, and count as changed.
        if (changes(state_value, value)) write_path(state, path, value);
    }

    void operator()(Args&) {
        py::object data = attr(component, "_data"_id);
        if (attr_true(data, "_triggering_callbacks"_id)) return;
        // Set by StateToComponent for the length of its push; a call that arrives then is the echo
        // of the state's own write.
        if (attr_true(data, "_updating_from_state"_id)) return;
        try {
            write_back();
        } catch (py::error_already_set& e) {
            // A path or property that is not there at the moment drops the write silently. Other
            // errors, IndexError and TypeError among them, go on to the caller.
            if (!e.matches(PyExc_KeyError) && !e.matches(PyExc_AttributeError)) throw;
        }
    }
};

// One trigger per component walks every bound property once, in binding order.
struct TriggerAll {
    py::object prop_callbacks;
    void refs(auto&& visit) { visit(prop_callbacks); }
    void operator()(Args&) {
        py::object first;  // the set of those already run is made once a second one comes
        py::object done;
        // This walks the live dictionary, so a callback that binds a further property during the
        // walk changes its size, and the iterator reports that as an error.
        py::object it = steal(PyObject_GetIter(method(prop_callbacks, "values"_id).ptr()));
        while (PyObject* next = PyIter_Next(it.ptr())) {
            py::object callback = steal(next);
            if (first) {
                // A callback stored under two properties runs once per trigger. With a single
                // property no set is needed, and callbacks have to be hashable only from the
                // second one on.
                if (!done) done = steal(PySet_New(nullptr)), check(PySet_Add(done.ptr(), first.ptr()));
                if (contains(done, callback)) continue;
                check(PySet_Add(done.ptr(), callback.ptr()));
            } else {
                first = callback;
            }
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

const FuncSpec binding_bind_to_spec{
    "bind_to", sig({"self", "component", "prop_name"}),
    "将状态路径与组件属性双向绑定。\n\n"
    "状态变化时写入组件数据并推送到浏览器；组件数据变化时写回状态。\n\n"
    "参数:\n    component: 组件对象（具有 _data，可选 prop 与 id）\n    prop_name: 组件属性名"};

void binding_bind_to(Args& a) {
    py::object self = a[0], component = a["component"], prop_name = a["prop_name"];
    py::object state = attr(self, "_state"_id), path = attr(self, "_attr_name"_id);
    py::object reactive = method(state, "get_reactive"_id, path);
    // The component's address, the number id() gives in CPython. The callable recorded under it
    // holds a reference to the component, so the address cannot pass to another object while the
    // entry exists.
    py::object cid = steal(PyLong_FromVoidPtr(component.ptr()));
    py::object bindings = attr(state, "_component_bindings"_id);
    // The full path is part of the key, so opts[0] and opts[1] bound to the same property are
    // separate entries, each with its own callback.
    py::object key = py::make_tuple(path, prop_name);

    py::object old = py::none();
    // Fetched before the new callable is recorded, since record_binding overwrites it. The new one
    // is a different function object, so add_callback would not take it for a duplicate and the
    // old one has to be removed by hand.
    if (contains(bindings, cid)) old = method(getitem(bindings, cid), "get"_id, key);

    static const Sig* value_sig = lk::sig({"v"});
    static const Sig* no_args = lk::sig({});
    py::object to_component = lk::function(
        {"state_to_component", value_sig, nullptr, "StatePropBinding.bind_to.<locals>.state_to_component"},
        StateToComponent{self, component, prop_name});

    // The old callable may already be gone from the list, for instance after clear_callbacks.
    if (lk::truthy(old) && contains(attr(reactive, "_callbacks"_id), old)) method(reactive, "remove_callback"_id, old);
    method(reactive, "add_callback"_id, to_component);

    py::object data = attr(component, "_data"_id);
    // Created once per component data and then shared: bindings from several paths, or several
    // states, add their write-backs to the same dictionary.
    if (!lk::has_attribute(data, "_prop_callbacks"_id)) set_attr(data, "_prop_callbacks"_id, py::dict());
    py::object prop_callbacks = attr(data, "_prop_callbacks"_id);

    // A property bound before keeps its write-back: writes go on to the path bound first.
    if (!contains(prop_callbacks, prop_name)) {
        setitem(prop_callbacks, prop_name,
                 lk::function({"new_update_callback", no_args, nullptr,
                               "StatePropBinding.bind_to.<locals>.new_update_callback"},
                              WriteBack{self, component, prop_name}));
        // Replacing an earlier trigger loses no write-back, since the new one walks the same
        // shared dictionary with all properties bound so far.
        set_attr(attr(component, "_data"_id), "_update_callback"_id,
                 lk::function({"trigger_all_callbacks", no_args, nullptr,
                               "StatePropBinding.bind_to.<locals>.trigger_all_callbacks"},
                              TriggerAll{prop_callbacks}));
    }
    // Recorded before the first push, so if that push raises, a repeated bind still finds this
    // callable and removes it.
    record_binding(bindings, cid, key, to_component);
    // The first call brings the component to the current state at once. It passes the base value;
    // for a subscripted path the callable reads the element itself.
    call(to_component, attr(reactive, "value"_id));
}

// ---- the module -----------------------------------------------------------------------------

py::object make_reactive_value() {
    Class cls("ReactiveValue", {(PyObject*)&PyBaseObject_Type});
    cls.doc("响应式值包装器")
        .def(rv_init_spec, rv_init)
        .property("value", rv_get, rv_set, rv_value_doc, rv_set_sig)
        .def(rv_add_spec, rv_add)
        .def(rv_remove_spec, rv_remove)
        .def(rv_clear_spec, rv_clear)
        .def(rv_repr_spec, rv_repr);
    return cls.make();
}

py::object make_binding() {
    // __iter__ is set to None because Python would otherwise fall back on __getitem__ with 0, 1, 2
    // and so on. Each of those yields another binding and none raises IndexError, so a loop over a
    // binding would not end.
    Class cls("StatePropBinding", {(PyObject*)&PyBaseObject_Type});
    cls.doc("State 属性绑定包装器，用于实现 mystate.prop.attr 语法\n"
            "支持下标访问：mystate.opts[0]、mystate.opts[\"a\"]\n\n"
            "用法:\n"
            "    state = lk.State(title=\"标题\", opts=[1, 2, 3])\n"
            "    lk.button(state.title)        # 组件属性与状态双向绑定\n"
            "    state.title.value             # 读取当前值\n"
            "    state.title.value = \"新标题\"  # 写回状态\n"
            "    state.opts[1] = 5             # 复制后整体替换列表或字典")
        .def(binding_init_spec, binding_init)
        .def(binding_getitem_spec, binding_getitem)
        .def(binding_setitem_spec, binding_setitem)
        .set("__iter__", py::none())
        .def(binding_contains_spec, binding_contains)
        .property("value", binding_get, binding_set, binding_value_doc, rv_set_sig)
        .def(binding_repr_spec, binding_repr)
        .def(binding_bind_to_spec, binding_bind_to);
    return cls.make();
}

py::object make_state() {
    // The getattr hook serves only names the ordinary lookup misses. An entry called update or
    // watch is stored, but state.update still gives the method; its value can be read with
    // get_value.
    Class cls("State", {(PyObject*)&PyBaseObject_Type});
    cls.doc("响应式状态容器，在组件之间共享命名的值。\n\n"
            "用法:\n"
            "    state = lk.State(items=[1, 2], title=\"标题\", selected=None)\n"
            "    lk.picklist(state.items, value=state.selected)  # 传入绑定，组件与状态双向同步\n"
            "    state.title = \"新标题\"          # 修改值并通知所有绑定的组件\n"
            "    state.title.value               # 读取当前值\n"
            "    state.update(a=1, b=2, c=3)     # 批量更新")
        .def(state_init_spec, state_init)
        .getattr<state_getattr>(nullptr, state_getattr_doc)
        .def(state_setattr_spec, state_setattr)
        .def(state_update_spec, state_update)
        .def(state_get_reactive_spec, state_get_reactive)
        .def(state_get_value_spec, state_get_value)
        .def(state_watch_spec, state_watch)
        .def(state_repr_spec, state_repr);
    return cls.make();
}

}  // namespace

}  // namespace lk::reactive

LK_MODULE(reactive, "lumenkit.lk_core.reactive") {
    using namespace lk::reactive;
    m.attr("__doc__") = py::str(
        "响应式状态：ReactiveValue（带回调的值）、StatePropBinding（状态路径绑定）与 State（状态容器）。");
    py::object value_class = make_reactive_value(), state_class = make_state();
    // Taken while the module loads, before other code can replace the attributes, so the shortcuts
    // compare against the module's own property and method. Both names must be ones that these
    // classes define themselves.
    made_value.keep(value_class, "value");
    made_get_value.keep(state_class, "get_value");
    m.attr("ReactiveValue") = value_class;
    m.attr("StatePropBinding") = make_binding();
    m.attr("State") = state_class;
}
