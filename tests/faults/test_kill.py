"""Runs killed (SIGKILL) at random moments while they rewrite the data file:
afterwards the data file is always the old one or the new one, byte for
byte, never a cut or mixed one; and a letter is gone only once its day is
stored and its answer written.

Each case kills TRIES runs, over a few nodes side by side, with kill delays
spread over the whole life of a run (measured first); the runs that end
before their kill are checked too (their file must be the new one) but do
not count as tries."""

import concurrent.futures
import os
import random
import signal
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from faultlib import letter  # noqa: E402
import harness  # noqa: E402
from harness import dat, parse_dat, parse_msg, posix_only, today  # noqa: E402

TRIES = 200
WORKERS = 4
POINTS = 10000  # a data file of 160 KB: its writing takes a while
KILL = "the runs are started and killed as POSIX processes"


def configure(node):
    lines = ["ADDR 2:345/67", "NMAIL " + node.native(node.netmail)]
    lines += ["Point %d pw%d" % (n, n) for n in range(1, POINTS + 1)]
    node.write_cfg("\n".join(lines) + "\n")


# Every point has a day of its own; the old file knows the even points only,
# so create gives every odd point today.
OLD = dat(0xC0FFEE, [(n, 2450000 + n) for n in range(2, POINTS + 1, 2)])


def spawn(node, *args):
    return subprocess.Popen([str(node.exe)] + list(args), cwd=str(node.dir),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)


def lifetime(node, prepare, args):
    """The median time of an unkilled run from the moment its start returns
    (the program is running then) to its end, in seconds."""
    times = []
    for _ in range(7):
        prepare()
        process = spawn(node, *args)
        started = time.monotonic()
        assert process.wait() == 0
        times.append(time.monotonic() - started)
    return statistics.median(times)


def temp_files(node):
    """Replacements that a killed run left beside the data file."""
    return [p for p in node.dir.iterdir() if p.name.startswith(node.dat_path.name + ".")]


def kill_runs(platform, tries, setup, prepare, args, judge):
    """Kills tries runs of the command args over WORKERS nodes; judge(node,
    killed) checks the files after each run. Gives (killed, ended, leftovers)."""
    def worker(count, seed):
        node = harness.Node(platform)
        try:
            setup(node)
            span = lifetime(node, lambda: prepare(node), args) * 1.1
            rng = random.Random(seed)
            killed = ended = leftovers = 0
            # Runs that end before their kill do not count towards the tries.
            while killed < count and killed + ended < 5 * count:
                prepare(node)
                process = spawn(node, *args)
                time.sleep(rng.uniform(0, span))
                process.send_signal(signal.SIGKILL)
                status = process.wait()
                if status == -signal.SIGKILL:
                    killed += 1
                else:
                    assert status == 0, status
                    ended += 1
                judge(node, status == -signal.SIGKILL)
                for p in temp_files(node):
                    leftovers += 1
                    p.unlink()
            return killed, ended, leftovers
        finally:
            node.cleanup()

    seeds = random.Random(8).sample(range(1 << 30), WORKERS)
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        parts = list(pool.map(worker, [tries // WORKERS] * WORKERS, seeds))
    return tuple(sum(p[i] for p in parts) for i in range(3))


def test_create_killed_while_writing(node):
    posix_only(node, KILL)
    outcomes = {"old": 0, "new": 0}

    def prepare(n):
        n.dat_path.write_bytes(OLD)

    def judge(n, killed):
        data = n.dat()
        if data == OLD and killed:
            outcomes["old"] += 1
            return
        crc, records = parse_dat(data)  # a whole file of POINTS records
        assert crc == 0xC0FFEE and [r[0] for r in records] == list(range(1, POINTS + 1))
        for number, day in records:
            assert day == (2450000 + number if number % 2 == 0 else day), (number, day)
        assert {d for n_, d in records if n_ % 2} <= {today(), today() - 1}
        outcomes["new"] += 1

    killed, ended, leftovers = kill_runs(node.platform, TRIES, configure, prepare, ["create"],
                                         judge)
    print("create: %d runs killed, %d ended before their kill; data file old %d, new %d; "
          "%d replacements left behind" % (killed, ended, outcomes["old"], outcomes["new"],
                                           leftovers))
    assert killed >= TRIES // 2, "too few runs were killed while running"


def test_check_killed_while_recording(node):
    posix_only(node, KILL)
    outcomes = {"old": 0, "new": 0, "answered": 0, "deleted": 0, "cut": 0}
    inbound = "inbound/letter.msg"

    def setup(n):
        configure(n)
        (n.dir / "inbound").mkdir()

    def prepare(n):
        n.dat_path.write_bytes(OLD)
        (n.dir / inbound).write_bytes(letter("pw2", point=2))
        for p in n.netmail.iterdir():
            p.unlink()

    def judge(n, killed):
        data = n.dat()
        answers, cut = {}, 0
        for p in n.netmail.iterdir():
            raw = p.read_bytes()
            if raw.endswith(b"\0") and len(raw) > 190:
                answers[p.name] = parse_msg(raw)
            else:
                # A run killed while writing its answer leaves it cut; the
                # letter is still there to be answered again.
                assert killed, (p.name, raw)
                cut += 1
        outcomes["cut"] += cut
        present = (n.dir / inbound).exists()
        if present:
            assert (n.dir / inbound).read_bytes() == letter("pw2", point=2)
        if data == OLD:
            outcomes["old"] += 1
            # Not recorded: not answered as accepted, not deleted.
            assert present and not answers and not cut, (present, answers)
        else:
            crc, records = parse_dat(data)
            expected = [(m, 2450000 + m) for m in range(2, POINTS + 1, 2)]
            assert crc == 0xC0FFEE and len(records) == POINTS
            assert records[1][0] == 2 and records[1][1] in (today(), today() - 1)
            assert [r for r in records if r[0] % 2 == 0 and r[0] != 2] == expected[1:]
            outcomes["new"] += 1
        for m in answers.values():
            assert m["body"] == b"Your letter is accepted.\r\0", m["body"]
        assert len(answers) + cut <= 1, answers
        outcomes["answered"] += len(answers)
        if not present:
            # Gone only when dealt with: the day stored and the answer written.
            assert data != OLD and len(answers) == 1
            outcomes["deleted"] += 1
        if not killed:
            assert not present

    killed, ended, leftovers = kill_runs(node.platform, TRIES, setup, prepare,
                                         ["check", inbound], judge)
    print("check: %d runs killed, %d ended before their kill; data file old %d, new %d; "
          "%d answered, %d answers cut, %d letters deleted; %d replacements left behind"
          % (killed, ended, outcomes["old"], outcomes["new"], outcomes["answered"],
             outcomes["cut"], outcomes["deleted"], leftovers))
    assert killed >= TRIES // 2, "too few runs were killed while running"
