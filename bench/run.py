#!/usr/bin/env python3
"""Measures nodeward as a whole process against its floor and its peers.

Each group of commands runs on the same files, round-robin: one run of each
command in turn, for every round, after one warm-up round that is not
counted. A group's figures are the median time of each command and the
ratios of those medians, all taken in the same run of this script: the
machine is shared, so no absolute time is a result. The peak resident memory
of every command is read from the child's resource usage.

Inputs come from gen.py with a fixed seed and are kept in the work directory
between runs (made again only when missing).

  bench/run.py --program build/nodeward              every group, the figures
  bench/run.py --program build/nodeward --smoke      tiny sizes: the runner
        works, and the awk peer writes the same segment bytes as send"""

import argparse
import json
import os
import pathlib
import shutil
import statistics
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import gen  # noqa: E402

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
        """(seconds, peak RSS in bytes) of one run; exits on a failed run."""
        if self.before:
            self.before()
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
    print("\n== %s (%d rounds)" % (title, rounds))
    for name, r in results.items():
        r["rss"], exact = commands[name].peak_rss()
        r["median"] = statistics.median(r["times"])
        print("  %-36s median %9.2f ms   peak RSS %6.2f MiB%s" % (
            name, r["median"] * 1000, r["rss"] / MIB, "" if exact else " (upper bound)"))
    sys.stdout.flush()
    return results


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


def same_segment(node, awk):
    """Runs send and the awk peer once on node; exits unless the bytes agree."""
    node.command("send").run()
    sent = node.segment.read_bytes()
    out = node.dir / "segment.awk"
    Command([awk, "-f", HERE / "segment.awk", node.listed, node.point_list], stdout=out,
            env={"LC_ALL": "C"}).run()
    if out.read_bytes() != sent:
        sys.exit("the awk peer and send disagree on %s" % node.dir)
    return len(sent)


def peers(node, awk, label):
    return {
        "cat": Command(["cat", node.point_list]),
        # Like send, it writes a file that the run before has removed.
        "cat > file (write floor)": Command(
            ["cat", node.point_list], stdout=node.dir / "segment.cat",
            before=lambda: (node.dir / "segment.cat").unlink(missing_ok=True)),
        "nodeward send " + label: node.command("send"),
        "awk peer": Command([awk, "-f", HERE / "segment.awk", node.listed, node.point_list],
                            stdout=node.dir / "segment.awk", env={"LC_ALL": "C"}),
    }


def smoke(program, work):
    awk = find_awk()
    for name, active in (("smoke-all", 1.0), ("smoke-few", 0.05)):
        node = Node(work, program, name, lines=3000, points=300, messages=5, active=active)
        size = same_segment(node, awk)
        measure("smoke %s: %d-byte segment" % (name, size), {
            "cat": Command(["cat", node.point_list]),
            "nodeward send": node.command("send"),
            "nodeward create": node.command("create"),
            "nodeward check": node.command("check", node.letter_path),
        }, rounds=1)
    print("\nsmoke: 2 passed, 0 failed")


