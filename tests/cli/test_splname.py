"""SPLNAME EACH: every send attaches the segment under a name of its own, a
second name of the file at SPL, and a copy whose letter has gone is removed
by the next send."""

import os

from fidofiles import dat, today

LINE = b"Point,%d,Sys_%d,Place,Op_%d,-Unpublished-,300\r\n"


def setup(node, points=(1,), splname="SPLNAME EACH"):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + b"".join(LINE % (n, n, n) for n in points))
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL " + node.native(node.dir / "seg.txt"),
                   "PC 2:345/1 Ivar Listkeeper", splname,
                   *["Point %d pw" % n for n in points])
    if not node.dat_path.exists():
        node.dat_path.write_bytes(dat(0, [(n, today()) for n in points]))


def send(node, word="send"):
    result = node.run(word)
    assert (result.status, result.out) == (0, b""), result
    letters = [(n, m) for n, m in node.messages().items() if m["attribute"] & 0x10]
    return letters[-1]


def copies(node):
    return sorted(p.name for p in node.dir.iterdir() if p.name.startswith("seg.") and p.name != "seg.txt")


def test_each_send_attaches_a_name_of_its_own(node):
    setup(node)
    number, letter = send(node)
    (first,) = copies(node)
    assert letter["subject"] == node.native(node.dir / first)
    assert first != "seg.txt" and len(first) == len("seg.000")
    assert (node.dir / first).read_bytes() == (node.dir / "seg.txt").read_bytes()
    if not node.platform.windows:
        assert os.stat(node.dir / first).st_ino == os.stat(node.dir / "seg.txt").st_ino
    # A changed segment while the first letter still waits: another name.
    setup(node, points=(1, 2))
    number2, letter2 = send(node)
    assert copies(node) == sorted([first, letter2["subject"].replace("\\", "/").split("/")[-1]])
    assert letter2["subject"] != letter["subject"]
    second = letter2["subject"].replace("\\", "/").split("/")[-1]
    assert (node.dir / second).read_bytes() == (node.dir / "seg.txt").read_bytes()
    assert (node.dir / second).read_bytes() != (node.dir / first).read_bytes()
    # The mailer took the first letter: the next send removes its copy.
    (node.netmail / ("%d.msg" % number)).unlink()
    _, letter3 = send(node, "resend")
    names = copies(node)
    assert first not in names and len(names) == 2, names
    assert letter3["subject"] not in (letter["subject"], letter2["subject"])


def test_a_lost_memory_never_reuses_a_name_in_use(node):
    setup(node)
    _, letter = send(node)
    node.memory_path.unlink()
    _, again = send(node, "resend")
    assert again["subject"] != letter["subject"]
    assert len(copies(node)) == 2


def test_the_fixed_name_stays_the_default(node):
    setup(node, splname="SPLNAME SPL")
    _, letter = send(node)
    assert letter["subject"] == node.native(node.dir / "seg.txt")
    assert copies(node) == []
