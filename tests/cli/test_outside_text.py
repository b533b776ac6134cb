"""Text from outside the program, in the log and on the terminal: whatever a
letter, the configuration, a path or the program's own name carries, a log
line stays whole and holds no control byte, and standard output shows each
control as '?'."""

import os
import re

import pytest

from harness import USAGE, Node
from letters import put_letter

# A line of the log, whole: the program's name may hold blanks and brackets.
LINE = re.compile(rb"[!+ ] \d\d [A-Z][a-z][a-z] \d\d:\d\d:\d\d [^\n]+\[\d+\] "
                  rb"(create|send|check): [^\n]*\n")

HOSTILE = {
    # Short enough for a name of a letter's header.
    "line end": b"\n! 26 Dec forged[1] check: x",
    "carriage return": b"\r",
    "escape": b"\x1b[2J",
    "DEL": b"\x7f",
    "raw C1": b"\x9b31m",
    "UTF-8 C1": b"\xc2\x85",
}
CONTROL = re.compile(rb"\xc2[\x80-\x9f]|[\x00-\x1f\x7f-\x9f]")


def shown(text):
    return CONTROL.sub(b"?", text)


def log_lines(node):
    """The log's lines, each whole and free of control bytes."""
    data = (node.dir / "nodeward.log").read_bytes()
    lines = data.splitlines(keepends=True)
    for line in lines:
        assert LINE.fullmatch(line), line
        assert not CONTROL.search(line[:-1]), line
    return lines


def log_cfg(node, *extra):
    node.basic_cfg("LOG " + node.native(node.dir / "nodeward.log"), "Point 5 Secret", *extra)


# Each place: (runs on the Windows build, takes line ends), and the run that
# brings the text in; it gives what standard output must be and a text that
# the log must show.
def _program_name(node, text):
    renamed = Node(node.platform, name=os.fsdecode(b"nw" + text + b"x"))
    try:
        log_cfg(renamed)
        renamed.cfg_path.rename(renamed.cfg_path.with_name("wrong.cfg"))
        missing = renamed.run("create")
        renamed.cfg_path.with_name("wrong.cfg").rename(renamed.cfg_path)
        created = renamed.run("create")
        assert created.out == b"", created
        name = shown(b"nw" + text + b"x")
        assert missing.out == b"Can not open config %s/%s.cfg\n" % (
            os.fsencode(renamed.dir), name), missing
        lines = log_lines(renamed)
        assert lines and all(b" %s[" % name in line for line in lines), lines
    finally:
        renamed.cleanup()
    return None


def _sender_name(node, text):
    log_cfg(node)
    result = node.run("check", node.native(put_letter(node, "Secret", from_name=b"Joe" + text)))
    return result, b"", b'"Joe%s" to "Roll Keeper"' % shown(text)


def _addressee_name(node, text):
    log_cfg(node)
    result = node.run("check", node.native(put_letter(node, "x", to_name=b"Roll" + text)))
    return result, b"", b'to "Roll%s"' % shown(text)


def _subject(node, text):
    log_cfg(node)
    result = node.run("check", node.native(put_letter(node, b"Sec" + text)))
    return result, b"", b"rejected: wrong password from point 5"


def _configuration_line(node, text):
    log_cfg(node, (b"Bogus" + text + b"tail").decode("latin-1"))
    result = node.run("create")
    return result, b"Invalid string Bogus%stail\n" % shown(text), b"Invalid string Bogus ..."


def _letter_path(node, text):
    log_cfg(node)
    path = node.dir / os.fsdecode(b"absent" + text + b".msg")
    result = node.run("check", node.native(path))
    message = b"Can not read message %s" % shown(os.fsencode(path))
    return result, message + b": No such file or directory\n" + USAGE, message


def _point_list_path(node, text):
    path = os.fsencode(node.dir) + b"/pl" + text + b".txt"
    log_cfg(node, "PL " + path.decode("latin-1"), "SPL " + node.native(node.dir / "seg.txt"))
    assert node.run("create").status == 0
    result = node.run("send")
    message = b'Can not open "PL" file %s' % shown(path)
    return result, message + b"\n", message


PLACES = {
    "program name": (False, True, _program_name),
    "sender name": (True, True, _sender_name),
    "addressee name": (True, True, _addressee_name),
    "subject": (True, True, _subject),
    "configuration line": (True, False, _configuration_line),
    "letter path": (False, True, _letter_path),
    "point list path": (False, False, _point_list_path),
}


@pytest.mark.parametrize("place, kind", [
    (place, kind) for place, (_, line_ends, _) in PLACES.items() for kind in HOSTILE
    if line_ends or not re.search(rb"[\r\n]", HOSTILE[kind])])
def test_outside_text(node, place, kind):
    on_windows, _, bring_in = PLACES[place]
    if node.platform.windows and not on_windows:
        pytest.skip("a file name of the Windows build holds no control bytes")
    text = HOSTILE[kind]
    brought = bring_in(node, text)
    if brought is None:  # the place checked its own runs
        return
    result, out, logged = brought
    assert result.out == out, result
    assert any(logged in line for line in log_lines(node)), (logged, log_lines(node))
