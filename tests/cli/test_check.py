"""The check command: a point's letter checked by address and password, its day
recorded, one answer written, and the letter removed once dealt with.

The node is 2:345/67 unless a case says otherwise; its points write to the
robot "Roll Keeper"."""

import contextlib
import os
import re

import pytest

from fidofiles import dat, parse_dat, parse_msg, today
from harness import USAGE
from letters import LETTER_MSGID, letter_bytes, put_letter
from locks import locked

ATTRIBUTE = 0x181  # private, kill when sent, local
DATE_TIME = re.compile(rb"\d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d\d  "
                       rb"\d\d:\d\d:\d\d\0")

ACCEPTED = b"Your letter is accepted.\r\0"
TROUBLE = b"Troubles while data file writing!\r\0"


def unlisted(own):
    return ("Your letter is rejected.\rYou are not in RollKeep list\rContact SysOp %s, please\r\r\0"
            % own).encode()


def foreign(sender, own):
    return ("Your letter is rejected.\rYou [%s] are not point of %s\r\r\0" % (sender, own)).encode()


def wrong(shown):
    return b"Your password [%s] is wrong\r\r\0" % shown


def check(node, path):
    return node.run("check", node.native(path))


def only_answer(node):
    messages = node.messages()
    assert len(messages) == 1, messages
    (answer,) = messages.values()
    return answer


def assert_message(m, to_name, from_name, subject, dest, orig, kludges, body):
    """A written message byte for byte; dest and orig are (net, node), kludges
    the expected lines with "MSGID: addr" standing for the line with its serial."""
    assert (m["to_name"], m["from_name"], m["subject"]) == (to_name, from_name, subject), m
    assert (m["dest"], m["orig"]) == (dest, orig), m
    assert DATE_TIME.fullmatch(m["date_time"]), m["date_time"]
    assert (m["times_read"], m["cost"], m["reply_to"], m["next_reply"]) == (0, 0, 0, 0), m
    assert m["reserved"] == b"\0" * 8 and m["attribute"] == ATTRIBUTE, m
    got = list(m["kludges"])
    for i, line in enumerate(kludges):
        if line.startswith("MSGID: ") and i < len(got):
            assert re.fullmatch(re.escape(line) + " [0-9a-f]{8}", got[i]), (got[i], line)
            got[i] = line
    assert got == kludges, (m["kludges"], kludges)
    assert m["body"] == body, m["body"]


def reply_kludges(to_point=5, intl="2:345/67 2:345/67", own="2:345/67", reply=LETTER_MSGID):
    lines = ["TOPT %d" % to_point] if to_point else []
    lines += ["INTL " + intl, "MSGID: " + own]
    if reply:
        lines.append("REPLY: " + reply)
    return lines + ["PID: RollKeeper"]


def test_accepted_letter(node):
    # The letter lies in the netmail directory as the tosser left it.
    node.basic_cfg("Point 9 other", "Point 5 Secret", "!Point 3 third")
    node.dat_path.write_bytes(dat(0xCAFEBABE, [(3, 2450003), (5, 2450005), (9, 2450009)]))
    letter = node.netmail / "2.msg"
    letter.write_bytes(letter_bytes("sECRET"))
    before = today()
    result = check(node, letter)
    assert (result.status, result.out) == (0, b""), result
    assert not letter.exists()
    assert list(node.messages()) == [3]
    assert_message(only_answer(node), "Point Five", "Roll Keeper", "sECRET", (345, 67), (345, 67),
                   reply_kludges(), ACCEPTED)
    crc, records = parse_dat(node.dat())
    assert crc == 0xCAFEBABE
    assert records[0] == (9, 2450009) and records[2] == (3, 2450003), records
    assert records[1][0] == 5 and records[1][1] in (before, today()), records


