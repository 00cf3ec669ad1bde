// The page API that page scripts use as `lk`: the send queue and its sender, pages and refresh,
// threaded callbacks, notifications, markup and styles, plug-ins, containers, localStorage.
// Each subject is a part under pagewire/; this file is the module body.
#include "pagewire/channel.hpp"
#include "pagewire/containers.hpp"
#include "pagewire/display.hpp"
#include "pagewire/markup.hpp"
#include "pagewire/pages.hpp"
#include "pagewire/threads.hpp"
#include "pagewire/widgets.hpp"

namespace lk::pagewire {
namespace {

// The component functions of lk_ui that the page API hands on under the same names.
const char* const kUiNames[] = {
    "affix", "anchor", "audio", "soundpane", "wave_audio", "autocomplete", "avatar", "badge",
    "breadcrumb", "button", "button_group", "button_toggle", "card", "section", "container",
    "carousel", "checkbox", "checkboxes", "huewell", "collapse", "columns", "panes",
    "descriptions", "dialog", "divider", "empty", "grid", "markuppane", "icon", "icon_with_bg",
    "image", "input", "text_input", "textarea", "countfield", "link", "choicerows", "markdown",
    "md", "menu", "modalnote", "overlay", "panel", "yesnotip", "radio", "rate", "row", "col",
    "center", "picklist", "slider", "space", "splitter", "switch", "table", "rowpager", "tabs",
    "text", "timer", "video", "upload", "alert", "write", "plot", "tag"};

}  // namespace

// Bound in this order: a later binding replaces a same-named earlier one (the runtime's
// send_message, say).
void define(py::module_& m) {
    // Bound as module attributes because functions of the page API look names up at run time: the
    // sender, for one, finds `asyncio` through `global`.
    for (const char* name : {"copy", "json", "asyncio", "gc", "inspect", "re"}) m.attr(name) = import(name);
    // Needed further down, where `when` is wrapped.
    m.attr("contextmanager") = from_import("contextlib", "contextmanager");

    // Comes before the aliases and calls below, which read `State`, `vuetify` and `get_storage`
    // from the module. Placed later, it could also overwrite the page API's own functions.
    star_import(m, "lk_core");

    // A second name for the same object, not a copy.
    m.attr("state") = m.attr("State");
    from_import_into(m, "lk_core.main", {"clear_components_by_clientid", "LocalStorage"});
    from_import_into(m, "lk_core.container", {"inner_context"});
    from_import_into(m, "lk_core.base", {"base", "Event"});
    from_import_into(m, "lk_core.print", {"myprint"});
    // Takes whatever `vuetify` is bound to at this point; rebinding `vuetify` later would not
    // change `template`.
    m.attr("template") = m.attr("vuetify");
    from_import_into(m, "lk_core.vuetify", {"loadvue"});

    lk::define(m, local_storage_spec, local_storage);
    lk::define(m, execute_func_with_error_handling_spec, execute_func_with_error_handling);

    // Runs after the star import, so a component function wins over a runtime name spelled the
    // same. A new component must be added to the list above to be reachable from here.
    for (const char* name : kUiNames) m.attr(name) = from_import("lk_ui", name);

    // Called once, while the module loads; page scripts then share the one result as `storage`.
    m.attr("storage") = method(m, "get_storage"_id);

    lk::define(m, my_error_handle_spec, my_error_handle);
    m.attr("wraps") = from_import("functools", "wraps");
    lk::define(m, mywrapper2_spec, mywrapper2);
    m.attr("mymodules") = make_mymodules();
    // `mymodules` is the class and `modules` its single instance made here, so the class has to be
    // bound first.
    m.attr("modules") = call(m.attr("mymodules"));

    lk::define(m, get_true_clientid_spec, get_true_clientid);
    lk::define(m, get_socket_spec, get_socket);
    lk::define(m, clear_page_cm_spec, clear_page_cm);
    lk::define(m, restore_page_cm_spec, restore_page_cm);
    m.attr("ObservableDict") = make_observable_dict();
    lk::define(m, update_style_with_defaults_spec, update_style_with_defaults);
    lk::define(m, html_spec, html);
    lk::define(m, css_spec, css);
    lk::define(m, get_namespace_spec, get_namespace);
    lk::define(m, component_spec, component);
    lk::define(m, openpage_spec, openpage);
    lk::define(m, reload_page_spec, reload_page);
    lk::define(m, refresh_spec, refresh);
    lk::define(m, refresh_page_spec, refresh_page);
    lk::define(m, refresh_page_as_spec, refresh_page_as);
    // This binds a class, not a function: each call in a page script creates a sidebar object.
    m.attr("sidebar") = make_sidebar();
    lk::define(m, testit_spec, testit);
    // `when` is a generator function; the wrapper turns it into something a with statement
    // accepts. The bare generator is not bound under any name.
    m.attr("when") = call(m.attr("contextmanager"), function(when_spec, when));
    lk::define(m, title_spec, title);
    lk::define(m, anchor_point_spec, anchor_point);

    // One queue serves all clients, since each item carries its own socket. The senders and the
    // background task look it up by this name on every use, so all of them must find the same
    // object.
    m.attr("message_queue") = method(m.attr("asyncio"), "Queue"_id);

    // Binding the task does not start it. Until it runs on a loop, messages only collect in the
    // queue.
    lk::define(m, background_send_task_spec, background_send_task);
    lk::define(m, send_message_spec, send_message);
    lk::define(m, send_binary_message_spec, send_binary_message);
    // Three function objects share one implementation, signature and doc text; only the name
    // differs. Whichever is called, the command sent to the browser is "experimental_js".
    for (const char* name : {"experimental_js", "exec_js", "eval_js"})
        lk::define(m, {name, experimental_js_spec.sig, experimental_js_spec.doc}, experimental_js);

    // Replaces any `message` bound earlier, such as one from the star import.
    from_import_into(m, "lk_api.message", {"message"});

    m.attr("_batch_pending") = py::dict();  // client id -> pending show/hide ids
    lk::define(m, print_line_spec, print_line);
    lk::define(m, notify_spec, notify);
    lk::define(m, show_spec, show);
    lk::define(m, hide_spec, hide);
    lk::define(m, batch_process_spec, batch_process);
    lk::define(m, debug_spec, debug);
    lk::define(m, system_api_spec, system_api);
    lk::define(m, thread_spec, thread);
    lk::define(m, group_spec, group);
    lk::define(m, page_background_spec, page_background);
    lk::define(m, theme_spec, theme);

    // Limits what `from lumenkit.pagewire import *` brings in to these five names. Everything else
    // bound above is still reachable as an attribute. Each listed name must exist in the module,
    // or that star import raises AttributeError.
    py::list all;
    for (const char* name : {"send_message", "experimental_js", "exec_js", "eval_js", "loadvue"}) all.append(name);
    m.attr("__all__") = all;
}

}  // namespace lk::pagewire

// The macro supplies the module object `m`; all the binding happens in `define`.
LK_MODULE(pagewire, "lumenkit.pagewire") { lk::pagewire::define(m); }
