"""lk_api.sqlite: one database file behind one connection and cursor, queries through pandas."""
import importlib
import inspect
import sqlite3
import threading

import pandas as pd
import pytest

module = importlib.import_module("lumenkit.lk_api.sqlite")
lumenToolSql, sqlite = module.lumenToolSql, module.sqlite


@pytest.fixture
def db_path(tmp_path):
    path = tmp_path / "app.db"
    sqlite3.connect(path).close()
    return str(path)


@pytest.fixture
def db(db_path):
    helper = sqlite(db_path)
    helper.execute("create table people (name text, age integer)")
    yield helper
    helper.conn.close()


def rows_on_disk(db_path, sql="select * from people"):
    """What another connection sees: only committed rows."""
    with sqlite3.connect(db_path) as other:
        return other.execute(sql).fetchall()


def test_signatures():
    assert [str(inspect.signature(getattr(lumenToolSql, name))) for name in
            ("__init__", "open", "read_csv", "loadTable", "dropTable", "execute", "fetchTableNames")] == [
        "(self, dbfile=None)", "(self, filename)", "(self, csvfile, table_name=None)", "(self, table_name)",
        "(self, tablename)", "(self, sql, param=None)", "(self)"]
    assert str(inspect.signature(sqlite)) == "(dbfile=None)"
    assert lumenToolSql.__doc__.startswith("lumenToolSql for sqlite3")
    for name in ("execute", "query", "pd_query"):
        assert "param" in getattr(lumenToolSql, name).__doc__


# ---- no connection --------------------------------------------------------------------------

@pytest.mark.parametrize("make", [sqlite, lumenToolSql, lambda: sqlite(None)])
def test_without_a_file(make):
    helper = make()
    assert type(helper) is lumenToolSql and helper.conn is None and not hasattr(helper, "filename")
    assert helper.query("select 1") is None and helper.pd_query("select 1") is None
    assert helper.loadTable("t") is None
    result = helper.execute("select 1")
    assert result == (False, result[1]) and isinstance(result[1], AttributeError) and not result
    for call in (helper.commit, helper.close, lambda: helper.dropTable("t"), lambda: helper.fetchData("select 1")):
        with pytest.raises(AttributeError):
            call()
    with pytest.raises(TypeError):
        helper.fetchTableNames()


@pytest.mark.parametrize("name", ["missing.db", "no/such/folder/app.db"])
def test_a_missing_file_is_not_created(tmp_path, monkeypatch, capsys, name):
    monkeypatch.chdir(tmp_path)
    helper = sqlite(name)
    assert capsys.readouterr().out == f"not find file of {name}\n"
    assert helper.conn is None and helper.filename == name and not hasattr(helper, "c")
    assert list(tmp_path.iterdir()) == []


def test_a_failed_open_keeps_the_connection(db, tmp_path):
    conn = db.conn
    assert db.open(str(tmp_path / "other.db")) is False
    assert db.conn is conn and db.filename == str(tmp_path / "other.db")
    assert db.fetchData("select count(*) from people") == [(0,)]


def test_a_second_open_closes_the_earlier_connection(db, db_path, tmp_path):
    earlier, earlier_cursor = db.conn, db.c
    other = tmp_path / "other.db"
    sqlite3.connect(other).close()
    assert db.open(str(other)) is True
    assert db.conn is not earlier and db.cursor is db.c and db.c is not earlier_cursor
    with pytest.raises(sqlite3.ProgrammingError):
        earlier.execute("select 1")
    assert db.fetchTableNames() == []


def test_pathlike_file(db_path, capsys):
    import pathlib
    helper = sqlite(pathlib.Path(db_path))
    assert helper.fetchData("select 1") == [(1,)]
    assert sqlite(pathlib.Path(db_path + ".missing")).conn is None
    assert capsys.readouterr().out == f"not find file of {db_path}.missing\n"


# ---- execute --------------------------------------------------------------------------------

class Params(list):
    pass


