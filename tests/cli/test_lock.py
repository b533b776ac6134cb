"""The register's lock: check, send and create hold the lock file beside the
data file while they read the register and write it, wait a bounded time for
a run that holds it, and then fail with the letter, the data file and the
segment as they were; status takes no lock. The lock is held here as another
run holds it: a record lock of the whole lock file."""

import contextlib
import fcntl
import os
import threading
import time

import pytest

from fidofiles import dat, today
from harness import posix_only
from ready_node import OLD_DAY, node_for, state

SHORT = {"NODEWARD_LOCK_WAIT_MS": "300"}


@contextlib.contextmanager
def held(node, for_seconds=None):
    """Holds the register's lock while the block runs, or only for_seconds
    from its start."""
    fd = os.open(node.lock_path, os.O_RDWR | os.O_CREAT, 0o644)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    timer = None
    if for_seconds is not None:
        timer = threading.Timer(for_seconds, os.close, (fd,))
        timer.start()
    try:
        yield
    finally:
        if timer:
            timer.join()
        else:
            os.close(fd)


@pytest.mark.parametrize("command", ["check", "send", "create"])
def test_run_gives_up_when_the_lock_stays_held(node, command):
    args = node_for(node, command)
    with held(node):
        before = state(node)
        started = time.monotonic()
        result = node.run(*args, env=SHORT)
        took = time.monotonic() - started
        expected = "Data file %s is busy: another run has held its lock %s for 300 ms\n" % (
            node.native(node.dat_path), node.native(node.lock_path))
        assert (result.status, result.out) == (1, expected.encode()), result
        assert state(node) == before
    assert took >= 0.3, took


@pytest.mark.parametrize("command", ["check", "send", "create"])
def test_run_waits_for_the_lock(node, command):
    args = node_for(node, command)
    with held(node, for_seconds=0.5):
        result = node.run(*args, env={"NODEWARD_LOCK_WAIT_MS": "20000"})
    assert (result.status, result.out) == (0, b""), result
    if command == "check":
        assert not (node.dir / "letter.msg").exists()
    if command != "send":
        assert node.dat() == dat(0, [(5, today() if command == "check" else OLD_DAY)])
    else:
        assert node.dat() != dat(0, [(5, OLD_DAY)])  # the new checksum


def test_status_takes_no_lock(node):
    node_for(node, "status")
    with held(node):
        result = node.run("status", env=SHORT)
        assert result.status == 0, result
    node.lock_path.unlink()
    assert node.run("status").status == 0
    assert not node.lock_path.exists()


@pytest.mark.parametrize("kind", ["directory", "fifo"])
def test_lock_file_that_is_no_file(node, kind):
    args = node_for(node, "check")
    if kind == "directory":
        node.lock_path.mkdir()
    else:
        posix_only(node, "a FIFO is the POSIX build's")
        os.mkfifo(node.lock_path)
    before = state(node)
    result = node.run(*args, timeout=20)
    expected = "%s is not a regular file\n" % node.native(node.lock_path)
    assert (result.status, result.out) == (1, expected.encode()), result
    assert state(node) == before
