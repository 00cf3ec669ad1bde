// SQLite helper: one database file behind one connection and one cursor, queries read through
// pandas. Every method reaches the others through `self`, so a subclass may override any of them.
#include "lk/kit.hpp"

namespace lk::sqlite {
namespace {

constexpr const char* kModuleDoc =
    "SQLite 数据库助手。\n"
    "\n"
    "取得查询结果最方便的方法是 pd_query：它返回 pandas DataFrame，之后可用 DataFrame 的 to_dict\n"
    "按需要的 orient（'records'、'list'、'dict' 等）转换为字典。";

constexpr const char* kClassDoc =
    "lumenToolSql for sqlite3\n"
    "\n"
    "一个简单的数据库工具类，封装 sqlite，供继承以复用其方法。";

// The module global is read on each call. It holds None when pandas could not be imported, so a
// missing pandas shows up here, on the first method that needs it, and not when the module loads.
py::object pandas() {
    py::object pd = global("pd"_id);
    if (pd.is_none()) raise(PyExc_ModuleNotFoundError, "lumenToolSql 需要 pandas，但无法导入 pandas");
    return pd;
}

// SQLite's quoted identifier: the name in double quotes, each double quote in it doubled.
std::string quoted(py::handle name) {
    // A table name cannot be bound to a placeholder, so it has to go into the SQL text. Given a"b
    // this yields "a""b", which SQLite reads back as the single name a"b; spaces and keywords are
    // covered in the same way.
    py::object doubled = call(attr(py::str(name), "replace"_id), "\""_id, "\"\""_id);
    return "\"" + text_of(doubled) + "\"";
}

// The object's lock, made on first use (a subclass's __init__ need not call ours). Reentrant:
// methods call each other through self. It serialises the methods, which share one cursor.
class Locked {
public:
    explicit Locked(py::handle self) {
        py::object dict = instance_dict(self);
        // The key is the name Python's mangling gives to __lock inside class lumenToolSql, so an
        // attribute called __lock in a subclass of another name does not collide with it.
        lock_ = dict_get(dict, "_lumenToolSql__lock"_id);
        if (!lock_) {  // setdefault: two threads making the first one agree on it
            py::object fresh = call(global("RLock"_id));
            lock_ = steal(PyObject_CallMethodObjArgs(dict.ptr(), "setdefault"_id, "_lumenToolSql__lock"_id,
                                                     fresh.ptr(), nullptr));
        }
        // Acquiring is the last step of the constructor. If it throws, the object was never
        // complete and its destructor does not run, so no release happens without its acquire.
        method(lock_, "acquire"_id);
    }
    ~Locked() {
        // Runs while an exception may be on its way out: keep it, and never throw from here.
        PyObject *type, *value, *trace;
        PyErr_Fetch(&type, &value, &trace);
        PyObject* done = PyObject_CallMethodNoArgs(lock_.ptr(), "release"_id);
        // A failed release is only reported: a destructor that threw while another exception
        // unwinds would end the process.
        if (done) Py_DECREF(done);
        else PyErr_WriteUnraisable(lock_.ptr());
        PyErr_Restore(type, value, trace);
    }
    // A copy would release the lock a second time for a single acquire.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    py::object lock_;
};

// ---- module helpers -------------------------------------------------------------------------

const FuncSpec write_spec{"write", sig({"msg"}), "用 print 输出一条信息。"};

void write(Args& a) { lk::print(a[0]); }

const FuncSpec dict_factory_spec{"dict_factory", sig({"cursor", "row"}),
                                 "行工厂：把一行结果转换为 {列名: 值} 的字典。"};

py::object dict_factory(Args& a) {
    py::dict out;
    py::object row = a[1];
    Py_ssize_t i = 0;
    // The first item of each description entry is the column name, paired with the row by
    // position: columns id, name and row (7, 'x') give {'id': 7, 'name': 'x'}. If two columns
    // share a name, the later value wins.
    for (py::handle column : attr(a[0], "description"_id)) setitem(out, getitem(column, py::int_(0)), getitem(row, py::int_(i++)));
    return out;
}

const FuncSpec sqlite_spec{"sqlite", sig({{"dbfile", nullptr}}), "创建 lumenToolSql 对象。"};

py::object sqlite(Args& a) { return call(global("lumenToolSql"_id), a[0]); }

// ---- lumenToolSql ---------------------------------------------------------------------------

const FuncSpec init_spec{"__init__", sig({"self", {"dbfile", nullptr}}), "打开 dbfile（给出时）。"};

void init(Args& a) {
    // conn exists from the start, so query can answer None before any open. The cursor attributes
    // c and cursor appear only once an open has succeeded; the result of the open below is not
    // looked at, so a missing file still leaves a constructed object.
    set_attr(a[0], "conn"_id, Py_None);
    if (!a[1].is_none()) method(a[0], "open"_id, a[1]);
}

const FuncSpec open_spec{"open", sig({"self", "filename"}),
                         "打开已存在的数据库文件，成功返回 True；文件不存在时返回 False，不会创建文件。\n"
                         "再次成功打开时，先前的连接会被关闭（其未提交的更改随之丢弃）。"};

// A later successful open replaces the connection and closes the one before it.
py::object open(Args& a) {
    py::handle self = a[0], filename = a[1];
    Locked locked(self);
    set_attr(self, "filename"_id, filename);
    // Tested first because sqlite3.connect would create a missing file. On this path conn and the
    // cursor stay as they were.
    if (!truthy(call(attr(attr(global("os"_id), "path"_id), "exists"_id), filename))) {
        call(global("write"_id), py::str("not find file of " + text_of(py::str(filename))));
        return py::bool_(false);
    }
    // Lets threads other than the one that opened the connection use it; Locked then keeps their
    // method calls from overlapping.
    py::object conn = call(attr(global("sqlite3"_id), "connect"_id), {filename}, {{"check_same_thread"_id, Py_False}});
    py::object cursor = method(conn, "cursor"_id);
    // Looked up only after connect and cursor have both succeeded, so a failure in either leaves
    // the earlier connection in place. The attribute may be absent when a subclass did not run our
    // __init__.
    py::object earlier = lookup_attr(self, "conn"_id);
    set_attr(self, "conn"_id, conn);
    set_attr(self, "c"_id, cursor);
    set_attr(self, "cursor"_id, cursor);
    // Closed last, when the object already points at the new connection and cursor.
    if (earlier && !earlier.is_none() && !earlier.is(conn)) method(earlier, "close"_id);
    return py::bool_(true);
}

const FuncSpec commit_spec{"commit", sig({"self"}), "提交。"};

void commit(Args& a) {
    Locked locked(a[0]);
    method(attr(a[0], "conn"_id), "commit"_id);
}

const FuncSpec close_spec{"close", sig({"self"}), "关闭数据库。"};

void close(Args& a) {
    Locked locked(a[0]);
    // The cursor goes before the connection it belongs to. Both attributes keep the closed objects
    // until another open replaces them.
    method(attr(a[0], "c"_id), "close"_id);
    method(attr(a[0], "conn"_id), "close"_id);
}

const FuncSpec read_csv_spec{"read_csv", sig({"self", "csvfile", {"table_name", nullptr}}),
                             "把 CSV 文件的行追加到表中（表不存在时创建；默认表名为文件名去掉扩展名）。\n"
                             "csvfile 是页面脚本自己选定的本地路径，不要直接使用浏览器传来的路径。\n"
                             "导入前先提交尚未提交的更改；导入失败时只撤销本次导入的行。"};

// pandas' to_sql commits on success and rolls the whole connection back on failure, which would
// take the caller's uncommitted statements with it: those are committed first, so a failed
// import loses nothing but its own rows.
void read_csv(Args& a) {
    py::handle self = a[0], csvfile = a[1];
    Locked locked(self);
    py::object table = a[2];
    if (truthy(steal(PyObject_RichCompare(table.ptr(), Py_None, Py_EQ)))) {
        py::object path = attr(global("os"_id), "path"_id);
        table = getitem(call(attr(path, "splitext"_id), call(attr(path, "basename"_id), csvfile)), py::int_(0));
    }
    // The CSV is parsed before anything is committed, so an unreadable file raises with the
    // caller's open transaction untouched.
    py::object frame = call(attr(pandas(), "read_csv"_id), csvfile);
    py::object conn = attr(self, "conn"_id);
    if (!conn.is_none() && truthy(attr(conn, "in_transaction"_id))) method(conn, "commit"_id);
    // Without index=False the frame's own row numbers would be written as an extra column.
    call(attr(frame, "to_sql"_id), {table, conn}, {{"if_exists"_id, "append"_id}, {"index"_id, Py_False}});
}

const FuncSpec load_table_spec{"loadTable", sig({"self", "table_name"}),
                               "读取整张表（含 rowid），返回 DataFrame。"};

py::object load_table(Args& a) {
    Locked locked(a[0]);
    // In SQLite a star does not include the implicit rowid, so it is named separately. The call
    // below goes through pd_query to query, which takes the same lock again; this works because
    // the lock is reentrant.
    py::str sql("select rowid, * from " + quoted(a[1]));
    return method(a[0], "pd_query"_id, sql);
}

const FuncSpec drop_table_spec{"dropTable", sig({"self", "tablename"}), "删除表（存在时）。"};

void drop_table(Args& a) {
    Locked locked(a[0]);
    method(attr(a[0], "c"_id), "execute"_id, py::str("drop table if exists " + quoted(a[1])));
}

// (False, e) as execute returned it, but false in a truth test: `if db.execute(...)` must not
// take a failure for a success.
py::object failure(py::handle error) {
    // The tuple constructor takes one iterable, so the pair is passed as a single argument.
    return call(global("_Failure"_id), py::make_tuple(py::bool_(false), error));
}

const FuncSpec execute_spec{"execute", sig({"self", "sql", {"param", nullptr}}),
                            "插入、删除、更新的方法，param 为 list、tuple 或 None（list 时逐项执行 executemany）。\n"
                            "sql 由调用者给出并原样执行：值请用占位符经 param 传入，切勿把值格式化进 SQL 文本。\n"
                            "成功时返回本次调用是否改动了行；失败时返回等于 (False, 异常) 的结果，其真值为假。\n"
                            "不会自动提交，请调用 commit。"};

py::object execute(Args& a) {
    py::handle self = a[0], sql = a[1], param = a[2];
    Locked locked(self);
    // The attribute reads are inside the try as well, so calling this on an object that was never
    // opened gives a failure result and no exception.
    try {
        py::object cursor = attr(self, "c"_id);
        py::object conn = attr(self, "conn"_id);
        // total_changes is a running count for the connection, so the comparison works for one
        // statement and for many. If it goes from 10 to 13, three rows changed and the result is
        // True; an update that matches no row leaves it at 10 and gives False without being a
        // failure.
        py::object before = attr(conn, "total_changes"_id);
        // Only an exact list means many runs: [(1,), (2,)] executes the statement twice with one
        // value each, while the tuple (1, 2) executes it once with two values.
        if (param.is_none()) method(cursor, "execute"_id, sql);
        else if (Py_IS_TYPE(param.ptr(), &PyList_Type)) call(attr(cursor, "executemany"_id), sql, param);
        else call(attr(cursor, "execute"_id), sql, param);
        py::object after = attr(conn, "total_changes"_id);
        set_attr(self, "lastrowid"_id, attr(cursor, "lastrowid"_id));
        return steal(PyObject_RichCompare(after.ptr(), before.ptr(), Py_GT));
    } catch (py::error_already_set& e) {
        // KeyboardInterrupt and SystemExit do not derive from Exception and go on to the caller.
        if (!e.matches(PyExc_Exception)) throw;
        return failure(e.value());
    }
}

// int64 columns become object columns of Python ints, column by column (by position, so
// repeated column names are no trouble).
void int64_as_objects(py::handle frame) {
    py::object dtypes = attr(attr(frame, "dtypes"_id), "iloc"_id);
    py::object columns = attr(frame, "iloc"_id), all = py::slice(py::none(), py::none(), py::none());
    py::handle object_type = reinterpret_cast<PyObject*>(&PyBaseObject_Type);
    Py_ssize_t n = py::len(attr(frame, "columns"_id));
    for (Py_ssize_t i = 0; i < n; ++i) {
        py::int_ at(i);
        if (!equal(getitem(dtypes, at), "int64"_id)) continue;
        py::object column = getitem(columns, py::make_tuple(all, at));
        // isetitem puts a new column in place of the old one. Assigning through iloc may write
        // into the existing int64 array and so lose the object type.
        call(attr(frame, "isetitem"_id), at, method(column, "astype"_id, object_type));
    }
}

const FuncSpec query_spec{"query", sig({"self", "sql", {"param", nullptr}}),
                          "执行查询，返回 pandas DataFrame；未连接时返回 None。\n"
                          "sql 由调用者给出并原样执行：值请用占位符经 param 传入，切勿把值格式化进 SQL 文本。"};

py::object query(Args& a) {
    py::handle self = a[0], sql = a[1], param = a[2];
    Locked locked(self);
    py::object conn = attr(self, "conn"_id);
    // Answered before pandas is asked for, so an unconnected object gives None even where pandas
    // is absent.
    if (conn.is_none()) return py::none();
    py::object read = attr(pandas(), "read_sql_query"_id);
    // params has to be named, because the third positional argument of read_sql_query is
    // index_col. The read goes through the connection, not through the shared cursor c.
    py::object frame = param.is_none() ? call(read, sql, conn) : call(read, {sql, conn}, {{"params"_id, param}});
    int64_as_objects(frame);
    return frame;
}

const FuncSpec pd_query_spec{"pd_query", sig({"self", "sql", {"param", nullptr}}),
                             "同 query：返回 DataFrame，可再用 to_dict 转换为字典。\n"
                             "sql 由调用者给出并原样执行：值请用占位符经 param 传入，切勿把值格式化进 SQL 文本。"};

// Goes through the query attribute, so a subclass that overrides query also changes pd_query and,
// through it, loadTable. The lock is left to query.
py::object pd_query(Args& a) { return call(attr(a[0], "query"_id), a[1], a[2]); }

const FuncSpec fetch_data_spec{"fetchData", sig({"self", "sql", {"param", nullptr}}),
                               "查询方法，返回结果行（元组）的列表；param 可为 None。"};

py::object fetch_data(Args& a) {
    py::handle self = a[0];
    Locked locked(self);
    py::object cursor = attr(self, "c"_id);
    if (a[2].is_none()) method(cursor, "execute"_id, a[1]);
    else call(attr(cursor, "execute"_id), a[1], a[2]);
    // Execute and fetchall must happen under one hold of the lock, or another thread's statement
    // on the same cursor could replace the rows in between. No rows gives an empty list, and SQL
    // errors are raised here, unlike in execute.
    return method(cursor, "fetchall"_id);
}

const FuncSpec fetch_table_names_spec{"fetchTableNames", sig({"self"}), "返回数据库中所有表名的列表（按名称排序）。"};

py::object fetch_table_names(Args& a) {
    Locked locked(a[0]);
    // The type filter leaves out views and indexes. A connection must be open: without one query
    // answers None, which has no name column to take.
    py::object frame = method(a[0], "query"_id, py::str("select name from sqlite_master where type='table' order by name"));
    return method(getitem(frame, "name"_id), "tolist"_id);
}

// ---- the classes ---------------------------------------------------------------------------

py::object make_failure_class() {
    // Equality and unpacking come from tuple. Python asks __bool__ before the length, so this one
    // method is enough to make a two-item tuple false.
    Class cls("_Failure", {reinterpret_cast<PyObject*>(&PyTuple_Type)});
    cls.doc("execute 失败时的结果：等于 (False, 异常)，可照样解包，但在真值判断中为假。")
        .def("__bool__", sig({"self"}), [](Args&) { return py::bool_(false); });
    return cls.make();
}

py::object make_sql_class() {
    // Instances keep their state in ordinary attributes (conn, c, cursor, filename, lastrowid)
    // that open and execute fill in, so subclasses can read them directly.
    Class cls("lumenToolSql");
    cls.doc(kClassDoc)
        .def(init_spec, init)
        .def(open_spec, open)
        .def(commit_spec, commit)
        .def(close_spec, close)
        .def(read_csv_spec, read_csv)
        .def(load_table_spec, load_table)
        .def(drop_table_spec, drop_table)
        .def(execute_spec, execute)
        .def(query_spec, query)
        .def(pd_query_spec, pd_query)
        .def(fetch_data_spec, fetch_data)
        .def(fetch_table_names_spec, fetch_table_names);
    return cls.make();
}

}  // namespace
}  // namespace lk::sqlite

LK_MODULE(sqlite, "lumenkit.lk_api.sqlite") {
    using namespace lk;
    using namespace lk::sqlite;
    m.attr("__doc__") = py::str(kModuleDoc);
    // The methods find os, sqlite3, RLock and pd again by name through global, so these attributes
    // have to keep their names.
    m.attr("os") = import("os");
    m.attr("sqlite3") = import("sqlite3");
    m.attr("RLock") = from_import("threading", "RLock");
    py::object pd = py::none();
    try {
        pd = import("pandas");
    } catch (py::error_already_set& e) {
        // Only a failed import counts as pandas being absent; another error raised while it loads
        // stops this module from loading too.
        if (!e.matches(PyExc_ImportError)) throw;
    }
    m.attr("PANDAS_AVAILABLE") = py::bool_(!pd.is_none());
    m.attr("pd") = pd;

    lk::define(m, write_spec, lk::sqlite::write);
    lk::define(m, dict_factory_spec, dict_factory);
    m.attr("_Failure") = make_failure_class();
    m.attr("lumenToolSql") = make_sql_class();
    lk::define(m, sqlite_spec, lk::sqlite::sqlite);
}
