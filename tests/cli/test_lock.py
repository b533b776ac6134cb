"""The register's lock: check, send and create hold the lock file beside the
data file while they read the configuration, the register and the serial
file and write them, wait a bounded time for a run that holds it, and then
fail with the letter, the data file and the segment as they were, naming
the process that holds it where the system tells; status takes no lock.
No one but the node's user can hold the lock or keep a run from it: the lock
file admits its owner only, and a read lock through a descriptor opened
while others could open the file does not stop a run. The lock is held here
as another run holds it: a record lock of the whole lock file."""

import concurrent.futures
import contextlib
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import threading
import time

import pytest

from fidofiles import dat, parse_dat, parse_msg, today
from harness import posix_only
from letters import put_letter
from needs import missing
from ready_node import OLD_DAY, node_for, state
from users import as_user, throwaway_user

SHORT = {"NODEWARD_LOCK_WAIT_MS": "300"}
LONG = {"NODEWARD_LOCK_WAIT_MS": "20000"}


@contextlib.contextmanager
def held(node, for_seconds=None):
    """Holds the register's lock while the block runs, or only for_seconds
    from its start."""
    fd = os.open(node.lock_path, os.O_RDWR | os.O_CREAT, 0o600)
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


# Another process: opens the file read-only, holds a read lock of all of it
# and says so, and keeps both until its standard input ends.
READER = r"""
import fcntl, os, sys
fd = os.open(sys.argv[1], os.O_RDONLY)
fcntl.lockf(fd, fcntl.LOCK_SH)
print(os.fstat(fd).st_ino, flush=True)
sys.stdin.read()
"""


@contextlib.contextmanager
def reader(path, user=None, then=None):
    """Another process (of user, when given) holds a read lock of path
    through a read-only descriptor while the block runs; then runs once it
    holds it. Gives the inode that it holds."""
    holder = subprocess.Popen([sys.executable, "-c", READER, str(path)], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, **(as_user(user) if user else {}))
    try:
        inode = int(holder.stdout.readline())
        if then:
            then()
        yield inode
        assert holder.poll() is None, "the reader ended while it held the lock"
    finally:
        holder.stdin.close()
        holder.wait(timeout=10)


def lock_holder(path):
    """The process that holds a lock of path (F_GETLK), None when none does."""
    fd = os.open(path, os.O_RDWR)
    try:
        query = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
        kind, _, _, _, pid = struct.unpack("hhqqi", fcntl.fcntl(fd, fcntl.F_GETLK, query))
        return None if kind == fcntl.F_UNLCK else pid
    finally:
        os.close(fd)


def busy(node, wait, pid=None):
    text = "Data file %s is busy: another run has held its lock %s for %s" % (
        node.native(node.dat_path), node.native(node.lock_path), wait)
    return (text + ("" if pid is None else " (process %d)" % pid) + "\n").encode()


@pytest.mark.parametrize("command", ["check", "send", "create"])
def test_run_gives_up_when_the_lock_stays_held(node, command):
    args = node_for(node, command)
    with held(node):
        before = state(node)
        started = time.monotonic()
        result = node.run(*args, env=SHORT)
        took = time.monotonic() - started
        # The holder is this process, where the system names it.
        holder = None if node.platform.windows else os.getpid()
        assert (result.status, result.out) == (1, busy(node, "300 ms", holder)), result
        assert state(node) == before
    assert took >= 0.3, took


def test_busy_run_logs_why_it_ended(node):
    """The configuration is read under the lock, but a run that never got
    the lock still finds its log there and says why it ended."""
    args = node_for(node, "check")
    log = node.dir / "node.log"
    with open(node.cfg_path, "ab") as cfg:
        cfg.write(b"LOG " + node.native(log).encode() + b"\r\n")
    with held(node):
        result = node.run(*args, env=SHORT)
    assert result.status == 1, result
    lines = log.read_bytes().splitlines()
    assert lines[-1].startswith(b"! ") and lines[-1].endswith(b" check: " + result.out.rstrip(b"\n")), lines


