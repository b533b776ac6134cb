"""The check command: a point's letter checked by address and password, its day
recorded, one answer written, and the letter removed once dealt with.

The node is 2:345/67 unless a case says otherwise; its points write to the
robot "Roll Keeper"."""

import contextlib
import os
import pathlib
import re
import shutil

import pytest

from fidofiles import dat, parse_dat, parse_msg, today
import harness
from harness import USAGE, posix_only
from letters import LETTER_MSGID, letter_bytes, put_letter
from locks import locked
from users import give, throwaway_user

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
    # A point that is not configured, with and without MSGID (no REPLY line).
    for point, msgid in ((4, LETTER_MSGID), (4, None)):
        for old in node.netmail.iterdir():
            old.unlink()
        path = put_letter(node, "Secret", sender=(2, 345, 67, point), msgid=msgid)
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), (point, result)
        assert not path.exists()
        assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", (345, 67),
                       (345, 67), reply_kludges(point, reply=msgid), unlisted("2:345/67"))


FROM_ROBOT = "not answered: written by a robot (PID RollKeeper): robots never answer robots"
FROM_NODE = "not answered: from the node itself (point 0), not from a point"


def assert_unanswered(node, path, reason, log):
    """A letter that is deleted with no answer, nothing else written, and the
    reason in the log."""
    before = node.dat() if node.dat_path.exists() else None
    logged_before = len(log.read_text(errors="replace")) if log.exists() else 0
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert not path.exists() and node.messages() == {}
    assert (node.dat() if node.dat_path.exists() else None) == before
    logged = log.read_text(errors="replace")[logged_before:]
    assert "] check: %s\n" % reason in logged, logged
    assert "] check: letter %s deleted\n" % node.native(path) in logged, logged
    assert " written: " not in logged, logged


@pytest.mark.parametrize("fields, reason", [
    # The SysOp tries the robot from the node's own address (FMPT 0), or a
    # letter has no FMPT line (point 0 as well).
    (dict(sender=(2, 345, 67, 0)), FROM_NODE),
    (dict(sender=(2, 345, 67, None), msgid=None), FROM_NODE),
    # A letter that this program wrote, here or on another node, even with a
    # point's address and its password; a later version's PID too.
    (dict(pid="RollKeeper"), FROM_ROBOT),
    (dict(pid="RollKeeper 2.0", sender=(1, 100, 200, 0)), FROM_ROBOT)],
    ids=["node itself", "no FMPT", "robot PID", "robot of another node"])
def test_letters_of_robots_are_not_answered(node, fields, reason):
    node.basic_cfg("Point 5 Secret", "LOG node.log")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    assert_unanswered(node, put_letter(node, "Secret", **fields), reason, node.dir / "node.log")


def test_robot_lookalikes_are_answered(node):
    # A PID that only starts like the robot's, and a point of the node's own
    # net and node in another zone, are real senders.
    node.basic_cfg("Point 5 Secret")
    for fields, body in ((dict(pid="RollKeeperX"), ACCEPTED),
                         (dict(sender=(1, 345, 67, 0)), foreign("1:345/67", "2:345/67"))):
        for old in node.netmail.iterdir():
            old.unlink()
        path = put_letter(node, "Secret", **fields)
        result = check(node, path)
        assert (result.status, result.out) == (0, b""), (fields, result)
        assert not path.exists() and only_answer(node)["body"] == body, fields


def test_an_answer_fed_back_is_not_answered(node):
    # The answer to a point, handed to the robot again (a tosser that takes
    # it for a letter, a forged copy), ends there: no loop.
    node.basic_cfg("Point 5 Secret", "LOG node.log")
    assert check(node, put_letter(node, "Wrong")).status == 0
    (answer,) = node.netmail.iterdir()
    path = node.dir / "inbound" / "answer.msg"
    answer.rename(path)
    assert_unanswered(node, path, FROM_ROBOT, node.dir / "node.log")


