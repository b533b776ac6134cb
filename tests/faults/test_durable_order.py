"""Durable before destructive, read off the system calls (strace): check
deletes the letter only after its answer and, for an accepted letter, the
rewritten data file are on disk; send stores the new checksum only after the
file-attach letter and the segment it attaches are. "On disk" means: the
file was flushed (fsync) before it got its name, and its directory was
flushed after that. Both forms of temporary files are traced. What a run
reports done stays done: the deleted letter's directory and the checksum
stored in place are flushed before the run ends."""

import os
import re
import struct
import shutil
import subprocess

import pytest

from faultlib import letter
from fidofiles import dat, today
from harness import posix_only

CALLS = "openat,close,fsync,fdatasync,link,linkat,rename,renameat,renameat2,unlink,unlinkat,write"
LINE = re.compile(r"^(\d+ +)?(\w+)\((.*)\) += (-?\d+)")
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
# A name and the directory it is given in: a descriptor, or AT_FDCWD.
AT_NAME = re.compile(r'(AT_FDCWD|\d+), "((?:[^"\\]|\\.)*)"')


class Trace:
    """The file events of one traced run, in order: each published name with
    whether its file was flushed first, each directory flush, each deletion,
    each write into an already named file."""

    def __init__(self, text, cwd):
        self.events = []
        fds = {}  # fd -> {"path", "dir", "file"}
        named = {}  # path -> file record {"synced": bool}

        def full(path, at="AT_FDCWD"):
            base = cwd if at == "AT_FDCWD" else fds.get(int(at), {"path": cwd})["path"]
            return os.path.normpath(os.path.join(base, path))

        for line in text.splitlines():
            m = LINE.match(line)
            if not m:
                continue
            call, args, result = m.group(2), m.group(3), int(m.group(4))
            strings = [s.encode().decode("unicode_escape") for s in STRING.findall(args)]
            # The names of the *at calls, each with its directory's path.
            names = [full(n.encode().decode("unicode_escape"), at) for at, n in AT_NAME.findall(args)]
            if result < 0:
                continue
            if call == "openat":
                path = names[0]
                if "O_TMPFILE" in args:
                    record = {"synced": False}
                elif "O_DIRECTORY" in args or "O_PATH" in args:
                    record = None
                else:
                    if "O_CREAT" in args or path not in named:
                        named[path] = {"synced": False}
                    record = named[path]
                fds[result] = {"path": path, "dir": record is None, "file": record}
            elif call == "close":
                fds.pop(int(args), None)
            elif call in ("fsync", "fdatasync"):
                fd = fds[int(args)]
                if fd["dir"]:
                    self.events.append(("dirsync", fd["path"]))
                else:
                    fd["file"]["synced"] = True
                    self.events.append(("filesync", fd["path"]))
            elif call in ("link", "linkat", "rename", "renameat", "renameat2"):
                paths = names or [full(n) for n in strings]
                source, target = paths[0], paths[-1]
                proc = re.match(r"/proc/self/fd/(\d+)$", source)
                record = fds[int(proc.group(1))]["file"] if proc else named.get(source)
                named[target] = record
                self.events.append(("named", target, bool(record and record["synced"])))
            elif call in ("unlink", "unlinkat"):
                self.events.append(("deleted", (names or [full(strings[-1])])[-1]))
            elif call == "write":
                fd = fds.get(int(args.split(",")[0]))
                if fd and not fd["dir"]:
                    self.events.append(("write", fd["path"]))

    def index(self, kind, path):
        for i, event in enumerate(self.events):
            if event[0] == kind and event[1] == path:
                return i
        raise AssertionError("no %s of %s in %r" % (kind, path, self.events))

    def durable_before(self, path, limit):
        """Asserts that path got its name from a flushed file, and that its
        directory was flushed afterwards, all before event number limit."""
        at = self.index("named", path)
        assert self.events[at][2], "%s was named before its bytes were flushed" % path
        directory = os.path.dirname(path)
        assert any(e == ("dirsync", directory) for e in self.events[at:limit]), (
            "%s not flushed in its directory before event %d: %r" % (path, limit, self.events))


