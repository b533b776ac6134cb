"""Runs killed (SIGKILL) at random moments: create rewriting the data file,
check answering an accepted and a rejected letter, send with a changed and
with an unchanged segment. Each kill is followed by a clean run of the same
command.

While a run works and after its kill, every N.msg that can be seen is whole;
the data file is the old one or the new one, byte for byte; a letter is gone
only once its answer is whole (and, when accepted, its day stored); the
checksum is stored only once the file-attach letter and the segment it
attaches are in place, and the file at SPL is the old segment or the new
one. After the clean run no temporary file of any kind is left, and its
result is the right one.

Each case kills TRIES runs over WORKERS nodes side by side, half of them
with unnamed temporary files (as the system allows) and half with named
ones (NODEWARD_NAMED_TEMP_FILES), with kill delays spread over the life of
a run (measured first, then followed as the load changes); the runs that
end before their kill are judged too but do not count as tries."""

import collections
import concurrent.futures
import os
import random
import re
import signal
import statistics
import subprocess
import time
import zlib

from faultlib import letter
from fidofiles import dat, parse_msg, today
import harness
from harness import posix_only

TRIES = 300
WORKERS = 6
POINTS = 10000  # a data file of 160 KB: its writing takes a while
FORMS = ("unnamed", "named")

ACCEPTED = b"Your letter is accepted.\r\0"
WRONG = b"Your letter is rejected.\rYour password [guess] is wrong\r\r\0"
NO_RESEND = b"See subj...\r\0"
MESSAGE_NAME = re.compile(r"^\d+\.msg$")


def configure(node):
    lines = ["ADDR 2:345/67", "NMAIL " + node.native(node.netmail), "PL pl.txt", "SPL seg.txt"]
    lines += ["Point %d pw%d" % (n, n) for n in range(1, POINTS + 1)]
    node.write_cfg("\n".join(lines) + "\n")


# Every point has a day of its own; the old file knows the even points only,
# so create gives every odd point today.
OLD = dat(0xC0FFEE, [(n, 2450000 + n) for n in range(2, POINTS + 1, 2)])


_new_files = {}


def new_files(point_2_seen=False):
    """The data files that create (or check, recording point 2) may write:
    every odd point dated on the day the configuration was read, today or,
    around midnight, yesterday; point 2 on the day of its letter."""
    t = today()
    key = (t, point_2_seen)
    if key not in _new_files:
        variants = set()
        for odd in (t, t - 1):
            for second in ((t, t - 1) if point_2_seen else (2450002,)):
                days = {n: (odd if n % 2 else 2450000 + n) for n in range(1, POINTS + 1)}
                days[2] = second
                variants.add(dat(0xC0FFEE, sorted(days.items())))
        _new_files[key] = variants
    return _new_files[key]


