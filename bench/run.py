#!/usr/bin/env python3
"""Measures nodeward as a whole process against its floor and its peers.

The floor of a command is the least work that gives the same files: the
program nodeward_floor (bench/floor.cc, built beside nodeward) doing the
command's file work in plain system calls, steps made from what a run of the
command left (see floor_steps). For a send over a large list that is reading
the list, the CRC and writing the segment's bytes; for a short run it is the
bare start of nodeward (no argument) plus the file work, as the steps' time
less the floor program's own bare start.

The physical floor of a command (beside the floor for the send that keeps
most lines and the short send that sends) is the file work alone, with the
syncs of the durable protocol and nothing of the program's own work: no
configuration, data file, lock or directory read, no filtering. For the large
send it reads the list in 1 MiB blocks and writes as many of its bytes as the
segment has, in the same sized writes, with the CRC (see physical_steps); for
the short send it is the bare start of nodeward plus three small synced files,
two directory syncs and four bytes of the data file rewritten and synced. Its
ratio says how close a command is to what the machine allows. The large send
is measured against the same physical floor with the segment flushed to the
disk on a second thread while it is written, as send does: what a run that
overlaps its work with the disk can reach.

The report starts with the processor's features and the file system of the
inputs; the short group ends with the system calls of one short send, counted
under strace when it is installed.

Each group of commands runs on the same files, round-robin: one run of each
command in turn, for every round, after one warm-up round that is not
counted. A group's figures are the median time of each command and the
ratios of those medians, all taken in the same run of this script: the
machine is shared, so no absolute time is a result. Beside each command's
median is the middle half of its rounds, and beside each ratio to a floor the
middle half of that ratio taken round by round: how far the figure can be
trusted on a busy machine. The peak resident memory of every command is
read from GNU time in a run of its own.

Inputs come from gen.py with a fixed seed and are kept in the work directory
between runs (made again only when missing).

  bench/run.py --program build/nodeward              every group, the figures

tests/bench/test_smoke.py runs its tools at tiny sizes."""

import argparse
import json
import os
import pathlib
import re
import shutil
import statistics
import struct
import sys
import time

import gen  # bench/gen.py, beside this file

HERE = pathlib.Path(__file__).resolve().parent

MIB = 1024 * 1024


def find_awk():
    for name in ("mawk", "awk"):
        found = shutil.which(name)
        if found:
            return found
    sys.exit("no awk on PATH")


class Node:
    """A node directory: the program linked as nodeward, its configuration,
    data file, netmail directory and point list."""

    def __init__(self, work, program, name, lines, points, messages=0, active=1.0, seed=1):
        self.dir = work / name
        self.lines, self.points, self.messages = lines, points, messages
        self.dir.mkdir(parents=True, exist_ok=True)
        self.exe = self.dir / "nodeward"
        if self.exe.is_symlink() or self.exe.exists():
            self.exe.unlink()
        os.symlink(os.path.abspath(program), self.exe)
        self.netmail = self.dir / "netmail"
        self.segment = self.dir / "segment.txt"
        self.cfg = self.dir / "nodeward.cfg"
        self.dat = self.dir / "nodeward.dat"
        self.point_list = shared_point_list(work, lines, seed)
        gen.write_cfg(self.cfg, str(self.netmail), str(self.point_list), str(self.segment),
                      points, seed)
        gen.write_dat(self.dat, points, seed, active)
        self.dat_bytes = self.dat.read_bytes()
        gen.fill_netmail(self.netmail, messages, seed)
        self.listed = self.dir / "listed.txt"
        gen.write_listed(self.listed, gen.listed_numbers(points, seed, active_share=active))
        self.inbound = self.dir / "inbound"
        self.inbound.mkdir(exist_ok=True)
        self.letter_path = self.inbound / "letter.msg"
        sender = gen.config_points(points, seed)[0]
        self.letter_bytes = gen.letter(sender[0], sender[2])
        # One with a wrong password: answered, but the data file is not
        # rewritten (and so not flushed to disk).
        self.wrong_path = self.inbound / "wrong.msg"
        self.wrong_bytes = gen.letter(sender[0], "WRONG")

    def reset(self):
        """Puts the node back as it was made: the data file (stored CRC 0, so
        that send sends), no message beyond the made ones, no segment file,
        the letter waiting."""
        self.dat.write_bytes(self.dat_bytes)
        top = self.messages + 1
        for entry in os.listdir(self.netmail):
            stem = entry[:-4]
            if entry.lower().endswith(".msg") and (not stem.isdigit() or int(stem) > top):
                os.remove(self.netmail / entry)
        if self.segment.exists():
            self.segment.unlink()
        self.letter_path.write_bytes(self.letter_bytes)
        self.wrong_path.write_bytes(self.wrong_bytes)

    def command(self, *args):
        return Command([str(self.exe)] + list(args), cwd=self.dir, before=self.reset)


