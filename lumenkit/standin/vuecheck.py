"""The test kit's Vue check: templates and single-file components compiled by Vue 3 itself.

No counterpart in the runtime.  Loaded as a pytest plugin (tests/conftest.py), it records each
distinct template and single-file component that the package's own modules register during the
session and, at its end, has Vue's compilers (tests/vue/compile.cjs, run by Node.js) compile them;
a text that does not compile fails the session.  For component tests:

    compiled(template)         Vue's verdict on one template: errors, identifiers, markup, texts
    assert_compiles(template)
    assert_inert(template, shown=text)   compiles; pasted text (marked PASTED) is neither
                                         markup nor evaluated, and shows as given
    PAYLOADS                   pasted texts, each trying one way out of where it is put
    with TemplateLog() as log: what the modules register in the block (the session's log pauses)

LUMENKIT_VUECHECK: "auto" (default: check when Node.js and the compilers are there, else say why
not), "require" (missing tools fail the session) or "off".  LUMENKIT_NPM: the folder that holds
the compilers' node_modules (default /var/cache/lumenkit-ci/npm), as scripts/test installs it.
See docs/standin.md for which registrations count as the modules' own.
"""
import ast
import base64
import dataclasses
import functools
import inspect
import itertools
import json
import linecache
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import threading

from . import runtime

PASTED = "lk_pasted"

PAYLOADS = (
    "{{ lk_pasted }}",
    "{{lk_pasted}}",
    "lk_pasted {{",
    "\" @click=\"lk_pasted",
    "' :title='lk_pasted",
    "<b v-on:click=\"lk_pasted()\">",
    "<lk_pasted></lk_pasted>",
    "</div></p><lk_pasted>",
    "\\@click=\"lk_pasted\"",
    "') + lk_pasted + ('",
    "\" + lk_pasted + \"",
    "` + lk_pasted + `${lk_pasted}",
    "<!-- lk_pasted",
)

_TREE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
_SCRIPT = os.path.join(_TREE, "tests", "vue", "compile.cjs")
_PACKAGE = os.path.join(_TREE, "lumenkit") + os.sep
_STDLIB = sysconfig.get_paths()["stdlib"] + os.sep
_DATA_URL = "data:text/plain;base64,"

# The names of what Python code calls to register a text of its own (the component base and
# the manager's add_component), for a callee that cannot be looked up (`getcm().add_component`).
_BASE_NAMES = frozenset({"vuetify", "template", "loadvue", "add_component"})


class Unavailable(Exception):
    """Node.js or Vue's compilers are not there; the message says what is missing."""


# ---- which registrations are the modules' own ----------------------------------------------

