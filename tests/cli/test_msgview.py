"""nodeward-msgview, the viewer of stored messages and point data files: its
command line, and what it shows of the files that nodeward writes.

The viewer is built beside the program (nodeward-msgview, or
nodeward-msgview.exe for the Windows build)."""

import locale
import os
import pathlib

import pytest

from fidofiles import msg
from harness import posix_only

VIEW_USAGE = (b"nodeward-msgview 1.0 - shows stored netmail messages and point data files\n"
              b"Usage:  nodeward-msgview  FILE.msg...        - show stored messages\n"
              b"        nodeward-msgview  --dat FILE.dat...  - show point data files\n"
              b"        --charset SET                - a message's character set where it names none\n")


def viewer(node):
    program = pathlib.Path(node.platform.program)
    path = program.with_name("nodeward-msgview" + program.suffix)
    assert path.exists(), "no viewer built beside %s" % program
    return path


def view(node, *args):
    return node.run(*args, exe=viewer(node))


def test_command_line(node):
    cases = [
        ((), 0, VIEW_USAGE),
        (("--help",), 0, VIEW_USAGE),
        (("-x", "a.msg"), 2, b"Unknown option -x\n" + VIEW_USAGE),
        (("--dat",), 2, b"No file to show\n" + VIEW_USAGE),
        (("--",), 2, b"No file to show\n" + VIEW_USAGE),
        (("--charset",), 2, b"No character set after --charset\n" + VIEW_USAGE),
        (("--charset", "KLINGON", "a.msg"), 2, b"Unknown character set KLINGON\n" + VIEW_USAGE),
        (("--charset=\x1b[2J", "a.msg"), 2, b"Unknown character set ?[2J\n" + VIEW_USAGE),
    ]
    for args, status, out in cases:
        r = view(node, *args)
        assert (r.status, r.out) == (status, out), (args, r)


def test_an_answer_of_check_is_shown_with_every_field(node):
    node.basic_cfg("Point 5 Gull")
    assert node.run("create").status == 0
    letter = node.dir / "letter.msg"
    letter.write_bytes(msg(from_name="Point Five", to_name="Roll Keeper", subject="gull",
                           orig=(345, 67), dest=(345, 67), attribute=1,
                           text=b"\x01INTL 2:345/67 2:345/67\r\x01FMPT 5\r"
                                b"\x01MSGID: 2:345/67.5 1234abcd\rHello.\r\0"))
    assert node.run("check", node.native(letter)).status == 0
    (number,) = node.messages()
    answer = node.netmail / ("%d.msg" % number)
    r = view(node, node.native(answer))
    assert r.status == 0, r
    lines = r.out.decode("latin-1").splitlines()
    assert lines[0] == "=== " + node.native(answer), lines
    assert lines[1:4] == ["From:       Roll Keeper, 2:345/67",
                          "To:         Point Five, 2:345/67.5",
                          "Subject:    gull"], lines
    assert lines[4].startswith("Date:       ") and len(lines[4]) == 12 + 19, lines
    assert lines[5:8] == ["Attributes: Private KillSent Local (0x0181)",
                          "Flags:      none (0x0000)",
                          "Header:     times read 0, cost 0, reply to 0, next reply 0"], lines
    assert lines[8:10] == ["Kludges:    ^ATOPT 5", "            ^AINTL 2:345/67 2:345/67"], lines
    assert lines[10].startswith("            ^AMSGID: 2:345/67 "), lines
    assert lines[11:] == ["            ^AREPLY: 2:345/67.5 1234abcd",
                          "            ^APID: RollKeeper",
                          "Body:       25 bytes",
                          "  Your letter is accepted."], lines


def test_the_data_file_of_create(node):
    node.basic_cfg("Point 5 Gull", "!Point 3 Anchor")
    assert node.run("create").status == 0
    r = view(node, "--dat", node.native(node.dat_path))
    assert r.status == 0, r
    lines = r.out.decode().splitlines()
    assert lines[1:3] == ["Stored CRC: 00000000 (no segment sent yet)", "Points:     2"], lines
    assert [line[:17] for line in lines[3:]] == ["  point     5  la", "  point     3  la"], lines
    assert all(line.endswith(" (today)") for line in lines[3:]), lines


def test_every_file_is_shown_and_a_bad_one_fails_the_run(node):
    good = node.dir / "good.msg"
    good.write_bytes(msg(from_name="A", to_name="B", subject="C", text=b"Hi\r\0"))
    short = node.dir / "short.msg"
    short.write_bytes(b"\0" * 100)
    missing = node.dir / "missing.msg"
    r = view(node, node.native(short), node.native(good), node.native(missing))
    assert r.status == 1, r
    out = r.out.decode("latin-1")
    assert ("Not a stored message: %s holds 100 bytes, fewer than the 190 of a message header\n"
            % node.native(short)) in out, out
    assert "=== %s\nFrom:       A, " % node.native(good) in out, out
    assert "\n  Hi\n" in out, out
    assert "Can not open message file %s: " % node.native(missing) in out, out


