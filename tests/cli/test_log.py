"""The log that the configuration's LOG line names: each run appends what it
did and every failure it reported, one line each, in the form of the node's
other FidoNet software:

    + 25 Dec 02:30:01 nodeward[1234] check: letter ... deleted

A password never shows in it, and a log that cannot be written costs the run
one line on standard output and nothing more."""

import concurrent.futures
import contextlib
import fcntl
import os
import pathlib
import re
import subprocess
import time
import zlib

import pytest

from fidofiles import HEADER_SIZE, dat, point_line
from harness import USAGE, posix_only
from letters import LETTER_MSGID, letter_bytes, put_letter
from locks import locked
from wine import WINE_RUN_DEBUG, wine_command

LINE = re.compile(rb"([!+ ]) (\d\d) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  rb"(\d\d):(\d\d):(\d\d) ([^\s\[\]]+)\[(\d+)\] (create|send|check): ([^\n]*)\n")
PASSWORDS = ("Secret", "Hidden9")


def log_path(node):
    return node.dir / "nodeward.log"


def log_cfg(node, *extra, log=None):
    node.basic_cfg("LOG " + node.native(log or log_path(node)), *extra)


def entries(node):
    """Every line of the log, each checked whole: (mark, program, pid,
    command, text) with the texts as str."""
    data = log_path(node).read_bytes()
    found = []
    for line in data.splitlines(keepends=True):
        match = LINE.fullmatch(line)
        assert match, line
        mark, program, pid, command, text = match.group(1, 7, 8, 9, 10)
        found.append((mark.decode(), program.decode(), int(pid), command.decode(),
                      text.decode("latin-1")))
    return found


def run_lines(node, *args):
    """Runs the program with args and gives the (mark, text) lines that this
    run added to the log, after checking that they name the program, one
    process and the command."""
    before = len(entries(node)) if log_path(node).exists() else 0
    result = node.run(*args)
    added = entries(node)[before:]
    assert added, result
    assert {(program, command) for _, program, _, command, _ in added} == {
        ("nodeward", args[0])}, added
    assert len({pid for _, _, pid, _, _ in added}) == 1, added
    return result, [(mark, text) for mark, _, _, _, text in added]


def native(node, *parts):
    return node.native(node.dir.joinpath(*parts))


def segment_crc(data):
    """The CRC register over the segment, without the final complement."""
    return zlib.crc32(data) ^ 0xFFFFFFFF


def test_create_lines(node):
    log_cfg(node, "Point 5 a", "!Point 3 b", "Point 12 c")
    node.dat_path.write_bytes(dat(0, [(3, 100), (8, 100)]))
    result, lines = run_lines(node, "create")
    assert (result.status, result.out) == (0, b""), result
    data = node.native(node.dat_path)
    assert lines == [("+", "wrote %s: 3 points, 2 added, 1 dropped" % data),
                     (" ", "added points: 5, 12"), (" ", "dropped points: 8")], lines
    # Without an old file every point is new; the numbers go 16 to a line.
    node.dat_path.unlink()
    log_cfg(node, *["Point %d p" % n for n in range(1, 21)])
    result, lines = run_lines(node, "create")
    assert (result.status, result.out) == (0, b""), result
    assert lines == [
        (" ", "no data file read from %s: No such file or directory" % data),
        ("+", "wrote %s: 20 points, 20 added, 0 dropped" % data),
        (" ", "added points: " + ", ".join(str(n) for n in range(1, 17))),
        (" ", "added points: 17, 18, 19, 20")], lines


def test_create_in_a_locked_directory(node):
    # The replacement cannot be made beside the data file; the reason depends
    # on how the directory is locked.
    log_cfg(node, "Point 5 a", log=node.dir / "logs" / "nodeward.log")
    (node.dir / "logs").mkdir()
    node.lock_path.write_bytes(b"")  # as a run left it
    with locked(node.dir):
        result = node.run("create")
    message = "Can not create data file %s" % node.native(node.dat_path)
    assert (result.status, result.out) == (1, message.encode() + b"\n"), result
    lines = (node.dir / "logs" / "nodeward.log").read_bytes().decode().splitlines()
    assert re.fullmatch(r"! .* create: " + re.escape(message) + ": [A-Z][a-z ]+", lines[-1]), lines


# (answer, sender, subject, MSGID, the line that judges the letter)
CHECK_LINES = [
    ("accepted", (2, 345, 67, 5), "sECRET", LETTER_MSGID,
     "accepted: point 5 seen today, stored in %(dat)s"),
    ("wrong password", (2, 345, 67, 5), "Guess", LETTER_MSGID,
     "rejected: wrong password from point 5"),
    ("no password", (2, 345, 67, 5), "", None, "rejected: no password from point 5"),
    ("not in the list", (2, 345, 67, 4), "Secret", LETTER_MSGID,
     "rejected: point 4 is not in the list"),
    ("foreign node", (2, 345, 68, 5), "Secret", LETTER_MSGID,
     "rejected: foreign node, not a point of 2:345/67"),
]


@pytest.mark.parametrize("answer, sender, subject, msgid, judged", CHECK_LINES,
                         ids=[row[0] for row in CHECK_LINES])
def test_check_lines(node, answer, sender, subject, msgid, judged):
    # The letter is named by its file, its sender and its MSGID: the file is
    # often the tosser's temporary copy, gone when the SysOp looks.
    log_cfg(node, "Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    letter = node.native(put_letter(node, subject, sender=sender, msgid=msgid))
    result, lines = run_lines(node, "check", letter)
    assert (result.status, result.out) == (0, b""), result
    shown = "%d:%d/%d.%d" % sender if sender[3] else "%d:%d/%d" % sender[:3]
    named = "MSGID " + msgid if msgid else "no MSGID"
    assert lines == [
        (" ", 'letter %s from %s "Point Five" to "Roll Keeper", %s' % (letter, shown, named)),
        ("+", judged % {"dat": node.native(node.dat_path)}),
        ("+", "answer written: " + native(node, "netmail", "2.msg")),
        ("+", "letter %s deleted" % letter)], lines


IVAN = "\u0418\u0432\u0430\u043d \u0429\u0451\u0433\u043e\u043b\u0435\u0432"  # its capitals in 0x80-0x9F of CP866
ROBOT = "\u0420\u043e\u0431\u043e\u0442"


def shown_bytes(raw):
    """A name that is not decoded, as the log shows it: each control byte,
    C1 raw or in UTF-8, as '?'."""
    return re.sub(rb"\xc2[\x80-\x9f]|[\x00-\x1f\x7f-\x9f]", b"?", raw)


# (the CHRS and CODEPAGE kludge lines, the sender's and the addressee's
# names as stored, the names as the log gives them)
LOGGED_NAMES = {
    "CP866": (b"\x01CHRS: CP866 2\r", IVAN.encode("cp866"), ROBOT.encode("cp866"),
              IVAN.encode(), ROBOT.encode()),
    "+7_FIDO": (b"\x01CHRS: +7_FIDO 2\r", IVAN.encode("cp866"), b"Roll Keeper", IVAN.encode(),
                b"Roll Keeper"),
    "IBMPC with CODEPAGE 866": (b"\x01CHRS: IBMPC 2\r\x01CODEPAGE: 866\r", IVAN.encode("cp866"),
                                b"Roll Keeper", IVAN.encode(), b"Roll Keeper"),
    "CP437": (b"\x01CHRS: CP437 2\r", "J\u00fcrgen M\u00fcller".encode("cp437"), b"Roll Keeper",
              "J\u00fcrgen M\u00fcller".encode(), b"Roll Keeper"),
    "LATIN-1": (b"\x01CHRS: LATIN-1 2\r", "Jos\u00e9 \u00c7a".encode("latin-1"), b"Roll Keeper",
                "Jos\u00e9 \u00c7a".encode(), b"Roll Keeper"),
    "UTF-8": (b"\x01CHRS: UTF-8 4\r", IVAN.encode(), b"Roll Keeper", IVAN.encode(), b"Roll Keeper"),
    # Controls after decoding: Latin-1's C1 NEL and CSI, CP866's ESC.
    "LATIN-1 controls": (b"\x01CHRS: LATIN-1 2\r", b"Jos\xe9\x85\x9b2J", b"Roll Keeper",
                         "Jos\u00e9??2J".encode(), b"Roll Keeper"),
    "CP866 controls": (b"\x01CHRS: CP866 2\r", b"\x88\x1b[2J", b"Roll Keeper",
                       "\u0418?[2J".encode(), b"Roll Keeper"),
    # No set, an unknown one, a lying one (CP866 bytes as UTF-8): the bytes
    # as they are stored, each control byte '?'.
    "no CHRS": (b"", IVAN.encode("cp866"), b"Roll Keeper", shown_bytes(IVAN.encode("cp866")),
                b"Roll Keeper"),
    "unknown CHRS": (b"\x01CHRS: KLINGON 2\r", IVAN.encode("cp866"), b"Roll Keeper",
                     shown_bytes(IVAN.encode("cp866")), b"Roll Keeper"),
    "lying CHRS": (b"\x01CHRS: UTF-8 4\r", IVAN.encode("cp866"), b"Roll Keeper",
                   shown_bytes(IVAN.encode("cp866")), b"Roll Keeper"),
}


@pytest.mark.parametrize("charset", LOGGED_NAMES)
def test_letters_names_are_logged_in_utf8(node, charset):
    kludges, from_name, to_name, logged_from, logged_to = LOGGED_NAMES[charset]
    log_cfg(node, "Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    letter = put_letter(node, "Secret")
    raw = letter_bytes("Secret", from_name=from_name, to_name=to_name)
    letter.write_bytes(raw[:HEADER_SIZE] + kludges + raw[HEADER_SIZE:])
    result = node.run("check", node.native(letter))
    assert (result.status, result.out) == (0, b""), result
    data = log_path(node).read_bytes()
    named = b' from 2:345/67.5 "%s" to "%s", MSGID ' % (logged_from, logged_to)
    (line,) = [line for line in data.splitlines() if named in line]
    # No control in the line, read as UTF-8 (a byte that is none, of a name
    # not decoded, stands for itself).
    assert not re.search("[\x00-\x1f\x7f-\x9f]", line.decode("utf-8", "surrogateescape")), line
    # The answer keeps the names' bytes as they came, but for the controls
    # and DEL, which a header the program writes holds as '?'.
    def written(name):
        return re.sub(rb"[\x00-\x1f\x7f]", b"?", name).decode("latin-1")
    (answer,) = node.messages().values()
    assert (answer["to_name"], answer["from_name"]) == (written(from_name),
                                                         written(to_name)), answer


def test_check_that_cannot_store_the_day(node):
    # The failure with its reason, the notice instead of the answer, and the
    # letter left for a later run; standard output as without a log.
    log_cfg(node, "Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, 100)]))
    node.dat_path.chmod(0o444)
    letter = node.native(put_letter(node, "Secret"))
    result, lines = run_lines(node, "check", letter)
    data = node.native(node.dat_path)
    assert (result.status, result.out) == (1, b"Can not create data file %s\n" % data.encode())
    assert lines == [
        (" ", 'letter %s from 2:345/67.5 "Point Five" to "Roll Keeper", MSGID %s'
         % (letter, LETTER_MSGID)),
        ("!", "Can not create data file %s: Permission denied" % data),
        ("+", "accepted: point 5, but its day is not stored"),
        ("+", "trouble notice to the SysOp written: " + native(node, "netmail", "2.msg")),
        (" ", "letter %s kept for a later run" % letter)], lines
    # The retry fails alike; its notice was written already.
    result, lines = run_lines(node, "check", letter)
    assert (result.status, result.out) == (1, b"Can not create data file %s\n" % data.encode())
    assert lines[2:] == [
        ("+", "accepted: point 5, but its day is not stored"),
        (" ", "trouble notice for this letter written before: not again"),
        (" ", "letter %s kept for a later run" % letter)], lines


def test_send_lines(node):
    log_cfg(node, "PL pl.txt", "SPL seg.txt", "DAY 10", "Point 5 a", "!Point 3 b", "Point 7 c")
    (node.dir / "pl.txt").write_bytes(b"; list\r\nBoss,2:345/67\r\n" + b"".join(
        point_line(n) for n in (3, 5, 7, 9)))
    node.dat_path.write_bytes(dat(0, [(5, 2**31 - 1), (7, 100)]))
    result, lines = run_lines(node, "send")
    assert (result.status, result.out) == (0, b""), result
    crc = segment_crc((node.dir / "seg.txt").read_bytes())
    data = node.native(node.dat_path)
    head = [(" ", "read 6 lines of pl.txt, kept 3 in seg.txt"),
            (" ", "2 points listed, 1 left out"),
            (" ", "listed points: 5, 3"), (" ", "left out points: 7")]
    assert lines == head + [
        (" ", "checksum %08X, stored 00000000" % crc),
        (" ", "segment check: no findings"),
        ("+", 'segment %s sent to 2:2/0 "SysOp": letter %s'
         % (native(node, "seg.txt"), native(node, "netmail", "2.msg"))),
        ("+", "copy to the SysOp written: " + native(node, "netmail", "3.msg")),
        ("+", "checksum %08X stored in %s" % (crc, data))], lines
    # The same segment again is not sent.
    result, lines = run_lines(node, "send")
    assert (result.status, result.out) == (0, b""), result
    assert lines == head + [
        (" ", "checksum %08X, stored %08X" % (crc, crc)),
        (" ", "segment check: no findings"),
        ("+", "segment unchanged: no resend"),
        ("+", "notice to the SysOp written: " + native(node, "netmail", "4.msg"))], lines


def _missing_netmail(node):
    missing = native(node, "nowhere")
    node.write_cfg("ADDR 2:345/67\nNMAIL %s\nLOG %s\nPoint 5 Secret\n"
                   % (missing, node.native(log_path(node))))
    return ("check", node.native(put_letter(node, "Secret")),
            "Can not write netmail message in %s" % missing)


def _missing_point_list(node):
    log_cfg(node, "PL pl.txt", "SPL seg.txt")
    node.dat_path.write_bytes(dat(0, []))
    return ("send", None, 'Can not open "PL" file pl.txt')


def _missing_data_file(node):
    log_cfg(node, "PL pl.txt", "SPL seg.txt")
    return ("send", None, "Can not read DAT file %s" % node.native(node.dat_path))


# Each failure prints its line as without a log; the log's line adds the
# system's reason.
@pytest.mark.parametrize("prepare", [_missing_netmail, _missing_point_list, _missing_data_file],
                         ids=["missing netmail directory", "missing point list", "missing data file"])
def test_failures_with_their_reasons(node, prepare):
    command, argument, message = prepare(node)
    result, lines = run_lines(node, *[a for a in (command, argument) if a])
    assert (result.status, result.out) == (1, message.encode() + b"\n"), result
    assert ("!", message + ": No such file or directory") in lines, lines


def test_letter_that_cannot_be_deleted(node):
    # The reason depends on how the directory is locked (permissions, or the
    # immutable flag for root).
    log_cfg(node, "Point 5 Secret")
    path = put_letter(node, "Secret")
    with locked(path.parent):
        result, lines = run_lines(node, "check", node.native(path))
    message = "Can not delete message %s" % node.native(path)
    assert (result.status, result.out) == (1, message.encode() + b"\n"), result
    (failure,) = [line for line in lines if line[0] == "!"]
    assert re.fullmatch(re.escape(message) + ": [A-Z][a-z ]+", failure[1]), lines


def test_unreadable_letter(node):
    # The user sees why, then the usage text; the log says it too.
    log_cfg(node, "Point 5 Secret")
    letter = native(node, "absent.msg")
    result, lines = run_lines(node, "check", letter)
    said = b"Can not read message %s: No such file or directory\n" % letter.encode()
    assert (result.status, result.out) == (1, said + USAGE), result
    assert lines == [("!", "Can not read message %s: No such file or directory" % letter)], lines


def test_configuration_failures_after_the_log_line(node):
    # What the reading reported before the fatal line is logged too.
    log_cfg(node, "Piont 7 Hidden9", "Point 0 Secret")
    result, lines = run_lines(node, "create")
    assert result.out == b"Invalid string Piont 7 Hidden9\nInvalid point 0 Secret\n", result
    assert lines == [("!", "Invalid string Piont ..."), ("!", "Invalid point 0 ...")], lines


def test_no_password_in_the_log(node):
    # Every configured password, a wrong guess, and the configuration lines
    # that show a password on standard output.
    log_cfg(node, "PL pl.txt", "SPL seg.txt", "Point 5 Secret", "!Point 3 Hidden9")
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5))
    assert node.run("create").status == 0
    for subject in ("sECRET", "Guess77"):
        assert node.run("check", node.native(put_letter(node, subject))).status == 0
    assert node.run("send").status == 0
    # A point line in the point list's form, and one with no blank at all.
    log_cfg(node, "Point,1,Moonrise", "PointSunset 2", "Point 4 Toolongpass", "Point 5 Secret")
    result, lines = run_lines(node, "create")
    assert result.out == (b"Invalid string Point,1,Moonrise\nInvalid string PointSunset 2\n"
                          b"Too long password Toolongpass for point 4\n"), result
    assert lines == [("!", "Invalid string Point ..."), ("!", "Invalid string Point ..."),
                     ("!", "Too long password (11 characters) for point 4")], lines
    text = log_path(node).read_bytes().lower()
    for word in PASSWORDS + ("Guess77", "Toolongpass", "Moonrise", "Sunset"):
        assert word.lower().encode() not in text, word
    assert b"rejected: wrong password from point 5" in text


def _unwritable_log(node, kind):
    if kind == "a directory":
        (node.dir / "logs").mkdir()
        return native(node, "logs")
    if kind == "in a missing directory":
        return native(node, "nowhere", "nodeward.log")
    posix_only(node, "/dev/full is a POSIX device")
    return "/dev/full"


@pytest.mark.parametrize("kind", ["a directory", "in a missing directory", "a device"])
def test_unopenable_log_costs_one_line(node, kind):
    path = _unwritable_log(node, kind)
    node.basic_cfg("LOG " + path, "Point 5 Secret")
    result = node.run("create")
    # The run does its work and succeeds; that no signal sounds is shown by
    # the unit test of the log, where the signal can be counted.
    assert result.status == 0 and node.dat_path.exists(), result
    assert re.fullmatch(rb"Can not open log %s: [^\n]+\n" % re.escape(path.encode()),
                        result.out), result


def test_runs_at_once_keep_their_lines_whole(node):
    # Many runs append long lines to one log at the same time.
    runs = 16
    points = ["Point %d p" % n for n in range(10000, 10200)]
    nodes = [node] + [type(node)(node.platform) for _ in range(runs - 1)]
    try:
        for each in nodes:
            log_cfg(each, *points, log=log_path(node))

        def create(each):
            return each.run("create", timeout=120)

        with concurrent.futures.ThreadPoolExecutor(runs) as pool:
            results = list(pool.map(create, nodes))
        failed = [result for result in results if result.status != 0]
        assert not failed, failed
        lines = entries(node)  # each line checked whole
        per_run = {}
        for mark, _, pid, _, text in lines:
            per_run.setdefault(pid, []).append((mark, text))
        assert len(per_run) == runs, per_run.keys()
        for got in per_run.values():
            assert len(got) == 2 + 13, got
            assert got[1][1].endswith(": 200 points, 200 added, 0 dropped"), got
    finally:
        for each in nodes[1:]:
            each.cleanup()


@contextlib.contextmanager
def read_locked(node, length, holder):
    """Holds a shared lock on length bytes of the log from its start (0: all
    of it), through a handle or descriptor that may only read it, while the
    block runs: by a process of the host (which Wine honours as a Windows
    process's) or by a Windows process under Wine (hold_lock.exe, built
    beside the program)."""
    if holder == "host":
        fd = os.open(log_path(node), os.O_RDONLY)
        try:
            fcntl.lockf(fd, fcntl.LOCK_SH, length, 0)
            yield
        finally:
            os.close(fd)
        return
    if not node.platform.windows:
        pytest.skip("a Windows process holds its lock under Wine only")
    helper = pathlib.Path(node.platform.program).with_name("hold_lock.exe")
    env = dict(os.environ, WINEDEBUG=WINE_RUN_DEBUG)
    env.pop("DISPLAY", None)
    keeper = subprocess.Popen(
        wine_command(node.platform.wine, helper, node.native(log_path(node)), 0, length),
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=env)
    try:
        assert keeper.stdout.readline().strip() == b"locked"
        yield
    finally:
        keeper.stdin.close()
        keeper.wait(timeout=30)


@pytest.mark.parametrize("holder", ["host", "windows"])
@pytest.mark.parametrize("length", [1, 0], ids=["one byte", "the whole file"])
def test_a_reader_holding_a_lock_on_the_log_stalls_no_run(node, length, holder):
    """Anyone who can read the log can hold a shared lock on it, on one byte
    or all of it; the run takes the register's lock and its first log line
    comes with it held. It must end at once all the same, with every line in
    the log (a lock that leaves the end of the log free)."""
    log_cfg(node, "Point 5 a")
    log_path(node).write_bytes(b"")
    with read_locked(node, length, holder):
        began = time.monotonic()
        result = node.run("create", timeout=30)
        took = time.monotonic() - began
    assert took < 15, took
    if length == 0 and holder == "windows" and result.out:
        # Windows itself (not Wine) keeps a locked range from the writes of
        # every other handle: the log cannot be written, which costs one
        # line, no more.
        assert result.status == 0 and node.dat_path.exists(), result
        assert result.out.startswith(b"Can not write log "), result
        return
    assert (result.status, result.out) == (0, b""), result
    texts = [text for _, _, _, _, text in entries(node)]
    assert [text.split(" ")[0] for text in texts] == ["no", "wrote", "added"], texts