def traced(node, args, form):
    env = dict(os.environ)
    env.pop("NODEWARD_NAMED_TEMP_FILES", None)
    if form == "named":
        env["NODEWARD_NAMED_TEMP_FILES"] = "1"
    # The sanitizers' leak check cannot run under a tracer.
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    out = node.dir / "strace.out"
    done = subprocess.run(["strace", "-f", "-qq", "-e", "trace=" + CALLS, "-o", str(out),
                           str(node.exe)] + args, cwd=str(node.dir), env=env,
                          stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)
    assert (done.returncode, done.stdout) == (0, b""), done
    text = out.read_text(errors="replace")
    out.unlink()
    return Trace(text, str(node.dir))


def needs_strace(node):
    posix_only(node, "the system calls are the POSIX build's")
    if not shutil.which("strace"):
        pytest.skip("strace is not installed")


def messages_named(trace, node):
    return [e[1] for e in trace.events if e[0] == "named"
            and os.path.dirname(e[1]) == str(node.netmail) and e[1].endswith(".msg")]


def test_check_deletes_the_letter_after_its_answer_and_day_are_on_disk(node):
    needs_strace(node)
    node.basic_cfg("Point 5 Secret")
    for form in ("unnamed", "named"):
        for subject, accepted in (("Secret", True), ("guess", False)):
            node.dat_path.write_bytes(dat(0, [(5, 2450000)]))
            (node.dir / "letter.msg").write_bytes(letter(subject))
            trace = traced(node, ["check", "letter.msg"], form)
            deleted = trace.index("deleted", str(node.dir / "letter.msg"))
            (answer,) = messages_named(trace, node)
            trace.durable_before(answer, deleted)
            assert ("dirsync", str(node.dir)) in trace.events[deleted:], trace.events
            if accepted:
                trace.durable_before(str(node.dat_path), deleted)
                assert node.dat() == dat(0, [(5, today())])
            else:
                assert node.dat() == dat(0, [(5, 2450000)])


def test_send_stores_the_checksum_after_letter_and_segment_are_on_disk(node):
    """Each directory that got a name is synced once, after its last name and
    before the checksum: the letter and the copy notice share one sync of the
    netmail directory, and a segment kept there too (its path spelt another
    way) shares it as well."""
    needs_strace(node)
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    for spl in ("seg.txt", "netmail/seg.txt"):
        segment = node.dir / spl
        node.basic_cfg("PL pl.txt", "SPL " + spl, "PC 2:345/1")
        for form in ("unnamed", "named"):
            node.dat_path.write_bytes(dat(0, []))
            segment.write_bytes(b"the segment attached last time\r\n")
            trace = traced(node, ["send"], form)
            stored = trace.index("write", str(node.dat_path))
            letter_path, copy_path = messages_named(trace, node)
            for path in (letter_path, copy_path, str(segment)):
                trace.durable_before(path, stored)
            assert ("filesync", str(node.dat_path)) in trace.events[stored:], trace.events
            # The segment is in place before the letter that attaches it appears.
            assert trace.index("named", str(segment)) < trace.index("named", letter_path)
            assert segment.read_bytes() == b"Boss,2:345/67\r\n"
            synced = [e[1] for e in trace.events[:stored] if e[0] == "dirsync"]
            assert sorted(synced) == sorted({str(segment.parent), str(node.netmail)}), (
                spl, form, trace.events)
            segment.unlink()
            for path in (letter_path, copy_path):
                os.remove(path)


def syncs(trace):
    """The flushes of a traced run in order: ("file", path) for a file (its
    directory's path while it has no name), ("dir", path) for a directory."""
    return [(e[0][:-4], e[1]) for e in trace.events if e[0] in ("filesync", "dirsync")]


