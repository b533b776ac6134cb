"""FidoNet packets (FTS-0001 type 2, with the type 2+ header fields of
FSC-0039/FSC-0048), decoded field by field for the tests."""

import struct

PACKET_HEADER_SIZE = 58


def _cstring(data, at, limit=None):
    end = data.index(b"\0", at)
    if limit is not None:
        assert end - at <= limit, "field of %d bytes at %d" % (end - at, at)
    return data[at:end], end + 1


def split_text(text):
    """(kludge lines without their ^A, body lines) of a message text."""
    kludges, body = [], []
    for line in text.split(b"\r"):
        if line.startswith(b"\x01"):
            kludges.append(line[1:].decode("latin-1"))
        else:
            body.append(line)
    return kludges, b"\r".join(body)


def parse_packet(data):
    """The packet header as a dict and its packed messages as a list of dicts."""
    assert len(data) >= PACKET_HEADER_SIZE + 2, "packet of %d bytes" % len(data)
    (orig_node, dest_node, year, month, day, hour, minute, second, baud, version,
     orig_net, dest_net) = struct.unpack_from("<12H", data, 0)
    assert version == 2, "packet version %d" % version
    password = data[26:34].split(b"\0", 1)[0]
    q_orig_zone, q_dest_zone, aux_net, cap_valid = struct.unpack_from("<HHhH", data, 34)
    cap_word, orig_zone, dest_zone, orig_point, dest_point = struct.unpack_from("<5H", data, 44)
    plus = cap_word & 1 and cap_valid == ((cap_word & 0xff) << 8 | cap_word >> 8)
    if not plus:
        orig_zone, dest_zone, orig_point, dest_point = q_orig_zone, q_dest_zone, 0, 0
    orig_net = struct.unpack_from("<h", data, 20)[0]
    if plus and orig_net == -1 and orig_point:
        orig_net = aux_net
    header = {
        "orig": (orig_zone, orig_net, orig_node, orig_point),
        "dest": (dest_zone, dest_net, dest_node, dest_point),
        "date": (year, month + 1, day, hour, minute, second),
        "password": password, "baud": baud, "type2plus": bool(plus),
    }
    messages = []
    at = PACKET_HEADER_SIZE
    while True:
        (kind,) = struct.unpack_from("<H", data, at)
        if kind == 0:
            break
        assert kind == 2, "packed message of type %d at %d" % (kind, at)
        m_orig_node, m_dest_node, m_orig_net, m_dest_net, attribute, cost = struct.unpack_from(
            "<hhhhHH", data, at + 2)
        date_time = data[at + 14:at + 34]
        at += 34
        to_name, at = _cstring(data, at, 35)
        from_name, at = _cstring(data, at, 35)
        subject, at = _cstring(data, at, 71)
        text, at = _cstring(data, at)
        kludges, body = split_text(text)
        messages.append({
            "orig": (m_orig_net, m_orig_node), "dest": (m_dest_net, m_dest_node),
            "attribute": attribute, "cost": cost, "date_time": date_time,
            "to_name": to_name.decode("latin-1"), "from_name": from_name.decode("latin-1"),
            "subject": subject.decode("latin-1"), "text": text, "kludges": kludges,
            "body": body,
        })
    return header, messages
