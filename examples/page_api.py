"""The page API: one browser event, end to end, without a browser.

A page script builds a counter: a template component whose button click raises the count in
its data, sends a notification and shows a toast. The stand-in runtime gives it a client with a
fake WebSocket and an event loop that runs the send queue's background sender. A fake browser
message then carries one click to the event dispatcher; the script prints the records the page
registered, the data updates pushed and the frames that reached the socket.

Run from the repo root: /usr/bin/python3 examples/page_api.py
"""
import json

from tree import show  # first: it puts the tree on the import path
import lumenkit as lk  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


# ---- the page script -------------------------------------------------------------------------

COUNTER = """
<div>
  <span>{{ data.label }}: {{ data.count }}</span>
  <el-button type="primary" @click="onserver('click', data.count + 1)">+1</el-button>
</div>
"""


def page():
    def on_click(event):
        counter.data["count"] = event.value
        lk.notify("计数", f"count is now {counter.data['count']}", type="success")
        lk.message.success(f"Saved {event.data['route']}")

    counter = lk.vuetify(COUNTER, data={"label": "Clicks", "count": 0},
                         handlers={"click": on_click}, eventData={"route": "/counter"})
    return counter


# ---- the browser, faked ------------------------------------------------------------------------

def browser_click(component_id, value):
    """What the browser's onserver('click', value) puts on the WebSocket."""
    return json.dumps({"type": "component_event", "id": component_id, "event": "click",
                       "value": value, "data": {"x": 12, "y": 40}})



def main():
    testkit.reset()
    with testkit.running_loop():
        client = testkit.new_client(client_id="browser-1")
        counter = page()
        show("records registered", list(lk.lk_core.getcm().components.values()))

        message = json.loads(browser_click(counter.id, 1))
        print(f"\n== browser message\n{json.dumps(message)}")
        testkit.deliver(client, message["id"], message["event"], value=message["value"],
                        front_data=message["data"])

        print(f"\n== data after the click\n{dict(counter.data)}")
        show("update_cm pushes", client.updates)
        show("frames on the socket", client.frames())
    return client


if __name__ == "__main__":
    main()