def with_failed_fsync(node, args, number):
    """Runs the program with its fsync number `number` failing (EIO); the
    status and standard output."""
    env = dict(os.environ)
    env.pop("NODEWARD_NAMED_TEMP_FILES", None)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    done = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fsync",
                           "-e", "inject=fsync:error=EIO:when=%d" % number, str(node.exe)] + args,
                          cwd=str(node.dir), env=env, stdout=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=60)
    return done.returncode, done.stdout.decode()


def last_failure(node):
    lines = (node.dir / "nodeward.log").read_text().splitlines()
    failures = [line.split(": ", 1)[1] for line in lines if line.startswith("!")]
    assert failures, lines
    return failures[-1]


EIO = "Input/output error"

# send's flushes in order (the segment lies in the node's directory): the
# sync point, its file or directory, what the run must say, whether the
# checksum is stored, whether the new segment is at SPL and the messages
# left (by subject; LETTER for the file-attach letter). Both messages are
# staged before the segment is committed. A message or a segment whose flush
# failed is dropped, and the failure notice goes to the SysOp; only a copy
# notice that failed leaves the checksum stored: the letter and the segment
# are on disk all the same. A directory flush that fails takes nothing back.
LETTER = "the file-attach letter"
FAILED = "Pointlist not sended"
SEND_SYNCS = [
    ("letter", ("file", "netmail"), "Can not write netmail message in %(netmail)s", False, False,
     [FAILED]),
    ("copy notice", ("file", "netmail"), "Can not write netmail message in %(netmail)s", True,
     True, [LETTER]),
    ("segment", ("file", "."), 'Can not create "SPL" file seg.txt', False, False, [FAILED]),
    ("segment's directory", ("dir", "."), "Can not flush directory .", False, True,
     [LETTER, "Pointlist"]),
    ("netmail directory", ("dir", "netmail"), "Can not flush directory %(netmail)s", False, True,
     [LETTER, "Pointlist"]),
    ("data file", ("file", "nodeward.dat"), "Can not store checksum in DAT file %(dat)s", False,
     True, [LETTER, "Pointlist"]),
]


def test_send_fails_on_each_failed_flush(node):
    """A flush that fails is a failure: status 1, its message on standard
    output and in the log with the system's reason, and the checksum not
    stored (a checksum that did not reach the disk is taken back), so that
    the next run sends again."""
    needs_strace(node)
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "LOG nodeward.log")
    node.dat_path.write_bytes(dat(0, []))
    order = syncs(traced(node, ["send"], "unnamed"))
    names = {"netmail": str(node.netmail), "dat": str(node.dat_path)}
    assert order == [(kind, os.path.normpath(str(node.dir / where)))
                     for _, (kind, where), _, _, _, _ in SEND_SYNCS], order
    segment = node.dir / "seg.txt"
    old_segment = b"the segment attached last time\r\n"
    for number, (point, _, message, stored, moved, left) in enumerate(SEND_SYNCS, 1):
        node.dat_path.write_bytes(dat(0, []))
        segment.write_bytes(old_segment)
        for p in node.netmail.iterdir():
            p.unlink()
        status, out = with_failed_fsync(node, ["send"], number)
        expected = message % names
        assert (status, out) == (1, expected + "\n"), point
        assert last_failure(node) == expected + ": " + EIO, point
        crc = struct.unpack_from("<I", node.dat())[0]
        assert (crc != 0) == stored, point
        assert segment.read_bytes() == (b"Boss,2:345/67\r\n" if moved else old_segment), point
        subjects = [LETTER if m["subject"] == str(segment) else m["subject"]
                    for m in node.messages().values()]
        assert subjects == left, point
        assert sorted(p.name for p in node.netmail.iterdir()) == [
            "%d.msg" % n for n in range(2, 2 + len(left))], point


