"""Runs scripts/demo on a build and checks what it shows: every step ends
with status 0 and, but status, without output; the answer to the point's
letter, the table of status with the dropped point, the segment letter to the coordinator with the segment, the notice that the
unchanged segment is not sent again, the points' dates; and that its
temporary directory is gone afterwards (kept, and named, with DEMO_KEEP=1).

Options: --build BUILD_DIR"""

import os
import pathlib
import re
import shutil
import subprocess
import tempfile

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent


def run_demo(build, tmpdir, keep):
    env = dict(os.environ, TMPDIR=tmpdir)
    env.pop("DEMO_KEEP", None)
    if keep:
        env["DEMO_KEEP"] = "1"
    done = subprocess.run([str(ROOT / "scripts" / "demo"), build], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=120)
    return done.returncode, done.stdout.decode("latin-1"), done.stderr.decode("latin-1")


EXPECTED = [
    # The steps, each with status 0 and nothing printed.
    "$ ./nodeward create\nexit status 0\noutput: none\n",
    "$ ./nodeward check netmail/1.msg\nexit status 0\noutput: none\nremoved from netmail/: 1.msg\n",
    # The answer to the letter.
    "From:       Roll Keeper, 2:345/67\n  To:         Ola Nordmann, 2:345/67.1\n"
    "  Subject:    MOONRISE\n",
    "  Your letter is accepted.\n",
    # The segment letter to the coordinator, the copy to the SysOp, the
    # segment without the points that are not configured or too long silent.
    "From:       SysOp, 2:345/67\n  To:         Ivar Listkeeper, 2:345/1\n"
    "  Subject:    /",
    "/01590043.txt\n",
    "Attributes: Private FileAttached KillSent Local (0x0191)\n",
    "  Body:       30 bytes\n    Pointlist segment of 2:345/67\n",
    "To:         SysOp, 2:345/67\n  Subject:    Pointlist\n",
    "  === 01590043.txt (CR LF line ends)\n"
    "  | Boss,2:345/67\n"
    "  | Point,1,Moonrise_Point,Bergen_Norway,Ola_Nordmann,-Unpublished-,300,XA\n"
    "  | Point,2,Tide_Table,Askoy_Norway,Kari_Hansen,-Unpublished-,300\n"
    "  | Point,3,Anchor_Rest,Bergen_Norway,Per_Olsen,47-55-123456,9600,V32B,CM\n\n",
    # status before the send: point 5 is dated and dropped, the segment changed.
    "\n      5  dated   ",
    "        45  dropped       -\n",
    ", changed: send sends it\n",
    # The second send: nothing new to send.
    "Subject:    Resend pointlist not needed\n",
]


def last_seen(out, number):
    """The ages of a point in the data file views, in order."""
    return re.findall(r"^ +point +%d  last seen \d{4}-\d\d-\d\d \(([^)]*)\)$" % number, out, re.M)


def check_output(out):
    failures = []
    for text in EXPECTED:
        if text not in out:
            failures.append("the demo does not show %r" % text)
    steps = re.findall(r"^\$ (.*)\nexit status (\d+)\n", out, re.M)
    commands = [command for command, _ in steps]
    if commands != ["./nodeward create", "./nodeward check netmail/1.msg", "./nodeward status",
                    "./nodeward send", "./nodeward send"]:
        failures.append("the steps are %r" % commands)
    if any(status != "0" for _, status in steps):
        failures.append("a step did not end with status 0: %r" % steps)
    if out.count("output: none\n") != 4:
        failures.append("a step but status printed something")
    # Point 1 dated back, then today again after its letter; point 5 stays old.
    if last_seen(out, 1) != ["today", "45 days ago", "today", "today", "today", "today"]:
        failures.append("point 1 was last seen %r" % last_seen(out, 1))
    if set(last_seen(out, 5)[1:]) != {"45 days ago"}:
        failures.append("point 5 was last seen %r" % last_seen(out, 5))
    # The data file after create, dated back, after check, status and both sends.
    crcs = re.findall(r"^  Stored CRC: ([0-9A-F]{8}) ", out, re.M)
    if len(crcs) != 6 or crcs[:4] != ["00000000"] * 4 or crcs[4] == "00000000" or crcs[5] != crcs[4]:
        failures.append("the stored CRCs are %r" % crcs)
    return failures


@pytest.fixture
def build(pytestconfig):
    return pytestconfig.getoption("build")


@pytest.fixture
def tmpdir():
    """A short TMPDIR: the segment letter's subject holds the segment's path."""
    with tempfile.TemporaryDirectory(prefix="nw-") as made:
        yield made


def test_demo_shows_each_step_and_leaves_nothing(build, tmpdir):
    status, out, err = run_demo(build, tmpdir, keep=False)
    print(out)
    assert (status, err) == (0, ""), "the demo ended with status %d: %s" % (status, err)
    assert check_output(out) == []
    assert os.listdir(tmpdir) == [], "the demo left files behind"


def test_demo_keeps_its_node_when_asked(build, tmpdir):
    status, out, err = run_demo(build, tmpdir, keep=True)
    kept = re.search(r"^The demo node is kept in (\S+)$", out, re.M)
    assert status == 0 and kept and os.path.isdir(kept.group(1)), (
        "with DEMO_KEEP=1 the node is not kept: status %d, %s" % (status, err))
    assert os.path.samefile(os.path.dirname(kept.group(1)), tmpdir), (
        "the demo node %s is not in TMPDIR" % kept.group(1))
    shutil.rmtree(kept.group(1))
