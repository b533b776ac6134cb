"""Messages stored by the netmail writer, exported by crashmail's SCAN.

The node is 2:5020/1 (net 5020 is 0x139c, node 1, point 7 and node 99 give the
outbound names 139c0001.pnt/00000007 and 139c0063)."""

from peer import Peer

SENT = 0x0008
LOCAL = 0x0100
FILE_ATTACHED = 0x0010


def only_message(packets, name):
    assert list(packets) == [name], packets
    header, messages = packets[name]
    assert len(messages) == 1, messages
    return header, messages[0]


def test_reply_to_a_point(peer):
    path = peer.write("Point Seven", "SysOp", "2:5020/1.7", "2:5020/1", "secret",
                      reply_id="2:5020/1.7 2a753200", attribute=0x181,
                      body="Your letter is accepted.\r")
    assert path.name == "2.msg", path
    written = peer.messages()[2]
    peer.scan()
    header, m = only_message(peer.packets(), "139c0001.pnt/00000007.out")
    assert header["orig"] == (2, 5020, 1, 0), header
    assert header["dest"] == (2, 5020, 1, 7), header
    assert (m["orig"], m["dest"]) == ((5020, 1), (5020, 1)), m
    assert (m["to_name"], m["from_name"], m["subject"]) == ("Point Seven", "SysOp", "secret")
    assert m["body"].startswith(b"Your letter is accepted.\r"), m["body"]
    # The kludges travel as written, the tosser's Via line after them.
    assert m["kludges"][:5] == written["kludges"], (m["kludges"], written["kludges"])
    assert m["kludges"][0] == "TOPT 7" and m["kludges"][5].startswith("Via 2:5020/1 ")
    assert m["attribute"] & 0x0001, "private kept"
    # Sent is set in place, and a second scan sends nothing more.
    after = peer.messages()
    assert list(after) == [2] and after[2]["attribute"] == 0x181 | SENT, after
    before = (peer.outbound / "139c0001.pnt/00000007.out").read_bytes()
    assert "No messages exported" in peer.scan()
    assert (peer.outbound / "139c0001.pnt/00000007.out").read_bytes() == before


def test_notice_to_the_node_itself_is_imported(peer):
    # A message to the tosser's own address is not packed: it is imported into
    # the netmail area, and the stored one is marked sent.
    peer.write("SysOp", "Roll Keeper", "2:5020/1", "2:5020/1", "Pointlist not sended",
               attribute=0x101, body="See subj! :( Check config!\r")
    peer.scan()
    assert peer.packets() == {} and peer.flow_files() == {}
    messages = peer.messages()
    assert sorted(messages) == [2, 3], messages
    assert messages[2]["attribute"] == 0x101 | SENT
    copy = peer.read(peer.netmail / "3.msg", default_zone=9)
    assert (copy["to"], copy["from"]) == ("2:5020/1.0", "2:5020/1.0"), copy
    assert (copy["toName"], copy["fromName"]) == ("SysOp", "Roll Keeper")
    assert copy["subject"] == "Pointlist not sended"
    assert copy["msgId"] == messages[2]["kludges"][1][len("MSGID: "):], copy
    assert messages[3]["body"] == b"See subj! :( Check config!\r\0"


LETTER_TEXT = "Pointlist segment of 2:5020/1\r"


def write_file_attach(peer, body=LETTER_TEXT):
    segment = peer.dir / "segment.txt"
    segment.write_bytes(b";S Segment of 2:5020/1\r\nBoss,2:5020/1\r\nPoint,7,Point_Seven\r\n")
    path = peer.write("Coordinator", "SysOp", "2:5020/99", "2:5020/1", str(segment),
                      attribute=0x191, body=body)
    return path, segment


def test_file_attach_letter_to_another_node(peer):
    path, segment = write_file_attach(peer)
    peer.scan()
    # Crashmail sends file attaches direct.
    header, m = only_message(peer.packets(), "139c0063.dut")
    assert header["orig"] == (2, 5020, 1, 0) and header["dest"] == (2, 5020, 99, 0), header
    assert (m["orig"], m["dest"]) == ((5020, 1), (5020, 99)), m
    assert (m["to_name"], m["from_name"]) == ("Coordinator", "SysOp")
    assert m["subject"] == "segment.txt", m["subject"]
    assert m["attribute"] & FILE_ATTACHED
    assert m["body"].startswith(LETTER_TEXT.encode()), m["body"]
    # The file is copied into the outbound and named in the destination's flow file.
    assert peer.only_attachment("139c0063.dlo") == peer.outbound / "segment.txt"
    assert (peer.outbound / "segment.txt").read_bytes() == segment.read_bytes()
    assert peer.messages()[int(path.stem)]["attribute"] == 0x191 | SENT


def test_far_end_with_default_settings_keeps_the_letter_only_with_its_text(peer):
    # crashmail deletes netmail without text on tossing unless told to import
    # it: the letter's one line of text is what keeps it at the coordinator.
    for body, kept in (("", False), (LETTER_TEXT, True)):
        for old in peer.netmail.iterdir():
            old.unlink()
        for old in peer.outbound.rglob("*"):
            if old.is_file():
                old.unlink()
        write_file_attach(peer, body)
        peer.scan()
        packet = (peer.outbound / "139c0063.dut").read_bytes()
        coordinator = Peer(peer.tools)
        try:
            coordinator.configure(aka="2:5020/99")
            out = coordinator.toss(packet)
            assert ("Killed empty netmail" in out) == (not kept), out
            messages = coordinator.messages()
            if not kept:
                assert messages == {}, messages
                continue
            (number,) = messages
            assert messages[number]["body"].startswith(LETTER_TEXT.encode()), messages
            got = coordinator.read(coordinator.netmail / ("%d.msg" % number), default_zone=9)
            assert (got["from"], got["to"]) == ("2:5020/1.0", "2:5020/99.0"), got
            assert got["subject"] == "segment.txt" and got["attribute"] & FILE_ATTACHED, got
            assert got["pid"] == "RollKeeper", got
        finally:
            coordinator.cleanup()


def test_kill_sent_messages_are_deleted_under_allowkillsent(peer):
    peer.configure("ALLOWKILLSENT")
    peer.write("Point Seven", "SysOp", "2:5020/1.7", "2:5020/1", "secret", attribute=0x181)
    peer.scan()
    only_message(peer.packets(), "139c0001.pnt/00000007.out")
    assert peer.messages() == {}


def test_what_the_tosser_leaves_alone(peer):
    # No Local bit: not ours to send. 1.msg: the high-water mark. N.MSG: the
    # tosser lists lower-case names only.
    peer.write("Point Seven", "SysOp", "2:5020/1.7", "2:5020/1", "not local", attribute=0x181 & ~LOCAL)
    for name, subject in (("1.msg", "number one"), ("4.MSG", "upper case")):
        path = peer.write("Point Seven", "SysOp", "2:5020/1.7", "2:5020/1", subject)
        path.rename(peer.netmail / name)
    out = peer.scan()
    assert "No messages exported" in out and peer.packets() == {}, out
    assert all(not m["attribute"] & SENT for m in peer.messages().values())
