"""The Vue check: which registrations it records, and Vue's compilers failing broken texts."""
import functools
import importlib
import os
import subprocess
import sys
import textwrap

import pytest

import lk_core
import pagewire
import vueprobe
from lumenkit.lk_core.main import getcm
from lumenkit.standin import testkit, vuecheck
from lumenkit.standin.vuecheck import PAYLOADS, TemplateLog, assert_inert

vmod = importlib.import_module("lumenkit.lk_core.vuetify")
tmod = importlib.import_module("lumenkit.lk_core.template")
vuetify = vmod.vuetify
V = vuetify


class Sub(vuetify):
    pass


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
HERE = os.path.relpath(__file__, ROOT)
SFC = "<template><p>{{ data.greeting }}</p></template>\n<script>\nexport default {}\n</script>\n<!-- 提示 -->"


@pytest.fixture
def client():
    return testkit.new_client()


@pytest.fixture
def compiler():
    try:
        return vuecheck.compiler()
    except vuecheck.Unavailable as e:
        pytest.skip(f"Vue check: {e}")


# ---- what is recorded ----------------------------------------------------------------------

@pytest.mark.parametrize("register, kind, form", [
    (lambda t: vueprobe.relay(vuetify, t), "vuetify", "template"),
    (lambda t: vueprobe.relay(pagewire.template, t), "vuetify", "template"),
    (lambda t: vueprobe.relay(tmod.template, t), "template", "template"),
    (lambda t: vueprobe.relay(vmod.loadvue, template=t), "vue_file", "sfc"),
    (lambda t: vueprobe.relay(tmod.loadvue, t, data={}), "vue_file", "sfc"),
])
def test_a_text_registered_from_cpp_is_the_modules(client, register, kind, form):
    with TemplateLog() as log:
        register(SFC)
    [entry] = log.entries.values()
    assert (entry.kind, entry.form, entry.text) == (kind, form, SFC)
    assert entry.made_by.startswith(f"relay() at {HERE}:")
    assert entry.test.startswith(f"{HERE}::test_a_text_registered_from_cpp_is_the_modules[")


@pytest.mark.parametrize("register", [
    lambda t: vuetify(t),
    lambda t: V(t),                                   # an alias: looked up, still the base
    lambda t: Sub(t),                                 # a subclass builds as vuetify does
    lambda t: lk_core.vuetify(t),
    lambda t: pagewire.template(t),
    lambda t: tmod.template(t, data={}),
    lambda t: vmod.loadvue(t),
    lambda t: tmod.loadvue(template=t),
    lambda t: getcm().add_component("vuetify", {"template": t, "options": {}}, None),
    lambda t: [vuetify(t)],                           # the call inside a larger expression
])
def test_a_text_that_python_hands_to_the_base_is_left_out(client, register):
    with TemplateLog() as log:
        register("<p>{{ a fixture")
    assert log.entries == {}


def test_a_wrapper_around_the_manager_is_python_too(client, monkeypatch):
    real = client.manager.add_component
    monkeypatch.setattr(client.manager, "add_component", lambda *a, **k: real(*a, **k))
    with TemplateLog() as log:
        vueprobe.relay(vuetify, "<i>kept</i>")        # reaches the manager through Python code
    assert log.entries == {}


def test_each_text_once_with_its_first_maker(client):
    class Text(str):
        pass

    built = "".join(["<b>", "{{ data.n }}", "</b>"])
    with TemplateLog() as log:
        first = sys._getframe().f_lineno + 1
        vueprobe.relay(vuetify, Text(built))
        assert vueprobe.relay(vuetify, built).id      # again, inside an assert pytest rewrote
        vueprobe.relay(tmod.template, built)          # one text, one check
        vueprobe.relay(vuetify, "<p>other</p>", data={"x": 1})
    assert [(e.kind, e.text, type(e.text)) for e in log.entries.values()] == [
        ("vuetify", built, str), ("vuetify", "<p>other</p>", str)]
    assert list(log.entries.values())[0].made_by == f"relay() at {HERE}:{first}"


