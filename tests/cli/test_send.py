"""The send command: the segment it filters out of the point list, the stored
checksum, the letter to the coordinator and the notices to the SysOp, and
every failure it reports."""

import os
import pathlib
import re
import subprocess
import time
import zlib

from fidofiles import dat, parse_dat, point_line, today

SEG = "seg.txt"
LETTER_ATTR = 0x191
NOTICE_ATTR = 0x101


def crc(data):
    """The checksum the program keeps: the complement of the standard CRC-32."""
    return zlib.crc32(data) ^ 0xFFFFFFFF


DEFAULT = object()


def setup(node, pointlist, points=("Point 1 a",), records=None, stored=0, extra=(),
          pl=DEFAULT, spl=SEG):
    """A node with a point list, a configuration and a data file. pl and spl
    are the values of PL and SPL (None: no such line; the point list is always
    written as pl.txt). records are (number, day) pairs; None gives every
    configured point today's day."""
    (node.dir / "pl.txt").write_bytes(pointlist)
    lines = list(extra)
    if pl is DEFAULT:
        pl = node.native(node.dir / "pl.txt")
    if pl is not None:
        lines.append("PL " + pl)
    if spl is not None:
        lines.append("SPL " + spl)
    node.basic_cfg("PC 2:345/1 Ivar Listkeeper", *lines, *points)
    if records is None:
        records = [(int(p.split()[1]), today()) for p in points]
    node.dat_path.write_bytes(dat(stored, records))


def segment(node):
    return (node.dir / SEG).read_bytes()


TEMP_NAME = re.compile(r"\.\d+-\d+\.tmp$")


def temp_files(node):
    """Temporary files of any run beside the data file, the segment and in
    the netmail directory."""
    return [p.name for d in (node.dir, node.netmail) if d.is_dir() for p in d.iterdir()
            if TEMP_NAME.search(p.name)]


def file_state(path):
    """What shows that a file was left alone: its bytes, its inode and times."""
    info = os.stat(path)
    return path.read_bytes(), info.st_ino, info.st_mtime_ns


def send(node):
    return node.run("send", cwd=node.dir)


def dropped(lines):
    """The one console line of a send whose segment has lines that the
    coordinator's software drops."""
    return b"%d lines would be dropped by the coordinator: see the log\n" % lines


def sent_ok(node, out=b""):
    result = send(node)
    assert (result.status, result.out) == (0, out), result
    return result


def test_segment_lines(node):
    t = today()
    pointlist = b"".join([
        b";S Segment of 2:345/67\r\n",
        b"\r\n",
        b"  \t \r\n",
        b"Boss,2:345/67\r\n",
        b"Host,345,Some_Net\r\n",
        b"Region,34,Somewhere\r\n",
        b" \t Point,1,Name\twith\ttabs \t \r\n",
        b"Point,2,listed\n",
        b"POINT,2,upper\r\n",
        b"point,2,lower\r\n",
        b"Point, 2,blank before\r\n",
        b"Point,+2,plus\r\n",
        b"Point,2x,digits then letter\r\n",
        b"Point,\x0b\x0c2,vertical tab and form feed\r\n",
        b"Point,-2,minus\r\n",
        b"Point,0,zero\r\n",
        b"Point,,no digits\r\n",
        b"Point,99,not configured\r\n",
        b"Point,65538,beyond 32767\r\n",
        b"Point,4294967298,beyond 32 bits\r\n",
        b"Point,99999999999999999999999,far beyond\r\n",
        b"Point 2,no comma\r\n",
        b"Points,2,longer word\r\n",
        b"Boss ,2:345/68 blank before the comma\r\n",
        b"BOSS,2:345/69\r\n",
        b"bOsS,2:345/70\r\n",
        b"Bos,2:345/71\r\n",
        b"Point,10,exactly DAY days old\r\n",
        b"Point,11,one day older\r\n",
        b"Point,12,seen in the future\r\n",
        b"Point,13,always listed\r\n",
        b"Point,14,not in the data file\r\n",
        b"Point,2,again under the next boss\r\n",
        b"Point,1,no final line end",
    ])
    setup(node, pointlist, extra=["DAY 10"],
          points=["Point 1 a", "Point 2 b", "Point 10 c", "Point 11 d", "Point 12 e",
                  "!Point 13 f", "Point 14 g"],
          records=[(1, t), (2, t - 3), (10, t - 10), (11, t - 11), (12, t + 5), (13, t - 9999)])
    # The lines break the coordinator's rules on purpose: every kept one is
    # short of fields, so the segment goes, and the console says so.
    sent_ok(node, dropped(14))
    assert segment(node) == b"".join(line + b"\r\n" for line in [
        b"Boss,2:345/67",
        b"Point,1,Name with tabs",
        b"Point,2,listed",
        b"POINT,2,upper",
        b"point,2,lower",
        b"Point, 2,blank before",
        b"Point,+2,plus",
        b"Point,2x,digits then letter",
        b"Point,\x0b\x0c2,vertical tab and form feed",
        b"BOSS,2:345/69",
        b"bOsS,2:345/70",
        b"Point,10,exactly DAY days old",
        b"Point,12,seen in the future",
        b"Point,13,always listed",
        b"Point,14,not in the data file",
        b"Point,2,again under the next boss",
        b"Point,1,no final line end",
    ])