def test_two_robots_do_not_answer_each_other(node):
    # A letter forged as from the robot of 2:345/68 to the one of 2:345/67:
    # 67 answers it as a foreign node's, and that answer, carried to 68, is
    # not answered there.
    other = harness.Node(node.platform)
    try:
        node.basic_cfg("Point 5 Secret")
        other.basic_cfg("Point 5 Secret", "LOG node.log", addr="2:345/68")
        forged = put_letter(node, "x", sender=(2, 345, 68, 0), from_name="Roll Keeper",
                            msgid="2:345/68 00000001")
        assert check(node, forged).status == 0
        answer = only_answer(node)
        assert answer["body"] == foreign("2:345/68", "2:345/67"), answer
        carried = other.dir / "inbound" / "carried.msg"
        carried.parent.mkdir()
        shutil.move(str(next(node.netmail.iterdir())), str(carried))
        assert_unanswered(other, carried, FROM_ROBOT, other.dir / "node.log")
    finally:
        other.cleanup()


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
    # repeats the subject with DEL shown as '?' too.
    node.basic_cfg("Point 5 Secret")
    subject = "a\rb\x01MSGID: c\x1f\x7f\xff"
    path = put_letter(node, subject)
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert not path.exists() and not node.dat_path.exists()
    answer = only_answer(node)
    assert answer["header"][72:72 + len(subject) + 1] == b"a?b?MSGID: c??\xff\0"
    assert_message(answer, "Point Five", "Roll Keeper", "a?b?MSGID: c??\xff", (345, 67),
                   (345, 67), reply_kludges(),
                   b"Your letter is rejected.\r" + wrong(b"a?b?MSGID: c?\x7f\xff"))


def test_control_bytes_of_the_header_stay_out_of_the_answer(node):
    # Names and subject with a line feed, ^A, CR, ESC and DEL: the answer's
    # header shows each as '?' and keeps the bytes from 0x80 up (CP866's
    # upper-case Cyrillic lies at 0x80-0x9f), and the viewer reads it whole.
    node.basic_cfg("Point 5 Secret")
    from_name = b"\x8f\xae\xa8\xad\xe2\nFive\x01"
    to_name = b"Roll\rKeeper\x1b\x7f"
    subject = b"\x80\x9f\x01PID: x\n\x7f"
    path = put_letter(node, subject.decode("latin-1"), from_name=from_name.decode("latin-1"),
                      to_name=to_name.decode("latin-1"))
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    (number,) = node.messages()
    answer_path = node.netmail / ("%d.msg" % number)
    header = answer_path.read_bytes()[:144]
    assert header[:36] == b"Roll?Keeper??".ljust(36, b"\0"), header
    assert header[36:72] == b"\x8f\xae\xa8\xad\xe2?Five?".ljust(36, b"\0"), header
    assert header[72:144] == b"\x80\x9f?PID: x??".ljust(72, b"\0"), header
    viewer = pathlib.Path(node.platform.program)
    viewer = viewer.with_name("nodeward-msgview" + viewer.suffix)
    shown = node.run(node.native(answer_path), exe=viewer)
    assert shown.status == 0 and b"control bytes" not in shown.out, shown


@pytest.mark.parametrize("zone", [2, 1, 3])
def test_letter_without_intl(node, zone):
    # Both zones are the node's own: a point of a node in any zone passes.
    own = "%d:345/67" % zone
    node.basic_cfg("Point 5 Secret", addr=own)
    path = put_letter(node, "Secret", intl=False)
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert not path.exists()
    assert_message(only_answer(node), "Point Five", "Roll Keeper", "Secret", (345, 67), (345, 67),
                   reply_kludges(5, "%s %s" % (own, own), own), ACCEPTED)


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


def run_as_node_user(node):
    """Makes the node's directories (the inbound one too) those of a user
    other than root, so that a run started as root takes on that user and
    meets the permissions that the system gives it; nothing to do for a run
    that is no root's. Gives the user, or None."""
    posix_only(node, "permission bits are the POSIX build's")
    (node.dir / "inbound").mkdir(exist_ok=True)
    if os.geteuid() != 0:
        return None
    user = throwaway_user()
    give(user, node.dir, node.netmail, node.dir / "inbound", mode=0o755)
    return user


