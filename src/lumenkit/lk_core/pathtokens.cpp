// Media file keys: opaque, expiring keys that stand for file paths, so files are served by key.
#include "lk/kit.hpp"

#include <optional>

namespace lk::pathtokens {

namespace {

// An unchanged existing file gets the same key in every registry and process; anything else a
// fresh random one.
py::object key_for(py::handle media_file) {
    py::object os = lk::import("os");
    if (!lk::truthy(os.attr("path").attr("exists")(media_file)))
        return py::str(lk::global("uuid").attr("uuid4")());
    py::object mtime = os.attr("path").attr("getmtime")(media_file);
    py::object text = py::str(media_file) + py::str("_") + py::str(mtime);
    return lk::import("hashlib").attr("md5")(text.attr("encode")("utf-8")).attr("hexdigest")();
}

py::object init(Args& a) {
    py::object self = a["self"];
    self.attr("_map") = py::dict();
    self.attr("_pathtokens") = py::dict();
    self.attr("cleanup_interval") = a["cleanup_interval"];
    return py::none();
}

py::object add(Args& a) {
    py::object self = a["self"], media_file = a["media_file"];
    py::object key = key_for(media_file);
    py::object map = self.attr("_map");
    if (map.contains(key)) return key;
    py::object expires = lk::global("time").attr("time")() + a["expiration_time"];
    map[key] = py::make_tuple(media_file, expires, a["temp"]);
    self.attr("_pathtokens")[media_file] = key;
    return key;
}

py::object get(Args& a) { return a["self"].attr("_map").attr("get")(a["key"]); }

py::object remove(Args& a) {
    py::object self = a["self"], key = a["key"];
    py::object map = self.attr("_map");
    if (!map.contains(key)) return py::none();
    py::object entry = map[key];
    py::object media_file = entry[py::int_(0)];
    if (lk::equal(entry[py::int_(2)], Py_True)) {
        try {
            lk::global("os").attr("remove")(media_file);
        } catch (py::error_already_set& e) {
            // A temp file that is already gone is as good as removed.
            if (!e.matches(PyExc_FileNotFoundError)) throw;
        }
    }
    map.attr("__delitem__")(key);
    // The path may meanwhile stand for a newer key, which keeps its reverse entry.
    py::object tokens = self.attr("_pathtokens");
    if (tokens.contains(media_file) && lk::equal(tokens[media_file], key)) tokens.attr("__delitem__")(media_file);
    return py::none();
}

// Every expired key is tried; a key whose delete fails stays for the next sweep, and the first
// such error is raised once the others are done.
py::object sweep(Args& a) {
    py::object self = a["self"];
    py::object now = lk::global("time").attr("time")();
    py::list expired;
    for (auto kv : py::iter(self.attr("_map").attr("items")())) {
        py::object entry = py::reinterpret_borrow<py::object>(kv)[py::int_(1)];
        if (lk::check(PyObject_RichCompareBool(entry[py::int_(1)].ptr(), now.ptr(), Py_LT)))
            expired.append(py::reinterpret_borrow<py::object>(kv)[py::int_(0)]);
    }
    std::optional<py::error_already_set> first_error;
    for (auto key : expired) {
        try {
            self.attr("delete")(key);
        } catch (py::error_already_set& e) {
            if (!e.matches(PyExc_Exception)) throw;
            if (!first_error) first_error.emplace(std::move(e));
        }
    }
    if (first_error) throw *first_error;
    return py::none();
}

py::object make_class() {
    py::dict ns;
    ns["__doc__"] = py::str(
        "媒体文件密钥表：用不透明的密钥代替文件路径，密钥在有效期内有效。\n\n"
        "用法:\n"
        "    key = file_key_map.add(\"/tmp/a.wav\", expiration_time=600, temp=True)\n"
        "    file_key_map.get(key)       # (路径, 过期时间, 是否临时文件)\n"
        "    file_key_map.delete(key)    # 临时文件同时从磁盘删除");
    ns["__init__"] = lk::function(
        {"__init__", lk::sig({"self", {"cleanup_interval", 600}}),
         "参数:\n    cleanup_interval: 清理间隔（秒），仅保存", "FileKeyMap.__init__"},
        init);
    ns["add"] = lk::function(
        {"add", lk::sig({"self", "media_file", {"expiration_time", 1200}, {"temp", false}}),
         "为文件生成密钥并返回。\n\n"
         "已存在的文件：密钥为路径与修改时间的 MD5，同一文件再次添加得到同一密钥（不延长有效期）；\n"
         "不存在的路径：每次生成新的 UUID4。\n\n"
         "参数:\n    media_file: 文件路径\n    expiration_time: 有效期（秒）\n    temp: 是否为临时文件（删除密钥时一并删除文件）",
         "FileKeyMap.add"},
        add);
    ns["get"] = lk::function(
        {"get", lk::sig({"self", "key"}), "返回密钥对应的 (路径, 过期时间, 是否临时文件)，未登记时返回 None",
         "FileKeyMap.get"},
        get);
    ns["delete"] = lk::function(
        {"delete", lk::sig({"self", "key"}), "删除密钥；临时文件同时从磁盘删除", "FileKeyMap.delete"}, remove);
    ns["_cleanup_expired_keys"] = lk::function(
        {"_cleanup_expired_keys", lk::sig({"self"}), "删除所有已过期的密钥", "FileKeyMap._cleanup_expired_keys"}, sweep);
    return lk::make_class("FileKeyMap", py::make_tuple(py::handle((PyObject*)&PyBaseObject_Type)), ns);
}

}  // namespace

}  // namespace lk::pathtokens

LK_MODULE(pathtokens, "lumenkit.lk_core.pathtokens") {
    m.attr("__doc__") = py::str("媒体文件密钥：FileKeyMap 与模块级的 file_key_map。");
    m.attr("uuid") = lk::import("uuid");
    m.attr("time") = lk::import("time");
    m.attr("os") = lk::import("os");
    py::object cls = lk::pathtokens::make_class();
    m.attr("FileKeyMap") = cls;
    m.attr("file_key_map") = cls();
}