def test_busy_names_the_run_that_holds_the_lock(node):
    """A run that holds the lock (a create held up in its write of the data
    file) is the process that the busy one names."""
    posix_only(node, "Windows does not tell who holds a lock")
    if not shutil.which("strace"):
        missing("strace", "strace")
    node_for(node, "create")
    renames = "rename,renameat,renameat2"
    env = dict(os.environ)
    # The sanitizers' leak check cannot run under a tracer.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    first = subprocess.Popen(["strace", "-qq", "-o", os.devnull, "-e", "trace=" + renames,
                              "-e", "inject=%s:delay_enter=3000000:when=1" % renames,
                              str(node.exe), "create"], cwd=node.dir, env=env,
                             stdout=subprocess.PIPE)
    try:
        for _ in range(200):
            holder = node.lock_path.exists() and lock_holder(node.lock_path)
            if holder:
                break
            time.sleep(0.02)
        assert holder, "the first run never took the lock"
        with open("/proc/%d/status" % holder) as status:
            assert "PPid:\t%d\n" % first.pid in status.read()  # the run that strace started
        result = node.run("create", env=SHORT)
        assert (result.status, result.out) == (1, busy(node, "300 ms", holder)), result
    finally:
        out, _ = first.communicate(timeout=30)
    assert (first.returncode, out) == (0, b"")


@pytest.mark.parametrize("command", ["check", "send", "create"])
def test_run_waits_for_the_lock(node, command):
    args = node_for(node, command)
    with held(node, for_seconds=0.5):
        result = node.run(*args, env=LONG)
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


@pytest.mark.parametrize("found", ["none", "mode 644", "mode 660"])
def test_lock_file_admits_its_owner_only(node, found):
    """The lock file is the run's user's, of mode 600, whatever was there
    before: one that others could open is replaced."""
    posix_only(node, "the file's mode and owner are the POSIX build's")
    node_for(node, "create")
    old = None
    if found != "none":
        node.lock_path.write_bytes(b"")
        os.chmod(node.lock_path, {"mode 644": 0o644, "mode 660": 0o660}[found])
        old = node.lock_path.stat().st_ino
    result = node.run("create")
    assert (result.status, result.out) == (0, b""), result
    info = node.lock_path.stat()
    assert (oct(info.st_mode & 0o7777), info.st_uid) == (oct(0o600), os.geteuid())
    assert info.st_ino != old
    assert [p.name for p in node.dir.iterdir() if ".tmp" in p.name or "-next" in p.name] == []


@pytest.mark.parametrize("command", ["check", "send", "create"])
@pytest.mark.parametrize("mode_then", [None, 0o600], ids=["mode 644", "then mode 600"])
def test_another_users_read_lock_keeps_no_run_out(node, command, mode_then):
    """A user who opened the lock file while others could read it (as the
    program of before made it) holds a read lock through that descriptor,
    also after the file's mode is changed: the run neither waits nor fails,
    and the lock file it leaves is a new one that the reader has no part of."""
    posix_only(node, "Wine keeps no users apart; see the case of the read-only handle")
    user = throwaway_user()
    args = node_for(node, command)
    os.chmod(node.dir, 0o755)  # the user can reach the files
    node.lock_path.write_bytes(b"")
    os.chmod(node.lock_path, 0o644)
    then = (lambda: os.chmod(node.lock_path, mode_then)) if mode_then else None
    with reader(node.lock_path, user, then) as inode:
        started = time.monotonic()
        results = [node.run(*args, env=LONG) for _ in range(2)]
        took = time.monotonic() - started
        assert [(r.status, r.out) for r in results[:1]] == [(0, b"")], results
        assert results[1].status == (1 if command == "check" else 0), results[1]  # letter gone
        assert took < 5, took
        info = node.lock_path.stat()
        assert info.st_ino != inode
        assert (oct(info.st_mode & 0o7777), info.st_uid) == (oct(0o600), os.geteuid())
    if command == "check":
        assert node.dat() == dat(0, [(5, today())])


