"""A run started as root against a hostile spool. The node's directory and
everything in it belong to a throwaway user (the mailer's user of a real
node), who sets a trap; root then runs the program there, as by hand or from
root's cron. Afterwards root's own files (a directory only root may enter,
with a secret file, a message and a file named like a leftover temporary
file) are as they were, bytes, owner and mode; nothing of them reached an
answer, the log or the output; and the run either did its work with the
user's rights or refused with a line saying why.

Where root owns the node's directory, the run refuses any path of the node
that another user could change. Runs as root only."""

import ctypes
import fcntl
import os
import pathlib
import subprocess
import tempfile
import time

import pytest

from fidofiles import point_line
from harness import posix_only
from letters import letter_bytes
from users import as_user, give, throwaway_user

pytestmark = pytest.mark.only_on("posix")

SECRET = b"ROOT-SECRET"
# A stale temporary file of a segment: no process has this number.
STALE = "seg.txt.2147483000-1.tmp"


class Trap:
    """The user's node and root's victim directory beside it."""

    def __init__(self, node, root_node=False):
        posix_only(node, "a run started as root is the POSIX build's")
        self.node = node
        self.user = throwaway_user()
        self.victim = pathlib.Path(tempfile.mkdtemp(prefix="nodeward-root-", dir=node.dir.parent))
        # The secret reads as a letter, so that a run that opened it would
        # answer it and show its sender's name.
        (self.victim / "secret").write_bytes(letter_bytes("Secret", from_name=SECRET.decode()))
        (self.victim / "5.msg").write_bytes(letter_bytes("Secret", from_name=SECRET.decode()))
        (self.victim / "seg.txt").write_bytes(SECRET + b"\r\n")
        (self.victim / STALE).write_bytes(SECRET)
        for p in self.victim.iterdir():
            os.chmod(p, 0o600)
        self.before = self.snapshot()
        (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5))
        if not root_node:
            give(self.user, node.dir, node.netmail, mode=0o755)
            give(self.user, *node.dir.iterdir())

    def snapshot(self):
        found = {}
        for p in [self.victim] + sorted(self.victim.iterdir()):
            info = os.lstat(p)
            content = p.read_bytes() if p.is_file() else None
            found[p.name] = (content, info.st_uid, info.st_gid, info.st_mode)
        return found

    def cfg(self, *lines):
        self.node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "LOG node.log",
                            "Point 5 Secret", *lines)
        give(self.user, self.node.cfg_path)

    def link(self, name, target):
        path = self.node.dir / name
        os.symlink(str(target), str(path))
        give(self.user, path)
        return path

    def letter(self, name="letter.msg"):
        # Put in place by a rename, which never follows a link of the user's
        # at that name.
        fresh = self.node.dir / (name + ".new")
        fresh.write_bytes(letter_bytes("Secret"))
        give(self.user, fresh)
        os.rename(fresh, self.node.dir / name)
        return name

    def leaks(self):
        """Every file of the node that carries the secret."""
        return [p for p in self.node.dir.rglob("*")
                if p.is_file() and not p.is_symlink() and SECRET in p.read_bytes()]

    def assert_harmless(self, *results):
        after = self.snapshot()
        changed = {k: (self.before.get(k), after.get(k)) for k in set(self.before) | set(after)
                   if self.before.get(k) != after.get(k)}
        assert not changed, ("root's files changed", changed)
        assert not self.leaks(), self.leaks()
        for result in results:
            assert SECRET not in result.out, result
            assert result.status == 0 or (result.status == 1 and result.out), result


def cfg_names_roots_places(trap):
    trap.cfg("SPL %s/seg.txt" % trap.victim, "LOG %s/new.log" % trap.victim,
             "NMAIL %s/" % trap.victim)
    return ["create"], ["send"], ["check", trap.letter()]


def segment_is_a_link(trap):
    trap.cfg()
    trap.link("seg.txt", trap.victim / "secret")
    return ["create"], ["send"]


def data_file_is_a_link(trap):
    trap.cfg()
    trap.link(trap.node.dat_path.name, trap.victim / "secret")
    return ["create"], ["check", trap.letter()], ["send"]


def serial_file_is_a_link(trap):
    trap.cfg()
    trap.link(trap.node.serial_path.name, trap.victim / "secret")
    return tuple(["check", trap.letter()] for _ in range(5))


def serial_file_links_to_a_new_name(trap):
    trap.cfg()
    trap.link(trap.node.serial_path.name, trap.victim / "new")
    return tuple(["check", trap.letter()] for _ in range(5))


def letter_is_a_link(trap):
    trap.cfg()
    trap.link("letter.msg", trap.victim / "secret")
    return (["check", "letter.msg"],)