def test_foreign_senders(node):
    for own, sender, intl, shown in (
            # A point of another node, although point 3 is configured here.
            ("1:100/300", (1, 100, 200, 3), "1:100/200 1:100/300", "1:100/200.3"),
            # The same net and node in another zone.
            ("2:345/67", (1, 345, 67, 3), "1:345/67 2:345/67", "1:345/67.3"),
            # Another node itself: no TOPT line.
            ("2:345/67", (2, 345, 68, 0), "2:345/68 2:345/67", "2:345/68")):
        node.basic_cfg("Point 3 Secret", addr=own)
        for old in node.netmail.iterdir():
            old.unlink()
        path = put_letter(node, "Secret", sender=sender, dest=(2, 345, 67), msgid="1:2/3 0000abcd")
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), (sender, result)
        assert not path.exists() and not node.dat_path.exists()
        assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", sender[1:3],
                       tuple(int(x) for x in re.split("[:/]", own)[1:]),
                       reply_kludges(sender[3], intl, own, "1:2/3 0000abcd"), foreign(shown, own))


def test_unlisted_senders(node):
    node.basic_cfg("Point 5 Secret")
    # The node itself (FMPT 0), a letter without FMPT (also point 0, and here
    # without MSGID: no REPLY line), and a point that is not configured.
    for point, msgid in ((0, LETTER_MSGID), (None, None), (4, LETTER_MSGID)):
        for old in node.netmail.iterdir():
            old.unlink()
        path = put_letter(node, "Secret", sender=(2, 345, 67, point), msgid=msgid)
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), (point, result)
        assert not path.exists()
        assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", (345, 67),
                       (345, 67), reply_kludges(point or 0, reply=msgid), unlisted("2:345/67"))


def test_password_comparison(node):
    # Only A to Z fold; the Latin-1 letters must match exactly.
    node.basic_cfg("Point 5 Secret", "Point 6 D\xe4mon")
    node.dat_path.write_bytes(dat(0, [(5, 100), (6, 100)]))
    cases = ((5, "SeCrEt", True), (5, "Secret ", False), (5, "Secre", False),
             (5, " Secret", False), (6, "D\xe4MON", True), (6, "D\xc4MON", False))
    for point, subject, accepted in cases:
        for old in node.netmail.iterdir():
            old.unlink()
        node.dat_path.write_bytes(dat(0, [(5, 100), (6, 100)]))
        path = put_letter(node, subject, sender=(2, 345, 67, point))
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), (subject, result)
        answer = only_answer(node)
        assert answer["subject"] == subject
        days = dict(parse_dat(node.dat())[1])
        if accepted:
            assert answer["body"] == ACCEPTED, (subject, answer["body"])
            assert days[point] == today(), (subject, days)
        else:
            expected = b"Your letter is rejected.\r" + wrong(subject.encode("latin-1"))
            assert answer["body"] == expected, (subject, answer["body"])
            assert days == {5: 100, 6: 100}, (subject, days)


def test_wrong_password_answer(node):
    # Bytes below 0x20 of the subject show as '?' in the body; the header
    # repeats the subject as received.
    node.basic_cfg("Point 5 Secret")
    subject = "a\rb\x01MSGID: c\x1f\x7f\xff"
    path = put_letter(node, subject)
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert not path.exists() and not node.dat_path.exists()
    answer = only_answer(node)
    assert answer["header"][72:72 + len(subject) + 1] == subject.encode("latin-1") + b"\0"
    assert_message(answer, "Point Five", "Roll Keeper", subject, (345, 67), (345, 67),
                   reply_kludges(),
                   b"Your letter is rejected.\r" + wrong(b"a?b?MSGID: c?\x7f\xff"))


def test_letter_without_intl(node):
    # Both zones become 2: the letter passes on a zone-2 node ...
    node.basic_cfg("Point 5 Secret")
    path = put_letter(node, "Secret", intl=False)
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", (345, 67), (345, 67),
                   reply_kludges(), ACCEPTED)
    # ... and is foreign to a zone-1 node, answered in zone 2.
    node.basic_cfg("Point 5 Secret", addr="1:345/67")
    for old in node.netmail.iterdir():
        old.unlink()
    path = put_letter(node, "Secret", intl=False)
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", (345, 67), (345, 67),
                   reply_kludges(5, "2:345/67 1:345/67", "1:345/67"),
                   foreign("2:345/67.5", "1:345/67"))


