"""Every interoperability case gets a fresh crashmail node (peer.Peer) in a
directory of its own."""

import pytest

from peer import Peer, Tools


def _option(config, name):
    value = config.getoption(name)
    if not value:
        raise pytest.UsageError("the interoperability cases need --%s" % name)
    return value


@pytest.fixture(scope="session")
def tools(pytestconfig):
    """The netmail probe, crashmail and crashwrite, and the program."""
    return Tools(*[_option(pytestconfig, name) for name in ("probe", "crashmail", "crashwrite")],
                 pytestconfig.getoption("program"))


@pytest.fixture
def peer(tools):
    made = Peer(tools)
    yield made
    made.cleanup()
