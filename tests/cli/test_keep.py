"""KEEP: send deletes what the program wrote itself and the mailer has sent,
once older than the days given; nothing else in the netmail directory."""

import datetime

import pytest

from fidofiles import dat, msg, today

LOCAL, SENT = 0x0100, 0x0008


def written(days_ago):
    date = datetime.date.today() - datetime.timedelta(days=days_ago)
    return date.strftime("%d %b %y  10:00:00")


def message(days_ago, attribute=LOCAL | SENT, pid="RollKeeper", msgid="2:345/67 0badf00d"):
    text = b"\x01INTL 2:345/67 2:345/67\r"
    if msgid:
        text += b"\x01MSGID: " + msgid.encode() + b"\r"
    if pid:
        text += b"\x01PID: " + pid.encode() + b"\r"
    text += b"Your letter is accepted.\r\0"
    return msg(from_name="Roll Keeper", to_name="SysOp", subject="Pointlist", orig=(345, 67),
               dest=(345, 67), attribute=attribute, text=text, date_time=written(days_ago))


@pytest.mark.parametrize("name, data, deleted", [
    ("old sent answer", message(11), True),
    ("young sent answer", message(9), False),
    ("not sent yet", message(30, attribute=LOCAL), False),
    ("not local", message(30, attribute=SENT), False),
    ("the SysOp's own mail", message(30, pid="GoldED+/LNX 1.1.5"), False),
    ("no PID", message(30, pid=None), False),
    ("another node's MSGID", message(30, msgid="2:345/68 0badf00d"), False),
    ("a point's MSGID", message(30, msgid="2:345/67.5 0badf00d"), False),
    ("no MSGID", message(30, msgid=None), False),
], ids=lambda v: v if isinstance(v, str) else "")
def test_only_this_programs_old_sent_messages_go(node, name, data, deleted):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\nPoint,1,Sys,Place,Op,-Unpublished-,300\r\n")
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL seg.txt", "KEEP 10", "Point 1 pw")
    node.dat_path.write_bytes(dat(0, [(1, today())]))
    target = node.netmail / "77.msg"
    target.write_bytes(data)
    result = node.run("send")
    assert (result.status, result.out) == (0, b""), result
    assert target.exists() != deleted, name


def test_without_keep_nothing_goes(node):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL seg.txt")
    node.dat_path.write_bytes(dat(0, []))
    target = node.netmail / "77.msg"
    target.write_bytes(message(400))
    assert node.run("send").status == 0
    assert target.exists()