def shared_point_list(work, lines, seed):
    path = work / ("pointlist-%d-s%d.txt" % (lines, seed))
    if not path.exists():
        tmp = path.with_suffix(".tmp")
        gen.write_point_list(tmp, lines, seed)
        tmp.rename(path)
    return path


class Command:
    def __init__(self, argv, cwd=None, before=None, stdout=os.devnull, env=None):
        self.argv = [str(a) for a in argv]
        self.path = self.argv[0] if "/" in self.argv[0] else shutil.which(self.argv[0])
        self.cwd = str(cwd) if cwd else None
        self.before = before
        self.stdout = str(stdout)
        self.env = env

    def run(self):
        """(seconds, peak RSS in bytes) of one run; exits on a failed run.
        Every run starts after a sync of its own, outside the timed span, so
        that no run pays for the dirty pages that the ones before it left
        (a large unsynced write is otherwise flushed by the next run's first
        fsync)."""
        if self.before:
            self.before()
        os.sync()
        actions = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                   (os.POSIX_SPAWN_OPEN, 1, self.stdout, os.O_WRONLY | os.O_CREAT | os.O_TRUNC,
                    0o644),
                   (os.POSIX_SPAWN_DUP2, 1, 2)]
        env = dict(os.environ, **(self.env or {}))
        old = os.getcwd()
        if self.cwd:
            os.chdir(self.cwd)
        try:
            started = time.perf_counter()
            pid = os.posix_spawn(self.path, self.argv, env, file_actions=actions)
            _, status, usage = os.wait4(pid, 0)
            seconds = time.perf_counter() - started
        finally:
            os.chdir(old)
        code = os.waitstatus_to_exitcode(status)
        if code != 0:
            sys.exit("%s: exit status %d" % (" ".join(self.argv), code))
        return seconds, usage.ru_maxrss * 1024

    def peak_rss(self):
        """The command's peak resident memory in bytes, from GNU time in a run
        of its own. A child started straight from Python counts the pages of
        the Python process it was split from, so its own figure is only an
        upper bound; that one is used when GNU time is missing."""
        if not GNU_TIME:
            return self.run()[1], False
        report = pathlib.Path(self.cwd or ".") / ".peak-rss"
        timed = Command([GNU_TIME, "-f", "%M", "-o", report] + self.argv, cwd=self.cwd,
                        before=self.before, stdout=self.stdout, env=self.env)
        timed.run()
        kib = int(report.read_text().split()[-1])
        report.unlink()
        return kib * 1024, True


GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def measure(title, commands, rounds):
    """Runs commands round-robin after one warm-up round; then the peak RSS of
    each. {name: {"median", "rss", "times"}}."""
    results = {name: {"times": [], "rss": 0} for name in commands}
    for round_number in range(rounds + 1):
        for name, command in commands.items():
            seconds, _ = command.run()
            if round_number > 0:
                results[name]["times"].append(seconds)
    print("\n== %s (%d rounds; spread: the middle half of the rounds, around the median)" % (
        title, rounds))
    for name, r in results.items():
        r["rss"], exact = commands[name].peak_rss()
        r["median"] = statistics.median(r["times"])
        r["spread"] = spread(r["times"])
        print("  %-56s median %8.2f ms %+4.0f%%/%+4.0f%%  peak RSS %5.2f MiB%s" % (
            name, r["median"] * 1000, r["spread"][0] * 100, r["spread"][1] * 100,
            r["rss"] / MIB, "" if exact else " (upper bound)"))
    sys.stdout.flush()
    return results


# The names under which the floors of a command are measured.
FLOOR = "floor of "
PHYSICAL = "physical floor of "
# The physical floor whose segment goes to the disk while it is written.
EARLY = "early-writeback floor of "


def spread(times):
    """The first and the third quartile of times as shares of their median
    below and above it (0, 0 for fewer than two)."""
    if len(times) < 2:
        return 0.0, 0.0
    low, _, high = statistics.quantiles(times, n=4)
    middle = statistics.median(times)
    return low / middle - 1, high / middle - 1


