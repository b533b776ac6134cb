"""Netmail that arrives in a packet, tossed by crashmail into the netmail
area, read back with readNetmail; and the answer that goes back out."""

from fidopkt import parse_packet


def toss_letter(peer, from_addr, subject="Secret"):
    packet = peer.crashwrite(b"Hello node.\nSecond line.\n", fromname="Point Seven",
                             fromaddr=from_addr, toname="SysOp", toaddr="2:5020/1",
                             subject=subject)
    (sent,) = parse_packet(packet)[1]
    msgid = [k for k in sent["kludges"] if k.startswith("MSGID: ")]
    assert len(msgid) == 1, sent["kludges"]
    peer.toss(packet)
    stored = peer.messages()
    assert len(stored) == 1, stored
    (number,) = stored
    return peer.netmail / ("%d.msg" % number), msgid[0][len("MSGID: "):]


def test_letter_from_a_point_gives_the_full_sender_address(peer):
    # The default zone 9 shows that the zones come from the INTL line.
    for from_addr, expected in (("2:5020/1.7", "2:5020/1.7"), ("1:100/200.3", "1:100/200.3"),
                                ("2:5020/44", "2:5020/44.0")):
        for old in peer.netmail.iterdir():
            old.unlink()
        path, msgid = toss_letter(peer, from_addr)
        got = peer.read(path, default_zone=9)
        assert got["from"] == expected, (from_addr, got)
        assert got["to"] == "2:5020/1.0", got
        assert (got["fromName"], got["toName"], got["subject"]) == ("Point Seven", "SysOp",
                                                                    "Secret"), got
        assert got["msgId"] == msgid and msgid.startswith(expected + " "), (got, msgid)


def test_answer_to_a_tossed_letter_goes_back_to_the_point(peer):
    path, msgid = toss_letter(peer, "2:5020/1.7", subject="pass word")
    got = peer.read(path)
    reply = peer.write(got["fromName"], got["toName"], got["from"], "2:5020/1", got["subject"],
                       reply_id=got["msgId"], attribute=0x181, body="Accepted.\r")
    assert int(reply.stem) == int(path.stem) + 1, (reply, path)
    path.unlink()
    peer.scan()
    packets = peer.packets()
    header, (m,) = packets["139c0001.pnt/00000007.out"]
    assert header["dest"] == (2, 5020, 1, 7), header
    assert (m["to_name"], m["subject"]) == ("Point Seven", "pass word"), m
    assert "REPLY: " + msgid in m["kludges"], m["kludges"]
