"""Malformed input: letters cut at every length, header texts without a NUL,
texts beyond the 4000 bytes that are read, kludges cut mid-line, random
bytes; very long configuration values. No run crashes: each ends with
status 0 and one well-formed answer (none for a letter from the node itself
or a robot's), or with status 1, its message, and the letter left as it
was."""

import concurrent.futures
import random
import re
import threading

from faultlib import letter
from fidofiles import dat, msg, parse_msg
import harness
from harness import USAGE

WORKERS = 24
OWN = b"2:345/67"
KLUDGE = re.compile(rb"(TOPT -?\d+|INTL -?\d+:-?\d+/-?\d+ -?\d+:-?\d+/-?\d+|"
                    rb"MSGID: \S+ [0-9a-f]{8}|REPLY: [^\x00-\x1f]+|PID: RollKeeper)")
BODY = re.compile(rb"Your letter is accepted\.\r\0|"
                  rb"Your letter is rejected\.\r(You \[-?\d+:-?\d+/-?\d+(\.-?\d+)?\] are not point "
                  rb"of 2:345/67\r\r|You are not in RollKeep list\rContact SysOp 2:345/67, please"
                  rb"\r\r|Your password \[[^\x00-\x1f]*\] is wrong\r\r)\0", re.S)


def full_letter():
    """A letter of some 420 bytes: INTL, FMPT, MSGID, PID and a body."""
    return letter("Secret")[:-1] + b"x" * 180 + b"\r\0"


def check_answer(raw):
    """One answer as the program must write it, whatever the letter held."""
    answer = parse_msg(raw)
    for line in answer["kludges"]:
        assert KLUDGE.fullmatch(line.encode("latin-1")), line
    assert BODY.fullmatch(answer["body"]), answer["body"]
    assert answer["attribute"] == 0x181
    return answer


class Nodes:
    """A pool of nodes for runs side by side: each run takes a node of its
    own, so that its answer is the only message in the netmail directory."""

    def __init__(self, platform, cfg_lines):
        self.nodes = [harness.Node(platform) for _ in range(WORKERS)]
        for node in self.nodes:
            node.basic_cfg(*cfg_lines)
            (node.dir / "in").mkdir()
        self.free = list(self.nodes)

    def run_all(self, letters, judge):
        """Runs check on every letter bytes; judge(letter, result, kept, answers)."""
        lock = threading.Lock()

        def one(item):
            with lock:
                node = self.free.pop()
            try:
                path = node.dir / "in" / "letter.msg"
                path.write_bytes(item)
                for old in node.netmail.iterdir():
                    old.unlink()
                result = node.run("check", node.native(path))
                kept = path.read_bytes() if path.exists() else None
                answers = [p.read_bytes() for p in sorted(node.netmail.iterdir())]
                judge(item, result, kept, answers)
            finally:
                with lock:
                    self.free.append(node)

        with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
            list(pool.map(one, letters))

    def cleanup(self):
        for node in self.nodes:
            node.cleanup()


def expect_read(item, result, kept, answers, unanswered=False):
    """A letter of a whole header: answered and removed; with unanswered,
    removed with no answer, as a letter from the node itself is (gives
    None), or either way."""
    assert (result.status, result.out) == (0, b""), (len(item), result)
    assert kept is None, (len(item), kept)
    if unanswered is True or (unanswered is None and not answers):
        assert answers == [], (len(item), answers)
        return None
    assert len(answers) == 1, (len(item), answers)
    return check_answer(answers[0])


def expect_unreadable(item, result, kept, answers):
    said = result.out.split(b"\n", 1)
    assert said[0].endswith(b": shorter than its header"), (len(item), result)
    assert (result.status, said[1]) == (1, USAGE), (len(item), result)
    assert kept == item and answers == [], len(item)


def test_letters_cut_at_every_length(node):
    whole = full_letter()
    assert len(whole) > 400
    nodes = Nodes(node.platform, ["Point 5 Secret"])
    seen = {"accepted": 0, "from the node": 0, "unreadable": 0}

    def judge(item, result, kept, answers):
        if len(item) < 190:
            expect_unreadable(item, result, kept, answers)
            seen["unreadable"] += 1
            return
        text = item[190:].split(b"\0")[0]
        # The point number is read once its FMPT line shows a digit; before
        # that the letter is from the node itself and gets no answer.
        if b"\x01FMPT 5" not in text:
            expect_read(item, result, kept, answers, unanswered=True)
            seen["from the node"] += 1
            return
        answer = expect_read(item, result, kept, answers)
        assert answer["body"] == b"Your letter is accepted.\r\0", (len(item), answer)
        seen["accepted"] += 1
        # REPLY carries what the cut MSGID line held, never more.
        reply = [k for k in answer["kludges"] if k.startswith("REPLY: ")]
        for k in reply:
            assert "2:345/67.5 1234abcd".startswith(k[7:]), (len(item), k)

    try:
        nodes.run_all([whole[:n] for n in range(0, 401)], judge)
    finally:
        nodes.cleanup()
    print("cut letters: %(unreadable)d unreadable, %(from the node)d from the node, "
          "%(accepted)d accepted" % seen)
    assert seen["unreadable"] == 190 and seen["accepted"] > 100 and seen["from the node"] > 20


def test_header_texts_without_nul(node):
    node.basic_cfg("Point 5 Secret")
    item = letter("Secret")
    item = b"F" * 36 + b"T" * 36 + b"S" * 72 + item[144:]
    path = node.dir / "letter.msg"
    path.write_bytes(item)
    result = node.run("check", node.native(path))
    assert (result.status, result.out) == (0, b""), result
    (raw,) = [p.read_bytes() for p in node.netmail.iterdir()]
    answer = check_answer(raw)
    # Each text less its last byte, so that it fits with its NUL.
    assert (answer["to_name"], answer["from_name"], answer["subject"]) == ("F" * 35, "T" * 35,
                                                                         "S" * 71), answer
    assert raw[72:144] == b"S" * 71 + b"\0"
    assert answer["body"] == (b"Your letter is rejected.\rYour password [" + b"S" * 71
                              + b"] is wrong\r\r\0")


