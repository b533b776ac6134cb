"""The check of the segment's lines as the coordinator's software judges them:
status lists the findings after the register, send logs them and heads the
SysOp's copy with them, says on the console when lines would be dropped, and
with STRICT ON refuses such a segment. The bytes sent and the checksum stored
are the filter's, findings or not."""

import datetime
import os
import pathlib
import re
import time
import zlib

import pytest

from fidofiles import dat, parse_dat, point_line, today

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent.parent / "examples" / "node"
BOSS = b"Boss,2:345/67\r\n"
CLEAN = b"Segment lines: no findings\n"
SEG = "seg.txt"


def crc(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def dropped(lines):
    return b"%d lines would be dropped by the coordinator: see the log\n" % lines


def refused(lines):
    return b"Segment refused: %d lines would be dropped by the coordinator (STRICT ON)\n" % lines


def setup(node, pointlist, points, extra=(), stored=0):
    """A node that logs, with the point list, the points (configuration
    lines) and a data file that has seen every dated point today."""
    (node.dir / "pl.txt").write_bytes(pointlist)
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL " + SEG,
                   "LOG " + node.native(node.dir / "node.log"), *extra, *points)
    numbers = [int(p.split()[1]) for p in points]
    node.dat_path.write_bytes(dat(stored, [(n, today()) for n in numbers]))


def send(node):
    return node.run("send", cwd=node.dir)


def segment(node):
    return (node.dir / SEG).read_bytes()


def log_texts(node):
    """The texts of the log's lines, without mark, time, program and command."""
    lines = (node.dir / "node.log").read_bytes().decode("latin-1").splitlines()
    return [re.sub(r"^[!+ ] \d\d \w{3} \d\d:\d\d:\d\d \S+\[\d+\] \w+: ", "", line)
            for line in lines]


def check_lines(node):
    """What the last send logged of its check: the lines after the one that
    compares the checksums, up to the next of another kind."""
    texts = log_texts(node)
    at = max(i for i, text in enumerate(texts) if re.match(r"checksum \w{8}, stored ", text))
    found = []
    for text in texts[at + 1:]:
        if not re.match(r"segment check: |line \d+|and \d+ more findings$", text):
            break
        found.append(text)
    return found


def shown(line):
    """The start of a line as a finding shows it: without its line end,
    each control byte as "?", 40 characters and then "..."."""
    text = re.sub(rb"[\x00-\x1f\x7f-\x9f]", b"?", line.rstrip(b"\r\n"))
    return text if len(text) <= 40 else text[:40] + b"..."


def copy_body(node):
    (copy,) = [m for m in node.messages().values() if m["subject"] == "Pointlist"][-1:]
    assert copy["body"].endswith(b"\0"), copy["body"][-20:]
    return copy["body"][:-1]


# The point list of the listing: line numbers count every line of it.
LISTED = [
    point_line(6),  # 1: before the first Boss line
    BOSS,  # 2
    point_line(1),  # 3: clean
    b"Point,2,Sys\x01_2,Place,Op_Name_2,-Unpublished-,300\r\n",  # 4
    b"\tPoint,3,Sys\t3,Place,Op_Name_3,-Unpublished-,9600 \t\r\n",  # 5: trimmed, tab made a blank
    b"Point,4,Sys_4,Place\x9b,Op_Name_4,-Unpublished-,300\r\n",  # 6: a C1 control
    b"Boss,2:345/68\r\n",  # 7
    b",5,Sys_5,Place,Op_Name_5,-Unpublished-,300\r\n",  # 8: the other format
    b"Point,5,Sys_5,Place,Op_Name_5,-Unpublished-,300,XA,XB\r\n",  # 9
]
LISTED_POINTS = ["!Point %d p%d" % (n, n) for n in range(1, 7)]
# Each finding: the line, the point, the kind, the rule, the start of the
# line with its control bytes as "?" (40 characters, then "...").
TRIMMED_3 = b"Point,3,Sys 3,Place,Op_Name_3,-Unpublished-,9600\r\n"
FINDINGS = [b"line %s: %s: %s" % (where, rule, shown(line)) for where, rule, line in [
    (b"1, point 6", b"fatal: point line before the first Boss line", LISTED[0]),
    (b"4, point 2", b"fatal: control character", LISTED[3]),
    (b"5, point 3", b"fatal: blank inside a field (the standard wants _)", TRIMMED_3),
    (b"5, point 3", b"warning: speed not 300 without a listed phone", TRIMMED_3),
    (b"6, point 4", b"fatal: byte of 0x80 or above", LISTED[5]),
    (b"7", b"warning: Boss line of another node", LISTED[6]),
    (b"8, point 5", b"warning: point line with an empty first field, left out of the segment",
     LISTED[7]),
    (b"9, point 5", b"warning: more than one X request flag", LISTED[8]),
]]
FINDINGS_HEAD = b"Segment lines: 8 findings, 4 lines would be dropped by the coordinator\n"
# What the filter keeps of it, as it stands but for the trimming and the tab.
LISTED_SEGMENT = b"".join(LISTED[:4]) + TRIMMED_3 + LISTED[5] + LISTED[6] + LISTED[8]


