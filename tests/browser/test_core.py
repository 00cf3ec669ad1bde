"""The component base and the reactive layer in the browser: a template component's event and
push, a template-kind component's edits synced back, a single-file component's bridge, and a
state bound to a property that a browser event changes."""
import importlib

import lumenkit as lk

template_kind = importlib.import_module("lumenkit.lk_core.template").template

COUNTER = """
<div class="counter">
  <span class="n">{{ data.n }}</span>
  <button class="inc" \\@click="onserver('inc', data.n)">+</button>
</div>"""


def test_event_reaches_the_handler_and_its_push_is_shown(client, show, calls):
    seen = calls()

    def inc(event):
        seen(event)
        counter.n = event.value + 1     # pushes the record again

    counter = lk.vuetify(COUNTER, data={"n": 1}, handlers={"inc": inc})
    page = show()
    assert page.errors == []
    assert page.html(".n") == '<span class="n">1</span>'
    assert page.click(".inc") == [(counter.id, "inc", 1)]
    assert seen == [1] and counter.n == 2
    assert page.html(".n") == '<span class="n">2</span>'
    assert page.data(counter) == {"n": 2}
    page.click(".inc")
    assert seen == [1, 2] and page.html(".n") == '<span class="n">3</span>'
    assert page.errors == []


def test_template_kind_edits_are_synced_into_the_server_data(client, show):
    handle = template_kind('<input class="t" v-model="data.text"><b class="echo">{{ data.text }}</b>',
                           data={"text": "ab", "kept": 1})
    page = show()
    assert page.errors == []
    assert page.run("return document.querySelector('.t').value") == "ab"
    events = page.type(".t", "c")
    assert [(cid, name) for cid, name, _ in events] == [(handle.id, "sync_data")]
    assert handle.data == {"text": "abc", "kept": 1} and handle.text == "abc"
    assert not any(f.get("func") == "notify" for f in client.frames() if isinstance(f, dict))
    # The server pushed the merged data back: the page shows it after catching up.
    assert page.html(".echo") == '<b class="echo">abc</b>'
    assert page.run("return document.querySelector('.t').value") == "abc"
    # A server-side write reaches the page too.
    handle.text = "xyz"
    page.sync()
    assert page.html(".echo") == '<b class="echo">xyz</b>'
    assert page.errors == []


PICKER = """<template>
  <div class="picker"><span class="who">{{ name }}</span>
    <button class="pick" @click="pick">pick</button></div>
</template>
<script>
module.exports = {
  data() { return { name: this.fetchData().name }; },
  methods: { pick() { this.webbridge.forwardData(this, "picked", { name: this.name, n: 7 }); } },
};
</script>
<style>.picker .who { font-weight: bold; }</style>
"""


def test_single_file_component_reads_its_data_and_forwards_to_a_handler(client, show, calls):
    seen = calls()
    handle = lk.loadvue(PICKER, data={"name": "Ada"}, handlers={"picked": seen})
    page = show()
    assert page.errors == []
    assert page.html(".who") == '<span class="who">Ada</span>'
    assert page.run("return getComputedStyle(document.querySelector('.who')).fontWeight") == "700"
    assert page.click(".pick") == [(handle.id, "picked", {"name": "Ada", "n": 7})]
    assert seen == [{"name": "Ada", "n": 7}]


def test_state_bound_property_changed_by_a_browser_event(client, show):
    state = lk.State(count=1)

    def bump(event):
        stepper.count = event.value      # written back into the state

    stepper = lk.vuetify('<button class="bump" \\@click="onserver(\'bump\', data.count + 1)">{{ data.count }}</button>',
                         count=state.count, handlers={"bump": bump})
    shown = lk.vuetify('<span class="shown">{{ data.count }}</span>', count=state.count)
    page = show()
    assert page.errors == []
    assert page.html(".shown") == '<span class="shown">1</span>'
    page.click(".bump")
    assert state.count.value == 2 and shown.data["count"] == 2
    assert page.html(".shown") == '<span class="shown">2</span>'
    assert page.html(".bump").endswith(">2</button>")
    # The other way: the state changed on the server, both bound components follow.
    state.count = 10
    page.sync()
    assert page.html(".shown") == '<span class="shown">10</span>'
    assert page.html(".bump").endswith(">10</button>")
    assert page.errors == []