@pytest.mark.parametrize("command", ["check", "send", "create"])
def test_read_lock_through_a_read_only_descriptor(node, command):
    """Another process of the node's user holds a read lock of the lock file
    through a read-only descriptor (under Wine, which checks no access per
    user, any process can). On POSIX no run of the program holds a read
    lock: the run puts a new lock file in place and goes on at once. On
    Windows the run cannot tell it from a run's lock: it waits its bounded
    time and ends "busy", with everything as it was."""
    args = node_for(node, command)
    node.lock_path.write_bytes(b"")
    with reader(node.lock_path):
        before = state(node)
        started = time.monotonic()
        result = node.run(*args, env=SHORT if node.platform.windows else LONG)
        took = time.monotonic() - started
        if node.platform.windows:
            assert (result.status, result.out) == (1, busy(node, "300 ms")), result
            assert state(node) == before
        else:
            assert (result.status, result.out) == (0, b""), result
        assert took < 10, took


def test_runs_under_a_foreign_read_lock_keep_each_other_out(node):
    """Runs that meet another's read lock at once, and replace the lock file
    meanwhile, still hold the lock one at a time: each check's answer of its
    point lands in the register, none is lost to another run's write."""
    posix_only(node, "the lock file is replaced on POSIX only")
    points = list(range(1, 9))
    node.basic_cfg(*["Point %d Secret" % p for p in points])
    for round_ in range(3):
        node.dat_path.write_bytes(dat(0, [(p, OLD_DAY) for p in points]))
        letters = [put_letter(node, "Secret", name="l%d.msg" % p, sender=(2, 345, 67, p),
                              msgid="2:345/67.%d %08x" % (p, round_)) for p in points]
        if node.lock_path.exists():
            node.lock_path.unlink()
        node.lock_path.write_bytes(b"")
        with reader(node.lock_path):
            with concurrent.futures.ThreadPoolExecutor(len(points)) as pool:
                results = list(pool.map(lambda l: node.run("check", node.native(l), env=LONG),
                                        letters))
        assert [(r.status, r.out) for r in results] == [(0, b"")] * len(points), results
        assert parse_dat(node.dat())[1] == [(p, today()) for p in points]


def test_check_that_waited_reads_the_configuration_under_the_lock(node):
    """A check that waits for the lock while the SysOp adds a point and
    writes its record (as create does, under the lock) keeps that record:
    it reads the configuration only once it holds the lock."""
    args = node_for(node, "check")
    with held(node):
        waiting = threading.Thread(target=lambda: results.append(node.run(*args, env=LONG)))
        results = []
        waiting.start()
        time.sleep(5 if node.platform.windows else 1)  # the check has started and waits
        node.basic_cfg("PL " + node.native(node.dir / "pl.txt"),
                       "SPL " + node.native(node.dir / "seg.txt"), "PC 2:345/1",
                       "Point 5 Secret", "Point 7 Seven")
        node.dat_path.write_bytes(dat(0, [(5, OLD_DAY), (7, OLD_DAY)]))
        assert waiting.is_alive()
    waiting.join()
    assert [(r.status, r.out) for r in results] == [(0, b"")], results
    assert node.dat() == dat(0, [(5, today()), (7, OLD_DAY)])


def test_checks_one_after_another_repeat_no_msgid(node):
    """Two checks started at once run one after the other by the lock; the
    second's answer takes a serial above the first's, whatever the clock
    said when both started."""
    node.basic_cfg("Point 5 Secret", "Point 6 Secret")
    rounds = 6 if node.platform.windows else 20
    for round_ in range(rounds):
        node.dat_path.write_bytes(dat(0, [(5, OLD_DAY), (6, OLD_DAY)]))
        letters = [put_letter(node, "Secret", name="l%d.msg" % p, sender=(2, 345, 67, p),
                              msgid="2:345/67.%d %08x" % (p, round_)) for p in (5, 6)]
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            results = list(pool.map(lambda l: node.run("check", node.native(l), env=LONG),
                                    letters))
        assert [(r.status, r.out) for r in results] == [(0, b"")] * 2, results
    ids = [k for m in node.messages().values() for k in m["kludges"] if k.startswith("MSGID: ")]
    assert len(ids) == 2 * rounds
    assert len(set(ids)) == len(ids), sorted(ids)