@pytest.mark.parametrize("sql, param, rows", [
    ("insert into people values (?, ?)", [("ann", 30), ("bob", 40)], [("ann", 30), ("bob", 40)]),
    ("insert into people values (?, ?)", ("ann", 30), [("ann", 30)]),
    ("insert into people values (:n, :a)", {"n": "cy", "a": 5}, [("cy", 5)]),
    # A list subclass is one statement's parameters, not many.
    ("insert into people values (?, ?)", Params(["dee", 7]), [("dee", 7)]),
    ("insert into people values ('eve', 1)", None, [("eve", 1)]),
])
def test_execute_parameter_forms(db, db_path, sql, param, rows):
    assert db.execute(sql, param) is True
    db.commit()
    assert rows_on_disk(db_path) == rows


def test_execute_reports_this_calls_changes(db):
    assert db.execute("update people set age = 1") is False          # nothing to change yet
    assert db.execute("insert into people values (?, ?)", ("ann", 30)) is True
    assert db.lastrowid == 1
    assert db.execute("update people set age = 2 where name = ?", ("nobody",)) is False
    assert db.execute("delete from people where name = ?", ("ann",)) is True
    assert db.execute("create table other (x)") is False


@pytest.mark.parametrize("sql, param, error", [
    ("insert into nowhere values (1)", None, sqlite3.OperationalError),
    ("insert into people values (?, ?)", ("only one",), sqlite3.ProgrammingError),
    ("not sql at all", None, sqlite3.OperationalError),
])
def test_a_failure_is_false_and_unpacks_as_false_and_the_error(db, sql, param, error):
    db.execute("insert into people values (?, ?)", ("ann", 30))
    result = db.execute(sql, param)
    ok, e = result
    assert ok is False and type(e) is error and result == (False, e) and isinstance(result, tuple)
    assert not result and bool(result) is False
    assert db.lastrowid == 1


def test_execute_does_not_commit(db, db_path):
    db.execute("insert into people values (?, ?)", ("ann", 30))
    assert rows_on_disk(db_path) == []
    db.commit()
    assert rows_on_disk(db_path) == [("ann", 30)]


def test_after_close_statements_fail(db):
    db.close()
    result = db.execute("select 1")
    assert not result and isinstance(result[1], sqlite3.ProgrammingError)


# ---- queries --------------------------------------------------------------------------------

def test_query_turns_int64_columns_into_python_ints(db):
    db.execute("insert into people values (?, ?)", [("ann", 30), ("bob", 41)])
    db.execute("create table m (x real, y integer, z integer)")
    db.execute("insert into m values (?, ?, ?)", [(1.5, 1, None), (2.5, 2, 3)])
    frame = db.query("select * from people where age > ?", (0,))
    assert list(frame.dtypes.astype(str)) == ["object", "object"]
    assert frame.to_dict("records") == [{"name": "ann", "age": 30}, {"name": "bob", "age": 41}]
    assert all(type(v) is int for v in frame["age"])
    mixed = db.pd_query("select * from m")
    assert list(mixed.dtypes.astype(str)) == ["float64", "object", "float64"]
    # Repeated column names are converted by position.
    same = db.query("select age, age from people")
    assert [type(v) for v in same.iloc[0]] == [int, int]


def test_a_query_error_propagates(db):
    with pytest.raises(Exception, match="no such table"):
        db.query("select * from nowhere")


def test_fetch_data_and_table_names(db):
    assert db.fetchData("select 1") == [(1,)]
    assert db.fetchData("select ? + 1", (1,)) == [(2,)]
    db.execute("create table a (x)")
    assert db.fetchTableNames() == ["a", "people"]


def test_table_names_of_an_empty_database(db_path):
    assert sqlite(db_path).fetchTableNames() == []


@pytest.mark.parametrize("name", ["plain", "with space", 'quo"te', "semi; drop table keep; --", "表"])
def test_load_and_drop_take_the_name_as_one_identifier(db, name):
    quoted = '"' + name.replace('"', '""') + '"'
    db.execute(f"create table {quoted} (v integer)")
    db.execute("create table keep (v)")
    db.execute(f"insert into {quoted} values (?)", [(5,), (6,)])
    frame = db.loadTable(name)
    assert list(frame.columns) == ["rowid", "v"] and frame.values.tolist() == [[1, 5], [2, 6]]
    db.dropTable(name)
    assert db.fetchTableNames() == ["keep", "people"]
    db.dropTable(name)      # no longer there: nothing happens