def test_texts_beyond_the_window(node):
    kludges = b"\x01INTL 2:345/67 2:345/67\r\x01FMPT 5\r\x01MSGID: 2:345/67.5 1234abcd\r"

    def make(text):
        return msg(from_name="Point Five", to_name="Roll Keeper", subject="Secret", orig=(345, 67),
                   dest=(345, 67), attribute=1, text=text)

    cases = [
        # Kludges first, then a long body without any NUL: read as usual.
        (make(kludges + b"b" * 9000), b"Your letter is accepted.\r\0"),
        # FMPT ends just inside the 4000 bytes that are read ...
        (make(b"x" * (4000 - 8) + b"\x01FMPT 5\r"), b"Your letter is accepted.\r\0"),
        # ... and just beyond them: the sender is the node itself, which
        # gets no answer (None).
        (make(b"x" * (4000 - 6) + b"\x01FMPT 5\r"), None),
        # A NUL ends the text: kludges behind it are not read.
        (make(b"\0" + kludges), None),
    ]
    nodes = Nodes(node.platform, ["Point 5 Secret"])
    bodies = {}

    def judge(item, result, kept, answers):
        answer = expect_read(item, result, kept, answers, unanswered=None)
        bodies[item] = answer and answer["body"]

    try:
        nodes.run_all([c[0] for c in cases], judge)
    finally:
        nodes.cleanup()
    for item, body in cases:
        assert bodies[item] == body, bodies[item]


def test_random_bytes(node):
    rng = random.Random(20240301)
    items = []
    for i in range(60):
        size = rng.choice([rng.randrange(0, 190), rng.randrange(190, 5000)])
        items.append(bytes(rng.randrange(256) for _ in range(size)))
    # Random text behind a sound header, and kludge names among random bytes.
    head = letter("Secret")[:190]
    for i in range(30):
        parts = [bytes(rng.randrange(256) for _ in range(rng.randrange(0, 60)))
                 for _ in range(rng.randrange(1, 30))]
        names = [b"\x01INTL ", b"\x01FMPT ", b"\x01TOPT ", b"\x01MSGID: ", b"\x01PID:",
                 b"\x01FLAGS ", b"\r", b"5", b"2:345/67 ", b" "]
        items.append(head + b"".join(p + rng.choice(names) for p in parts))
    nodes = Nodes(node.platform, ["Point 5 Secret"])

    def judge(item, result, kept, answers):
        if len(item) < 190:
            expect_unreadable(item, result, kept, answers)
        else:
            expect_read(item, result, kept, answers, unanswered=None)

    try:
        nodes.run_all(items, judge)
    finally:
        nodes.cleanup()


def test_very_long_netmail_path(node):
    # A path of 3000 characters: the reader takes its first 2041 as NMAIL
    # and warns about the rest; no message path that long can be written.
    long_dir = "/" + "d" * 2999
    node.write_cfg("ADDR 2:345/67\nNMAIL %s\nPoint 5 Secret\n" % long_dir)
    path = node.dir / "letter.msg"
    path.write_bytes(letter("guess"))
    result = node.run("check", node.native(path))
    kept = long_dir[:2047 - len("NMAIL ")]
    assert result.status == 1, result
    assert result.out == (b"Invalid string " + long_dir[len(kept):].encode() + b"\n"
                          b"Can not write netmail message in " + kept.encode() + b"\n"), result
    assert path.read_bytes() == letter("guess")


def test_random_point_list(node):
    # Random bytes with line ends, NUL bytes, tabs and the two prefixes in
    # among them, and no line end at the end.
    rng = random.Random(7)
    pieces = [b"Boss,", b"POINT,", b"point, 5", b"\r\n", b"\n", b"\0", b"\t", b" ", b";"]
    data = b"".join(rng.choice(pieces) + bytes(rng.randrange(256) for _ in range(rng.randrange(40)))
                    for _ in range(20000)).rstrip(b"\n")
    (node.dir / "pl.txt").write_bytes(data)
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "Point 5 Secret")
    node.dat_path.write_bytes(dat(0, []))
    # The kept lines break the coordinator's rules: the segment goes all the
    # same, and the console says so in one line.
    result = node.run("send")
    assert result.status == 0, result
    assert re.fullmatch(rb"[1-9]\d* lines would be dropped by the coordinator: see the log\n",
                        result.out), result
    segment = (node.dir / "seg.txt").read_bytes()
    assert segment.endswith(b"\r\n")
    lines = segment[:-2].split(b"\r\n")
    for line in lines:
        assert line[:5].lower() == b"boss," or line[:6].lower() == b"point,", line
        assert b"\n" not in line and b"\0" not in line and b"\t" not in line, line
        assert line == line.strip(b" \t\r\n"), line
    # The copy begins with the first 20 findings and the count of the rest,
    # then as much of the segment as its 64000 bytes leave room for.
    copy = [m for m in node.messages().values() if m["subject"] == "Pointlist"]
    body = copy[0]["body"]
    head = re.match(rb"(line \d+(, point \d+)?: (fatal|warning): [^\r]*\r){20}"
                    rb"and \d+ more findings\r", body)
    assert head, body[:3000]
    assert body == head.group() + segment[:64000 - head.end()] + b"\0"
    print("random point list: %d bytes, %d lines kept" % (len(data), len(lines)))