def test_active_days_bound(node):
    # (DAY, last seen relative to today, listed)
    rows = [(0, 0, True), (0, -1, False), (0, 1, True), (15, -15, True), (15, -16, False),
            (-1, 0, False), (-1, 1, True)]
    for days, offset, listed in rows:
        setup(node, b"Boss,2:345/67\r\n" + point_line(5), points=["Point 5 p"],
              extra=["DAY %d" % days], records=[(5, today() + offset)])
        sent_ok(node)
        assert segment(node) == b"Boss,2:345/67\r\n" + (point_line(5) if listed else b""), (
            days, offset)


def test_pieces_of_long_lines_and_nul_bytes(node):
    first = b"Point,1," + b"a" * (2047 - 8)
    second = b"Boss," + b"b" * (2047 - 5)
    pointlist = b"".join([
        first + second + b"Point,1,end\r\n",  # one line, three pieces
        b"Boss," + b"c" * (2046 - 5) + b"\n",  # one piece with its line end
        b"Boss," + b"d" * (2047 - 5) + b"\r\n",  # 2047 characters, then the line end alone
        b"Point,1,ab\0cd\r\n",
        b"Boss,x \0 tail\r\n",
        b"\0Boss,hidden\r\n",
        b"  \0Boss,hidden\r\n",
        b"Point,\0" b"1,number behind a NUL\r\n",
        b"Boss,last\0",
    ])
    setup(node, pointlist)
    sent_ok(node, dropped(8))
    assert segment(node) == b"".join(line + b"\r\n" for line in [
        first, second, b"Point,1,end",
        b"Boss," + b"c" * (2046 - 5),
        b"Boss," + b"d" * (2047 - 5),
        b"Point,1,ab",
        b"Boss,x",
        b"Boss,last",
    ])


def test_empty_segment_is_sent_once(node):
    setup(node, b";nothing to keep\r\n")
    sent_ok(node)
    assert segment(node) == b""
    assert parse_dat(node.dat())[0] == 0xFFFFFFFF


def test_checksum_stored_in_place(node):
    old = dat(0x12345678, [(1, 2460001), (77, -5), (3, 2450000)]) + b"\x7fcut"
    setup(node, b"Boss,2:345/67\r\n" + point_line(1), points=["Point 1 a", "!Point 3 b"])
    node.dat_path.write_bytes(old)
    sent_ok(node)
    expected = crc(b"Boss,2:345/67\r\n")
    assert node.dat() == expected.to_bytes(4, "little") + old[4:]