class Figures:
    def __init__(self):
        self.rows = []

    def ratio(self, label, results, a, b, limit, above=False):
        value = results[a]["median"] / results[b]["median"]
        ok = value >= limit if above else value <= limit
        self.rows.append({"figure": label, "value": value, "limit": limit, "above": above,
                          "ok": ok})
        print("  %-58s %7.2fx  (%s %g: %s)" % (label, value, ">=" if above else "<=", limit,
                                               "met" if ok else "NOT MET"))

    def floor(self, label, results, name, short, limit=None, kind=FLOOR):
        """A command against its floor (or physical floor); a goal when limit
        is given."""
        value = results[name]["median"] / floor_median(results, name, short, kind)
        paired = round_ratios(results, name, short, kind)
        within = ("   rounds %.2f-%.2fx" % (paired[0], paired[1])) if paired else ""
        if limit is None:
            print("  %-58s %7.2fx%s" % (label, value, within))
            return
        ok = value <= limit
        self.rows.append({"figure": label, "value": value, "limit": limit, "above": False,
                          "ok": ok, "rounds": paired})
        print("  %-58s %7.2fx  (<= %g: %s)%s" % (label, value, limit, "met" if ok else "NOT MET",
                                                 within))

    def floors(self, label, results, name, short):
        """How far a command's floor lies above its physical floor."""
        print("  %-58s %7.2fx" % (label, floor_median(results, name, short)
                                  / floor_median(results, name, short, PHYSICAL)))

    def note(self, label, results, a, b):
        """A ratio that explains the figures; it has no limit of its own."""
        print("  %-58s %7.2fx" % (label, results[a]["median"] / results[b]["median"]))

    def rss(self, groups, limit=8 * MIB):
        worst = max(((r["rss"], name) for g in groups for name, r in g.items()
                     if name.startswith("nodeward")), default=(0, ""))
        ok = worst[0] < limit
        self.rows.append({"figure": "peak RSS of every nodeward command", "value": worst[0],
                          "limit": limit, "above": False, "ok": ok})
        print("\n  peak RSS of every nodeward command: highest %.2f MiB (%s)  (< 8 MiB: %s)" % (
            worst[0] / MIB, worst[1], "met" if ok else "NOT MET"))


def write_plan(point_list, segment, plan):
    """Writes the plan of the floor's copy step (see bench/floor.cc): the runs
    of the list's bytes that make segment, and the bytes of the lines that
    the filter changed. Exits when the segment is not made of the list's
    lines in their order."""
    data = point_list.read_bytes()
    records = []

    def run(offset, length):
        if records and records[-1][0] is not None and sum(records[-1]) == offset:
            records[-1] = (records[-1][0], records[-1][1] + length)
        elif length:
            records.append((offset, length))

    at = pos = 0
    while at < len(data) and pos < len(segment):
        feed = data.find(b"\n", at)
        end = len(data) if feed < 0 else feed + 1
        line = data[at:end]
        if line.endswith(b"\r\n") and segment.startswith(line, pos):
            run(at, len(line))
            pos += len(line)
        else:
            prepared = line.split(b"\0")[0].strip(b" \t\r\n").replace(b"\t", b" ") + b"\r\n"
            if len(prepared) > 2 and segment.startswith(prepared, pos):
                if line.replace(b"\t", b" ") == prepared:
                    # Only tabs made blanks: runs around them.
                    start = at
                    for i, byte in enumerate(line):
                        if byte == 9:
                            run(start, at + i - start)
                            records.append((None, b" "))
                            start = at + i + 1
                    run(start, end - start)
                else:
                    records.append((None, prepared))
                pos += len(prepared)
        at = end
    if pos != len(segment):
        sys.exit("the segment is not made of the lines of %s" % point_list)
    out = bytearray()
    for offset, value in records:
        if offset is None:
            out += struct.pack("<II", 0xFFFFFFFF, len(value)) + value
        else:
            out += struct.pack("<II", offset, value)
    plan.write_bytes(bytes(out))


# The file work each command must do, as steps of the floor program. When the
# way a command writes its files changes (syncs, temporary names), these are
# the functions to change.
#
# The syncs are the fewest that keep every run durable in its order:
#   - a new file (segment, message, data file written again) is flushed
#     before it gets its name: one fsync each;
#   - a directory that got names is flushed once, after the last of them and
#     before anything that relies on them (the checksum, the deletion of a
#     letter): the two messages of a send share one;
#   - a checksum stored in place in the data file is flushed after the letter
#     and the segment it attaches are on disk: one fsync;
#   - a deleted letter's directory is flushed after the deletion, so that a
#     power cut does not bring the letter back to be answered again.
# A send that sends so needs six (segment, letter, copy notice, the
# directories of segment and netmail, the data file); a check of an accepted
# letter five (answer, data file, the directories of both, the letter's
# directory). The lock beside the data file is taken on a file that is never
# synced: a lock holds no data.
def message_steps(netmail, name, size):
    """A message: written with no name yet, synced, published under its
    number (its directory is synced with the others, see dir_steps)."""
    return ["temp", netmail, "write", size, "fsync", "link", netmail / name, "close"]