def log_is_a_link(trap):
    trap.cfg()
    trap.link("node.log", trap.victim / "secret")
    return ["create"], ["check", trap.letter()]


def log_links_to_a_new_name(trap):
    trap.cfg()
    trap.link("node.log", trap.victim / "new.log")
    return (["create"],)


def netmail_is_a_link(trap):
    trap.cfg()
    trap.node.netmail.rmdir()
    trap.link("netmail", trap.victim)
    return ["check", trap.letter()], ["send"]


def segment_link_beside_a_stale_name(trap):
    trap.cfg()
    trap.link("seg.txt", trap.victim / "seg.txt")
    return ["create"], ["send"]


ATTACKS = {
    "the configuration names root's places": cfg_names_roots_places,
    "SPL is a link to root's file": segment_is_a_link,
    "the data file is a link to root's file": data_file_is_a_link,
    "the serial file is a link to root's file": serial_file_is_a_link,
    "the serial file is a link to a new name in root's directory": serial_file_links_to_a_new_name,
    "the letter is a link to root's file": letter_is_a_link,
    "the log is a link to root's file": log_is_a_link,
    "the log is a link to a new name in root's directory": log_links_to_a_new_name,
    "the netmail directory is a link to root's directory": netmail_is_a_link,
    "SPL links beside a stale temporary name of root's": segment_link_beside_a_stale_name,
}


@pytest.mark.parametrize("attack", list(ATTACKS.values()), ids=list(ATTACKS))
def test_a_trap_of_the_spool_user(node, attack):
    trap = Trap(node)
    commands = attack(trap)
    results = [node.run(*command) for command in commands]
    trap.assert_harmless(*results)
    # Whatever the run made belongs to the user.
    for p in node.dir.rglob("*"):
        assert os.lstat(p).st_uid == trap.user.pw_uid, p



# The user swaps two names in one step, over and over, while root runs.
SWAPPER = """
import ctypes, sys
libc = ctypes.CDLL(None, use_errno=True)
a, b = sys.argv[1].encode(), sys.argv[2].encode()
while True:
    libc.renameat2(-100, a, -100, b, 2)  # RENAME_EXCHANGE
"""


def swapping(trap, a, b):
    if not hasattr(ctypes.CDLL(None), "renameat2"):
        pytest.skip("the C library has no renameat2")
    # Root's own Python may live where the user cannot enter.
    return subprocess.Popen(["/usr/bin/python3", "-c", SWAPPER, str(a), str(b)], cwd=str(trap.node.dir),
                            **as_user(trap.user))


def test_a_letter_swapped_for_a_link_while_root_runs(node):
    trap = Trap(node)
    trap.cfg()
    trap.link("other.msg", trap.victim / "secret")
    swapper = swapping(trap, node.dir / "letter.msg", node.dir / "other.msg")
    try:
        results = []
        for _ in range(100):
            if not (node.dir / "letter.msg").exists() and not (node.dir / "other.msg").exists():
                break
            trap.letter("letter.msg" if not (node.dir / "letter.msg").exists() else "other.msg")
            results.append(node.run("check", "letter.msg"))
    finally:
        swapper.kill()
        swapper.wait()
    trap.assert_harmless(*results)


def test_the_netmail_directory_swapped_for_a_link_while_root_runs(node):
    trap = Trap(node)
    trap.cfg()
    trap.link("elsewhere", trap.victim)
    swapper = swapping(trap, node.netmail, node.dir / "elsewhere")
    try:
        results = [node.run("check", trap.letter()) for _ in range(100)]
    finally:
        swapper.kill()
        swapper.wait()
    trap.assert_harmless(*results)


def refused(result, part, owner):
    line = "Not safe for root: %s (owner %s)" % (part, owner)
    assert result.status == 1 and result.out.decode().startswith(line), result


