// Audio player: a component of kind "soundpane" that the front end renders itself. Its handle's
// properties read and write the live record and its methods command this one player; live PCM
// goes to the browser as binary frames, announced by "audio_metadata"; and AudioStreamWriter
// buffers a PCM stream, evens out its loudness as it plays, and records it to a WAV file.
// Each subject is a part under soundpane/; this file is the module body.
#include "soundpane/player.hpp"
#include "soundpane/writer.hpp"

LK_MODULE(soundpane, "lumenkit.lk_ui.soundpane") {
    using namespace lk::soundpane;
    m.attr("urlparse") = lk::from_import("urllib.parse", "urlparse");
    lk::from_import_into(m, "lk_core", {"getcm", "send_message", "send_binary_message"});
    m.attr("props") = lk::from_import("lk_core.component", "props");
    m.attr("convertPath2Url") = lk::from_import("lk_core.utils", "convertPath2Url");
    m.attr("time") = lk::import("time");
    m.attr("AudioStreamWriter") = make_audio_stream_writer();
    lk::define(m, url_type_spec, url_type);
    lk::define(m, soundpane_spec, soundpane);
}