def replace_steps(path, size):
    """A file replaced in one step: written with no name yet beside it,
    synced, given a temporary name, renamed over it."""
    return ["temp", path.parent, "write", size, "fsync", "link", path.parent / (path.name + ".tmp"),
            "rename", path, "close"]


def segment_steps(node, plan):
    """The segment: the list read, the kept bytes written and put in place as
    a replaced file; the head read back for the copy notice."""
    segment = node.segment
    return ["temp", segment.parent, "copy", node.point_list, plan, "head-back", 64000, "fsync",
            "link", segment.parent / (segment.name + ".tmp"), "rename", segment, "close"]


def dir_steps(dirs):
    """One sync of each directory that got names, in the order given."""
    steps = []
    for d in dict.fromkeys(dirs):
        steps += ["dirsync", d]
    return steps


def left_files(node, command):
    """Runs command once on the reset node and tells what it read and left:
    {"letter": the letter it was given or None, "added": the new messages'
    names in order, "sizes": their sizes, "segment": the segment's bytes or
    None, "dat_new": whether the data file is a new file, "dat_patched":
    whether the old one was written to, "dat_size": its size after the run,
    "letter_gone": whether the letter was deleted}. The node is reset again
    afterwards."""
    node.reset()
    before = set(os.listdir(node.netmail))
    old_dat = os.stat(node.dat)
    # Run without the reset of its own, which would write the data file.
    Command(command.argv, cwd=command.cwd, stdout=command.stdout, env=command.env).run()
    letter = next((pathlib.Path(a) for a in command.argv[2:] if a.endswith(".msg")), None)
    added = sorted((n for n in os.listdir(node.netmail) if n not in before),
                   key=lambda n: int(n[:-4]))
    new_dat = os.stat(node.dat)
    left = {
        "letter": letter,
        "added": added,
        "sizes": [(node.netmail / name).stat().st_size for name in added],
        "segment": node.segment.read_bytes() if node.segment.exists() else None,
        # A data file written again (even with the same bytes) is a new file;
        # one whose stored CRC alone was written is the old one, changed.
        "dat_new": new_dat.st_ino != old_dat.st_ino,
        "dat_patched": (new_dat.st_ino == old_dat.st_ino
                        and new_dat.st_mtime_ns != old_dat.st_mtime_ns),
        "letter_gone": bool(letter) and not letter.exists(),
        "dat_size": new_dat.st_size,
    }
    node.reset()
    return left


def durable_steps(node, left, segment_steps_of):
    """The steps that put what a run left on the disk in the durable order:
    the segment (its steps from segment_steps_of(bytes)), each new message,
    the data file replaced when it is a new file; the directories synced; the
    stored CRC patched and synced when the old data file was written to; the
    deleted letter and its directory."""
    steps, named = [], []
    if left["segment"] is not None:
        steps += segment_steps_of(left["segment"])
        named.append(node.segment.parent)
    for name, size in zip(left["added"], left["sizes"]):
        steps += message_steps(node.netmail, name, size)
        named.append(node.netmail)
    if left["dat_new"]:
        steps += replace_steps(node.dat, left["dat_size"])
        named.append(node.dat.parent)
    steps += dir_steps(named)
    if left["dat_patched"]:
        steps += ["patch", node.dat, 4, "fsync", "close"]
    if left["letter_gone"]:
        steps += ["unlink", left["letter"], "dirsync", left["letter"].parent]
    return steps


def floor_steps(node, command):
    """The floor's steps for the files command read and left: the
    configuration and the data file read, the register locked, a letter
    read; the netmail directory listed once; then the durable steps, the
    segment copied from the list by a plan of the bytes it keeps."""
    left = left_files(node, command)
    # The node's directory is listed for the temporary files of ended runs.
    steps = ["read", node.cfg, "lock", node.dat.with_suffix(".lck"), "read", node.dat,
             "list", node.dir]
    if left["letter"]:
        steps += ["read", left["letter"]]
    if left["added"]:
        steps += ["list", node.netmail]

    def planned(segment):
        plan = node.dir / ("plan-%d" % len(segment))
        write_plan(node.point_list, segment, plan)
        return segment_steps(node, plan)

    return steps + durable_steps(node, left, planned)


def physical_steps(node, command, read_list):
    """The physical floor of command: nothing but the file work its result
    needs, with the syncs of the durable protocol. No configuration, data
    file, lock or directory is read; the segment is as many bytes as the
    command wrote, streamed from the list in 1 MiB blocks with the CRC
    (read_list, for a send over a large list) or written from memory (a
    small segment: a small synced file like the others)."""
    left = left_files(node, command)
    segment = node.segment

    def streamed(data):
        body = (["stream", node.point_list, len(data)] if read_list
                else ["write", len(data)])
        return (["temp", segment.parent] + body
                + ["fsync", "link", segment.parent / (segment.name + ".tmp"), "rename", segment,
                   "close"])

    return durable_steps(node, left, streamed)