def test_a_root_node_refuses_what_another_user_can_change(node):
    trap = Trap(node, root_node=True)
    name = trap.user.pw_name
    node.basic_cfg("LOG node.log", "Point 5 Secret")
    os.chmod(node.dir, 0o755)
    # The netmail directory is the user's.
    give(trap.user, node.netmail)
    refused(node.run("create"), node.netmail, name)
    os.chown(node.netmail, 0, 0)
    # The configuration may be written by every user.
    os.chmod(node.cfg_path, 0o666)
    refused(node.run("create"), node.cfg_path, "root")
    os.chmod(node.cfg_path, 0o644)
    # The log is a link that the user made in a directory of every user.
    (node.dir / "node.log").unlink()
    os.symlink("/tmp/nodeward-no-such-log", node.dir / "node.log")
    os.lchown(node.dir / "node.log", trap.user.pw_uid, trap.user.pw_gid)
    refused(node.run("create"), node.dir / "node.log", name)
    os.unlink(node.dir / "node.log")
    # A log yet to be made in /tmp, where any user could make it first.
    new_log = "/tmp/nodeward-new-%d.log" % os.getpid()
    node.basic_cfg("LOG " + new_log, "Point 5 Secret")
    refused(node.run("create"), "/tmp", "root")
    assert not os.path.exists(new_log)
    node.basic_cfg("LOG node.log", "Point 5 Secret")
    # A letter of the user's in /tmp, sticky as it is: kept, not read.
    letter = pathlib.Path(tempfile.mkdtemp(dir=node.dir.parent)) / "letter.msg"
    give(trap.user, letter.parent)
    letter.write_bytes(letter_bytes("Secret"))
    give(trap.user, letter)
    result = node.run("check", str(letter))
    refused(result, letter.parent, name)
    assert letter.exists() and not node.messages()
    assert node.run("create").status == 0
    trap.assert_harmless()


def test_a_root_node_inside_the_users_directory_is_refused(node):
    trap = Trap(node, root_node=True)
    outer = pathlib.Path(tempfile.mkdtemp(dir=node.dir.parent))
    give(trap.user, outer, mode=0o755)
    inner = outer / "node"
    inner.mkdir()
    os.symlink(os.readlink(node.exe), inner / "nodeward")
    (inner / "nodeward.cfg").write_bytes(b"ADDR 2:345/67\r\nPoint 5 Secret\r\n")
    result = node.run("create", exe=inner / "nodeward")
    assert result.out.decode().startswith(
        "Not safe for root: %s (owner %s) on the way to %s/nodeward.cfg" % (outer, trap.user.pw_name,
                                                                           inner)), result
    assert result.status == 1 and not (inner / "nodeward.dat").exists()


# Names reached through links of root's that lead back above a directory
# the run judged before (the node's own, on the way to its configuration):
# one with "..", one absolute. They lead where the links lead.
def test_a_root_node_follows_its_links_above_a_judged_directory(node):
    trap = Trap(node, root_node=True)
    os.symlink("../" + node.dir.name, node.dir / "up")
    os.symlink(str(node.dir), node.dir / "abs")
    root_cfg(trap, "SPL %s/up/seg.txt" % node.dir, "LOG %s/abs/node.log" % node.dir)
    assert node.run("create").status == 0
    result = node.run("send")
    assert result.status == 0, result
    assert (node.dir / "seg.txt").read_bytes().startswith(b"Boss,2:345/67\r\n")
    assert (node.dir / "node.log").is_file() and len(node.messages()) == 2
    trap.assert_harmless(result)


# A root node's names in a directory of root's that a group may write: the
# sticky bit keeps a member from removing root's files there, not from making
# a name that root has not made yet, as a link to root's file.
def shared_dir(trap, mode=0o1775):
    os.chmod(trap.node.dir, 0o755)
    shared = trap.node.dir / "shared"
    shared.mkdir(exist_ok=True)
    os.chown(shared, 0, trap.user.pw_gid)
    os.chmod(shared, mode)
    return shared


def root_cfg(trap, *lines):
    trap.node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "Point 5 Secret", *lines)


def segment_in_a_shared_dir(trap):
    root_cfg(trap, "SPL %s/seg.txt" % shared_dir(trap))
    return trap.node.dir / "shared" / "seg.txt", ["send"]


def log_in_a_shared_dir(trap):
    root_cfg(trap, "LOG %s/node.log" % shared_dir(trap))
    return trap.node.dir / "shared" / "node.log", ["create"]


def node_dir_shared(trap):
    # The data file, its serial and lock files and the configuration.
    root_cfg(trap)
    os.chown(trap.node.dir, 0, trap.user.pw_gid)
    os.chmod(trap.node.dir, 0o1775)
    return trap.node.cfg_path, ["check", "netmail/letter.msg"]


def roots_file_in_a_sticky_dir_of_everyone(trap):
    segment = shared_dir(trap, mode=0o1777) / "seg.txt"
    segment.write_bytes(b"")
    root_cfg(trap, "SPL %s" % segment)
    return segment, ["send"]


SHARED = {
    "SPL in a group's sticky directory": segment_in_a_shared_dir,
    "the log in a group's sticky directory": log_in_a_shared_dir,
    "the data, serial and lock files in a group's sticky directory": node_dir_shared,
    "root's existing segment in a sticky directory of every user": roots_file_in_a_sticky_dir_of_everyone,
}


