"""Many check and send runs at once against one netmail directory, while
another writer creates N.msg files in it as fast as it can: every message
lands in a file of its own, none is overwritten, none is lost, none is
numbered 1, and no temporary file is left anywhere. Half the nodes write
their files under temporary names (NODEWARD_NAMED_TEMP_FILES), so that the
runs that clear the leftovers of ended runs meet live runs' files."""

import concurrent.futures
import os
import re
import sys
import subprocess
import zlib

from faultlib import letter
from fidofiles import dat, parse_msg, point_line, today
import harness

CHECK_NODES = 8
LETTERS_EACH = 25
SEND_NODES = 8
SEND_ROUNDS = 4
WRITER_LIMIT = 30000  # files the other writer makes at most
CONTENT_PREFIX = b"the other writer's message "
CONTENT = CONTENT_PREFIX + b"%d"

# The other writer, a process of its own: creates 2.msg, 3.msg, ... each only
# when no file has the name, until the stop file appears; prints how many it
# made and how many names it found taken.
WRITER = r"""
import os, sys
folder, stop, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
number = 2
made = taken = 0
while made < limit and (number % 32 or not os.path.exists(stop)):
    try:
        fd = os.open(os.path.join(folder, "%d.msg" % number), os.O_CREAT | os.O_EXCL | os.O_WRONLY)
    except FileExistsError:
        taken += 1
    else:
        os.write(fd, b"the other writer's message %d" % number)
        os.close(fd)
        made += 1
    number += 1
print(made, taken)
"""


NAMED = {"NODEWARD_NAMED_TEMP_FILES": "1"}
MESSAGE_NAME = re.compile(r"^\d+\.msg$")


def test_runs_and_another_writer_share_the_netmail_directory(node):
    shared = node.netmail
    platform = node.platform
    nodes = []

    def new_node(*extra):
        n = harness.Node(platform)
        n.write_cfg("\n".join(["ADDR 2:345/67", "NMAIL " + node.native(shared)] + list(extra))
                    + "\n")
        nodes.append(n)
        return n

    stop_file = node.dir / "stop-writer"
    writer = subprocess.Popen([sys.executable, "-c", WRITER, str(shared), str(stop_file),
                               str(WRITER_LIMIT)], stdout=subprocess.PIPE)

    def checks(index):
        n = new_node("Point 5 Secret")
        n.dat_path.write_bytes(dat(0, [(5, 2450000)]))
        ids = []
        for i in range(LETTERS_EACH):
            msgid = "2:345/67.5 %04x%04x" % (index, i)
            path = n.dir / ("letter%d.msg" % i)
            path.write_bytes(letter("Secret" if i % 2 else "guess", msgid=msgid))
            result = n.run("check", n.native(path), env=NAMED if index % 2 else None)
            assert (result.status, result.out) == (0, b""), result
            assert not path.exists()
            ids.append(msgid)
        return ids

    def round_segment(index, r):
        """The segment of a sending node's round: its own in the shared
        directory, told apart by its point's system name."""
        return b"Boss,2:345/67\r\n" + point_line(5, b"Node_%d_Round_%d" % (index, r))

    def sends(index):
        n = new_node("PL " + "pl.txt", "SPL " + n_native_segment(index), "!Point 5 x")
        n.dat_path.write_bytes(dat(0, []))
        subjects = []
        rounds = []
        for r in range(SEND_ROUNDS):
            rounds += [round_segment(index, r), None]
        for text in rounds:
            if text:
                (n.dir / "pl.txt").write_bytes(text)
            result = n.run("send", cwd=n.dir, env=NAMED if index % 2 else None)
            assert (result.status, result.out) == (0, b""), result
            subjects.append(text)
        return [b for b in subjects if b]

    segments = {}
    left = []

    def leftovers(n):
        own = {n.exe.name, n.cfg_path.name, n.dat_path.name, n.serial_path.name,
               n.lock_path.name, n.memory_path.name, "pl.txt", "netmail"}
        return [p for p in n.dir.iterdir() if p.name not in own]

    def n_native_segment(index):
        segments[index] = node.dir / ("seg%d.txt" % index)
        return node.native(segments[index])

    try:
        with concurrent.futures.ThreadPoolExecutor(CHECK_NODES + SEND_NODES) as pool:
            check_jobs = [pool.submit(checks, i) for i in range(CHECK_NODES)]
            send_jobs = [pool.submit(sends, i) for i in range(SEND_NODES)]
            letter_ids = [i for job in check_jobs for i in job.result()]
            sent = [job.result() for job in send_jobs]
    finally:
        stop_file.write_bytes(b"")
        out, _ = writer.communicate(timeout=60)
        for n in nodes:
            left.extend(leftovers(n))
            n.cleanup()

    # Nothing beside the data files, the segments or in the netmail directory
    # but what belongs there.
    left += [p for p in node.dir.iterdir() if p.name not in (
        {node.exe.name, "netmail", "stop-writer"} | {s.name for s in segments.values()})]
    left += [p for p in shared.iterdir() if not MESSAGE_NAME.match(p.name)]
    assert left == [], left
    for index in segments:
        assert segments[index].read_bytes() == round_segment(index, SEND_ROUNDS - 1)

    made, taken = [int(x) for x in out.split()]
    missing = made
    names = sorted(p.name for p in shared.iterdir())
    assert "1.msg" not in names
    # The other writer's files are all there, each as it was written.
    ours = []
    for name in names:
        data = (shared / name).read_bytes()
        if data.startswith(CONTENT_PREFIX):
            assert data == CONTENT % int(name.split(".")[0]), name
            missing -= 1
        else:
            ours.append(parse_msg(data))
    assert missing == 0, "%d files of the other writer lost" % missing
    replies = sorted(k[7:] for m in ours for k in m["kludges"] if k.startswith("REPLY: "))
    assert replies == sorted(letter_ids), (len(replies), len(letter_ids))
    # Each send round: the segment letter and its copy, then a notice.
    for index, texts in enumerate(sent):
        attached = [m for m in ours if m["subject"] == node.native(segments[index])]
        assert len(attached) == SEND_ROUNDS, (index, len(attached))
        copies = sorted(m["body"] for m in ours if m["subject"] == "Pointlist"
                        and m["body"][:-1] in texts)
        assert copies == sorted(b + b"\0" for b in texts), (index, copies)
    notices = [m for m in ours if m["subject"] == "Resend pointlist not needed"]
    assert len(notices) == SEND_NODES * SEND_ROUNDS
    assert len(ours) == CHECK_NODES * LETTERS_EACH + SEND_NODES * SEND_ROUNDS * 3, len(ours)
    print("%d messages of the program and %d of the other writer in one directory; "
          "the other writer found %d numbers taken" % (len(ours), made, taken))