def test_send_fails_when_a_flush_of_a_long_segment_fails_while_it_is_written(node):
    """A segment long enough to be flushed while it is written (2 MiB) is
    not sent when such a flush fails: the system tells a lost write once, to
    the flush that met it, so the segment's own flush at the end could say
    it is on disk."""
    needs_strace(node)
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" * 150000)
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "LOG nodeward.log")
    node.dat_path.write_bytes(dat(0, []))
    segment = node.dir / "seg.txt"
    segment.write_bytes(b"the segment attached last time\r\n")
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    done = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=fdatasync",
                           "-e", "inject=fdatasync:error=EIO:when=1", str(node.exe), "send"],
                          cwd=str(node.dir), env=env, stdout=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=60)
    expected = 'Can not create "SPL" file seg.txt'
    assert (done.returncode, done.stdout.decode()) == (1, expected + "\n")
    assert last_failure(node) == expected + ": " + EIO
    assert struct.unpack_from("<I", node.dat())[0] == 0
    assert segment.read_bytes() == b"the segment attached last time\r\n"
    assert node.messages() == {}


# check's flushes in order for an accepted letter in the node's directory
# (the data file's, the answer's, then the letter's deletion); a rejected
# letter has the last three. A flush before the deletion keeps the letter;
# the answer whose name may be lost is taken back, so that the next run's
# answer is the only one.
DATA_UNWRITTEN = "Can not create data file %(dat)s"
UNWRITTEN = "Can not write netmail message in %(netmail)s"
DELETED = "Message letter.msg deleted, but its directory could not be flushed"
CHECK_SYNCS = [
    # subject, sync number, status, message, letter kept, the messages left
    ("Secret", 1, 1, DATA_UNWRITTEN, True, ["trouble"]),  # the data file
    ("Secret", 2, 1, DATA_UNWRITTEN, True, ["trouble"]),  # its directory
    ("Secret", 3, 1, UNWRITTEN, True, []),  # the answer
    ("Secret", 4, 1, UNWRITTEN, True, []),  # the netmail directory
    ("Secret", 5, 3, DELETED, False, ["accepted"]),  # the letter's directory
    ("guess", 1, 1, UNWRITTEN, True, []),
    ("guess", 2, 1, UNWRITTEN, True, []),
    ("guess", 3, 3, DELETED, False, ["rejected"]),
]


@pytest.mark.parametrize("subject, number, status, message, kept, left", CHECK_SYNCS,
                         ids=["%s-%d" % row[:2] for row in CHECK_SYNCS])
def test_check_fails_on_each_failed_flush(node, subject, number, status, message, kept, left):
    """A flush that fails before the letter's deletion keeps the letter (status
    1); one after it cannot be undone, and has a status of its own (3) that
    the hooks take for done: the letter was answered."""
    needs_strace(node)
    node.basic_cfg("Point 5 Secret", "LOG nodeward.log")
    node.dat_path.write_bytes(dat(0, [(5, 2450000)]))
    (node.dir / "letter.msg").write_bytes(letter(subject))
    order = syncs(traced(node, ["check", "letter.msg"], "unnamed"))
    node.dir.joinpath("letter.msg").write_bytes(letter(subject))
    for p in node.netmail.iterdir():
        p.unlink()
    node.dat_path.write_bytes(dat(0, [(5, 2450000)]))
    places = [str(node.dir), str(node.dir), str(node.netmail), str(node.netmail), str(node.dir)]
    assert [path for _, path in order] == places[-len(order):], order
    got, out = with_failed_fsync(node, ["check", "letter.msg"], number)
    expected = message % {"netmail": str(node.netmail), "dat": str(node.dat_path)}
    assert (got, out) == (status, expected + "\n")
    assert last_failure(node) == expected + ": " + EIO
    assert (node.dir / "letter.msg").exists() == kept
    bodies = [m["body"].decode("latin-1").lower() for m in node.messages().values()]
    assert [next(word for word in ("trouble", "accepted", "rejected") if word in text)
            for text in bodies] == left, bodies
