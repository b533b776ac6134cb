"""Places the program cannot write to that the CLI cases leave out: a
netmail directory that exists but takes no new file, for check and send,
and a segment in a directory that takes no new file. Each failure is
reported with status 1 and leaves every file as it was, except what the run
could still do (an accepted letter's day is stored before its answer)."""


from faultlib import letter, snapshot
from fidofiles import dat, parse_dat, today
from harness import posix_only
from locks import locked

POSIX = "directory locks are a POSIX matter here"


def test_check_with_locked_netmail_directory(node):
    posix_only(node, POSIX)
    node.basic_cfg("Point 5 Secret", "Point 9 x")
    (node.netmail / "7.msg").write_bytes(b"an older message")
    old = dat(0xCAFE, [(5, 2450005), (9, 2450009)])
    node.dat_path.write_bytes(old)
    inbound = node.dir / "in"
    inbound.mkdir()
    for subject in ("guess", "Secret"):
        path = inbound / "letter.msg"
        path.write_bytes(letter(subject))
        with locked(node.netmail):
            result = node.run("check", str(path))
        assert (result.status, result.out) == (
            1, b"Can not write netmail message in %s\n" % str(node.netmail).encode()), result
        assert path.read_bytes() == letter(subject)
        assert snapshot(node.netmail) == {"7.msg": b"an older message"}
        if subject == "guess":
            assert node.dat() == old
    # The accepted letter's day is stored; its answer comes with a later run.
    assert dict(parse_dat(node.dat())[1]) == {5: today(), 9: 2450009}


def send_setup(node, segment):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    node.basic_cfg("PL " + str(node.dir / "pl.txt"), "SPL " + str(segment))
    old = dat(0x1234, [])
    node.dat_path.write_bytes(old)
    return old


def test_send_with_locked_netmail_directory(node):
    posix_only(node, POSIX)
    segment = node.dir / "seg.txt"
    old = send_setup(node, segment)
    with locked(node.netmail):
        result = node.run("send")
    assert (result.status, result.out) == (
        1, b"Can not write netmail message in %s\n" % str(node.netmail).encode()), result
    assert node.dat() == old and not segment.exists() and snapshot(node.netmail) == {}


def test_send_with_segment_in_locked_directory(node):
    posix_only(node, POSIX)
    place = node.dir / "lists"
    place.mkdir()
    segment = place / "seg.txt"
    old = send_setup(node, segment)
    with locked(place):
        result = node.run("send")
    assert (result.status, result.out) == (
        1, b"Can not create \"SPL\" file %s\n" % str(segment).encode()), result
    assert node.dat() == old and snapshot(place) == {} and snapshot(node.netmail) == {}
