"""Input components in the browser: they render, and a user's action reaches the handler."""
import lumenkit as lk


def test_button_click_reaches_its_handler_and_the_frames_follow(client, show, calls):
    seen = calls()
    button = lk.button("Go", onclick=lambda e: (seen(e), lk.notify("hi", "there")))
    page = show()
    assert page.errors == []
    assert "Go" in page.html(".mybutton")
    assert page.click(".mybutton") == [(button.id, "click", page.events[0][2])]
    assert seen[0]["type"] == "click"
    assert client.frames()[-1]["func"] == "notify"
