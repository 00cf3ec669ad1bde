// What every part of pagewire shares: the module globals it reaches the runtime through.
#pragma once

#include "lk/kit.hpp"

#include <optional>
#include <pythread.h>
#include <string>
#include <utility>
#include <vector>

namespace lk::pagewire {
namespace {

py::object myprint() { return global("myprint"_id); }
py::object getcm() { return call(global("getcm"_id)); }
py::object current_client() { return call(global("get_context_var"_id), global("ctx_clientid"_id)); }

// `send_message(func, data)` as the module binds it now (a test may replace it).
void send(const char* func, py::handle data) { call(global("send_message"_id), py::str(func), data); }

py::object id_of(py::handle o) { return steal(PyLong_FromVoidPtr(o.ptr())); }

}  // namespace
}  // namespace lk::pagewire
