"""The file formats of a node, built and decoded field by field for the tests:
the point data file, stored netmail messages, day numbers, point list lines."""

import datetime
import struct

HEADER_SIZE = 190


def day_number(date=None):
    """The program's day number of a date: the Julian Day Number minus one."""
    date = date or datetime.date.today()
    return date.toordinal() + 1721424


def today():
    return day_number()


def point_line(number, system=None, end=b"\r\n"):
    """A Point line of the point list that the coordinator's software takes
    as it stands: every field filled, no blank, no listed phone and so the
    speed 300. system is the system's name (Sys_N unless given); end ends
    the line."""
    system = system if system is not None else b"Sys_%d" % number
    return b"Point,%d,%s,Place,Op_Name_%d,-Unpublished-,300%s" % (number, system, number, end)


def dat(crc, records):
    """A point data file: the stored CRC, a count and (number, day) records."""
    out = struct.pack("<IH", crc, len(records))
    for number, day in records:
        out += struct.pack("<h10si", number, b"\0" * 10, day)
    return out


def parse_dat(data):
    """(crc, [(number, day), ...]) of a point data file; asserts its layout."""
    crc, count = struct.unpack_from("<IH", data, 0)
    assert len(data) == 6 + 16 * count, "data file of %d bytes for %d records" % (len(data), count)
    records = []
    for i in range(count):
        number, password, day = struct.unpack_from("<h10si", data, 6 + 16 * i)
        assert password == b"\0" * 10, "password field not zero"
        records.append((number, day))
    return crc, records


def _field(text, width):
    raw = text.encode("latin-1") if isinstance(text, str) else text
    return raw[:width].ljust(width, b"\0")


def msg(from_name="", to_name="", subject="", orig=(0, 0), dest=(0, 0), attribute=0,
        text=b"", date_time="01 Jan 00  00:00:00", cost=0):
    """A stored message: the 190-byte header, then text exactly as given.
    orig and dest are (net, node)."""
    header = (_field(from_name, 36) + _field(to_name, 36) + _field(subject, 72)
              + _field(date_time, 20)
              + struct.pack("<HhhHhh", 0, dest[1], orig[1], cost, orig[0], dest[0])
              + b"\0" * 8 + struct.pack("<HHH", 0, attribute, 0))
    assert len(header) == HEADER_SIZE
    if isinstance(text, str):
        text = text.encode("latin-1")
    return header + text


def _text(raw):
    return raw.split(b"\0", 1)[0].decode("latin-1")


def parse_msg(data):
    """The fields of a stored message, and its text split into kludges and body."""
    assert len(data) >= HEADER_SIZE, "message of %d bytes" % len(data)
    h = data[:HEADER_SIZE]
    times_read, dest_node, orig_node, cost, orig_net, dest_net = struct.unpack_from("<HhhHhh", h, 164)
    reply_to, attribute, next_reply = struct.unpack_from("<HHH", h, 184)
    text = data[HEADER_SIZE:]
    kludges = []
    rest = text
    while rest.startswith(b"\x01"):
        line, _, rest = rest.partition(b"\r")
        kludges.append(line[1:].decode("latin-1"))
    return {
        "header": h,
        "from_name": _text(h[0:36]), "to_name": _text(h[36:72]), "subject": _text(h[72:144]),
        "date_time": h[144:164], "times_read": times_read, "cost": cost,
        "orig": (orig_net, orig_node), "dest": (dest_net, dest_node),
        "reserved": h[176:184], "reply_to": reply_to, "attribute": attribute,
        "next_reply": next_reply, "text": text, "kludges": kludges, "body": rest,
    }