def test_status_lists_the_findings_after_the_register(node):
    setup(node, b"".join(LISTED), LISTED_POINTS)
    result = node.run("status")
    assert result.status == 0, result
    lines = result.out.split(b"\n")
    at = lines.index(FINDINGS_HEAD[:-1])
    assert lines[at - 1].startswith(b"    6  always"), result.out
    assert lines[at + 1:at + 1 + len(FINDINGS)] == FINDINGS, result.out
    assert lines[at + 1 + len(FINDINGS)] == b"Segment checksum: stored 00000000, now %08X, " \
        b"changed: send sends it" % crc(LISTED_SEGMENT), result.out


def test_clean_segments_have_no_findings(node):
    # The example node's point list, and a list whose kept lines are clean
    # once the filter has trimmed them (the lines it drops are not judged).
    example_points = [line.strip() for line in (EXAMPLE / "nodeward.cfg").read_text().splitlines()
                      if re.match(r"!?Point ", line)]
    rows = [
        ((EXAMPLE / "pointlist.txt").read_bytes(), example_points),
        (b"; a comment, Point,1,x\r\nHost,345,Some_Net\r\n" + BOSS
         + b" \t" + point_line(1, end=b" \t\r\n") + point_line(2) + b"Point,99,not,configured\r\n",
         ["Point 1 a", "!Point 2 b"]),
    ]
    for pointlist, points in rows:
        setup(node, pointlist, points)
        result = node.run("status")
        assert result.status == 0 and CLEAN + b"Segment checksum: " in result.out, result
        # A fresh node: no copy, no memory of the segment sent before.
        for p in list(node.netmail.iterdir()) + [node.memory_path]:
            if p.exists():
                p.unlink()
        result = send(node)
        assert (result.status, result.out) == (0, b""), result
        assert check_lines(node) == ["segment check: no findings"]
        assert copy_body(node) == segment(node)


def test_send_logs_the_findings_and_heads_the_copy_with_them(node):
    t = datetime.date.today().isoformat().encode()
    setup(node, b"".join(LISTED), LISTED_POINTS)
    result = send(node)
    assert (result.status, result.out) == (0, dropped(4)), result
    assert check_lines(node) == ["segment check: 8 findings, 4 lines would be dropped"] + [
        f.decode("latin-1") for f in FINDINGS]
    # The bytes sent and the checksum stored are the filter's: nothing is
    # corrected.
    assert segment(node) == LISTED_SEGMENT
    assert parse_dat(node.dat())[0] == crc(LISTED_SEGMENT)
    assert copy_body(node) == b"".join(f + b"\r" for f in FINDINGS) + LISTED_SEGMENT

    # The next copy: first who came and went, then the findings, then the
    # segment, cut so that the whole text stays within its 64000 bytes.
    long_name = b"Long_" + b"n" * 60
    points = ["Point %d p%d" % (n, n) for n in range(1, 1001)]
    lines = BOSS + b"".join(point_line(n, long_name) for n in range(1, 1000))
    setup(node, lines, points)
    result = send(node)
    assert (result.status, result.out) == (0, b""), result
    bad = point_line(1000, b"Sys 1000")
    setup(node, lines + bad, points)
    result = send(node)
    assert (result.status, result.out) == (0, dropped(1)), result
    finding = b"line 1001, point 1000: fatal: blank inside a field (the standard wants _): " + (
        shown(bad))
    head = b"Back or new in the segment: 1000 (%s)\r" % t + finding + b"\r"
    body = copy_body(node)
    seg = segment(node)
    assert seg == lines + bad and len(seg) > 64000
    assert body == head + seg[:64000 - len(head)]
    assert check_lines(node) == ["segment check: 1 findings, 1 lines would be dropped",
                                 finding.decode()]


