#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/NAME/: small
files in each input's own format, made with the test suites' format helpers
and the example node. Run it again after changing it; the seeds are kept in
the repository."""

import pathlib
import shutil
import struct
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT / "tests" / "lib"))
from fidofiles import dat, msg  # noqa: E402

CORPUS = ROOT / "fuzz" / "corpus"


def put(target, name, data):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data.encode("latin-1") if isinstance(data, str) else data)


def letters():
    kludges = (b"\x01INTL 2:345/67 2:345/67\r\x01FMPT 5\r\x01TOPT 0\r"
               b"\x01MSGID: 2:345/67.5 1234abcd\r\x01PID: GoldED+/LNX 1.1.5\r")
    put("msg_reader", "letter", msg("Point Five", "Roll Keeper", "Secret", (345, 67), (345, 67),
                                    0x0001, kludges + b"Hello.\r\0"))
    put("msg_reader", "flags", msg("A", "B", "list.txt", (345, 67), (345, 1), 0x0191,
                                   b"\x01FLAGS DIR KFS IMM CFM\r\x01MSGID: 2:345/67 00000001\r"
                                   b"\x01REPLY: 1:2/3 abcd\r\0"))
    put("msg_reader", "intl-five", msg("A", "B", "s", text=b"\x01INTL 1:2/3 4:5\r\0"))
    full = b"x" * 36 + b"y" * 36 + b"z" * 72
    put("msg_reader", "no-nul-fields", full + msg()[144:] + b"\x01PID:" + b"p" * 150 + b"\r")
    put("msg_reader", "long-text", msg(text=b"a" * 3990 + b"\x01MSGID: 1:1/1 " + b"9" * 20))
    put("msg_reader", "header-only", msg())
    put("msg_reader", "short", msg()[:189])


def configs():
    put("config", "example", (ROOT / "examples" / "node" / "nodeward.cfg").read_bytes())
    put("config", "keywords", "ADDR 2:345/67\r\nNMAIL /tmp/netmail\r\nATTR KP\r\nPL list\r\n"
        "SPL seg\r\nDAY 30\r\nPC 2:345/1 Ivar Keeper\r\nPoint 1 one\r\n!Point\t2 two\r\n"
        "point 32767 last\r\n; comment\r\n\r\nunknown\r\n")
    put("config", "failures", "ADDR 2:*\nPoint 0 x\nPoint 5\nPoint 6 tenletters\n"
        "Point 1 a\nPoint 1 b\n")
    put("config", "long-line", "ADDR 1:2/3\nNMAIL " + "d" * 2100 + "\nPoint 65537 wrap\n")


def data_files():
    put("data_file", "register", dat(0xCAFEBABE, [(7, 2460001), (1, 2460002), (32767, -1),
                                                   (300, 0), (2, 2460005)]))
    put("data_file", "repeats", dat(1, [(7, 1), (7, 2), (-1, 3), (0, 4)]))
    put("data_file", "cut", dat(2, [(1, 10), (2, 20)])[:-5])
    put("data_file", "count-beyond", struct.pack("<IH", 3, 65535) + dat(0, [(2, 9)])[6:])
    put("data_file", "head-only", dat(4, []))


def addresses():
    for i, text in enumerate(["2:345/67.8", "2:345/67 Ivar", "2:*", "2:345/67.*", "*",
                              "65535:65536/99999.7", "345/67", "2:345/67.8x", "2:345/67\t",
                              " 2:3", "2:/67", "2:345/67."]):
        put("address", "a%02d" % i, text)


def names():
    # First byte: the length of the extension that follows, then the name.
    for i, (ext, name) in enumerate([("CFG", "C:\\FIDO\\NODEWARD.EXE"), (".DAT", "NODEWARD"),
                                     ("cfg", "D:\\P.V2\\NODE"), ("DAT", "C:/X\\Y.EXE"),
                                     ("CFG", ".PROFILE"), ("dat", "/usr/local/bin/nodeward"),
                                     ("CFG", "C:"), ("", "A.B.EXE")]):
        put("set_ext", "n%02d" % i, bytes([len(ext)]) + (ext + name).encode())
    put("set_ext", "null-ext", b"\xffNAME.EXE")


def point_lists():
    put("point_list", "example", (ROOT / "examples" / "node" / "pointlist.txt").read_bytes())
    put("point_list", "odd", b"boss,2:345/67\r\n\tPoint,5,x\t \r\nPOINT, 7,y\nPoint,+1,z\n"
        b"Point,-3,w\r\nBoss ,1:1/1\r\n;Point,1\r\nPoint,1\0tail\r\nPoint,99999999999,q\r\n"
        b"Point,1," + b"p" * 2100 + b"\r\nPoint,3,last")


def segment_checks():
    put("segment_check", "example", (ROOT / "examples" / "node" / "pointlist.txt").read_bytes())
    put("segment_check", "rules",
        b"Point,1,Early,Oslo,Per,-Unpublished-,300\r\n"
        b"Boss,2:345/67.0\r\nBoss,2:0/67\r\nBoss,1:345/67,\r\nBoss,2:345/67\r\n"
        b",7,Other_Format,Os,Jon,-Unpublished-,300\r\n\xef\xbb\xbfPoint,3,Marked,Os,Jon\r\n"
        b"Point,1,Moon Rise,Bergen,Ola,-unpublished-,9600,CM,Tab,XA,XX,U,PNT,U\r\n"
        b"Point,1,Twice,Bergen,Ola,7--095-123,38400,MO,MO,\r\n"
        b"Point,2,\tTab,,Ola,000-192-168-1-1,14400\r\n"
        b"Point,+3,High\xe9,Bergen," + b"S" * 37 + b",1-2,300,U," + b"F" * 33 + b"\r\n"
        b"Point,4,Ip,Bergen,Ola,-Unpublished-,300,IBN:[2001:db8::1]:24554,IBN:host:0,"
        b"INA,INA:1.2.3.4,ITN:23,IFC:a..b,IVM:x:3141,IFT:[::1\r\n"
        b"Point,5,Short,Bergen\r\nPoint,32768,N,L,S,1-2,300\r\n"
        b"Point,6," + b"n" * 300 + b",L,S,1-2,300\r\nPoint,7,\x01ctl\x7f,L,S,1-2,3OO")


def main():
    for target in ("msg_reader", "config", "data_file", "address", "set_ext", "point_list",
                   "segment_check"):
        shutil.rmtree(CORPUS / target, ignore_errors=True)
    letters()
    configs()
    data_files()
    addresses()
    names()
    point_lists()
    segment_checks()


if __name__ == "__main__":
    main()