# What may stand where a file to show should be, and the line it gives.
NO_FILES = {
    "directory": (lambda p: os.mkdir(p), b"Can not open %s file %s: Is a directory\n"),
    "FIFO": (lambda p: os.mkfifo(p), b"Can not open %s file %s: not a regular file\n"),
    "/dev/zero": (lambda p: os.symlink("/dev/zero", p),
                  b"Can not open %s file %s: not a regular file\n"),
    # Reading /proc/self/mem from its start fails with EIO.
    "read error": (lambda p: os.symlink("/proc/self/mem", p),
                   b"Can not read %s file %s: Input/output error\n"),
}


@pytest.mark.parametrize("kind, what",
                         [(kind, what) for kind in NO_FILES for what in ("message", "data")])
def test_what_is_no_file_or_cannot_be_read_fails_at_once(node, kind, what):
    if kind != "directory":
        posix_only(node, "FIFOs, devices and /proc are the POSIX build's")
    put, said = NO_FILES[kind]
    path = node.dir / "x"
    put(path)
    args = ([] if what == "message" else ["--dat"]) + [node.native(path)]
    r = node.run(*args, exe=viewer(node), timeout=20)
    assert (r.status, r.out) == (1, said % (what.encode(), node.native(path).encode())), r


# Letters in the character sets of the field: (the CHRS and CODEPAGE kludge
# lines, the Python codec of their bytes). The texts are the same in each,
# where the set has their letters.
RUSSIAN = ("\u0418\u0432\u0430\u043d \u041f\u0435\u0442\u0440\u043e\u0432", "\u041f\u0430\u0440\u043e\u043b\u044c",
           "\u041f\u0440\u0438\u0432\u0435\u0442, \u042f\u0428!")
WESTERN = ("Jos\u00e9 M\u00fcller", "\u00c7a va", "Caf\u00e9 cr\u00e8me, \u00bd")
CHARSETS = {
    "CP866": (b"\x01CHRS: CP866 2\r", "cp866", RUSSIAN),
    "+7_FIDO": (b"\x01CHRS: +7_FIDO 2\r", "cp866", RUSSIAN),
    "IBMPC with CODEPAGE": (b"\x01CHRS: IBMPC 2\r\x01CODEPAGE: 866\r", "cp866", RUSSIAN),
    "CP437": (b"\x01CHRS: CP437 2\r", "cp437", WESTERN),
    "IBMPC alone": (b"\x01CHRS: IBMPC 2\r", "cp437", WESTERN),
    "LATIN-1": (b"\x01CHRS: LATIN-1 2\r", "latin-1", WESTERN),
    "UTF-8": (b"\x01CHRS: UTF-8 4\r", "utf-8", RUSSIAN),
}


def letter_in(kludges, name, subject, body):
    return msg(from_name=name, to_name="Roll Keeper", subject=subject, orig=(345, 67),
               dest=(345, 67), text=b"\x01INTL 2:345/67 2:345/67\r" + kludges + b"\x01MSGID: 2:345/67.5 1234abcd\r" + body
               + b"\r\0")


def terminal(node):
    """The terminal's codec in the cases: the C.UTF-8 locale that they set,
    or under Wine, where a run has no console, the OEM code page of the
    prefix (the American English one)."""
    return "cp437" if node.platform.windows else "utf-8"


def view_in_utf8(node, *args):
    if not node.platform.windows:
        previous = locale.setlocale(locale.LC_CTYPE)
        try:  # Debian's C library always has it
            locale.setlocale(locale.LC_CTYPE, "C.UTF-8")
        except locale.Error:
            pytest.skip("no C.UTF-8 locale")
        finally:
            locale.setlocale(locale.LC_CTYPE, previous)
    return node.run(*args, exe=viewer(node), env={"LC_ALL": "C.UTF-8"})


def shown_lines(node, result):
    assert result.status == 0, result
    lines = result.out.split(b"\n")
    return {line[:12].decode(): line[12:] for line in lines[1:9] if line[:1].isupper()}, lines