def test_letter_and_copy(node):
    setup(node, b"Boss,2:345/67\r\n" + point_line(1))
    sent_ok(node)
    seg = segment(node)
    assert seg == b"Boss,2:345/67\r\n" + point_line(1)
    messages = node.messages()
    assert sorted(messages) == [2, 3], messages
    letter, copy = messages[2], messages[3]
    assert (letter["to_name"], letter["from_name"]) == ("Ivar Listkeeper", "SysOp")
    assert (letter["dest"], letter["orig"]) == ((345, 1), (345, 67))
    assert letter["subject"] == node.native(node.dir / SEG), letter["subject"]
    assert letter["attribute"] == LETTER_ATTR
    assert letter["kludges"][0] == "INTL 2:345/1 2:345/67"
    assert letter["kludges"][1].startswith("MSGID: 2:345/67 ")
    assert letter["kludges"][2:] == ["PID: RollKeeper"]
    # One line of text, so that a tosser which deletes netmail without text
    # keeps the letter.
    assert letter["body"] == b"Pointlist segment of 2:345/67\r\0"
    assert (copy["to_name"], copy["from_name"], copy["subject"]) == (
        "SysOp", "Roll Keeper", "Pointlist")
    assert (copy["dest"], copy["orig"]) == ((345, 67), (345, 67))
    assert copy["attribute"] == NOTICE_ATTR
    assert copy["kludges"][0] == "INTL 2:345/67 2:345/67"
    assert copy["kludges"][2:] == ["PID: RollKeeper"]
    assert copy["body"] == seg + b"\0"
    assert parse_dat(node.dat())[0] == crc(seg)


def test_sysop_name_in_letter_and_notices(node):
    # The letter comes from the SysOp named by SYSOP, the notices go to him;
    # a name is cut to the header's 35 characters.
    long_name = "Ola " + "N" * 40
    for line, name in [("SYSOP Ola Nordmann", "Ola Nordmann"), ("SYSOP " + long_name, long_name[:35])]:
        for p in node.netmail.iterdir():
            p.unlink()
        setup(node, b"Boss,2:345/67\r\n", extra=[line])
        sent_ok(node)
        sent_ok(node)
        letter, copy, notice = node.messages().values()
        assert (letter["to_name"], letter["from_name"]) == ("Ivar Listkeeper", name)
        assert letter["header"][0:36] == name.encode().ljust(36, b"\0")
        for m, subject in ((copy, "Pointlist"), (notice, "Resend pointlist not needed")):
            assert (m["to_name"], m["from_name"], m["subject"]) == (name, "Roll Keeper", subject)
            assert m["header"][36:72] == name.encode().ljust(36, b"\0")
        # The letter cannot be attached: the failure notice.
        setup(node, b"Boss,2:345/67\r\n", extra=[line], spl="with blank/" + SEG)
        (node.dir / "with blank").mkdir(exist_ok=True)
        assert send(node).status == 1
        failure = list(node.messages().values())[-1]
        assert (failure["to_name"], failure["from_name"], failure["subject"]) == (
            name, "Roll Keeper", "Pointlist not sended")
        assert failure["body"] == b"See subj! :( Check config!\r\0"


def test_attribute_letters_and_default_coordinator(node):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL " + SEG, "ATTR pD0c")
    node.dat_path.write_bytes(dat(0, []))
    sent_ok(node)
    letter = node.messages()[2]
    assert letter["to_name"] == "SysOp" and letter["dest"] == (2, 0)
    assert letter["kludges"][0] == "INTL 2:2/0 2:345/67"
    assert letter["attribute"] == 0x0001 | 0x0002 | 0x0010
    assert letter["kludges"][1] == "FLAGS DIR A/S"