def physical_command(floor, node, command, read_list, early_writeback=False):
    """The physical floor as a command; with early_writeback the segment is
    flushed to the disk on a second thread while it is written, so that its
    fsync finds little left (what a write that overlaps the disk allows)."""
    steps = physical_steps(node, command, read_list)
    return Command([floor] + (["early-writeback"] if early_writeback else []) + steps,
                   cwd=node.dir, before=node.reset)


def floor_command(floor, node, command):
    return Command([floor] + floor_steps(node, command), cwd=node.dir, before=node.reset)


def same_segment(node, awk, floor=None):
    """Runs send, the awk peer and the floor once on node; exits unless the
    bytes agree."""
    node.reset()
    node.command("send").run()
    sent = node.segment.read_bytes()
    out = node.dir / "segment.awk"
    Command([awk, "-f", HERE / "segment.awk", node.listed, node.point_list], stdout=out,
            env={"LC_ALL": "C"}).run()
    if out.read_bytes() != sent:
        sys.exit("the awk peer and send disagree on %s" % node.dir)
    if floor:
        floor_command(floor, node, node.command("send")).run()
        if node.segment.read_bytes() != sent:
            sys.exit("the floor and send disagree on %s" % node.dir)
    return len(sent)


def peers(node, awk, label):
    return {
        "cat": Command(["cat", node.point_list]),
        # Like send, it writes a file that the run before has removed.
        "cat > file (write floor)": Command(
            ["cat", node.point_list], stdout=node.dir / "segment.cat",
            before=lambda: (node.dir / "segment.cat").unlink(missing_ok=True)),
        "nodeward send " + label: node.command("send"),
        # Its output is removed before each run as well: a file truncated and
        # written again is pushed to the disk as it is closed (ext4), which
        # would slow the command run after it.
        "awk peer": Command([awk, "-f", HERE / "segment.awk", node.listed, node.point_list],
                            stdout=node.dir / "segment.awk", env={"LC_ALL": "C"},
                            before=lambda: (node.dir / "segment.awk").unlink(missing_ok=True)),
    }


BARE = "nodeward (no argument)"
FLOOR_BARE = "floor (bare start)"


def add_floors(floor, commands, nodes, short, physical=()):
    """Adds to commands the floor of each command named in nodes (name -> the
    node it runs on), the physical floor of each one named in physical and,
    for short runs, the two bare starts their floors are made of. A short
    command's physical floor writes its segment from memory; a long one's
    streams it from the list."""
    for name, node in nodes.items():
        commands[FLOOR + name] = floor_command(floor, node, commands[name])
    for name in physical:
        commands[PHYSICAL + name] = physical_command(floor, nodes[name], commands[name],
                                                     read_list=not short)
    if short:
        any_node = next(iter(nodes.values()))
        commands.setdefault(BARE, Command([str(any_node.exe)], cwd=any_node.dir))
        commands[FLOOR_BARE] = Command([floor])
    return commands


def round_ratios(results, name, short, kind=FLOOR):
    """The first and third quartile of the command's time over its floor's
    taken round by round (each round's runs lie close in time, so a load that
    comes and goes moves both): how far the ratio of medians can be trusted.
    None for fewer than two rounds."""
    times = results[name]["times"]
    floors = results[kind + name]["times"]
    if short:
        floors = [f - fb + b for f, fb, b in zip(floors, results[FLOOR_BARE]["times"],
                                                 results[BARE]["times"])]
    ratios = [t / f for t, f in zip(times, floors) if f > 0]
    if len(ratios) < 2:
        return None
    low, _, high = statistics.quantiles(ratios, n=4)
    return low, high


def floor_median(results, name, short, kind=FLOOR):
    """The floor (kind FLOOR) or physical floor (PHYSICAL) of a command from
    the medians of the same rounds: the floor program's run or, for a short
    run, the bare start of nodeward plus the file work (the floor program's
    run less its own bare start)."""
    median = results[kind + name]["median"]
    if short:
        median += results[BARE]["median"] - results[FLOOR_BARE]["median"]
    return median


STAT_CALLS = {"stat", "fstat", "lstat", "newfstatat", "fstatat64", "statx", "stat64", "fstat64",
              "lstat64"}