def full(program, work, rounds, scale):
    awk = find_awk()
    lines = int(1_000_000 * scale)
    points = 32767
    figures = Figures()
    groups = []

    many = Node(work, program, "send-many", lines, points, active=1.0)
    few = Node(work, program, "send-few", lines, points, active=0.02)
    for node, label, name in ((many, "(keeps most)", "most"), (few, "(keeps few)", "few")):
        size = same_segment(node, awk)
        r = measure("send over %d lines, %d points, segment keeps %s: %.1f MB of %.1f MB" % (
            lines, points, name, size / 1e6, node.point_list.stat().st_size / 1e6),
            peers(node, awk, label), rounds)
        figures.ratio("send/cat, segment keeps %s" % name, r, "nodeward send " + label, "cat", 3)
        figures.note("send/(cat > file), segment keeps %s" % name, r, "nodeward send " + label,
                     "cat > file (write floor)")
        figures.note("(cat > file)/cat", r, "cat > file (write floor)", "cat")
        figures.ratio("awk/send, segment keeps %s" % name, r, "awk peer", "nodeward send " + label,
                      20, above=True)
        groups.append(r)

    sizes = [lines // 100, lines // 10, lines]
    nodes = [Node(work, program, "lines-%d" % n, n, points) for n in sizes]
    r = measure("send by point-list lines (%d points)" % points,
                {"nodeward send %d lines" % n.lines: n.command("send") for n in nodes}, rounds)
    for small, big in zip(nodes, nodes[1:]):
        figures.ratio("send, %d -> %d lines" % (small.lines, big.lines), r,
                      "nodeward send %d lines" % big.lines, "nodeward send %d lines" % small.lines,
                      12)
    groups.append(r)

    counts = [328, 3277, 32767]
    nodes = [Node(work, program, "points-%d" % p, 1000, p, messages=10) for p in counts]
    commands = {}
    for n in nodes:
        commands["nodeward send %d points" % n.points] = n.command("send")
        commands["nodeward create %d points" % n.points] = n.command("create")
        commands["nodeward check %d points" % n.points] = n.command("check", n.letter_path)
    r = measure("send, create and check by configured points (1000 lines)", commands, rounds)
    for word in ("send", "create", "check"):
        for small, big in zip(nodes, nodes[1:]):
            figures.ratio("%s, %d -> %d points" % (word, small.points, big.points), r,
                          "nodeward %s %d points" % (word, big.points),
                          "nodeward %s %d points" % (word, small.points), 12)
    groups.append(r)

    counts = [1000, 10000, 100000]
    nodes = [Node(work, program, "messages-%d" % m, 1000, 20, messages=m) for m in counts]
    commands = {"nodeward (no argument)": Command([str(nodes[0].exe)], cwd=nodes[0].dir)}
    for n in nodes:
        commands["nodeward check %d messages" % n.messages] = n.command("check", n.letter_path)
    commands["nodeward check 1000 messages, wrong password"] = nodes[0].command(
        "check", nodes[0].wrong_path)
    r = measure("check by messages in the netmail directory (20 points)", commands, rounds)
    figures.ratio("check with 1000 messages / no argument", r, "nodeward check 1000 messages",
                  "nodeward (no argument)", 2)
    figures.note("check with 1000 messages, wrong password / no argument", r,
                 "nodeward check 1000 messages, wrong password", "nodeward (no argument)")
    for small, big in zip(nodes, nodes[1:]):
        figures.ratio("check, %d -> %d messages" % (small.messages, big.messages), r,
                      "nodeward check %d messages" % big.messages,
                      "nodeward check %d messages" % small.messages, 12)
    groups.append(r)

    figures.rss(groups)
    missed = [row["figure"] for row in figures.rows if not row["ok"]]
    (work / "results.json").write_text(json.dumps(
        {"groups": [{k: {"median": v["median"], "rss": v["rss"]} for k, v in g.items()}
                    for g in groups], "figures": figures.rows}, indent=1))
    print("\n%d figures met, %d not met%s" % (len(figures.rows) - len(missed), len(missed),
                                             (": " + "; ".join(missed)) if missed else ""))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--program", required=True)
    parser.add_argument("--work", default=None, help="where inputs are kept (build/bench-work)")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--scale", type=float, default=1.0, help="share of the full sizes")
    parser.add_argument("--smoke", action="store_true")
    args = parser.parse_args()
    program = pathlib.Path(args.program).resolve()
    work = pathlib.Path(args.work or program.parent / "bench-work").resolve()
    work.mkdir(parents=True, exist_ok=True)
    if args.smoke:
        smoke(program, work)
        return 0
    return full(program, work, args.rounds, args.scale)


if __name__ == "__main__":
    sys.exit(main())