def test_second_run_needs_no_resend(node):
    setup(node, b"Boss,2:345/67\r\n" + point_line(1))
    sent_ok(node)
    stored = node.dat()
    sent_ok(node)
    messages = node.messages()
    assert sorted(messages) == [2, 3, 4], messages
    notice = messages[4]
    assert (notice["to_name"], notice["from_name"], notice["subject"]) == (
        "SysOp", "Roll Keeper", "Resend pointlist not needed")
    assert notice["attribute"] == NOTICE_ATTR and notice["dest"] == (345, 67)
    assert notice["kludges"][2:] == ["PID: RollKeeper"]
    assert notice["body"] == b"See subj...\r\0"
    # The segment that the first run's letter attaches stays as it was.
    assert segment(node) == b"Boss,2:345/67\r\n" + point_line(1)
    assert node.dat() == stored and temp_files(node) == []


def hundred_byte_line(number, name=b"Sys"):
    """A clean point line of 100 bytes with its CR LF."""
    short = point_line(number, name)
    return point_line(number, name + b"_" * (100 - len(short)))


def test_segment_over_64000_bytes(node):
    points = range(1, 701)
    body = b"Boss,2:345/67\r\n" + b"".join(hundred_byte_line(n) for n in points)
    setup(node, body, points=["Point %d p%d" % (n, n) for n in points])
    sent_ok(node)
    seg = segment(node)
    assert len(seg) == 15 + 70000
    assert parse_dat(node.dat())[0] == crc(seg)
    letter, copy = node.messages()[2], node.messages()[3]
    assert copy["body"] == seg[:64000] + b"\0"
    assert letter["subject"] == node.native(node.dir / SEG)
    # A change after byte 64000 alone is a change: the segment goes again.
    (node.dir / "pl.txt").write_bytes(body[:-100] + hundred_byte_line(700, b"Changed"))
    sent_ok(node)
    messages = node.messages()
    assert sorted(messages) == [2, 3, 4, 5], messages
    assert messages[4]["subject"] == letter["subject"] and messages[4]["attribute"] == LETTER_ATTR
    assert parse_dat(node.dat())[0] == crc(segment(node)) != crc(seg)


def failed(node, message):
    result = send(node)
    assert (result.status, result.out) == (1, message), result
    return result


def test_no_data_file(node):
    setup(node, b"Boss,2:345/67\r\n")
    node.dat_path.unlink()
    failed(node, b"Can not read DAT file %s\n" % node.native(node.dat_path).encode())
    assert not (node.dir / SEG).exists() and node.messages() == {}


def test_point_list_and_segment_file_cannot_be_opened(node):
    missing = node.dir / "missing" / "x.txt"
    rows = [
        (dict(pl=None), b"Can not open \"PL\" file (not set in config)\n"),
        (dict(pl=node.native(missing)),
         b"Can not open \"PL\" file %s\n" % node.native(missing).encode()),
        (dict(spl=None), b"Can not create \"SPL\" file (not set in config)\n"),
        (dict(spl=node.native(missing)),
         b"Can not create \"SPL\" file %s\n" % node.native(missing).encode()),
    ]
    for options, message in rows:
        setup(node, b"Boss,2:345/67\r\n", **options)
        (node.dir / SEG).write_bytes(b"old segment\r\n")
        stored = node.dat()
        failed(node, message)
        assert segment(node) == b"old segment\r\n", options
        assert node.dat() == stored and node.messages() == {}


def test_segment_in_place_of_a_device(node):
    # Under Wine the Windows build meets the same device.
    setup(node, b"Boss,2:345/67\r\n", spl="/dev/full")
    failed(node, b"/dev/full is not a regular file\n")
    assert node.messages() == {} and parse_dat(node.dat())[0] == 0


def test_no_netmail_directory(node):
    setup(node, b"Boss,2:345/67\r\n")
    node.write_cfg(b"".join(line + b"\r\n" for line in node.cfg_path.read_bytes().splitlines()
                            if not line.startswith(b"NMAIL")))
    failed(node, b"Netmail directory (NMAIL) is not set\n")
    assert not (node.dir / SEG).exists()
    assert parse_dat(node.dat())[0] == 0