def system_calls(command, trace):
    """Runs command once under strace -f and prints its count of system
    calls: all of them, the stat family, the directory reads (getdents64) and
    how many times each directory was listed (opened and read), then the most
    made calls. Info for the reader: no goal is set on these."""
    # LeakSanitizer cannot run under a tracer: a sanitized build gives it up.
    env = dict(command.env if command.env is not None else os.environ)
    env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
    # -y: each descriptor with its path, so that a directory opened by a name
    # relative to another ("." in a directory held open) is known by its path.
    traced = Command(["strace", "-f", "-qq", "-y", "-o", trace] + command.argv, cwd=command.cwd,
                     before=command.before, stdout=command.stdout, env=env)
    traced.run()
    counts, listed, open_dirs = count_calls(pathlib.Path(trace).read_text())
    total = sum(counts.values())
    stats = sum(n for call, n in counts.items() if call in STAT_CALLS)
    print("\n== system calls of one %s (strace -f)" % " ".join(
        [pathlib.Path(command.argv[0]).name] + command.argv[1:]))
    print("  %d calls, %d of the stat family, %d getdents64" % (
        total, stats, counts.get("getdents64", 0)))
    for path, times in sorted(listed.items()):
        print("  listed %d time%s: %s" % (times, "" if times == 1 else "s", path))
    print("  most made: " + ", ".join("%s %d" % (call, n) for call, n in sorted(
        counts.items(), key=lambda item: (-item[1], item[0]))[:12]))
    sys.stdout.flush()
    return {"total": total, "stat": stats, "getdents64": counts.get("getdents64", 0),
            "listed": listed}


def count_calls(text):
    """({call: count}, {directory: times listed}) from the lines of strace -f
    -o: a call is counted where it starts (not on its "resumed" line); a
    listing is an open of a directory (O_DIRECTORY) whose descriptor is then
    read with getdents64. With strace -y, a name opened in a directory
    descriptor is taken with that descriptor's path."""
    counts, listed, open_dirs = {}, {}, {}
    start = re.compile(r"^(?:\d+\s+)?([a-z_0-9]+)\((.*)$")
    for line in text.splitlines():
        match = start.match(line)
        if not match:
            continue
        call, rest = match.groups()
        counts[call] = counts.get(call, 0) + 1
        if call in ("openat", "open") and "O_DIRECTORY" in rest:
            name = re.search(r'"((?:[^"\\]|\\.)*)"', rest)
            result = re.search(r"=\s*(\d+)(?:<[^>]*>)?\s*$", rest)
            if name and result:
                path = name.group(1)
                at = re.match(r"\d+<([^>]*)>,", rest)
                if at and not path.startswith("/"):
                    path = os.path.normpath(os.path.join(at.group(1), path))
                open_dirs[result.group(1)] = [path, False]
        elif call == "getdents64":
            fd = re.match(r"(\d+)", rest)
            entry = open_dirs.get(fd.group(1)) if fd else None
            if entry and not entry[1]:
                entry[1] = True
                listed[entry[0]] = listed.get(entry[0], 0) + 1
    return counts, listed, open_dirs


# The C library's answer to "may AVX-512 be used", which the program and the
# floor take as theirs: with these taken away, the vector paths are those of
# a processor without AVX-512 (AVX2 at most).
WITHOUT_AVX512 = "glibc.cpu.hwcaps=-AVX512F,-AVX512BW,-AVX512CD,-AVX512DQ,-AVX512VL"


def machine_header(work, without_avx512=False):
    """The processor and its features that the vector paths choose by, the
    kernel and the file system the inputs lie on."""
    model, flags = "unknown", set()
    try:
        for line in pathlib.Path("/proc/cpuinfo").read_text().splitlines():
            key, _, value = line.partition(":")
            if key.strip() == "model name" and model == "unknown":
                model = value.strip()
            elif key.strip() == "flags" and not flags:
                flags = set(value.split())
    except OSError:
        pass
    wanted = ("avx2", "avx512f", "vpclmulqdq", "pclmulqdq", "sse4_2", "bmi2")
    print("processor: %s, %d logical" % (model, os.cpu_count() or 0))
    print("features:  " + " ".join("%s %s" % (f, "yes" if f in flags else "no") for f in wanted))
    if "avx512f" in flags and without_avx512:
        print("           (AVX-512 present, not used: every command runs with GLIBC_TUNABLES=%s)"
              % WITHOUT_AVX512)
    elif "avx512f" in flags:
        print("           (AVX-512 present: the physical floors' goals are set for a machine"
              " without it; --without-avx512 measures as on one)")
    fs = "unknown"
    try:
        best = ""
        for line in pathlib.Path("/proc/mounts").read_text().splitlines():
            fields = line.split()
            if len(fields) > 2 and str(work).startswith(fields[1]) and len(fields[1]) > len(best):
                best, fs = fields[1], "%s (%s on %s)" % (fields[2], fields[0], fields[1])
    except OSError:
        pass
    print("kernel:    %s; inputs on %s; load average %s" % (
        os.uname().release, fs, " ".join("%.1f" % x for x in os.getloadavg())))
    sys.stdout.flush()
    return {"model": model, "features": {f: f in flags for f in wanted}}


