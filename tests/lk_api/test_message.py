"""Toast messages: the "message" payload, the typed methods, closing every toast."""
import sys

import pytest

import pagewire
from lumenkit.lk_api import message as module
from lumenkit.lk_api.message import Message, close_all_messages, message, message_info
from lumenkit.standin import testkit
from lumenkit.standin.testkit import new_client, printed

DEFAULTS = {
    "msg": None, "type": "info", "plain": False, "dangerously_use_html_string": False,
    "custom_class": "", "duration": 3000, "show_close": False, "offset": 16, "placement": "top",
    "grouping": False, "repeat_num": 1,
}

CLOSE_ALL = ("\n        // 确保ElMessage可用\n        if (window.ElMessage) {\n            ElMessage.closeAll();\n"
             "        } else {\n            console.error('ElMessage is not available');\n        }\n        ")



@pytest.fixture
def commands():
    """What the current client received: (command, payload) in order, once the queue is drained."""
    with testkit.running_loop() as loop:
        client = new_client()

        def sent():
            loop.flush()
            return [(f["func"], f["data"]) for f in client.frames()]
        yield sent


def payload(**changes):
    return list({**DEFAULTS, **changes}.items())


@pytest.mark.parametrize("call, expected", [
    (lambda: message("Saved"), payload(msg="Saved")),
    (lambda: message.success("Done", duration=0, show_close=True),
     payload(msg="Done", type="success", duration=0, show_close=True)),
    (lambda: message("x", on_close=lambda: pytest.fail("called")), payload(msg="x")),
    (lambda: message("x", icon="bell", zIndex=3000), payload(msg="x") + [("icon", "bell"), ("zIndex", 3000)]),
    (lambda: message("x", msg="y"), payload(msg="y")),
    (lambda: message("x", "warning", True, True, "c", 1, True, None, 2, "bottom", True, 3),
     list(zip(DEFAULTS, ["x", "warning", True, True, "c", 1, True, 2, "bottom", True, 3]))),
    (lambda: module._message(message="m", placement="top-left"), payload(msg="m", placement="top-left")),
] + [
    (lambda kind=kind: getattr(message, kind)("t"), payload(msg="t", type=kind))
    for kind in ("primary", "success", "warning", "info", "error")
])
def test_one_message_command_with_the_keys_in_order(commands, call, expected):
    assert call() is None
    ((func, data),) = commands()
    assert func == "message" and list(data.items()) == expected


def test_typed_method_with_a_type_keyword_fails_before_sending(commands):
    with pytest.raises(TypeError, match=r"^lumenkit\.lk_api\.message\._message\(\) got multiple values "
                                        r"for keyword argument 'type'$"):
        message.error("x", type="warning")
    assert commands() == []


@pytest.mark.parametrize("args, text", [
    ((), "missing 1 required positional argument: 'message'"),
    (tuple(range(13)), "takes from 1 to 12 positional arguments but 13 were given"),
])
def test_wrong_calls_fail_as_python_calls_do(commands, args, text):
    with pytest.raises(TypeError, match=text):
        message(*args)
    assert commands() == []


def test_close_all_sends_the_closing_script(commands):
    assert close_all_messages() is None
    assert commands() == [("experimental_js", {"jscode": CLOSE_ALL})]


def test_show_is_an_instance_attribute_every_sender_calls(commands):
    assert vars(message) == {"show": module._message} and "show" not in vars(Message)
    calls = []
    other = Message()
    other.show = lambda *args, **kwargs: calls.append((args, kwargs)) or "shown"
    assert other("a", duration=1) == "shown"
    assert other.info("b") == "shown"
    other.closeAll()                              # sends directly, not through show
    assert calls == [(("a",), {"duration": 1}), (("b",), {"type": "info"})]
    assert commands() == [("experimental_js", {"jscode": CLOSE_ALL})]


def test_aliases_are_the_singletons_methods(monkeypatch, commands):
    calls = []
    monkeypatch.setattr(message, "show", lambda *args, **kwargs: calls.append(kwargs["type"]))
    message_info("x")
    module.message_error("y")
    assert calls == ["info", "error"] and commands() == []
    assert pagewire.message is message


def test_without_a_socket_the_command_is_dropped():
    new_client(socket=False)
    assert message("x") is None and close_all_messages() is None
    assert printed() == ["[pagewire] WebSocket连接无效，无法发送"] * 2


def test_pagewire_is_imported_at_every_call(monkeypatch, commands):
    monkeypatch.setitem(sys.modules, "pagewire", None)
    for call in (lambda: message("x"), close_all_messages):
        with pytest.raises(ImportError):
            call()
    monkeypatch.undo()
    sent = []
    monkeypatch.setattr(pagewire, "send_message", lambda func, data: sent.append(func))
    message("x")
    assert sent == ["message"] and commands() == []