def test_netmail_directory_missing(node):
    setup(node, b"Boss,2:345/67\r\n")
    node.netmail.rmdir()
    failed(node, b"Can not write netmail message in %s\n" % node.native(node.netmail).encode())
    assert not (node.dir / SEG).exists()
    assert parse_dat(node.dat())[0] == 0


def test_no_resend_notice_cannot_be_written(node):
    setup(node, b"Boss,2:345/67\r\n")
    sent_ok(node)
    stored = node.dat()
    for p in node.netmail.iterdir():
        p.unlink()
    node.netmail.rmdir()
    failed(node, b"Can not write netmail message in %s\n" % node.native(node.netmail).encode())
    assert segment(node) == b"Boss,2:345/67\r\n" and node.dat() == stored


def test_read_only_data_file_keeps_old_checksum(node):
    setup(node, b"Boss,2:345/67\r\n", stored=5)
    stored = node.dat()
    os.chmod(node.dat_path, 0o444)
    try:
        failed(node, b"Can not store checksum in DAT file %s\n"
               % node.native(node.dat_path).encode())
    finally:
        os.chmod(node.dat_path, 0o644)
    assert node.dat() == stored
    messages = node.messages()
    assert [m["subject"] for m in messages.values()] == [node.native(node.dir / SEG), "Pointlist"]
    assert segment(node) == b"Boss,2:345/67\r\n"
    # The next run finds the segment changed and sends it again.
    sent_ok(node)
    assert sorted(node.messages()) == [2, 3, 4, 5]
    assert parse_dat(node.dat())[0] == crc(b"Boss,2:345/67\r\n")


def test_segment_path_the_subject_cannot_name(node):
    room = 71 - len(node.native(node.dir)) - 1 - len(SEG) - 1
    assert room > 1, "temporary directory too deep for this case"
    sep = "\\" if node.platform.windows else "/"  # as the program writes paths
    rows = [
        ("a" * room, True),  # 71 characters once absolute
        ("a" * (room + 1), False),  # 72
        ("with blank", False),
    ]
    for subdir, attached in rows:
        (node.dir / subdir).mkdir(exist_ok=True)
        relative = subdir + sep + SEG
        setup(node, b"Boss,2:345/67\r\n", spl=relative)
        for p in node.netmail.iterdir():
            p.unlink()
        full = node.native(node.dir / subdir / SEG)
        if attached:
            sent_ok(node)
            assert len(full) == 71 and node.messages()[2]["subject"] == full
            continue
        failed(node, b"Can not attach \"SPL\" file %s: over 71 characters or a blank in the path\n"
               % full.encode())
        (notice,) = node.messages().values()
        assert (notice["to_name"], notice["from_name"], notice["subject"]) == (
            "SysOp", "Roll Keeper", "Pointlist not sended")
        assert notice["attribute"] == NOTICE_ATTR
        assert notice["body"] == b"See subj! :( Check config!\r\0"
        assert not (node.dir / subdir / SEG).exists()
        assert parse_dat(node.dat())[0] == 0