def test_two_accepted_letters(node):
    # Without a data file the first acceptance creates one with a CRC of 0;
    # the second rewrites it, and the answers carry different MSGIDs.
    node.basic_cfg("Point 7 x", "Point 5 Secret")
    first = put_letter(node, "Secret", name="1.msg")
    assert check(node, first).status == 0
    crc, records = parse_dat(node.dat())
    assert crc == 0 and [n for n, _ in records] == [7, 5]
    node.dat_path.write_bytes(dat(0x1234, [(7, 100), (5, 200)]))
    second = put_letter(node, "Secret", name="2.msg")
    before = today()
    result = check(node, second)
    assert (result.status, result.out) == (0, b""), result
    assert not first.exists() and not second.exists()
    crc, records = parse_dat(node.dat())
    assert crc == 0x1234 and records[0] == (7, 100) and records[1][0] == 5
    assert records[1][1] in (before, today())
    answers = list(node.messages().values())
    assert [a["body"] for a in answers] == [ACCEPTED, ACCEPTED]
    msgids = [[k for k in a["kludges"] if k.startswith("MSGID: ")][0] for a in answers]
    assert msgids[0] != msgids[1], msgids


def test_data_file_read_only_gives_trouble_notice(node):
    node.basic_cfg("Point 5 Secret")
    old = dat(9, [(5, 100)])
    node.dat_path.write_bytes(old)
    os.chmod(node.dat_path, 0o444)
    path = put_letter(node, "Secret", from_name="Ola Nordmann")
    result = check(node, path)
    expected = b"Can not create data file " + node.native(node.dat_path).encode() + b"\n"
    assert (result.status, result.out) == (1, expected), result
    assert node.dat() == old
    assert path.read_bytes() == letter_bytes("Secret", from_name="Ola Nordmann")
    assert_message(only_answer(node), "SysOp", "Ola Nordmann", "Secret", (345, 67), (345, 67),
                   reply_kludges(0), TROUBLE)


def test_trouble_notice_to_the_configured_sysop(node):
    # A name longer than the header's 35 characters is cut, like every name;
    # the answers to points do not name the SysOp.
    for line, to_name in [("SYSOP Ola Nordmann", "Ola Nordmann"),
                          ("SYSOP " + "N" * 30 + " Kvist", "N" * 30 + " Kvis")]:
        for p in node.netmail.iterdir():
            p.unlink()
        node.basic_cfg(line, "Point 5 Secret")
        node.dat_path.write_bytes(dat(9, [(5, 100)]))
        os.chmod(node.dat_path, 0o444)
        path = put_letter(node, "Secret", from_name="Point Five")
        assert check(node, path).status == 1
        notice = only_answer(node)
        assert notice["header"][36:72] == to_name.encode().ljust(36, b"\0"), notice["header"]
        assert_message(notice, to_name, "Point Five", "Secret", (345, 67), (345, 67),
                       reply_kludges(0), TROUBLE)
        os.chmod(node.dat_path, 0o644)
        for p in node.netmail.iterdir():
            p.unlink()
        assert check(node, path).status == 0
        assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", (345, 67),
                       (345, 67), reply_kludges(), ACCEPTED)


def test_no_netmail_directory_keeps_letter(node):
    # The acceptance is stored; the letter stays to be answered later.
    node.write_cfg("ADDR 2:345/67\nPoint 5 Secret\n")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    path = put_letter(node, "Secret")
    result = check(node, path)
    assert (result.status, result.out) == (1, b"Netmail directory (NMAIL) is not set\n"), result
    assert path.exists() and node.messages() == {}
    assert parse_dat(node.dat())[1][0][1] != 100


