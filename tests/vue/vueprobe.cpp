// Test-only module: calls the component base from C++, as the component modules do, so that the
// Vue check's tests can send a text down the road a module's template takes.
#include "lk/kit.hpp"

LK_MODULE(vueprobe, "vueprobe") {
    using namespace lk;
    // relay(base, *args, **kwargs): base(*args, **kwargs), with no Python frame in between.
    m.attr("relay") = function({"relay", sig({"base", "*args", "**kwargs"})}, [](Args& a) {
        return py::reinterpret_steal<py::object>(
            check(PyObject_Call(a["base"].ptr(), a.varargs().ptr(), a.kwargs().ptr())));
    });
}
