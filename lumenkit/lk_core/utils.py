"""Helpers for file URLs and event data."""
import os
import urllib.parse

_URL_PREFIXES = ("http://", "https://", "data:")


def convertPath2Url(path):
    """A URL the browser can load for a file path; URLs come back unchanged."""
    text = os.fsdecode(path) if isinstance(path, (os.PathLike, bytes)) else str(path)
    if text.startswith(_URL_PREFIXES):
        return text
    return "/lk_file?path=" + urllib.parse.quote(text)


def handle_event_data(event, event_data):
    """The event as user callbacks get it: with the component's eventData attached."""
    if event_data is not None:
        event.event_data = event_data
    return event
