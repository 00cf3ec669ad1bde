// Media file keys: opaque, expiring keys that stand for file paths, so files are served by key.
#include "lk/kit.hpp"

#include <optional>

namespace lk::pathtokens {

namespace {

// An unchanged existing file gets the same key in every registry and process; anything else a
// fresh random one.
py::object key_for(py::handle media_file) {
    py::object path = attr(lk::import("os"), "path"_id);
    // A missing path has no modification time to hash, so this check comes before getmtime and
    // answers with the text of a random UUID.
    if (!truthy(method(path, "exists"_id, media_file))) return str_of(method(lk::global("uuid"_id), "uuid4"_id));
    py::object mtime = method(path, "getmtime"_id, media_file);
    // The hashed text joins path and modification time, as in "/tmp/a.wav_1700000000.5". Rewriting
    // the file changes the time and so the key, and a path object hashes like its own text.
    py::object text = concat({str_of(media_file), py::str("_"), str_of(mtime)});
    py::object digest = method(lk::import("hashlib"), "md5"_id, method(text, "encode"_id, py::str("utf-8")));
    return method(digest, "hexdigest"_id);
}

const FuncSpec init_spec{
    "__init__", sig({"self", {"cleanup_interval", 600}}),
    "参数:\n    cleanup_interval: 清理间隔（秒），仅保存"};

void init(Args& a) {
    py::handle self = a[0];
    set_attr(self, "_map"_id, py::dict());
    set_attr(self, "_pathtokens"_id, py::dict());
    set_attr(self, "cleanup_interval"_id, a["cleanup_interval"]);
}

const FuncSpec add_spec{
    "add", sig({"self", "media_file", {"expiration_time", 1200}, {"temp", false}}),
    "为文件生成密钥并返回。\n\n"
    "已存在的文件：密钥为路径与修改时间的 MD5，同一文件再次添加得到同一密钥（不延长有效期）；\n"
    "不存在的路径：每次生成新的 UUID4。\n\n"
    "参数:\n    media_file: 文件路径\n    expiration_time: 有效期（秒）\n    temp: 是否为临时文件（删除密钥时一并删除文件）"};

py::object add(Args& a) {
    py::handle self = a[0], media_file = a["media_file"];
    py::object key = key_for(media_file);
    py::object map = attr(self, "_map"_id);
    // A known key keeps its whole first entry: neither the expiry nor the temp flag of this second
    // call is stored.
    if (contains(map, key)) return key;
    // The expiry is an absolute clock time: added at 1000.0 with the default 1200, the entry
    // expires at 2200.0.
    py::object expires = steal(PyNumber_Add(method(lk::global("time"_id), "time"_id).ptr(), a["expiration_time"].ptr()));
    // remove and sweep read this tuple by position: 0 is the path, 1 the expiry, 2 the temp flag.
    // Callers of get receive the same tuple, so its order is part of the interface.
    setitem(map, key, py::make_tuple(media_file, expires, a["temp"]));
    setitem(attr(self, "_pathtokens"_id), media_file, key);
    return key;
}

const FuncSpec get_spec{"get", sig({"self", "key"}),
                        "返回密钥对应的 (路径, 过期时间, 是否临时文件)，未登记时返回 None"};

// The stored tuple is returned as it is; its expiry is not compared with the clock here.
py::object get(Args& a) { return method(attr(a[0], "_map"_id), "get"_id, a["key"]); }

const FuncSpec remove_spec{"delete", sig({"self", "key"}), "删除密钥；临时文件同时从磁盘删除"};

void remove(Args& a) {
    py::handle self = a[0], key = a["key"];
    py::object map = attr(self, "_map"_id);
    // An unknown key is ignored, so a second delete of the same key does nothing.
    if (!contains(map, key)) return;
    py::object entry = getitem(map, key);
    py::object media_file = getitem(entry, py::int_(0));
    // The flag is compared with True, not tested for truth: 1 deletes the file, while a text such
    // as "yes" does not.
    if (equal(getitem(entry, py::int_(2)), Py_True)) {
        try {
            method(lk::global("os"_id), "remove"_id, media_file);
        } catch (py::error_already_set& e) {
            // A temp file that is already gone is as good as removed.
            if (!e.matches(PyExc_FileNotFoundError)) throw;
        }
    }
    // The entry goes after the file. If the file cannot be removed, the error leaves first and the
    // key stays registered for another try.
    check(PyObject_DelItem(map.ptr(), key.ptr()));
    // The path may meanwhile stand for a newer key, which keeps its reverse entry.
    py::object tokens = attr(self, "_pathtokens"_id);
    // Suppose a path got K1, was modified and then got K2: deleting K1 finds K2 here and leaves
    // it.
    if (contains(tokens, media_file) && equal(getitem(tokens, media_file), key))
        check(PyObject_DelItem(tokens.ptr(), media_file.ptr()));
}

const FuncSpec sweep_spec{"_cleanup_expired_keys", sig({"self"}), "删除所有已过期的密钥"};

// Every expired key is tried; a key whose delete fails stays for the next sweep, and the first
// such error is raised once the others are done.
void sweep(Args& a) {
    py::handle self = a[0];
    py::object now = method(lk::global("time"_id), "time"_id);
    // Keys are gathered first because delete shrinks the map, and a dict must not change size
    // while it is iterated.
    py::list expired;
    for (py::handle kv : py::iter(method(attr(self, "_map"_id), "items"_id))) {
        py::object entry = getitem(kv, py::int_(1));
        // The comparison is strict: an entry whose expiry equals the current time stays until a
        // later sweep.
        if (check(PyObject_RichCompareBool(getitem(entry, py::int_(1)).ptr(), now.ptr(), Py_LT)))
            expired.append(getitem(kv, py::int_(0)));
    }
    std::optional<py::error_already_set> first_error;
    for (py::handle key : expired) {
        try {
            method(self, "delete"_id, key);
        } catch (py::error_already_set& e) {
            // KeyboardInterrupt and SystemExit are not Exceptions and end the sweep at once.
            if (!e.matches(PyExc_Exception)) throw;
            if (!first_error) first_error.emplace(std::move(e));
        }
    }
    if (first_error) throw *first_error;
}

py::object make_file_key_map() {
    Class cls("FileKeyMap", {(PyObject*)&PyBaseObject_Type});
    cls.doc("媒体文件密钥表：用不透明的密钥代替文件路径，密钥在有效期内有效。\n\n"
            "用法:\n"
            "    key = file_key_map.add(\"/tmp/a.wav\", expiration_time=600, temp=True)\n"
            "    file_key_map.get(key)       # (路径, 过期时间, 是否临时文件)\n"
            "    file_key_map.delete(key)    # 临时文件同时从磁盘删除")
        .def(init_spec, init)
        .def(add_spec, add)
        .def(get_spec, get)
        .def(remove_spec, remove)
        .def(sweep_spec, sweep);
    return cls.make();
}

}  // namespace

}  // namespace lk::pathtokens

LK_MODULE(pathtokens, "lumenkit.lk_core.pathtokens") {
    m.attr("__doc__") = py::str("媒体文件密钥：FileKeyMap 与模块级的 file_key_map。");
    m.attr("uuid") = lk::import("uuid");
    m.attr("time") = lk::import("time");
    m.attr("os") = lk::import("os");
    py::object cls = lk::pathtokens::make_file_key_map();
    m.attr("FileKeyMap") = cls;
    // The shared instance is built while the module loads, with the default cleanup_interval of
    // 600.
    m.attr("file_key_map") = lk::call(cls);
}
