"""Browser tests: the records that components make, mounted in headless Chromium by the browser
stand-in (lumenkit/standin/browser.py), and the events a user action there sends, delivered to
the handlers through the dispatcher.  Without Chromium or the npm packs they are skipped with
the reason, unless LUMENKIT_BROWSER=require (scripts/test --all), where that fails; "off"
skips them (the passes after the first)."""
import os

import pytest

from lumenkit.standin import browser as standin_browser
from lumenkit.standin import testkit


@pytest.fixture(scope="session")
def browser():
    mode = os.environ.get("LUMENKIT_BROWSER", "auto")
    if mode == "off":
        pytest.skip("browser tests turned off (LUMENKIT_BROWSER=off)")
    why = standin_browser.missing()
    if why:
        if mode == "require":
            pytest.fail(f"browser tests need {why} (LUMENKIT_BROWSER=require)", pytrace=False)
        pytest.skip(f"browser tests skipped: {why}")
    driver = standin_browser.Browser()
    yield driver
    driver.close()


@pytest.fixture
def client():
    return testkit.new_client()


@pytest.fixture
def show(browser, client):
    """show(): a tab showing the client's records so far, closed after the test."""
    pages = []

    def open_page():
        pages.append(browser.open(client))
        return pages[-1]

    yield open_page
    for page in pages:
        page.close()


class Calls(list):
    """A one-argument handler that keeps each Event's value."""

    def __call__(self, event):
        self.append(event.value)

    def __bool__(self):
        # Components register a callback only when it is truthy: an empty list would be dropped.
        return True


@pytest.fixture
def calls():
    return Calls
