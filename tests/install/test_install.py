"""Installs a build below a temporary DESTDIR with a prefix of its own, as
`make install DESTDIR=... PREFIX=...` does, and checks the tree: exactly the
expected files, programs executable, nothing written outside DESTDIR; then
that the installed program runs the installed example node and the installed
viewer shows what it wrote.

Options: --cmake CMAKE --build BUILD_DIR"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import pytest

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
            files.add("share/nodeward/examples/" + path.relative_to(examples).as_posix())
    return files


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, timeout=60, **kwargs)


@pytest.fixture(scope="module")
def installed(pytestconfig):
    """The tree that cmake --install writes below a temporary DESTDIR: the
    DESTDIR and the prefix below it."""
    with tempfile.TemporaryDirectory(prefix="nodeward-install-") as tmp:
        destdir = pathlib.Path(tmp) / "dest"
        env = dict(os.environ, DESTDIR=str(destdir))
        done = run([pytestconfig.getoption("cmake"), "--install", pytestconfig.getoption("build"),
                    "--prefix", PREFIX], env=env)
        assert done.returncode == 0, "cmake --install ended with status %d\n%s" % (
            done.returncode, done.stdout.decode("utf-8", "replace"))
        yield destdir, destdir / PREFIX.lstrip("/")


def test_nothing_is_written_outside_destdir(installed):
    destdir, _ = installed
    assert not os.path.exists(PREFIX), "%s was written outside DESTDIR" % PREFIX
    top = [p.name for p in destdir.iterdir()]
    assert top == ["opt"], "DESTDIR holds %s, not just the prefix" % top


def test_the_tree_holds_exactly_the_expected_files(installed):
    _, prefix = installed
    found = {p.relative_to(prefix).as_posix() for p in prefix.rglob("*") if p.is_file()}
    assert sorted(expected_files() - found) == [], "not installed"
    assert sorted(found - expected_files()) == [], "installed but not expected"
    for name in PROGRAMS:
        assert os.access(prefix / name, os.X_OK), name + " is not executable"
    for script in ["binkd/after-session", "binkd/nodeward-binkd.init"]:
        assert os.access(prefix / "share/nodeward/examples" / script, os.X_OK), (
            script + " lost its executable bit")


@pytest.mark.parametrize("name, needle", [
    ("share/nodeward/examples/binkd/after-session",
     "\n%s/libexec/nodeward/robot-letters " % PREFIX),
    ("share/nodeward/examples/node/README.md", " or %s/bin/nodeward," % PREFIX),
    (PAGES[0], "ln \\-s %s/bin/nodeward " % PREFIX),
], ids=["after-session", "README.md", "nodeward.1"])
def test_installed_files_name_this_installation(installed, name, needle):
    # The files that name installed ones name them in this installation.
    _, prefix = installed
    text = (prefix / name).read_text()
    assert "/usr/local/" not in text and needle in text, (
        "%s does not name %r" % (name, needle.strip()))


def test_installed_programs_serve_the_installed_example_node(installed, tmp_path):
    # The installed program serves a copy of the installed example node
    # through a link beside its configuration.
    _, prefix = installed
    node = tmp_path / "node"
    shutil.copytree(prefix / "share/nodeward/examples/node", node)
    os.symlink(prefix / "bin/nodeward", node / "nodeward")
    created = run(["./nodeward", "create"], cwd=node)
    assert (created.returncode, created.stdout) == (0, b""), "installed nodeward create"
    shown = run([str(prefix / "bin/nodeward-msgview"), "--dat", "nodeward.dat"], cwd=node)
    assert shown.returncode == 0 and b"point     5  last seen" in shown.stdout, (
        "installed viewer on the data file: status %d, %r" % (shown.returncode, shown.stdout))
    letter = run([str(prefix / "bin/nodeward-msgview"), "point1-letter.msg"], cwd=node)
    assert letter.returncode == 0 and (
        b"From:       Ola Nordmann, 2:345/67.1\n" in letter.stdout), (
        "installed viewer on the letter: status %d, %r" % (letter.returncode, letter.stdout))
    remade = run([sys.executable, str(node / "make-letter.py"), "again.msg"], cwd=node)
    again = node / "again.msg"
    assert remade.returncode == 0 and again.exists() and (
        again.read_bytes() == (node / "point1-letter.msg").read_bytes()), (
        "the installed make-letter.py does not write the letter: %r" % remade.stdout)


def test_installed_manual_page_renders(installed):
    _, prefix = installed
    if not shutil.which("man"):
        pytest.skip("man is not installed")
    page = run(["man", "--warnings", "-l", str(prefix / PAGES[1])],
               env=dict(os.environ, MANWIDTH="80"))
    assert page.returncode == 0 and b"nodeward-msgview" in page.stdout, (
        "installed nodeward-msgview.1 does not render")
