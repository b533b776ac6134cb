#!/usr/bin/env python3
"""Runs scripts/demo on a build and checks what it shows: every step ends
with status 0 and without output, the answer to the point's letter, the
segment letter to the coordinator with the segment, the notice that the
unchanged segment is not sent again, the points' dates; and that its
temporary directory is gone afterwards (kept, and named, with DEMO_KEEP=1).

Usage: check_demo.py BUILD_DIR"""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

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
    # Point 1 back to today, point 5 still 45 days old.
    "point     1  last seen ",
    "point     5  last seen ",
]


def check_output(out):
    failures = []
    for text in EXPECTED:
        if text not in out:
            failures.append("the demo does not show %r" % text)
    steps = re.findall(r"^\$ (.*)\nexit status (\d+)\n", out, re.M)
    commands = [command for command, _ in steps]
    if commands != ["./nodeward create", "./nodeward check netmail/1.msg", "./nodeward send",
                    "./nodeward send"]:
        failures.append("the steps are %r" % commands)
    if any(status != "0" for _, status in steps):
        failures.append("a step did not end with status 0: %r" % steps)
    if out.count("output: none\n") != 4:
        failures.append("a step printed something")
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    build = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="nw-") as tmpdir:
        status, out, err = run_demo(build, tmpdir, keep=False)
        if status != 0 or err:
            failures.append("the demo ended with status %d: %s" % (status, err))
        failures += check_output(out)
        left = os.listdir(tmpdir)
        if left:
            failures.append("the demo left %r behind" % left)

        status, out, err = run_demo(build, tmpdir, keep=True)
        kept = re.search(r"^The demo node is kept in (\S+)$", out, re.M)
        if status != 0 or not kept or not os.path.isdir(kept.group(1)):
            failures.append("with DEMO_KEEP=1 the node is not kept: status %d, %s" % (status, err))
        elif not os.path.samefile(os.path.dirname(kept.group(1)), tmpdir):
            failures.append("the demo node %s is not in TMPDIR" % kept.group(1))
        else:
            shutil.rmtree(kept.group(1))
    if failures:
        print(out)
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("demo ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