def crc(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def environment(form):
    env = dict(os.environ)
    env.pop("NODEWARD_NAMED_TEMP_FILES", None)
    if form == "named":
        env["NODEWARD_NAMED_TEMP_FILES"] = "1"
    return env


def spawn(node, args, env, kill_after=None):
    """Starts a run; with kill_after (seconds), coreutils' timeout kills it
    (SIGKILL) then, at a moment that the load on this side does not shift,
    and ends only once the run has ended (--foreground: it collects the run
    instead of taking its whole process group down with it)."""
    command = [str(node.exe)] + list(args)
    if kill_after is not None:
        command = ["timeout", "--foreground", "--preserve-status", "-s", "KILL",
                   "%.6f" % kill_after] + command
    return subprocess.Popen(command, cwd=str(node.dir), env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def leftovers(node):
    """Every file that is neither the node's own nor a message: temporary
    files of any kind, wherever the program writes."""
    own = {node.exe.name, node.cfg_path.name, node.dat_path.name, node.serial_path.name,
           node.lock_path.name, node.memory_path.name, "pl.txt", "seg.txt", "netmail", "inbound"}
    found = [p.name for p in node.dir.iterdir() if p.name not in own]
    found += [p.name for p in node.netmail.iterdir() if not MESSAGE_NAME.match(p.name)]
    inbound = node.dir / "inbound"
    if inbound.is_dir():
        found += [p.name for p in inbound.iterdir() if p.name != "letter.msg"]
    return found


def messages(node, bodies):
    """The messages of the netmail directory, each asserted whole: the PID
    line, then a body that is one of bodies (or, for a file-attach letter,
    any text ended by its NUL)."""
    found = []
    for p in node.netmail.iterdir():
        if not MESSAGE_NAME.match(p.name):
            continue
        try:
            raw = p.read_bytes()
        except FileNotFoundError:
            continue
        assert len(raw) > 190 and raw.endswith(b"\0"), ("cut message", p.name, raw)
        m = parse_msg(raw)
        assert m["kludges"][-1] == "PID: RollKeeper", ("cut message", p.name, raw)
        assert m["body"] in bodies or m["attribute"] & 0x10, ("cut message", p.name, raw)
        found.append(m)
    return found


def lifetime(node, prepare, args, env):
    """The median time of an unkilled run, started as the killed ones are,
    from the moment its start returns to its end, in seconds."""
    times = []
    for _ in range(5):
        prepare(node)
        process = spawn(node, args, env, kill_after=60)
        started = time.monotonic()
        assert process.wait() == 0
        times.append(time.monotonic() - started)
    return statistics.median(times)


def kill_runs(platform, case):
    """Kills TRIES runs of case over WORKERS nodes; gives the counts of what
    was seen, by form of temporary files."""
    def worker(index, count, seed):
        form = FORMS[index % 2]
        env = environment(form)
        node = harness.Node(platform)
        try:
            case.setup(node)
            span = lifetime(node, case.prepare, case.args, env)
            rng = random.Random(seed)
            seen = collections.Counter()
            # Runs that end before their kill do not count towards the tries.
            while seen["killed"] < count and seen["killed"] + seen["ended"] < 5 * count:
                case.prepare(node)
                # What a run changes comes late in its life, after the
                # configuration has been read: the kills lean that way.
                process = spawn(node, case.args, env, kill_after=span * rng.uniform(0.2, 1.2))
                # Every message that shows while the run works is whole.
                while process.poll() is None:
                    messages(node, case.bodies)
                    time.sleep(0.001)
                status = process.returncode
                # timeout passes the kill on as its status.
                killed = status in (-signal.SIGKILL, 128 + signal.SIGKILL)
                assert killed or status == 0, status
                seen["killed" if killed else "ended"] += 1
                # The span follows the load of the machine: about one run in
                # six ends before its kill, so the kills reach its last steps.
                span *= 1.05 if killed else 0.8
                left = leftovers(node)
                seen["kills leaving files"] += bool(left) and killed
                seen["files left by kills"] += len(left) if killed else 0
                assert killed or not left, left
                case.after_kill(node, killed, seen)
                # The clean run, which clears what the killed one left.
                case.before_clean(node)
                result = node.run(*case.args, env=env)
                assert (result.status, result.out) == (0, b""), result
                assert leftovers(node) == [], leftovers(node)
                case.after_clean(node)
            return form, seen
        finally:
            node.cleanup()

    seeds = random.Random(case.name).sample(range(1 << 30), WORKERS)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        parts = list(pool.map(worker, range(WORKERS), [TRIES // WORKERS] * WORKERS, seeds))
    by_form = {form: collections.Counter() for form in FORMS}
    for form, seen in parts:
        by_form[form].update(seen)
    total = sum(seen["killed"] for seen in by_form.values())
    for form in FORMS:
        seen = by_form[form]
        print("%s, %s temporary files: %d killed, %d ended before the kill; %d kills left "
              "%d files, none left after the clean runs; %s" % (
                  case.name, form, seen["killed"], seen["ended"], seen["kills leaving files"],
                  seen["files left by kills"],
                  ", ".join("%s %d" % (k, v) for k, v in sorted(seen.items())
                            if k not in ("killed", "ended", "kills leaving files",
                                         "files left by kills"))))
    assert total >= TRIES // 2, "too few runs were killed while running"
    return by_form


class Create:
    name = "create"
    args = ["create"]
    bodies = ()

    def setup(self, node):
        configure(node)

    def prepare(self, node):
        node.dat_path.write_bytes(OLD)

    def judge(self, node):
        data = node.dat()
        if data == OLD:
            return "old"
        assert data in new_files(), "the data file is neither the old one nor the new one"
        return "new"

    def after_kill(self, node, killed, seen):
        outcome = self.judge(node)
        assert killed or outcome == "new"
        seen["data file " + outcome] += 1

    def before_clean(self, node):
        pass

    def after_clean(self, node):
        assert self.judge(node) == "new"


class Check(Create):
    """A letter of point 2, accepted (its password) or rejected (a wrong
    one); after an answer the clean run gets the same letter anew."""

    def __init__(self, accepted):
        self.accepted = accepted
        self.name = "check, %s letter" % ("accepted" if accepted else "rejected")
        self.args = ["check", "inbound/letter.msg"]
        self.bodies = (ACCEPTED if accepted else WRONG,)
        self.letter = letter("pw2" if accepted else "guess", point=2)

    def setup(self, node):
        configure(node)
        (node.dir / "inbound").mkdir()

    def prepare(self, node):
        node.dat_path.write_bytes(OLD)
        (node.dir / "inbound" / "letter.msg").write_bytes(self.letter)
        for p in node.netmail.iterdir():
            p.unlink()

    def judge(self, node, clean=False):
        """Gives (data file old/new, answers, letter present)."""
        data = node.dat()
        if data == OLD:
            outcome = "old"
        else:
            assert self.accepted, "a rejected letter changed the data file"
            assert data in new_files(point_2_seen=True), "neither the old data file nor the new"
            outcome = "new"
        answers = len(messages(node, self.bodies))
        path = node.dir / "inbound" / "letter.msg"
        present = path.exists()
        if present:
            assert path.read_bytes() == self.letter
        if self.accepted and answers:
            assert outcome == "new", "answered before the day was stored"
        if not present:
            # Gone only when dealt with: the day stored and the answer written
            # (after a clean run, perhaps for the second time).
            assert (answers >= 1 if clean else answers == 1), answers
            assert outcome == "new" or not self.accepted, outcome
        return outcome, answers, present

    def after_kill(self, node, killed, seen):
        outcome, answers, present = self.judge(node)
        assert killed or not present
        seen["data file " + outcome] += 1
        seen["answered"] += answers
        seen["letters deleted"] += not present

    def before_clean(self, node):
        path = node.dir / "inbound" / "letter.msg"
        if not path.exists():
            path.write_bytes(self.letter)

    def after_clean(self, node):
        outcome, answers, present = self.judge(node, clean=True)
        assert not present
        assert outcome == ("new" if self.accepted else "old")


class Send(Create):
    """Every configured point listed: a segment of POINTS lines. With a
    changed segment, the stored checksum is 0 and an old segment lies at
    SPL; with an unchanged one, the checksum is the segment's and the
    segment of the last run lies at SPL."""

    OLD_SEGMENT = b"Boss,2:345/67\r\nPoint,1,the segment attached last time\r\n"
    args = ["send"]

    def __init__(self, changed):
        self.changed = changed
        self.name = "send, %s segment" % ("changed" if changed else "unchanged")

    def setup(self, node):
        configure(node)
        lines = [b"Boss,2:345/67"] + [b"Point,%d,Point_%d,Somewhere,SysOp,-Unpublished-,300,XA"
                                      % (n, n) for n in range(1, POINTS + 1)]
        (node.dir / "pl.txt").write_bytes(b"".join(line + b"\r\n" for line in lines))
        self.records = dat(0, [(n, today()) for n in range(1, POINTS + 1)])[4:]
        self.segment = b"".join(line + b"\r\n" for line in lines)
        self.crc = crc(self.segment)
        self.bodies = (NO_RESEND, self.segment[:64000] + b"\0")
        if not self.changed:
            (node.dir / "seg.txt").write_bytes(self.segment)
            node.segment_state = self.seg_state(node)

    def seg_state(self, node):
        info = os.stat(node.dir / "seg.txt")
        return (node.dir / "seg.txt").read_bytes(), info.st_ino, info.st_mtime_ns

    def prepare(self, node):
        stored = 0 if self.changed else self.crc
        node.dat_path.write_bytes(stored.to_bytes(4, "little") + self.records)
        if self.changed:
            (node.dir / "seg.txt").write_bytes(self.OLD_SEGMENT)
        for p in node.netmail.iterdir():
            p.unlink()

    def judge(self, node):
        """Gives (checksum stored, letters, notices)."""
        data = node.dat()
        assert data[4:] == self.records, "send changed the point records"
        stored = int.from_bytes(data[:4], "little")
        found = messages(node, self.bodies)
        letters = sum(1 for m in found if m["attribute"] & 0x10)
        segment = (node.dir / "seg.txt").read_bytes()
        if not self.changed:
            assert stored == self.crc and letters == 0
            assert self.seg_state(node) == node.segment_state, "the segment at SPL was touched"
            return "unchanged", 0, len(found)
        assert stored in (0, self.crc) and segment in (self.OLD_SEGMENT, self.segment)
        if letters:
            assert segment == self.segment, "a letter attaches the old segment"
        if stored:
            assert letters, "checksum stored before the letter was written"
        return ("new" if stored else "old"), letters, len(found) - letters

    def after_kill(self, node, killed, seen):
        outcome, letters, notices = self.judge(node)
        assert killed or outcome != "old"
        seen["checksum " + outcome] += 1
        seen["letters"] += letters
        seen["copies and notices"] += notices

    def after_clean(self, node):
        outcome, letters, notices = self.judge(node)
        assert outcome in ("new", "unchanged") and notices >= 1
        assert (node.dir / "seg.txt").read_bytes() == self.segment


def run_case(node, case):
    posix_only(node, "the runs are started and killed as POSIX processes")
    kill_runs(node.platform, case)


def test_create_killed(node):
    run_case(node, Create())


def test_check_of_an_accepted_letter_killed(node):
    run_case(node, Check(accepted=True))


def test_check_of_a_rejected_letter_killed(node):
    run_case(node, Check(accepted=False))


def test_send_of_a_changed_segment_killed(node):
    run_case(node, Send(changed=True))


def test_send_of_an_unchanged_segment_killed(node):
    run_case(node, Send(changed=False))
