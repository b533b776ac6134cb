"""nodeward send on a crashmail node: the tosser's scan sends the segment file
to the coordinator and keeps the copy for the SysOp at the node.

The node is 2:5020/1, the coordinator 2:5020/99 (outbound name 139c0063)."""

import os
import subprocess

from fidofiles import dat, point_line

SENT = 0x0008
FILE_ATTACHED = 0x0010

SEGMENT = b"Boss,2:5020/1\r\n" + point_line(7, b"Point_Seven")


def run_send(peer):
    node = peer.dir / "node"
    node.mkdir()
    os.symlink(peer.tools.nodeward, node / "nodeward")
    (node / "pointlist.txt").write_bytes(
        b";S Segment\r\n" + SEGMENT + point_line(8, b"Not_Ours"))
    (node / "nodeward.cfg").write_bytes(("\r\n".join([
        "ADDR 2:5020/1",
        "NMAIL %s/" % peer.netmail,
        "PC 2:5020/99 Coordinator",
        "PL pointlist.txt",
        "SPL segment.txt",
        "!Point 7 seven",
    ]) + "\r\n").encode())
    (node / "nodeward.dat").write_bytes(dat(0, [(7, 0)]))
    done = subprocess.run([str(node / "nodeward"), "send"], cwd=str(node),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
    assert (done.returncode, done.stdout) == (0, b""), done
    return node / "segment.txt"


def test_segment_reaches_the_coordinators_outbound(peer):
    segment = run_send(peer)
    assert segment.read_bytes() == SEGMENT
    written = peer.messages()
    assert sorted(written) == [2, 3], written
    assert written[2]["subject"] == str(segment)
    peer.scan()

    # The letter goes to the coordinator only, direct, with the file named by
    # its bare name; the file itself is copied into the outbound.
    packets = peer.packets()
    assert list(packets) == ["139c0063.dut"], packets
    header, messages = packets["139c0063.dut"]
    assert header["dest"] == (2, 5020, 99, 0), header
    (letter,) = messages
    assert (letter["to_name"], letter["from_name"]) == ("Coordinator", "SysOp")
    assert letter["subject"] == "segment.txt" and letter["attribute"] & FILE_ATTACHED
    assert letter["body"].startswith(b"Pointlist segment of 2:5020/1\r"), letter["body"]
    assert peer.only_attachment("139c0063.dlo") == peer.outbound / "segment.txt"
    assert (peer.outbound / "segment.txt").read_bytes() == SEGMENT

    # The copy to the SysOp stays in the node's netmail area: it is marked
    # sent, and what the tosser imports of it is the segment again (it adds a
    # line end of its own).
    after = peer.messages()
    assert after[3]["subject"] == "Pointlist" and after[3]["attribute"] & SENT
    assert after[3]["body"] == SEGMENT + b"\0"
    imported = [m for n, m in after.items() if n > 3]
    assert all(m["subject"] == "Pointlist" and m["body"].startswith(SEGMENT)
               for m in imported), imported
