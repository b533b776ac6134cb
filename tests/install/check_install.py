#!/usr/bin/env python3
"""Installs a build below a temporary DESTDIR with a prefix of its own, as
`make install DESTDIR=... PREFIX=...` does, and checks the tree: exactly the
expected files, programs executable, nothing written outside DESTDIR; then
that the installed program runs the installed example node and the installed
viewer shows what it wrote."""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
PREFIX = "/opt/nodeward-test"

PROGRAMS = ["bin/nodeward", "bin/nodeward-msgview", "libexec/nodeward/robot-letters"]
PAGES = ["share/man/man1/nodeward.1", "share/man/man1/nodeward-msgview.1",
         "share/man/man5/nodeward.cfg.5"]


def expected_files():
    """Every file the tree must hold, relative to the prefix."""
    files = set(PROGRAMS) | set(PAGES)
    examples = ROOT / "examples"
    for path in examples.rglob("*"):
        if path.is_file() and not path.name.startswith(".git") and path.name != "robot-letters":
            files.add("share/doc/nodeward/examples/" + path.relative_to(examples).as_posix())
    return files


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, timeout=60, **kwargs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory(prefix="nodeward-install-") as tmp:
        destdir = pathlib.Path(tmp) / "dest"
        env = dict(os.environ, DESTDIR=str(destdir))
        done = run([args.cmake, "--install", args.build, "--prefix", PREFIX], env=env)
        if done.returncode != 0:
            print(done.stdout.decode("utf-8", "replace"))
            print("FAIL: cmake --install ended with status %d" % done.returncode)
            return 1
        if os.path.exists(PREFIX):
            failures.append("%s was written outside DESTDIR" % PREFIX)
        top = [p.name for p in destdir.iterdir()]
        if top != ["opt"]:
            failures.append("DESTDIR holds %s, not just the prefix" % top)
        prefix = destdir / PREFIX.lstrip("/")
        found = {p.relative_to(prefix).as_posix() for p in prefix.rglob("*") if p.is_file()}
        for missing in sorted(expected_files() - found):
            failures.append("not installed: " + missing)
        for extra in sorted(found - expected_files()):
            failures.append("installed but not expected: " + extra)
        for name in PROGRAMS:
            if not os.access(prefix / name, os.X_OK):
                failures.append(name + " is not executable")
        for script in ["node/make-letter.py", "binkd/after-session"]:
            if not os.access(prefix / "share/doc/nodeward/examples" / script, os.X_OK):
                failures.append(script + " lost its executable bit")
        # The files that name installed ones name them in this installation.
        naming = [("share/doc/nodeward/examples/binkd/after-session",
                   "\n%s/libexec/nodeward/robot-letters " % PREFIX),
                  ("share/doc/nodeward/examples/node/README.md", " or %s/bin/nodeward," % PREFIX),
                  (PAGES[0], "ln \\-s %s/bin/nodeward " % PREFIX)]
        for name, needle in naming:
            text = (prefix / name).read_text()
            if "/usr/local/" in text or needle not in text:
                failures.append("%s does not name %r" % (name, needle.strip()))
        if failures:
            for failure in failures:
                print("FAIL:", failure)
            return 1

        # The installed program serves a copy of the installed example node
        # through a link beside its configuration.
        node = pathlib.Path(tmp) / "node"
        shutil.copytree(prefix / "share/doc/nodeward/examples/node", node)
        os.symlink(prefix / "bin/nodeward", node / "nodeward")
        created = run(["./nodeward", "create"], cwd=node)
        if created.returncode != 0 or created.stdout:
            failures.append("installed nodeward create: status %d, %r"
                            % (created.returncode, created.stdout))
        shown = run([str(prefix / "bin/nodeward-msgview"), "--dat", "nodeward.dat"], cwd=node)
        if shown.returncode != 0 or b"point     5  last seen" not in shown.stdout:
            failures.append("installed viewer on the data file: status %d, %r"
                            % (shown.returncode, shown.stdout))
        letter = run([str(prefix / "bin/nodeward-msgview"), "point1-letter.msg"], cwd=node)
        if letter.returncode != 0 or b"From:       Ola Nordmann, 2:345/67.1\n" not in letter.stdout:
            failures.append("installed viewer on the letter: status %d, %r"
                            % (letter.returncode, letter.stdout))
        remade = run([sys.executable, str(node / "make-letter.py"), "again.msg"], cwd=node)
        again = node / "again.msg"
        if remade.returncode != 0 or not again.exists() or (
                again.read_bytes() != (node / "point1-letter.msg").read_bytes()):
            failures.append("the installed make-letter.py does not write the letter: %r"
                            % remade.stdout)
        if shutil.which("man"):
            page = run(["man", "--warnings", "-l", str(prefix / PAGES[1])],
                       env=dict(os.environ, MANWIDTH="80"))
            if page.returncode != 0 or b"nodeward-msgview" not in page.stdout:
                failures.append("installed nodeward-msgview.1 does not render")
    for failure in failures:
        print("FAIL:", failure)
    if not failures:
        print("installed tree and example node ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
