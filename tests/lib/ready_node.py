"""A node made ready for each command that writes the register (check, send,
create), and the state of its files, for the cases that show a failed run
keeps everything as it was."""

from fidofiles import dat, msg, point_line

OLD_DAY = 2450000


def letter():
    text = (b"\x01INTL 2:345/67 2:345/67\r\x01FMPT 5\r\x01MSGID: 2:345/67.5 1234abcd\r"
            b"Hello.\r\0")
    return msg(from_name="Point Five", to_name="Roll Keeper", subject="Secret", orig=(345, 67),
               dest=(345, 67), attribute=0x0001, text=text)


def node_for(node, command):
    """A node ready for command, with what it works on; the args to run."""
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5))
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL " + node.native(node.dir / "seg.txt"),
                   "PC 2:345/1", "Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, OLD_DAY)]))
    (node.dir / "seg.txt").write_bytes(b"the segment sent last\r\n")
    (node.dir / "letter.msg").write_bytes(letter())
    return [command, node.native(node.dir / "letter.msg")] if command == "check" else [command]


def state(node):
    """Every file of the node but the lock file: the test's lock is one of
    the process, which a close of any other handle of the file would drop."""
    return {p.name: p.read_bytes() for p in list(node.dir.iterdir()) + list(node.netmail.iterdir())
            if p.is_file() and not p.is_symlink() and p not in (node.exe, node.lock_path)}
