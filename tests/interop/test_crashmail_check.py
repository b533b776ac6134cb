"""The whole round of a point's letter with a real tosser: the letter arrives in
a packet, crashmail tosses it into the netmail area, nodeward check answers it
there, and crashmail's scan packs the answer for the sender.

The node is 2:5020/1 for both programs (net 5020 is 0x139c)."""

import os
import subprocess

from fidofiles import parse_dat, today
from fidopkt import parse_packet


def setup_nodeward(peer):
    """nodeward beside the crashmail node, sharing its netmail area."""
    program = peer.dir / "nodeward"
    os.symlink(peer.tools.nodeward, program)
    (peer.dir / "nodeward.cfg").write_bytes(
        b"ADDR 2:5020/1\r\nNMAIL %s/\r\nPoint 7 Secret\r\n" % str(peer.netmail).encode())
    return program


def toss_letter(peer, from_addr, subject):
    packet = peer.crashwrite(b"Still on the air.\n", fromname="Point Seven", fromaddr=from_addr,
                             toname="Roll Keeper", toaddr="2:5020/1", subject=subject)
    (sent,) = parse_packet(packet)[1]
    (msgid,) = [k[len("MSGID: "):] for k in sent["kludges"] if k.startswith("MSGID: ")]
    peer.toss(packet)
    (number,) = peer.messages()
    return peer.netmail / ("%d.msg" % number), msgid


def run_check(program, letter):
    return subprocess.run([str(program), "check", str(letter)], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=60)


def only_packet(peer, name):
    """The one packet of the outbound tree (outbound.ZZZ for other zones)."""
    found = sorted(str(p.relative_to(peer.dir)) for p in peer.dir.glob("outbound*/**/*")
                   if p.is_file())
    assert found == [name], found
    header, messages = parse_packet((peer.dir / name).read_bytes())
    assert len(messages) == 1, messages
    return header, messages[0]


def test_point_letter_is_answered_and_the_answer_exported(peer):
    program = setup_nodeward(peer)
    letter, msgid = toss_letter(peer, "2:5020/1.7", "sEcReT")
    done = run_check(program, letter)
    assert (done.returncode, done.stdout) == (0, b""), done
    assert not letter.exists()
    assert parse_dat((peer.dir / "nodeward.dat").read_bytes()) == (0, [(7, today())])
    peer.scan()
    header, m = only_packet(peer, "outbound/139c0001.pnt/00000007.out")
    assert header["dest"] == (2, 5020, 1, 7), header
    assert header["orig"] == (2, 5020, 1, 0), header
    assert (m["to_name"], m["from_name"], m["subject"]) == ("Point Seven", "Roll Keeper", "sEcReT")
    assert m["body"].startswith(b"Your letter is accepted.\r"), m["body"]
    assert "REPLY: " + msgid in m["kludges"], m["kludges"]


def test_letter_from_another_zone_is_answered_there(peer):
    program = setup_nodeward(peer)
    letter, msgid = toss_letter(peer, "1:100/200.3", "Secret")
    done = run_check(program, letter)
    assert (done.returncode, done.stdout) == (0, b""), done
    assert not letter.exists() and not (peer.dir / "nodeward.dat").exists()
    peer.scan()
    # Zone 1, net 100 (0x64), node 200 (0xc8), point 3.
    header, m = only_packet(peer, "outbound.001/006400c8.pnt/00000003.out")
    assert header["dest"] == (1, 100, 200, 3), header
    assert m["body"].startswith(b"Your letter is rejected.\rYou [1:100/200.3] are not point of "
                                b"2:5020/1\r\r"), m["body"]
    assert "REPLY: " + msgid in m["kludges"], m["kludges"]


def test_answer_past_a_name_beyond_the_numbering(peer):
    # A message numbered past a 32-bit number, exported by neither program:
    # crashmail reads 4294967296 as 0 and passes over it, and so does the
    # program, whose answer crashmail then packs. (A name such as
    # 2147483647.msg, which crashmail reads as it stands, keeps its scan
    # trying every number up to it for hours.)
    program = setup_nodeward(peer)
    letter, msgid = toss_letter(peer, "2:5020/1.7", "Secret")
    stray = peer.write("Point Seven", "SysOp", "2:5020/1.7", "2:5020/1", "stray", body="Stray.\r")
    stray = stray.rename(peer.netmail / "4294967296.msg")
    done = run_check(program, letter)
    assert (done.returncode, done.stdout) == (0, b""), done
    names = sorted(p.name for p in peer.netmail.iterdir())
    assert names == ["3.msg", stray.name], names
    peer.scan()
    header, m = only_packet(peer, "outbound/139c0001.pnt/00000007.out")
    assert m["body"].startswith(b"Your letter is accepted.\r"), m["body"]
    assert "REPLY: " + msgid in m["kludges"], m["kludges"]
    assert stray.exists()