def test_dict_factory(db):
    db.execute("insert into people values (?, ?)", ("ann", 30))
    cursor = db.conn.cursor()
    cursor.row_factory = module.dict_factory
    assert cursor.execute("select name, age as years from people").fetchall() == [{"name": "ann", "years": 30}]
    assert db.fetchData("select name from people") == [("ann",)]     # never installed on the helper


def test_write(capsys):
    assert module.write("hello") is None and capsys.readouterr().out == "hello\n"


# ---- CSV import -----------------------------------------------------------------------------

@pytest.fixture
def csv_file(tmp_path):
    def make(text, name="people.csv"):
        path = tmp_path / "data" / name
        path.parent.mkdir(exist_ok=True)
        path.write_text(text, encoding="utf-8")
        return str(path)
    return make


def test_read_csv_appends_to_the_table_of_the_file_name(db, db_path, csv_file):
    path = csv_file("name,age\nann,30\nbob,41\n", name="staff.csv")
    db.read_csv(path)
    db.read_csv(path)
    assert rows_on_disk(db_path, "select * from staff") == [("ann", 30), ("bob", 41)] * 2
    db.read_csv(path, table_name="people")
    assert db.fetchData("select * from people") == [("ann", 30), ("bob", 41)]


@pytest.mark.parametrize("text, error", [
    ('name,age\n"ann,30\n', pd.errors.ParserError),          # an unclosed quote
    ("", pd.errors.EmptyDataError),
])
def test_a_csv_that_does_not_parse_writes_nothing(db, db_path, csv_file, text, error):
    db.execute("insert into people values (?, ?)", ("pending", 1))
    with pytest.raises(error):
        db.read_csv(csv_file(text))
    db.commit()
    assert rows_on_disk(db_path) == [("pending", 1)]


def test_a_statement_failing_halfway_through_an_import_loses_nothing_else(db, db_path, csv_file):
    db.execute("create table ids (id integer primary key, label text)")
    db.execute("insert into people values (?, ?)", ("pending", 1))       # not committed yet
    with pytest.raises(sqlite3.IntegrityError):
        db.read_csv(csv_file("id,label\n1,a\n2,b\n1,again\n", name="ids.csv"))
    # None of the import's rows, and the statement before it still there.
    assert db.fetchData("select * from ids") == []
    assert rows_on_disk(db_path) == [("pending", 1)]


def test_read_csv_of_a_missing_file(db, tmp_path):
    with pytest.raises(FileNotFoundError):
        db.read_csv(str(tmp_path / "nope.csv"))


# ---- dispatch through self, and one object from many threads ---------------------------------

def test_a_subclass_overrides_any_method(db_path):
    seen = []

    class Audited(lumenToolSql):
        def open(self, filename):
            seen.append(("open", filename))
            return super().open(filename)

        def query(self, sql, param=None):
            seen.append(("query", sql))
            return super().query(sql, param)

    helper = Audited(db_path)
    helper.execute("create table t (x)")
    assert helper.fetchTableNames() == ["t"]
    assert list(helper.loadTable("t").columns) == ["rowid", "x"]
    assert seen == [("open", db_path), ("query", "select name from sqlite_master where type='table' order by name"),
                    ("query", 'select rowid, * from "t"')]


def test_a_per_instance_override_is_used_too(db):
    db.query = lambda sql, param=None: "mine"
    assert db.pd_query("select 1") == "mine"


def test_methods_are_serialised_over_the_shared_cursor(db):
    errors = []

    def worker(n):
        try:
            for i in range(200):
                value = n * 1000 + i
                got = db.fetchData("select ?", (value,))
                if got != [(value,)]:
                    errors.append((value, got))
                db.execute("insert into people values (?, ?)", (str(n), i))
        except Exception as e:        # pragma: no cover - reported below
            errors.append(e)

    threads = [threading.Thread(target=worker, args=(n,)) for n in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert errors == []
    assert db.fetchData("select count(*) from people") == [(800,)]


def test_headless_example_round_trips_rows(headless_output):
    out = headless_output
    section = out.split("== the SQLite helper\n", 1)[1].split("\n\n")[0].splitlines()
    assert section == [
        "insert changed rows: True, tables: ['fruit']",
        "in stock: [{'name': 'apple', 'stock': 120}, {'name': 'pear', 'stock': 40}]",
        "a failing statement: (False, OperationalError('no such table: nowhere')), true in an if: False"]