def test_thousands_of_findings_are_counted_not_listed(node):
    # 10000 lines of one point, each short of fields, and each after the
    # first its number again: 19999 findings, quickly.
    pointlist = BOSS + b"Point,5,x\r\n" * 10000
    setup(node, pointlist, ["Point 5 p"])
    began = time.monotonic()
    result = send(node)
    took = time.monotonic() - began
    assert (result.status, result.out) == (0, dropped(10000)), result
    assert took < 5, took
    first = ["line 2, point 5: fatal: fewer than 7 fields: Point,5,x"]
    for n in range(3, 12):
        first += ["line %d, point 5: fatal: fewer than 7 fields: Point,5,x" % n,
                  "line %d, point 5: fatal: point number twice under one Boss line: Point,5,x" % n]
    first.append("line 12, point 5: fatal: fewer than 7 fields: Point,5,x")
    assert check_lines(node) == ["segment check: 19999 findings, 10000 lines would be dropped"] + (
        first + ["and 19979 more findings"])
    head = "".join(line + "\r" for line in first + ["and 19979 more findings"]).encode()
    body = copy_body(node)
    assert segment(node) == pointlist and len(pointlist) > 64000
    assert body == head + pointlist[:64000 - len(head)]
    # status shows the first hundred.
    result = node.run("status")
    lines = result.out.split(b"\n")
    at = lines.index(b"Segment lines: 19999 findings, 10000 lines would be dropped by the "
                     b"coordinator")
    assert lines[at + 101] == b"and 19899 more findings", result.out[-3000:]
    assert lines[at + 102].startswith(b"Segment checksum: "), result.out[-3000:]


CONSOLE = {
    "clean": (point_line(5), b""),
    "warnings only": (b"Point,5,Sys_5,Place,Op_Name_5,-Unpublished-,9600,XA,XB\r\n", b""),
    "one fatal line": (b"Point,5,Sys_5,Place,Op_Name_5,,300\r\n", dropped(1)),
    "two fatal lines, three findings": (
        b"Point,5,Sys 5,Place,Op_Name_5,-Unpublished-,300\r\nPoint,5,Sys_5\r\n", dropped(2)),
}


@pytest.mark.parametrize("lines, out", list(CONSOLE.values()), ids=list(CONSOLE))
def test_console_says_only_that_lines_would_be_dropped(node, lines, out):
    setup(node, BOSS + lines, ["Point 5 p"])
    result = send(node)
    assert (result.status, result.out) == (0, out), result
    assert segment(node) == BOSS + lines
    assert [m["subject"] for m in node.messages().values()] == [node.native(node.dir / SEG),
                                                                "Pointlist"]


def test_strict_refuses_a_segment_with_a_fatal_finding(node):
    old = BOSS + point_line(5)
    setup(node, old, ["Point 5 p"], extra=["STRICT ON"], stored=crc(old))
    (node.dir / SEG).write_bytes(old)
    info = os.stat(node.dir / SEG)
    stored = node.dat()
    bad = b"Point,5,Sys_5,Place,Op Name,-Unpublished-,300\r\n"
    (node.dir / "pl.txt").write_bytes(BOSS + bad)
    result = send(node)
    finding = b"line 2, point 5: fatal: blank inside a field (the standard wants _): " + shown(bad)
    assert (result.status, result.out) == (1, finding + b"\n" + refused(1)), result
    # Nothing sent: no letter, the segment at SPL and the stored checksum as
    # they were; the failure notice holds the findings.
    (notice,) = node.messages().values()
    assert notice["subject"] == "Pointlist not sended"
    assert notice["body"] == finding + b"\rSee subj! :( Check config!\r\0"
    assert segment(node) == old and os.stat(node.dir / SEG).st_mtime_ns == info.st_mtime_ns
    assert node.dat() == stored
    assert [p.name for p in node.dir.iterdir() if p.name.endswith(".tmp")] == []
    texts = log_texts(node)
    assert "segment check: 1 findings, 1 lines would be dropped" in texts
    assert finding.decode() in texts
    assert refused(1).decode().rstrip("\n") in texts


def test_strict_sends_a_segment_with_warnings_only(node):
    lines = BOSS + b"Point,5,Sys_5,Place,Op_Name_5,-Unpublished-,9600\r\n"
    setup(node, lines, ["Point 5 p"], extra=["STRICT ON"])
    result = send(node)
    assert (result.status, result.out) == (0, b""), result
    assert segment(node) == lines and parse_dat(node.dat())[0] == crc(lines)
    finding = (b"line 2, point 5: warning: speed not 300 without a listed phone: "
               + shown(lines[len(BOSS):]))
    assert copy_body(node) == finding + b"\r" + lines
    # The same segment again: the no-resend notice, headed by the finding.
    result = send(node)
    assert (result.status, result.out) == (0, b""), result
    (notice,) = [m for m in node.messages().values()
                 if m["subject"] == "Resend pointlist not needed"]
    assert notice["body"] == finding + b"\rSee subj...\r\0"