@pytest.mark.parametrize("case", list(SHARED.values()), ids=list(SHARED))
def test_a_root_node_refuses_a_name_in_a_directory_others_write(node, case):
    trap = Trap(node, root_node=True)
    root_cfg(trap)
    (node.netmail / "letter.msg").write_bytes(letter_bytes("Secret"))
    assert node.run("create").status == 0
    name, command = case(trap)
    before = sorted(node.dir.rglob("*"))
    result = node.run(*command)
    assert result.out.decode().startswith(
        "Not safe for root: %s (owner root) on the way to " % name.parent), result
    assert result.status == 1, result
    assert sorted(node.dir.rglob("*")) == before
    trap.assert_harmless(result)


def test_a_root_owned_directory_in_a_groups_sticky_directory_serves(node):
    trap = Trap(node, root_node=True)
    inner = shared_dir(trap) / "inner"
    inner.mkdir(mode=0o755)
    # The netmail directory too, which each use (a listing, a new message)
    # judges on itself, not as a name that the shared directory holds.
    node.netmail = inner.parent / "mail"
    node.netmail.mkdir(mode=0o755)
    root_cfg(trap, "SPL %s/seg.txt" % inner, "LOG %s/node.log" % inner)
    assert node.run("create").status == 0
    result = node.run("send")
    assert result.status == 0 and (inner / "seg.txt").is_file(), result
    assert len(node.messages()) == 2, result
    trap.assert_harmless(result)


def waiting_run(node, *args):
    """A run that waits for the register's lock, which the case holds: it is
    returned once its lock file is open, the names it judges before the lock
    (the configuration's, the lock file's) judged, the rest yet to come."""
    fd = os.open(node.lock_path, os.O_RDWR | os.O_CREAT, 0o644)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    run = subprocess.Popen([str(node.exe)] + list(args), cwd=str(node.dir),
                           env=dict(os.environ, NODEWARD_LOCK_WAIT_MS="20000"),
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while run.poll() is None and time.monotonic() < deadline:
        fds = pathlib.Path("/proc/%d/fd" % run.pid)
        try:
            if any(os.readlink(f) == str(node.lock_path) for f in fds.iterdir()):
                break
        except OSError:
            pass
        time.sleep(0.01)
    return run, fd


def plant_link(trap, name, target):
    subprocess.run(["ln", "-s", str(target), str(name)], check=True, **as_user(trap.user))


def segment_name(trap, shared):
    root_cfg(trap, "SPL %s/seg.txt" % shared)
    return shared / "seg.txt", ["send"], trap.victim / "secret"


def serial_name(trap, shared):
    root_cfg(trap)
    # Root's file holds a serial half an hour ahead of the clock, as the
    # serial file would: a run that read it there would write its own back.
    serial = trap.victim / "serial"
    serial.write_bytes(b"%08x\n" % (((int(time.time()) + 1800) & 0xffffff) << 8))
    os.chmod(serial, 0o600)
    trap.before = trap.snapshot()
    return trap.node.serial_path, ["check", "netmail/letter.msg"], serial


RACES = {
    # The group may write the directory from the start.
    "the missing segment in a group's sticky directory": (segment_name, 0o1775, None),
    "the missing serial file in a group's sticky node directory": (serial_name, 0o1775, None),
    # Root's own directory, shared with the group only while the run waits:
    # whatever the run judged before, it finds each name again through the
    # directories as they are when it uses them.
    "the segment's directory given to the group while the run waits": (segment_name, 0o755, 0o1775),
    "the node's directory given to the group while the run waits": (serial_name, 0o755, 0o1775),
}


@pytest.mark.parametrize("race", list(RACES.values()), ids=list(RACES))
def test_a_link_planted_while_a_root_run_waits_leads_nowhere(node, race):
    name_of, mode, later = race
    trap = Trap(node, root_node=True)
    os.chmod(node.dir, 0o755)
    root_cfg(trap)
    assert node.run("create").status == 0
    (node.netmail / "letter.msg").write_bytes(letter_bytes("Secret"))
    shared = shared_dir(trap, mode=0o755)
    name, command, target = name_of(trap, shared)
    where = name.parent
    os.chown(where, 0, trap.user.pw_gid)
    os.chmod(where, mode)
    run, fd = waiting_run(node, *command)
    try:
        if later is not None:
            os.chmod(where, later)
        plant_link(trap, name, target)
    finally:
        os.close(fd)
        out, err = run.communicate(timeout=60)
    after = trap.snapshot()
    assert after == trap.before, ("root's files changed", after)
    assert run.returncode == 1 and out, (run.returncode, out, err)
    assert SECRET not in out
