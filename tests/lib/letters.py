"""A point's letter to the robot, as a tosser stores it, for the cases of
the commands that read one."""

from fidofiles import msg

LETTER_MSGID = "2:345/67.5 1234abcd"


def letter_bytes(subject, sender=(2, 345, 67, 5), dest=(2, 345, 67), intl=True,
                 msgid=LETTER_MSGID, from_name="Point Five", to_name="Roll Keeper",
                 pid="GoldED+/LNX 1.1.5"):
    """A point's letter as a tosser stores it; sender is (zone, net, node, point),
    a point of None writes no FMPT line."""
    zone, net, node, point = sender
    text = b""
    if intl:
        text += b"\x01INTL %d:%d/%d %d:%d/%d\r" % (dest + (zone, net, node))
    if point is not None:
        text += b"\x01FMPT %d\r" % point
    if msgid is not None:
        text += b"\x01MSGID: " + msgid.encode() + b"\r"
    text += b"\x01PID: " + pid.encode("latin-1") + b"\rHello.\r\0"
    return msg(from_name=from_name, to_name=to_name, subject=subject, orig=(net, node),
               dest=dest[1:], attribute=0x0001, text=text)


def put_letter(node, subject, name="letter.msg", **fields):
    """Writes the letter into the node's inbound directory (apart from the
    netmail directory, which then holds only what the program writes)."""
    inbound = node.dir / "inbound"
    inbound.mkdir(exist_ok=True)
    path = inbound / name
    path.write_bytes(letter_bytes(subject, **fields))
    return path