def test_missing_netmail_directory_keeps_letter(node):
    missing = node.native(node.dir / "nowhere")
    node.write_cfg("ADDR 2:345/67\nNMAIL %s\nPoint 5 Secret\n" % missing)
    path = put_letter(node, "wrong")
    result = check(node, path)
    expected = b"Can not write netmail message in " + missing.encode() + b"\n"
    assert (result.status, result.out) == (1, expected), result
    assert path.read_bytes() == letter_bytes("wrong")
    assert not (node.dir / "nowhere").exists()


@pytest.mark.parametrize("present, number", [
    pytest.param(["2147483647.msg", "99999999999.msg", "7.msg"], 8, id="past the numbering"),
    pytest.param(["2147483646.msg", "7.msg"], 2, id="at its end")])
def test_answer_beside_a_message_at_the_end_of_the_numbering(node, present, number):
    # A name that the numbering cannot pass is passed over, or the lowest free
    # number taken: every later letter still gets its answer.
    node.basic_cfg("Point 5 Secret")
    for name in present:
        (node.netmail / name).write_bytes(b"old")
    for answer in (number, number + 1):
        path = put_letter(node, "Secret")
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), result
        assert parse_msg((node.netmail / ("%d.msg" % answer)).read_bytes())["body"] == ACCEPTED
    assert all((node.netmail / name).read_bytes() == b"old" for name in present)


def _unreadable_letter(node, kind):
    if kind == "absent":
        return node.dir / "absent.msg"
    if kind == "cut short":
        path = node.dir / "short.msg"
        path.write_bytes(letter_bytes("Secret")[:189])
        return path
    return put_letter(node, "Secret", name="locked.msg")


# The reason of a locked letter is the system's: root meets an immutable file.
@pytest.mark.parametrize("kind, reason", [
    ("absent", "No such file or directory"), ("cut short", "shorter than its header"),
    ("locked", "Permission denied|Operation not permitted")])
def test_unreadable_letter_is_left_alone(node, kind, reason):
    node.basic_cfg("Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    path = _unreadable_letter(node, kind)
    before = path.read_bytes() if path.exists() else None
    with locked(path) if kind == "locked" else contextlib.nullcontext():
        result = check(node, path)
        said = rb"Can not read message %s: (%s)\n" % (re.escape(node.native(path).encode()),
                                                     reason.encode())
        assert result.status == 1 and re.fullmatch(said + re.escape(USAGE), result.out), result
        assert (path.read_bytes() if path.exists() else None) == before
    assert node.messages() == {} and node.dat() == dat(0, [(5, 100)])


def test_letter_that_cannot_be_deleted(node):
    node.basic_cfg("Point 5 Secret")
    path = put_letter(node, "Secret")
    with locked(path.parent):
        result = check(node, path)
    expected = b"Can not delete message " + node.native(path).encode() + b"\n"
    assert (result.status, result.out) == (1, expected), result
    assert path.exists()
    assert only_answer(node)["body"] == ACCEPTED


def test_back_to_back_runs_never_repeat_a_serial(node):
    # A run that ends before the clock has passed its last serial (a slot of
    # 1/256 s for each) leaves that serial beside the data file, and the next
    # one starts above it; one that ends later leaves the file as it was.
    node.basic_cfg("Point 5 Secret")
    serials = []
    for _ in range(12):
        path = put_letter(node, "Wrong")
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), result
        (answer,) = node.messages().values()
        (line,) = [k for k in answer["kludges"] if k.startswith("MSGID: ")]
        serials.append(int(line.split()[-1], 16))
        if node.serial_path.exists():
            stored = node.serial_path.read_bytes()
            assert len(stored) == 9 and stored.endswith(b"\n"), stored
            assert int(stored[:8], 16) <= serials[-1], (stored, "%08x" % serials[-1])
        for old in node.netmail.iterdir():
            old.unlink()
    assert serials == sorted(set(serials)), ["%08x" % s for s in serials]