@pytest.mark.parametrize("charset", CHARSETS)
def test_names_subject_and_body_are_shown_in_the_terminals_set(node, charset):
    kludges, codec, (name, subject, body) = CHARSETS[charset]
    path = node.dir / "letter.msg"
    path.write_bytes(letter_in(kludges, name.encode(codec), subject.encode(codec),
                               body.encode(codec)))
    fields, lines = shown_lines(node, view_in_utf8(node, node.native(path)))
    term = terminal(node)
    assert fields["From:       "] == name.encode(term, "replace") + b", 2:345/67", lines
    assert fields["Subject:    "] == subject.encode(term, "replace"), lines
    chrs = kludges.replace(b"\r\x01CODEPAGE", b" and CODEPAGE").strip(b"\x01\r")
    iconv = {"cp866": b"CP866", "cp437": b"CP437", "latin-1": b"ISO-8859-1", "utf-8": b"UTF-8"}
    assert fields["Charset:    "] == iconv[codec] + b", named by " + chrs, lines
    assert b"  " + body.encode(term, "replace") in lines, lines
    # The kludge lines stay as they are stored.
    assert b"            ^AMSGID: 2:345/67.5 1234abcd" in lines, lines


CP866_NAME = RUSSIAN[0].encode("cp866")
RAW_NAME = b"".join(b"\\x%02X" % c if c >= 0x80 else bytes([c]) for c in CP866_NAME)


# A letter that names no set, an unknown one or a lying one (CP866 bytes
# under UTF-8), with and without the viewer's --charset: the From line and
# the Charset line.
FALLBACKS = [
    (b"", [], RAW_NAME, None),
    (b"", ["--charset", "cp866"], RUSSIAN[0],
     b"CP866, given by --charset (the message names none)"),
    (b"\x01CHRS: KLINGON 2\r", [], RAW_NAME,
     b"unknown (CHRS: KLINGON 2); bytes from 0x80 up shown as \\xNN"),
    (b"\x01CHRS: KLINGON 2\r", ["--charset=+7_FIDO"], RUSSIAN[0],
     b"unknown (CHRS: KLINGON 2); shown as CP866, given by --charset"),
    (b"\x01CHRS: UTF-8 4\r", ["--charset", "CP866"], RUSSIAN[0],
     b"UTF-8, named by CHRS: UTF-8 4, but the text is not valid UTF-8; "
     b"shown as CP866, given by --charset"),
    # Without a fallback the bytes are shown as they are, never decoded
    # into other characters (E0 AE A2 would be valid UTF-8).
    (b"\x01CHRS: UTF-8 4\r", [], RAW_NAME,
     b"UTF-8, named by CHRS: UTF-8 4, but the text is not valid UTF-8; "
     b"bytes from 0x80 up shown as \\xNN"),
    # A letter that names its set is shown in it, whatever the option says.
    (b"\x01CHRS: CP866 2\r", ["--charset", "LATIN-1"], RUSSIAN[0],
     b"CP866, named by CHRS: CP866 2"),
]


@pytest.mark.parametrize("kludges, options, name, charset_line", FALLBACKS)
def test_no_set_an_unknown_or_a_lying_one_falls_back(node, kludges, options, name, charset_line):
    path = node.dir / "letter.msg"
    path.write_bytes(letter_in(kludges, CP866_NAME, b"x", b"Ok"))
    fields, lines = shown_lines(node, view_in_utf8(node, *options, node.native(path)))
    if isinstance(name, str):
        name = name.encode(terminal(node), "replace")
    assert fields["From:       "] == name + b", 2:345/67", lines
    assert fields.get("Charset:    ") == charset_line, lines


def test_controls_stay_text_after_decoding(node):
    # Latin-1's 0x85 and 0x9B are the C1 controls NEL and CSI; a CP866 text
    # with ESC and a UTF-8 one with C2 9B: none reaches the terminal.
    cases = [
        (b"\x01CHRS: LATIN-1 2\r", b"A\x85B\x9b2J", b"A\\x85B\\x9B2J"),
        (b"\x01CHRS: CP866 2\r", b"\x8f\x1b[2J", "\u041f".encode(terminal(node), "replace")
         + b"^[[2J"),
        (b"\x01CHRS: UTF-8 4\r", b"\xd0\x9f\xc2\x9b2J\x7f",
         "\u041f".encode(terminal(node), "replace") + b"\\x9B2J^?"),
    ]
    for kludges, body, shown in cases:
        path = node.dir / "letter.msg"
        path.write_bytes(letter_in(kludges, b"A", b"x", body))
        _, lines = shown_lines(node, view_in_utf8(node, node.native(path)))
        assert b"  " + shown in lines, (kludges, lines)


def test_a_terminal_without_the_letters_set_gets_stand_ins(node):
    posix_only(node, "the locale of the C library")
    path = node.dir / "letter.msg"
    path.write_bytes(letter_in(CHARSETS["CP866"][0], CP866_NAME, b"x", "\u00e9".encode("cp866", "replace")))
    r = node.run(node.native(path), exe=viewer(node), env={"LC_ALL": "C"})
    fields, lines = shown_lines(node, r)
    # The C library's ASCII transliteration, never a byte from 0x80 up.
    assert fields["From:       "] == b"Ivan Petrov, 2:345/67", lines
    assert all(c < 0x80 for c in r.out), r
