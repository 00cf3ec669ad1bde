"""Inputs: a pick list bound to a `State`, and a button whose click runs a chain of two steps.

An order form: the pick list writes its choice into the state, and the button's chain checks
the stock, then places the order and relabels the button. A change of the pick list and a
click are delivered in turn; the script prints what each of them left in the state, the
components and on the socket.

Run from the repo root: /usr/bin/python3 examples/inputs.py
"""
import tree  # noqa: F401  first: it puts the tree on the import path
import lumenkit as lk  # noqa: E402
from lumenkit.standin import testkit  # noqa: E402


FRUIT = [("Apple", "apple"), ("Pear", "pear"), ("Plum", "plum")]


def order_page(state, log):
    """A pick list that writes its choice into the state, and a button with a two-step chain."""
    fruit = lk.picklist(FRUIT, value=state.fruit, label="Fruit",
                        onchange=lambda event: log.append(f"onchange: {event.value}"))
    order = lk.button("Order", type="primary")

    def check_stock(event):
        log.append(f"step 1: checking stock of {state.fruit.value}")
        return state.fruit.value

    def place_order(chosen):
        log.append(f"step 2: ordered {chosen}")
        order.caption(f"Ordered {chosen}")

    order.click(check_stock).then(place_order)
    return fruit, order


def main(client=None):
    """The order page on a fresh client, or on `client` after what its page holds already (the
    chain's refresh then sends those components too)."""
    if client is None:
        testkit.reset()
        client = testkit.new_client(client_id="browser-1")
    testkit.use(client)
    with testkit.running_loop():
        print("\n== the order page")
        client.clear()
        state, log = lk.State(fruit="apple"), []
        fruit, order = order_page(state, log)
        print(f"pick list {fruit.id}: value {fruit.value!r}, value label {fruit.value_label}")
        testkit.deliver(client, fruit.id, "onchange", value="pear")
        print(f"after the change: state.fruit is {state.fruit.value!r}, "
              f"value label {fruit.value_label}")
        testkit.deliver(client, order.id, "click", value={"x": 3, "y": 4})
        print("\n".join(log))
        print(f"button label: {order.data['label']!r}")
        print(f"update_cm pushes: {client.updates}")
        # The chain refreshes the page between its two steps: one mutation frame.
        print("frames on the socket:", [(frame["type"], frame.get("func") or sorted(frame.get("components", ())))
                                        for frame in client.frames()])


if __name__ == "__main__":
    main()