GROUPS = ("most", "few", "lines", "short", "points", "messages")


def full(program, floor, work, rounds, scale, only=GROUPS):
    awk = find_awk()
    lines = int(1_000_000 * scale)
    points = 32767
    figures = Figures()
    groups = []
    machine = machine_header(work, os.environ.get("GLIBC_TUNABLES") == WITHOUT_AVX512)

    # The physical floors' goals are set for a processor without AVX-512.
    for active, label, name, limit, physical_limit in ((1.0, "(keeps most)", "most", 1.3, 1.1),
                                                       (0.02, "(keeps few)", "few", 1.5, None)):
        if name not in only:
            continue
        node = Node(work, program, "send-" + {"most": "many"}.get(name, name), lines, points,
                    active=active)
        size = same_segment(node, awk, floor)
        send = "nodeward send " + label
        r = measure("send over %d lines, %d points, segment keeps %s: %.1f MB of %.1f MB" % (
            lines, points, name, size / 1e6, node.point_list.stat().st_size / 1e6),
            dict(add_floors(floor, peers(node, awk, label), {send: node}, short=False,
                            physical=[send]),
                 **{EARLY + send: physical_command(floor, node, node.command("send"), True,
                                                   early_writeback=True)}), rounds)
        figures.floor("send/floor, segment keeps %s" % name, r, send, False, limit)
        figures.floor("send/physical floor, segment keeps %s" % name, r, send, False,
                      physical_limit, kind=PHYSICAL)
        figures.floors("floor/physical floor, segment keeps %s" % name, r, send, False)
        figures.note("send/physical floor with early write-back, keeps %s" % name, r, send,
                     EARLY + send)
        figures.note("physical floor/the same with early write-back", r, PHYSICAL + send,
                     EARLY + send)
        figures.ratio("send/cat, segment keeps %s" % name, r, send, "cat", 3)
        figures.note("send/(cat > file), segment keeps %s" % name, r, send,
                     "cat > file (write floor)")
        figures.note("(cat > file)/cat", r, "cat > file (write floor)", "cat")
        figures.ratio("awk/send, segment keeps %s" % name, r, "awk peer", send, 20, above=True)
        groups.append(r)

    if "lines" in only:
        send_by_lines(work, program, floor, lines, points, rounds, figures, groups)
    if "short" in only:
        short_runs(work, program, floor, rounds, figures, groups)
    if "points" in only:
        by_points(work, program, floor, rounds, figures, groups)
    if "messages" in only:
        by_messages(work, program, floor, rounds, figures, groups)

    figures.rss(groups)
    missed = [row["figure"] for row in figures.rows if not row["ok"]]
    (work / "results.json").write_text(json.dumps(
        {"machine": machine,
         "groups": [{k: {"median": v["median"], "spread": v["spread"], "rss": v["rss"]}
                     for k, v in g.items()} for g in groups],
         "figures": figures.rows}, indent=1))
    print("\n%d figures met, %d not met%s" % (len(figures.rows) - len(missed), len(missed),
                                             (": " + "; ".join(missed)) if missed else ""))
    return 0


