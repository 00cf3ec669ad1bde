"""Sessions: the per-page store class and the current client's session state."""
from ..standin import runtime as _rt

page_vars = _rt.PageVars
SessionState = _rt.SessionState


def get_session_state():
    return _rt.client().session_state


def getclientid():
    return _rt.ctx_clientid.get()