@functools.lru_cache(maxsize=None)
def _calls_at(code, lasti):
    """The callee expressions of the call at that instruction: `f` of `f(...)`, `a.b` of `a.b(...)`.

    pytest places every node of a rewritten assert at the whole statement: there, the callees
    of all calls in it."""
    lineno, end_lineno, col, end_col = next(itertools.islice(code.co_positions(), lasti // 2, None))
    if None in (lineno, end_lineno, col, end_col):
        return ()
    lines = [line.encode() for line in linecache.getlines(code.co_filename)[lineno - 1:end_lineno]]
    if len(lines) != end_lineno - lineno + 1:
        return ()
    # Columns count UTF-8 bytes.
    lines[-1] = lines[-1][:end_col]
    lines[0] = lines[0][col:]
    text = b"".join(lines).decode(errors="replace")
    for mode in ("eval", "exec"):
        try:
            tree = ast.parse(text, mode=mode)
        except SyntaxError:
            continue
        if mode == "eval" and isinstance(tree.body, ast.Call):
            return (tree.body.func,)
        return tuple(node.func for node in ast.walk(tree) if isinstance(node, ast.Call))
    return ()


def _name(callee):
    return getattr(callee, "id", None) or getattr(callee, "attr", None) or "?"


def called_names(frame):
    """What a Python frame is calling now, by name; () when that cannot be read."""
    return tuple(_name(callee) for callee in _calls_at(frame.f_code, frame.f_lasti))


_UNKNOWN = object()


def _looked_up(callee, frame):
    """The object that a name or an attribute chain stands for, found without running anything."""
    if isinstance(callee, ast.Name):
        for space in (frame.f_locals, frame.f_globals, frame.f_builtins):
            if callee.id in space:
                return space[callee.id]
    elif isinstance(callee, ast.Attribute):
        owner = _looked_up(callee.value, frame)
        if owner is not _UNKNOWN:
            try:
                return inspect.getattr_static(owner, callee.attr)
            except AttributeError:
                pass
    return _UNKNOWN


def _base():
    found = [runtime.ComponentManager.add_component]
    for module, names in (("lumenkit.lk_core.vuetify", ("vuetify", "loadvue")),
                          ("lumenkit.lk_core.template", ("template", "loadvue"))):
        module = sys.modules.get(module)
        found += [getattr(module, name) for name in names if hasattr(module, name)]
    return found


def _is_base(callee, frame):
    target = _looked_up(callee, frame)
    if target is _UNKNOWN:
        return _name(callee) in _BASE_NAMES
    target = getattr(target, "__func__", target)      # a bound method: its function
    if isinstance(target, type):                      # a subclass of vuetify builds as vuetify
        return any(isinstance(base, type) and issubclass(target, base) for base in _base())
    return any(target is base for base in _base())


def written_by_python(frame):
    """True when the frame that made the registration called the component base itself.

    Between a frame calling anything else (`lk.button(...)`, a handler) and the component
    manager there is an extension module's function: the text is that module's."""
    return any(_is_base(callee, frame) for callee in _calls_at(frame.f_code, frame.f_lasti))


def _text_of(content):
    """(form, text) of a record's content: a template, an inline single-file component, or None."""
    if not isinstance(content, dict):
        return None
    template = content.get("template")
    if isinstance(template, str):
        return "template", str(template)
    url = content.get("vuefile")
    if isinstance(url, str) and url.startswith(_DATA_URL):
        try:
            return "sfc", base64.b64decode(url[len(_DATA_URL):], validate=True).decode()
        except ValueError:
            pass        # no Base64 of UTF-8: loadvue's own tests hold its URLs
    return None


def _made_by(frame):
    """The call in the caller's own code (test, page script) that led to the registration."""
    while frame is not None and frame.f_code.co_filename.startswith((_STDLIB, _PACKAGE)):
        frame = frame.f_back
    if frame is None:
        return "?"
    where = os.path.relpath(frame.f_code.co_filename, _TREE)
    names = "/".join(called_names(frame)) or "?"
    return f"{names}() at {where}:{frame.f_lineno}"


@dataclasses.dataclass
class Entry:
    kind: str        # the record's type: "vuetify", "template", "vue_file"
    form: str        # "template" or "sfc"
    text: str
    made_by: str
    test: str        # the test that first made it

    def describe(self):
        what = "template" if self.form == "template" else "single-file component"
        test = f" (first in {self.test})" if self.test else ""
        return f"kind {self.kind!r}, {what} made by {self.made_by}{test}"


class TemplateLog:
    """Each distinct text that the modules register while the log listens, first maker kept.

    `start()`/`stop()` listen beside other logs; `with TemplateLog() as log:` listens alone
    for the block, so texts made there on purpose stay out of the session's log."""

    def __init__(self):
        self.entries = {}          # (form, text) -> Entry, in first-seen order
        self._paused = None

    def start(self):
        runtime.watchers.append(self._watch)
        return self

    def stop(self):
        if self._watch in runtime.watchers:
            runtime.watchers.remove(self._watch)

    def __enter__(self):
        self._paused = runtime.watchers[:]
        runtime.watchers[:] = [self._watch]
        return self

    def __exit__(self, *exc):
        runtime.watchers[:] = self._paused
        return None

    def _watch(self, record, frame):
        found = _text_of(record.get("content"))
        if found is None or found in self.entries or written_by_python(frame):
            return
        test = os.environ.get("PYTEST_CURRENT_TEST", "").rsplit(" (", 1)[0]
        self.entries[found] = Entry(str(record.get("type")), *found, _made_by(frame), test)


# ---- the compilers -------------------------------------------------------------------------

def _mode():
    mode = os.environ.get("LUMENKIT_VUECHECK", "auto")
    if mode not in ("auto", "require", "off"):
        raise Unavailable(f"LUMENKIT_VUECHECK={mode!r}: want auto, require or off")
    return mode


def npm_folder():
    """The folder whose node_modules holds the npm packs, as scripts/test installs them."""
    return os.environ.get("LUMENKIT_NPM", "/var/cache/lumenkit-ci/npm")


def find_node():
    """Node.js on PATH (Debian's packaging names it either way), or None."""
    return shutil.which("node") or shutil.which("nodejs")


class Compiler:
    """One Node.js process running tests/vue/compile.cjs, asked one text at a time."""

    def __init__(self):
        if _mode() == "off":
            raise Unavailable("turned off (LUMENKIT_VUECHECK=off)")
        node = find_node()
        if node is None:
            raise Unavailable("no node on PATH (scripts/test --all installs Node.js and Vue's compilers)")
        modules = os.path.join(npm_folder(), "node_modules")
        for package in ("@vue/compiler-dom", "@vue/compiler-sfc"):
            if not os.path.isfile(os.path.join(modules, package, "package.json")):
                raise Unavailable(f"{package} is not in {modules} (scripts/test --all installs it)")
        if not os.path.isfile(_SCRIPT):
            raise Unavailable(f"no {_SCRIPT}: run the tests from the source tree")
        self._errors = tempfile.TemporaryFile()
        self._process = subprocess.Popen(
            [node, _SCRIPT], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self._errors,
            text=True, encoding="utf-8", env={**os.environ, "NODE_PATH": modules})
        self._lock = threading.Lock()
        self._answers = {}
        try:
            self.version = self._ask("version", "")["version"]
        except RuntimeError as e:       # a node that cannot run the compilers
            raise Unavailable(str(e)) from None

    def _ask(self, form, text):
        with self._lock:
            self._process.stdin.write(json.dumps({"form": form, "text": text}) + "\n")
            self._process.stdin.flush()
            line = self._process.stdout.readline()
        if not line:
            self._process.wait()
            self._errors.seek(0)
            raise RuntimeError(f"the Vue compiler stopped ({self._process.returncode}): "
                               + self._errors.read().decode(errors="replace").strip())
        return json.loads(line)

    def compile(self, form, text):
        """Vue's answer for one text: {"errors": [...]}, for a template that compiles also
        "identifiers", "markup" and "texts" (see compile.cjs)."""
        key = (form, text)
        if key not in self._answers:
            self._answers[key] = self._ask(form, text)
        return self._answers[key]

    def close(self):
        self._process.stdin.close()
        self._process.wait()
        self._errors.close()


_compiler = None


def compiler():
    """The session's compiler, started on first use; Unavailable says why there is none."""
    global _compiler
    if _compiler is None:
        _compiler = Compiler()
    return _compiler


def failures(entries, using):
    """One report per entry that does not compile: who made it, then the compiler's messages."""
    reports = []
    for entry in entries:
        errors = using.compile(entry.form, entry.text)["errors"]
        if errors:
            lines = [entry.describe() + ":"]
            lines += ["    " + line for error in errors for line in error.splitlines()]
            reports.append("\n".join(lines))
    return reports


# ---- helpers for component tests ------------------------------------------------------------

def _compiler_or_skip():
    try:
        return compiler()
    except Unavailable as e:
        import pytest
        if os.environ.get("LUMENKIT_VUECHECK") == "require":
            pytest.fail(f"Vue check: {e}")
        pytest.skip(f"Vue check: {e}")


@dataclasses.dataclass
class Compiled:
    errors: list         # the compiler's messages, each with a code frame
    identifiers: list    # names in the render function, string literals left out
    markup: list         # element tags and attribute names, directives as written
    texts: list          # static texts and attribute values, character references decoded


def compiled(template):
    """Vue's compile of one template; skips the test when there is no compiler."""
    answer = _compiler_or_skip().compile("template", template)
    return Compiled(answer["errors"], *(answer.get(key, []) for key in ("identifiers", "markup", "texts")))


# Raised, not asserted: the message is the whole story, and stays so under `python -O`.
def assert_compiles(template):
    result = compiled(template)
    if result.errors:
        raise AssertionError("does not compile:\n" + "\n".join(result.errors))
    return result


def assert_inert(template, marker=PASTED, shown=None):
    """The template compiles, and the pasted text (holding `marker`) is neither markup (an
    element, attribute or directive) nor evaluated by the render function; given `shown`,
    that text stands as given in a static text or attribute value of the template."""
    result = assert_compiles(template)
    markup = [name for name in result.markup if marker in name]
    if markup:
        raise AssertionError(f"pasted text became markup: {markup} in {template!r}")
    evaluated = [name for name in result.identifiers if marker in name]
    if evaluated:
        raise AssertionError(f"pasted text is evaluated: {evaluated} in {template!r}")
    if shown is not None and not any(shown in text for text in result.texts):
        raise AssertionError(f"{shown!r} is not shown as given: {result.texts} in {template!r}")


# ---- the pytest plugin -----------------------------------------------------------------------

_session = {"log": None, "skipped": None, "reports": None}


def pytest_configure(config):
    try:
        compiler()
    except Unavailable as e:
        if os.environ.get("LUMENKIT_VUECHECK") == "require":
            import pytest
            raise pytest.UsageError(f"Vue check: {e}") from None
        _session["skipped"] = str(e)
        return
    _session["log"] = TemplateLog().start()


def pytest_sessionfinish(session, exitstatus):
    log = _session["log"]
    if log is None:
        return
    log.stop()
    if exitstatus not in (0, 1):       # interrupted or unusable: nothing to add
        return
    try:
        _session["reports"] = failures(log.entries.values(), compiler())
    except RuntimeError as e:          # the compiler itself failed
        _session["reports"] = [str(e)]
    if _session["reports"] and session.exitstatus == 0:
        session.exitstatus = 1


def pytest_terminal_summary(terminalreporter):
    write = terminalreporter.write_line
    if _session["skipped"]:
        write(f"Vue check skipped: {_session['skipped']}")
        return
    log, reports = _session["log"], _session["reports"]
    if log is None or reports is None:
        return
    entries = list(log.entries.values())
    sfcs = sum(entry.form == "sfc" for entry in entries)
    templates = len(entries) - sfcs
    counted = (f"{templates} distinct template{'s' * (templates != 1)} and "
               f"{sfcs} single-file component{'s' * (sfcs != 1)}")
    version = compiler().version
    if not reports:
        write(f"Vue check: {counted} compiled with Vue {version}, no errors")
        return
    terminalreporter.section("Vue check", sep="=", red=True)
    for report in reports:
        write(report)
    write(f"Vue check: {len(reports)} of {counted} do not compile with Vue {version}", red=True)


def pytest_unconfigure(config):
    global _compiler
    if _compiler is not None:
        _compiler.close()
        _compiler = None