def _unreadable_letter(node, kind):
    """The letter's path and its bytes (None for no file)."""
    if kind == "absent":
        return node.dir / "absent.msg", None
    if kind == "cut short":
        path = node.dir / "short.msg"
        path.write_bytes(letter_bytes("Secret")[:189])
        return path, path.read_bytes()
    # Root's letter that its user may not read, or the user's own of mode 0.
    user = run_as_node_user(node)
    path = put_letter(node, "Secret", name="unreadable.msg")
    os.chmod(path, 0o600 if user else 0)
    return path, letter_bytes("Secret")


@pytest.mark.parametrize("kind, reason", [
    ("absent", "No such file or directory"), ("cut short", "shorter than its header"),
    ("no permission", "Permission denied")])
def test_unreadable_letter_is_left_alone(node, kind, reason):
    node.basic_cfg("Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    path, before = _unreadable_letter(node, kind)
    result = check(node, path)
    said = rb"Can not read message %s: (%s)\n" % (re.escape(node.native(path).encode()),
                                                 reason.encode())
    assert result.status == 1 and re.fullmatch(said + re.escape(USAGE), result.out), result
    if path.exists():
        os.chmod(path, 0o644)
    assert (path.read_bytes() if path.exists() else None) == before
    assert node.messages() == {} and node.dat() == dat(0, [(5, 100)])


def test_read_only_letter_is_answered(node):
    # Reading a letter takes no write access to it: the tosser's read-only
    # copy (here root's, in a directory of the run's user) is answered and
    # deleted, its day stored.
    run_as_node_user(node)
    node.basic_cfg("Point 5 Secret")
    path = put_letter(node, "Secret")
    os.chmod(path, 0o444)
    result = check(node, path)
    assert (result.status, result.out) == (0, b""), result
    assert not path.exists() and only_answer(node)["body"] == ACCEPTED
    assert parse_dat(node.dat())[1] == [(5, today())]


@contextlib.contextmanager
def _undeletable(node, path, kind):
    """The letter at path as one that this run may read but not delete."""
    if kind == "locked directory":
        with locked(path.parent):
            yield
        return
    if kind == "read-only attribute":
        if not node.platform.windows:
            pytest.skip("a POSIX system deletes a read-only file")
        os.chmod(path, 0o444)  # the attribute, as the Windows build sees it
        yield
        return
    posix_only(node, "owners, permission bits and file attributes are the POSIX build's")
    if os.geteuid() != 0:
        pytest.skip("needs root: a file of another user, or an immutable one")
    if kind == "immutable letter":
        with locked(path):
            yield
        return
    run_as_node_user(node)
    # The letter stays root's, in root's inbound: a plain one, or one where
    # every user may write but only a file's owner may delete (sticky).
    os.chmod(path.parent, 0o755 if kind == "directory of root's" else 0o1777)
    os.chown(path.parent, 0, 0)
    yield


@pytest.mark.parametrize("kind", ["locked directory", "immutable letter", "directory of root's",
                                  "sticky directory", "read-only attribute"])
def test_letter_that_cannot_be_deleted_is_refused_first(node, kind):
    # Left in place, the letter would be answered on every run: it is refused
    # before anything is written, the reason in the log.
    node.basic_cfg("Point 5 Secret", "LOG %s" % node.native(node.dir / "node.log"))
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    path = put_letter(node, "Secret")
    with _undeletable(node, path, kind):
        result = check(node, path)
        assert path.read_bytes() == letter_bytes("Secret")
    expected = b"Can not delete message " + node.native(path).encode() + b"\n"
    assert (result.status, result.out) == (1, expected), result
    if node.platform.windows and kind == "locked directory":
        # Wine gives a directory no rights of its own to ask for: the
        # deletion fails only once the letter is answered, and it stays.
        assert only_answer(node)["body"] == ACCEPTED
    else:
        assert node.messages() == {} and node.dat() == dat(0, [(5, 100)])
    logged = (node.dir / "node.log").read_text()
    assert re.search(r"! .* check: Can not delete message .*: (Permission denied|Operation not "
                     r"permitted)\n", logged), logged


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