def test_segment_at_spl_stays_on_no_resend_and_every_failure(node):
    # The file at SPL is the segment last attached, which a letter still
    # waiting for the tosser carries: only a changed segment about to be
    # attached replaces it.
    new_segment = b"Boss,2:345/67\r\n"

    def no_netmail_line(n):
        n.write_cfg(b"".join(line + b"\r\n" for line in n.cfg_path.read_bytes().splitlines()
                             if not line.startswith(b"NMAIL")))

    def no_netmail_directory(n):
        n.netmail.rmdir()

    def unnameable(n):
        (n.dir / "with blank").mkdir(exist_ok=True)

    def no_data_file(n):
        n.dat_path.unlink()

    rows = [
        # (what, stored CRC, change to the node, output)
        ("no resend", crc(new_segment), None, None),
        ("no data file", 0, no_data_file,
         b"Can not read DAT file %s\n" % node.native(node.dat_path).encode()),
        ("no NMAIL", 0, no_netmail_line, b"Netmail directory (NMAIL) is not set\n"),
        ("netmail directory missing", 0, no_netmail_directory,
         b"Can not write netmail message in %s\n" % node.native(node.netmail).encode()),
        ("no resend, notice unwritable", crc(new_segment), no_netmail_directory,
         b"Can not write netmail message in %s\n" % node.native(node.netmail).encode()),
    ]
    for what, stored, change, output in rows:
        setup(node, new_segment, stored=stored)
        node.netmail.mkdir(exist_ok=True)
        for p in node.netmail.iterdir():
            p.unlink()
        (node.dir / SEG).write_bytes(b"Boss,2:345/67\r\nPoint,1,attached last time\r\n")
        before = file_state(node.dir / SEG)
        if change:
            change(node)
        if output is None:
            sent_ok(node)
        else:
            failed(node, output)
        assert file_state(node.dir / SEG) == before, what
        assert temp_files(node) == [], (what, temp_files(node))

    # A subject that cannot name the segment: the one at that path stays.
    sep = "\\" if node.platform.windows else "/"
    setup(node, new_segment, spl="with blank" + sep + SEG)
    unnameable(node)
    placed = node.dir / "with blank" / SEG
    placed.write_bytes(b"attached last time\r\n")
    before = file_state(placed)
    result = send(node)
    assert result.status == 1 and result.out.startswith(b"Can not attach"), result
    assert file_state(placed) == before and temp_files(node) == []
    assert os.listdir(placed.parent) == [SEG]


def test_temp_files_of_ended_runs_go_and_those_of_live_runs_stay(node):
    setup(node, b"Boss,2:345/67\r\n")
    dead = 2147483646  # no process has this id
    stale = [node.dir / ("%s.%d-0.tmp" % (node.dat_path.name, dead)),
             node.dir / ("%s.%d-4.tmp" % (SEG, dead)),
             node.netmail / ("nodeward.%d-12.tmp" % dead)]
    kept = [node.dir / ("notes.%d-0.tmp" % dead), node.netmail / ("nodeward.%d.tmp" % dead)]
    zombie = None
    if not node.platform.windows:
        # This test's own process is alive: its files stay. A run that has
        # ended but was not yet collected by its parent (a zombie) has ended.
        live = os.getpid()
        kept += [node.dir / ("%s.%d-0.tmp" % (node.dat_path.name, live)),
                 node.netmail / ("nodeward.%d-1.tmp" % live)]
        zombie = subprocess.Popen(["true"])
        while not re.search(r"\) Z", pathlib.Path("/proc/%d/stat" % zombie.pid).read_text()):
            time.sleep(0.01)
        stale.append(node.dir / ("%s.%d-0.tmp" % (node.dat_path.name, zombie.pid)))
    try:
        for p in stale + kept:
            p.write_bytes(b"half written")
        sent_ok(node)
    finally:
        if zombie:
            zombie.wait()
    assert [p for p in stale if p.exists()] == []
    assert all(p.read_bytes() == b"half written" for p in kept)
    assert sorted(node.messages()) == [2, 3]


def test_resend_sends_an_unchanged_segment_again(node):
    setup(node, b"Boss,2:345/67\r\n" + point_line(1))
    sent_ok(node)
    stored = node.dat()
    result = node.run("resend", cwd=node.dir)
    assert (result.status, result.out) == (0, b""), result
    messages = node.messages()
    assert sorted(messages) == [2, 3, 4, 5], messages
    # A second letter that attaches the same segment, and its copy.
    assert messages[4]["subject"] == messages[2]["subject"]
    assert messages[4]["attribute"] == LETTER_ATTR
    assert messages[5]["subject"] == "Pointlist"
    assert segment(node) == b"Boss,2:345/67\r\n" + point_line(1)
    assert node.dat() == stored and temp_files(node) == []