def send_by_lines(work, program, floor, lines, points, rounds, figures, groups):
    sizes = [lines // 100, lines // 10, lines]
    nodes = {"nodeward send %d lines" % n: Node(work, program, "lines-%d" % n, n, points)
             for n in sizes}
    commands = {name: node.command("send") for name, node in nodes.items()}
    r = measure("send by point-list lines (%d points)" % points,
                add_floors(floor, commands, nodes, short=False), rounds)
    names = list(nodes)
    for name in names:
        figures.floor("%s/floor" % name[len("nodeward "):], r, name, False)
    for small, big in zip(names, names[1:]):
        figures.ratio("send, %d -> %d lines" % (nodes[small].lines, nodes[big].lines), r, big,
                      small, 12)
    groups.append(r)


def short_runs(work, program, floor, rounds, figures, groups):
    """The short runs that the goals name: a send that sends (100 points, a
    list of 1000 lines), a send on an empty list that finds nothing to send
    (one point) and check of one letter."""
    sends = Node(work, program, "short-send", 1000, 100, messages=10)
    node = Node(work, program, "short", 0, 1, messages=10)
    nodes = {"nodeward send, 100 points, sends": sends,
             "nodeward send, one point, empty list": node,
             "nodeward check of one letter": node}
    commands = {"nodeward send, 100 points, sends": sends.command("send"),
                "nodeward send, one point, empty list": node.command("send"),
                "nodeward check of one letter": node.command("check", node.letter_path)}
    sending = "nodeward send, 100 points, sends"
    r = measure("short runs (10 messages)",
                add_floors(floor, commands, nodes, short=True, physical=[sending]), rounds)
    for name in nodes:
        figures.floor("%s/floor" % name[len("nodeward "):], r, name, True, 1.3)
    # The goal is set for a processor without AVX-512.
    figures.floor("%s/physical floor" % sending[len("nodeward "):], r, sending, True, 1.15,
                  kind=PHYSICAL)
    figures.floors("send, 100 points: floor/physical floor", r, sending, True)
    groups.append(r)
    if shutil.which("strace"):
        system_calls(sends.command("send"), work / "short-send.strace")


def by_points(work, program, floor, rounds, figures, groups):
    counts = [328, 3277, 32767]
    points_nodes = [Node(work, program, "points-%d" % p, 1000, p, messages=10) for p in counts]
    commands, nodes = {}, {}
    for n in points_nodes:
        for word, args in (("send", ()), ("create", ()), ("check", (n.letter_path,))):
            name = "nodeward %s %d points" % (word, n.points)
            commands[name] = n.command(word, *args)
            nodes[name] = n
    r = measure("send, create and check by configured points (1000 lines)",
                add_floors(floor, commands, nodes, short=True), rounds)
    for name in nodes:
        figures.floor("%s/floor" % name[len("nodeward "):], r, name, True)
    for word in ("send", "create", "check"):
        for small, big in zip(points_nodes, points_nodes[1:]):
            figures.ratio("%s, %d -> %d points" % (word, small.points, big.points), r,
                          "nodeward %s %d points" % (word, big.points),
                          "nodeward %s %d points" % (word, small.points), 12)
    groups.append(r)


def by_messages(work, program, floor, rounds, figures, groups):
    counts = [1000, 10000, 100000]
    message_nodes = [Node(work, program, "messages-%d" % m, 1000, 20, messages=m) for m in counts]
    commands = {BARE: Command([str(message_nodes[0].exe)], cwd=message_nodes[0].dir)}
    nodes = {}
    for n in message_nodes:
        name = "nodeward check %d messages" % n.messages
        commands[name] = n.command("check", n.letter_path)
        nodes[name] = n
    wrong = "nodeward check 1000 messages, wrong password"
    commands[wrong] = message_nodes[0].command("check", message_nodes[0].wrong_path)
    nodes[wrong] = message_nodes[0]
    r = measure("check by messages in the netmail directory (20 points)",
                add_floors(floor, commands, nodes, short=True), rounds)
    for name in nodes:
        figures.floor("%s/floor" % name[len("nodeward "):], r, name, True)
    figures.ratio("check with 1000 messages / no argument", r, "nodeward check 1000 messages",
                  BARE, 2)
    figures.note("check with 1000 messages, wrong password / no argument", r, wrong, BARE)
    for small, big in zip(message_nodes, message_nodes[1:]):
        figures.ratio("check, %d -> %d messages" % (small.messages, big.messages), r,
                      "nodeward check %d messages" % big.messages,
                      "nodeward check %d messages" % small.messages, 12)
    groups.append(r)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", default=None,
                        help="the floor program (nodeward_floor beside the program)")
    parser.add_argument("--work", default=None, help="where inputs are kept (build/bench-work)")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--scale", type=float, default=1.0, help="share of the full sizes")
    parser.add_argument("--only", default=",".join(GROUPS),
                        help="the groups to measure, comma-separated, of: " + ", ".join(GROUPS))
    parser.add_argument("--without-avx512", action="store_true",
                        help="every command (program and floors) as on a processor without "
                             "AVX-512, through the C library's tunables")
    args = parser.parse_args()
    if args.without_avx512:
        os.environ["GLIBC_TUNABLES"] = WITHOUT_AVX512
    program = pathlib.Path(args.program).resolve()
    floor = pathlib.Path(args.floor).resolve() if args.floor else program.parent / "nodeward_floor"
    floor = str(floor) if floor.exists() else None
    work = pathlib.Path(args.work or program.parent / "bench-work").resolve()
    work.mkdir(parents=True, exist_ok=True)
    if not floor:
        sys.exit("no floor program: build nodeward_floor (cmake --build build)")
    only = args.only.split(",")
    unknown = [g for g in only if g not in GROUPS]
    if unknown:
        sys.exit("no such group: " + ", ".join(unknown))
    return full(program, floor, work, args.rounds, args.scale, only)


if __name__ == "__main__":
    sys.exit(main())