def test_only_templates_and_inline_components_are_texts(client):
    with TemplateLog() as log:
        pagewire.html("<p>{{ raw html, never compiled }}</p>")
        vueprobe.relay(vmod.loadvue, "<ignored/>", "comp.vue")   # a file: the runtime serves it
        vueprobe.relay(getcm().add_component, "when", {"template": None})
    assert log.entries == {}


def test_the_sessions_log_pauses_inside_a_log_block(client):
    outer = TemplateLog().start()
    try:
        with TemplateLog() as inner:
            vueprobe.relay(vuetify, "<p>inner</p>")
        vueprobe.relay(vuetify, "<p>outer</p>")
    finally:
        outer.stop()
    assert [e.text for e in inner.entries.values()] == ["<p>inner</p>"]
    assert [e.text for e in outer.entries.values()] == ["<p>outer</p>"]


# ---- what Vue's compilers say --------------------------------------------------------------

@pytest.mark.parametrize("register, message", [
    (lambda: vueprobe.relay(vuetify, "<p>{{ data.label </p>"), "Interpolation end sign was not found."),
    (lambda: vueprobe.relay(vuetify, '<li v-for="item">{{ item }}</li>'), "v-for has invalid expression."),
    (lambda: vueprobe.relay(vuetify, "<b :title=\"data.a +\">x</b>"), "Error parsing JavaScript expression"),
    # the front end reads \@ as @: the handler's expression is compiled too
    (lambda: vueprobe.relay(vuetify, "<b \\@click=\"onserver('a'\">x</b>"), "Error parsing JavaScript expression"),
    (lambda: vueprobe.relay(tmod.template, "<div><span></div>"), "Element is missing end tag."),
    # passed by Vue's compiler, but its render code is no JavaScript
    (lambda: vueprobe.relay(vuetify, "<b @click=\"go('x', '' :title='y')\">x</b>"),
     "the render function does not parse"),
    (lambda: vueprobe.relay(vmod.loadvue, '<template><i v-for="x"/></template>'),
     "template: v-for has invalid expression."),
    (lambda: vueprobe.relay(vmod.loadvue, "<script>\nexport default { data() {\n</script>"), "script: "),
    (lambda: vueprobe.relay(vmod.loadvue, "<style>p {}</style>"),
     "At least one <template> or <script> is required"),
])
def test_a_broken_text_is_reported_with_its_kind_maker_and_message(client, compiler, register, message):
    with TemplateLog() as log:
        register()
    [entry] = log.entries.values()
    [report] = vuecheck.failures(log.entries.values(), compiler)
    head, *messages = report.splitlines()
    what = "template" if entry.form == "template" else "single-file component"
    assert head.startswith(f"kind {entry.kind!r}, {what} made by relay() at {HERE}:")
    assert message in messages[0]
    if "(line " in messages[0]:                       # a located error shows its code frame
        assert any(line.lstrip().startswith("1  |") for line in messages)


def test_good_texts_report_nothing(client, compiler):
    note = "<template></template>\n<script>\nexport default { mounted() { ElMessageBox.alert('提示') } }\n</script>"
    with TemplateLog() as log:
        pagewire.group()
        pagewire.anchor_point("sec-1")
        vueprobe.relay(vmod.loadvue, note)
        vueprobe.relay(vuetify, '<el-button \\@click="onserver(\'click\')">{{ data.label }}</el-button>')
    assert len(log.entries) == 4
    assert vuecheck.failures(log.entries.values(), compiler) == []


PAGE = '''
import vueprobe
from lumenkit.lk_core.vuetify import vuetify
from lumenkit.standin import testkit

def test_page():
    testkit.new_client()
    for template in {templates!r}:
        vueprobe.relay(vuetify, template)
    vuetify("<p>{{{{ a fixture of the test itself")
'''


