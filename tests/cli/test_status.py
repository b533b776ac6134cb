"""The status command: every configured point with its state, the records the
data file lacks or has too many, the segment's checksum against the stored
one; it writes nothing."""

import datetime
import zlib

import pytest

from fidofiles import dat, parse_dat, point_line, today

HEAD = b"Point  Kind    Last letter  Days ago  Next segment  Drops out\n"
CLEAN = b"Segment lines: no findings\n"


def crc(data):
    return zlib.crc32(data) ^ 0xFFFFFFFF


def date(day):
    return (datetime.date.today() + datetime.timedelta(days=day - today())).isoformat().encode()


def node_line(days):
    return b"Node 2:345/67, %s, DAY %d\n" % (date(today()), days)


def snapshot(node):
    return {p.relative_to(node.dir): p.read_bytes() for p in node.dir.rglob("*") if p.is_file()}


def setup(node, pointlist, points, records, stored=0, extra=()):
    (node.dir / "pl.txt").write_bytes(pointlist)
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL seg.txt", *extra, *points)
    node.dat_path.write_bytes(dat(stored, records))


def status(node, word="status"):
    before = snapshot(node)
    result = node.run(word)
    assert snapshot(node) == before, "status changed a file"
    return result


def test_every_state_of_a_point(node):
    # Point 7 is listed by its rule, but the point list has no line of it;
    # point 8's record holds a day that is no date.
    t = today()
    pointlist = b"".join(point_line(n) for n in (1, 2, 3, 4, 5, 6, 9))
    setup(node, b"Boss,2:345/67\r\n" + pointlist, extra=["DAY 10"],
          points=["!Point 1 a", "Point 2 b", "Point 3 c", "Point 4 d", "Point 5 e", "Point 6 f",
                  "!Point 7 g", "Point 8 h"],
          records=[(9, t), (1, t - 400), (2, t - 3), (3, t - 10), (4, t - 11), (6, t + 5), (8, 0),
                   (9, t), (-3, t)])
    result = status(node, "STATUS")
    assert result.status == 0, result
    assert result.out == b"".join([
        node_line(10),
        HEAD,
        b"    1  always  %s        400  listed        never\n" % date(t - 400),
        b"    2  dated   %s          3  listed        in 8 days\n" % date(t - 3),
        b"    3  dated   %s         10  listed        tomorrow\n" % date(t - 10),
        b"    4  dated   %s         11  dropped       -\n" % date(t - 11),
        b"    5  dated   none                -  listed        in 11 days\n",
        b"    6  dated   %s         -5  listed        in 16 days\n" % date(t + 5),
        b"    7  always  none                -  absent        never\n",
        b"    8  dated   invalid       %7d  dropped       -\n" % t,
        b"Point 7 has no line in the point list %s: add one\n"
        % node.native(node.dir / "pl.txt").encode(),
        b"Point 5 is not in the data file: run create\n",
        b"Point 7 is not in the data file: run create\n",
        b"Point 9 in the data file is not configured: run create\n",
        b"Point -3 in the data file is not configured: run create\n",
        CLEAN,
        b"Segment checksum: stored 00000000, now %08X, changed: send sends it\n" % crc(
            b"Boss,2:345/67\r\n" + pointlist.replace(point_line(4), b"").replace(
                point_line(9), b"")),
    ]), result.out
    assert not (node.dir / "seg.txt").exists()


def test_segment_changed_or_not(node):
    # The checksum shown is the one send stores; with it stored, no resend.
    # The point line is trimmed, and its tab becomes a blank, as the segment
    # holds it: the check judges that line.
    setup(node, b"Boss,2:345/67\r\n\tPoint,1,\tone  \r\n; c\r\nPoint,2,two\r\n",
          points=["Point 1 a"], records=[(1, today())], stored=0x12345678)
    seg = b"Boss,2:345/67\r\nPoint,1, one\r\n"
    result = status(node)
    assert result.out.endswith(b"Segment checksum: stored 12345678, now %08X, changed: send sends it\n"
                               % crc(seg)), result
    assert node.run("send").status == 0
    stored = parse_dat(node.dat())[0]
    assert stored == crc(seg)
    result = status(node)
    assert (result.status, result.out) == (0, b"".join([
        node_line(15), HEAD,
        b"    1  dated   %s          0  listed        in 16 days\n" % date(today()),
        b"Segment lines: 2 findings, 1 lines would be dropped by the coordinator\n",
        b"line 2, point 1: fatal: blank inside a field (the standard wants _): Point,1, one\n",
        b"line 2, point 1: fatal: fewer than 7 fields: Point,1, one\n",
        b"Segment checksum: stored %08X, now %08X, unchanged: send needs no resend\n"
        % (stored, stored)])), result


def test_no_points(node):
    setup(node, b"", points=[], records=[])
    result = status(node)
    assert (result.status, result.out) == (0, node_line(15) + HEAD + CLEAN + (
        b"Segment checksum: stored 00000000, now FFFFFFFF, changed: send sends it\n")), result


# (configuration lines, None for no file; data file, None for none; the
# message, with {pl}, {cfg} and {dat} for the node's paths): status fails as
# send does, with the signal, and writes nothing.
FAILURES = {
    "no data file": (["PL {pl}"], None, "Can not read DAT file {dat}\n"),
    "short data file": (["PL {pl}", "Point 1 a"], b"\1\2\3", "Can not read DAT file {dat}\n"),
    "no PL line": ([], dat(0, []), "Can not open \"PL\" file (not set in config)\n"),
    "no point list": (["PL {pl}.none"], dat(0, []), "Can not open \"PL\" file {pl}.none\n"),
    "no configuration": (None, dat(0, []), "Can not open config {cfg}\n"),
    "bad point": (["Point 0 a"], dat(0, []), "Invalid point 0 a\n"),
}


@pytest.mark.parametrize("lines, data, message", list(FAILURES.values()), ids=list(FAILURES))
def test_failure(node, lines, data, message):
    paths = {"pl": node.native(node.dir / "pl.txt"), "cfg": node.native(node.cfg_path),
             "dat": node.native(node.dat_path)}
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    if lines is not None:
        node.basic_cfg(*[line.format(**paths) for line in lines])
    if data is not None:
        node.dat_path.write_bytes(data)
    result = status(node)
    assert (result.status, result.out) == (1, message.format(**paths).encode("latin-1")), result


def test_reminders_of_the_present_silences_follow_the_table(node):
    t = today()
    setup(node, b"Boss,2:345/67\r\n" + point_line(2) + point_line(3), extra=["DAY 30", "REMIND 7"],
          points=["Point 2 b", "Point 3 c"], records=[(2, t - 25), (3, t - 26)])
    mem = node.dir / ("nodeward." + ("MEM" if node.platform.windows else "mem"))
    # Point 3 was reminded in an earlier silence: it wrote since.
    mem.write_bytes(b"nodeward point memory 1\nsent 2 3\n"
                    b"reminded 2 %s %s\nreminded 3 %s %s\n"
                    % (date(t - 25), date(t - 1), date(t - 40), date(t - 35)))
    result = status(node)
    assert result.status == 0, result
    lines = result.out.split(b"\n")
    assert lines[4] == b"Point 2 was reminded on %s that it drops out" % date(t - 1), result.out
    assert b"Point 3 was reminded" not in result.out
