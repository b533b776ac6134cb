"""What send does for the points beside the segment: the reminder to a point
about to drop out of it (REMIND), once a silence, and the summary of the
points that came and went at the head of the SysOp's notices."""

import datetime

import pytest

from fidofiles import dat, day_number, point_line, today


def setup(node, points, records, remind="REMIND 7", lines=None):
    """A node with DAY 30, the points (number, always) and their records."""
    numbers = [n for n, _ in points]
    body = b"Boss,2:345/67\r\n" + b"".join(point_line(n) for n in (lines or numbers))
    (node.dir / "pl.txt").write_bytes(body)
    extra = ["DAY 30"] + ([remind] if remind else [])
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL seg.txt",
                   "PC 2:345/1 Ivar Listkeeper", "LOG " + node.native(node.dir / "node.log"),
                   *extra, *["%sPoint %d pw%d" % ("!" if always else "", n, n)
                             for n, always in points])
    node.dat_path.write_bytes(dat(0, list(records)))


def send(node):
    result = node.run("send")
    assert (result.status, result.out) == (0, b""), result
    return result


def reminders(node):
    return [m for m in node.messages().values()
            if m["subject"] == "Your point leaves the point list soon"]


def iso(day):
    return datetime.date.fromordinal(day - 1721424).isoformat()


@pytest.mark.parametrize("age, reminded", [
    (23, False),  # 8 days before it drops out: not yet
    (24, True),   # the first day of the window
    (30, True),   # the last day the segment lists it
    (31, False),  # dropped out already
])
def test_the_window_of_a_reminder(node, age, reminded):
    t = today()
    setup(node, [(5, False)], [(5, t - age)])
    send(node)
    got = reminders(node)
    assert len(got) == (1 if reminded else 0), got
    if reminded:
        (letter,) = got
        assert (letter["to_name"], letter["from_name"]) == ("Op Name 5", "Roll Keeper")
        assert letter["dest"] == (345, 67) and "TOPT 5" in letter["kludges"]
        assert "PID: RollKeeper" in letter["kludges"]
        assert letter["attribute"] == 0x0181
        body = letter["body"].decode("latin-1")
        assert "recorded on %s." % iso(t - age) in body
        assert "leaves the point list segment on %s" % iso(t - age + 31) in body
        assert "whose subject is your password alone." in body
        assert "pw5" not in body


def test_once_a_silence_and_again_after_a_letter(node):
    t = today()
    setup(node, [(5, False), (6, True), (7, False)], [(5, t - 25), (6, t - 29), (7, t - 2)])
    send(node)
    assert [m["kludges"] for m in reminders(node)] and len(reminders(node)) == 1
    # A second run the same week reminds nobody again.
    (node.dir / "pl.txt").write_bytes((node.dir / "pl.txt").read_bytes() + point_line(8))
    send(node)
    assert len(reminders(node)) == 1
    # Point 5 writes (seen), then falls silent again: another reminder.
    result = node.run("seen", "5", iso(t - 24))
    assert result.status == 0, result
    send(node)
    assert len(reminders(node)) == 2


def test_a_lost_memory_costs_one_repeated_reminder(node):
    t = today()
    setup(node, [(5, False)], [(5, t - 25)])
    send(node)
    node.memory_path.unlink()
    send(node)
    send(node)
    assert len(reminders(node)) == 2


def test_without_remind_nobody_is_reminded(node):
    t = today()
    setup(node, [(5, False)], [(5, t - 25)], remind=None)
    send(node)
    assert reminders(node) == []


def _notice(node, subject):
    (notice,) = [m for m in node.messages().values() if m["subject"] == subject][-1:]
    return notice["body"].decode("latin-1")


def test_the_summary_of_who_came_and_went(node):
    t = today()
    setup(node, [(3, False), (5, False), (8, False)], [(3, t - 40), (5, t - 2), (8, t - 26)])
    send(node)
    # The first segment remembered: nobody is said to have come or gone.
    copy = _notice(node, "Pointlist")
    assert copy.startswith("Reminded: 8 (%s)\rBoss,2:345/67\r\n" % iso(t - 26)), copy
    # Point 3 writes, point 5 is dropped from the configuration.
    setup(node, [(3, False), (8, False)], [(3, t), (8, t - 26)])
    send(node)
    copy = _notice(node, "Pointlist")
    assert copy.startswith("Left the segment: 5 (not configured)\r"
                           "Back or new in the segment: 3 (%s)\r"
                           "Boss,2:345/67\r\n" % iso(t)), copy
    log = (node.dir / "node.log").read_bytes().decode("latin-1")
    assert "Back or new in the segment: 3 (%s)" % iso(t) in log
    # Unchanged: the no-resend notice begins with nothing to tell.
    send(node)
    assert _notice(node, "Resend pointlist not needed") == "See subj...\r\0"


def test_the_copy_notice_stays_within_its_room(node):
    t = today()
    numbers = list(range(1, 1200))
    setup(node, [(n, False) for n in numbers], [(n, t) for n in numbers], remind=None)
    send(node)
    # Most of the points leave: the summary names a hundred and counts the rest.
    setup(node, [(1, False)], [(1, t)], remind=None, lines=numbers)
    send(node)
    copy = _notice(node, "Pointlist").rstrip("\0")
    assert copy.startswith("Left the segment: 2 (not configured), 3 (not configured)")
    assert " and 1098 more\rBoss,2:345/67\r\n" in copy
    assert len(copy) <= 64000