@pytest.mark.parametrize("templates, returncode, lines", [
    (["<p>{{ data.label </p>", '<li v-for="item">{{ item }}</li>', "<p>fine</p>"], 1, [
        "kind 'vuetify', template made by relay() at ",
        "    Interpolation end sign was not found. (line 1, column 4)",
        "    v-for has invalid expression. (line 1, column 5)",
        "Vue check: 2 of 3 distinct templates and 0 single-file components do not compile with Vue 3.5."]),
    (["<p>fine</p>"], 0, [
        "Vue check: 1 distinct template and 0 single-file components compiled with Vue 3.5.",
        "1 passed"]),
])
def test_a_session_fails_on_a_broken_template(compiler, tmp_path, templates, returncode, lines):
    (tmp_path / "test_page.py").write_text(PAGE.format(templates=templates))
    path = os.pathsep.join([ROOT, os.path.join(ROOT, "lumenkit"), os.path.dirname(vueprobe.__file__)])
    env = {**os.environ, "PYTHONPATH": path, "LUMENKIT_VUECHECK": "require"}
    run = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider",
                          "-p", "lumenkit.standin.vuecheck", "test_page.py"],
                         cwd=tmp_path, env=env, capture_output=True, text=True, timeout=120)
    out = run.stdout
    assert run.returncode == returncode, out + run.stderr
    for line in lines:
        assert any(got.startswith(line) for got in out.splitlines()), (line, out)
    assert "a fixture" not in out


# ---- pasted text -----------------------------------------------------------------------------

@pytest.mark.parametrize("template, shown", [
    ("<p>&#123;&#123; lk_pasted &#125;&#125;</p>", "{{ lk_pasted }}"),
    ("<p v-pre>{{ lk_pasted }}</p>", "{{ lk_pasted }}"),
    ("<p title=\"{{ lk_pasted }}\">x</p>", "{{ lk_pasted }}"),
    ("<b @click=\"onserver('click', '{{ lk_pasted }}')\">x</b>", None),
    ("<p>{{ 'lk_pasted' }} &lt;lk_pasted&gt;</p>", "<lk_pasted>"),
])
def test_inert_pasted_text_passes(template, shown):
    assert_inert(template, shown=shown)


@pytest.mark.parametrize("template, shown, complaint", [
    ("<p>{{ lk_pasted }}</p>", None, "pasted text is evaluated: ['lk_pasted']"),
    ("<p>{{ `${lk_pasted}` }}</p>", None, "pasted text is evaluated: ['lk_pasted']"),
    ("<b :title=\"'x' + lk_pasted\">x</b>", None, "pasted text is evaluated: ['lk_pasted']"),
    ("<b @lk_pasted=\"go\">x</b>", None, "pasted text became markup: ['@lk_pasted']"),
    ("<b \\@lk_pasted=\"go\">x</b>", None, "pasted text became markup: ['@lk_pasted']"),
    ("<p><lk_pasted/></p>", None, "pasted text became markup: ['lk_pasted']"),
    ("<p lk_pasted=\"x\"></p>", None, "pasted text became markup: ['lk_pasted']"),
    ("<p>{{ lk_pasted </p>", None, "does not compile:\nInterpolation end sign was not found."),
    ("<p title=\"x\">&lt;lk_pasted&gt;</p>", "&lt;lk_pasted&gt;", "'&lt;lk_pasted&gt;' is not shown as given"),
])
def test_pasted_text_that_escapes_fails(template, shown, complaint):
    with pytest.raises(AssertionError) as e:
        assert_inert(template, shown=shown)
    assert str(e.value).startswith(complaint)


@pytest.mark.parametrize("payload", PAYLOADS)
def test_every_payload_pasted_raw_escapes_somewhere(payload):
    # Text, attribute value, JavaScript string, template literal: the places templates paste into.
    raw = "<b title=\"{0}\" :data-t=\"`{0}`\" @click=\"onserver('x', '{0}')\">{0}</b>".format(payload)
    with pytest.raises(AssertionError):
        assert_inert(raw)
