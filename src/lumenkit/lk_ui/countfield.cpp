// Number field: step buttons around a number, its precision taken from the step. A value text
// beginning with "@" is the session's to resolve: the browser's value never overwrites it.
#include "lk/kit.hpp"

#include <string_view>

namespace lk::countfield {
namespace {

namespace component = lk::component;
using component::Into;
using component::WriteBack;
using py::object;

const Text kTemplate = R"vue(
    <el-input-number v-model="data.value"
        :disabled = "data.disabled"
        :min = "data.min"
        :max = "data.max"
        :step = "data.step"
        :step-strictly = "data.step_strictly"
        :precision = "data.precision"
        :size = "data.size"
        :readonly = "data.readonly"
        :controls = "data.controls"
        :controls-position = "data.controls_position"
        :name = "data.name"
        :placeholder = "data.placeholder"
        :disabled-scientific = "data.disabled_scientific"
        :align = "data.align"
        \@change="(value) => onserver('onchange', value)" />
    )vue";

// Decimal places of a float as decimal.Decimal(repr(step)) counts them: the digits after the
// point less the exponent ("1.5e-07" gives 8, "2.0" gives 1, "1e+16" and "inf" give 0).
long decimal_places(double step) {
    char* text = PyOS_double_to_string(step, 'r', 0, Py_DTSF_ADD_DOT_0, nullptr);
    if (!text) throw py::error_already_set();
    std::string_view s(text);
    auto e = s.find('e');
    std::string_view mantissa = s.substr(0, e);
    auto point = mantissa.find('.');
    long places = point == std::string_view::npos ? 0 : long(mantissa.size() - point - 1);
    if (e != std::string_view::npos) places -= std::strtol(text + e + 1, nullptr, 10);
    PyMem_Free(text);
    return places > 0 ? places : 0;
}

const FuncSpec countfield_spec{"countfield", sig({"**kwargs"})};

object countfield(Args& a) {
    py::dict kw = a.kwargs();
    object data = component::data_from(kw);
    object zero = py::int_(0);
    component::fill(data, kw, {
        {"disabled"_id, Py_False},
        {"min"_id, zero},
        {"max"_id, py::int_(100)},
        {"step"_id, py::int_(1)},
        {"step_strictly"_id, Py_False},
        {"precision"_id, zero},
        {"size"_id, ""_id},
        {"readonly"_id, Py_False},
        {"controls"_id, Py_True},
        {"controls_position"_id, ""_id},
        {"name"_id, ""_id},
        {"placeholder"_id, ""_id},
        {"value"_id, zero},
        {"disabled_scientific"_id, Py_False},
        {"align"_id, "center"_id},
    });

    object step = getitem(data, "step"_id);
    if (PyFloat_Check(step.ptr()) && equal(getitem(data, "precision"_id), zero))
        setitem(data, "precision"_id, py::int_(decimal_places(PyFloat_AS_DOUBLE(step.ptr()))));
    object value = getitem(data, "value"_id);
    bool session_controlled = PyUnicode_Check(value.ptr()) && PyUnicode_GET_LENGTH(value.ptr()) > 0 &&
                              PyUnicode_READ_CHAR(value.ptr(), 0) == '@';

    component::SoleHandler<WriteBack> myonchange(
        "onchange"_id, "myonchange", "countfield.<locals>.myonchange",
        WriteBack{.key = "value"_id,
                  .callback = component::option(kw, "onchange"_id, Py_None),
                  .into = Into::data,
                  .skip_write = session_controlled});
    return myonchange.bound(component::vuetify(kTemplate, {{"data"_id, data}, {"handlers"_id, myonchange.handlers}}));
}

}  // namespace
}  // namespace lk::countfield

LK_MODULE(countfield, "lumenkit.lk_ui.countfield") {
    m.attr("vuetify") = lk::from_import("lk_core", "vuetify");
    lk::define(m, lk::countfield::countfield_spec, lk::countfield::countfield);
}