ROUNDS = 100
OLD_DAY = 2450000


def register_node(node):
    """A node with points 5 and 7, a point list and a segment; letters of
    both points wait in it."""
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5) + point_line(7))
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "Point 5 Five", "Point 7 Seven",
                   "DAY 36500")


def put_letters(node, *points):
    paths = []
    for point in points:
        path = node.dir / ("letter%d.msg" % point)
        path.write_bytes(letter("Five" if point == 5 else "Seven", point=point))
        paths.append(path)
    return paths


def at_once(node, *commands):
    """Starts every command at the same moment (each shell waits at a gate,
    its input, that opens once all are up, then becomes the program); their
    results."""
    gate, opener = os.pipe()
    runs = [subprocess.Popen(["sh", "-c", 'read -r _; exec "$@" </dev/null', "sh", str(node.exe)]
                             + c, cwd=str(node.dir), stdout=subprocess.PIPE, stdin=gate)
            for c in commands]
    os.close(gate)
    os.write(opener, b"\n" * len(runs))
    os.close(opener)
    return [(p.wait(timeout=60), p.stdout.read()) for p in runs]


def test_two_checks_at_once_lose_no_day(node):
    harness.posix_only(node, "the runs start side by side as POSIX processes")
    register_node(node)
    for _ in range(ROUNDS):
        node.dat_path.write_bytes(dat(0, [(5, OLD_DAY), (7, OLD_DAY)]))
        letters = put_letters(node, 5, 7)
        results = at_once(node, *[["check", str(p)] for p in letters])
        assert results == [(0, b"")] * 2, results
        assert not any(p.exists() for p in letters)
        assert node.dat() == dat(0, [(5, today()), (7, today())])


def test_send_beside_a_check_loses_no_checksum(node):
    harness.posix_only(node, "the runs start side by side as POSIX processes")
    register_node(node)
    segment = b"Boss,2:345/67\r\n" + point_line(5) + point_line(7)
    for _ in range(ROUNDS):
        node.dat_path.write_bytes(dat(0, [(5, today()), (7, OLD_DAY)]))
        (path,) = put_letters(node, 7)
        results = at_once(node, ["send"], ["check", str(path)])
        assert results == [(0, b"")] * 2, results
        assert not path.exists()
        assert node.dat() == dat(zlib.crc32(segment) ^ 0xFFFFFFFF, [(5, today()), (7, today())])
