#!/usr/bin/env python3
"""Checks of the SysOp's documentation and example node.

  check_docs.py manpages   every page in man/ renders without a warning and
                           names the project's version, every line of
                           messages.txt is in nodeward(1), every line of
                           msgview-messages.txt in nodeward-msgview(1)
  check_docs.py example    the example letter is what make-letter.py writes,
                           and the example point list has CR LF line ends
"""

import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
MAN = ROOT / "man"
EXAMPLE = ROOT / "examples" / "node"


def render(page, width):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=str(width))
    env.pop("MAN_KEEP_FORMATTING", None)
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def flat(text):
    """Text with hyphens made plain and every run of white space one blank."""
    text = text.replace("\u2010", "-").replace("\u2212", "-")
    return re.sub(r"\s+", " ", text)


def messages(name="messages.txt"):
    lines = (ROOT / "tests" / "docs" / name).read_text().splitlines()
    return [line for line in lines if line and not line.startswith("#")]


def project_version():
    """The one version of the project: that of CMakeLists.txt."""
    found = re.search(r"^project\(nodeward VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(),
                      re.M)
    return found.group(1)


def check_manpages():
    failures = []
    pages = sorted(p for p in MAN.iterdir() if re.search(r"\.[1-9]$", p.name))
    if not pages:
        failures.append("no manual pages in %s" % MAN)
    # The pages and the usage banner they quote give the project's version.
    version = project_version()
    if "Nodeward point roll keeper " + version not in messages():
        failures.append("messages.txt has no banner of version %s" % version)
    for page in pages:
        title = [line for line in page.read_text().splitlines() if line.startswith(".TH ")]
        if not title or '"nodeward %s"' % version not in title[0]:
            failures.append("%s: the .TH line does not name nodeward %s" % (page.name, version))
        status, out, err = render(page, 80)
        if status != 0 or err or not out:
            failures.append("%s: status %d, warnings:\n%s" % (page.name, status, err))
    for page, listed in (("nodeward.1", "messages.txt"),
                         ("nodeward-msgview.1", "msgview-messages.txt")):
        status, out, err = render(MAN / page, 80)
        text = flat(out)
        for message in messages(listed):
            if flat(message) not in text:
                failures.append("%s does not document the message %r" % (page, message))
    return failures


def check_example():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        fresh = pathlib.Path(tmp) / "letter.msg"
        subprocess.run([sys.executable, str(EXAMPLE / "make-letter.py"), str(fresh)], check=True)
        if fresh.read_bytes() != (EXAMPLE / "point1-letter.msg").read_bytes():
            failures.append("point1-letter.msg differs from what make-letter.py writes")
    data = (EXAMPLE / "pointlist.txt").read_bytes()
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n"):
        failures.append("pointlist.txt has a line without CR LF")
    return failures


def main():
    checks = {"manpages": check_manpages, "example": check_example}
    if len(sys.argv) != 2 or sys.argv[1] not in checks:
        print(__doc__)
        return 2
    failures = checks[sys.argv[1]]()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
