"""Builds the Debian package with scripts/make-deb and checks it: its name
and control fields, every file it holds with owner and mode, its conffile,
the manual pages compressed, lintian's verdict (no error, no warning), and
the packaged programs run from an unpacked tree: the usage text with the
package's version, and create and status on the packaged example node.

Options: --work DIR, where the package is built and left for the network
suite."""

import gzip
import os
import pathlib
import re
import shutil
import subprocess
import tempfile

import pytest

from fidofiles import parse_dat
from harness import USAGE

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent

DOC = "usr/share/doc/nodeward/"
DATA = "usr/share/nodeward/"
PAGES = {"usr/share/man/man1/nodeward.1.gz": "nodeward.1",
         "usr/share/man/man1/nodeward-msgview.1.gz": "nodeward-msgview.1",
         "usr/share/man/man5/nodeward.cfg.5.gz": "nodeward.cfg.5"}


def run(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL, timeout=600, **kwargs)


def expected_files():
    """Every file of the package with its mode."""
    files = {"usr/bin/nodeward": 0o755, "usr/bin/nodeward-msgview": 0o755,
             "usr/libexec/nodeward/robot-letters": 0o755,
             "etc/logrotate.d/nodeward": 0o644,
             DOC + "copyright": 0o644, DOC + "changelog.Debian.gz": 0o644,
             DOC + "README.md.gz": 0o644,
             "usr/share/lintian/overrides/nodeward": 0o644}
    files.update({page: 0o644 for page in PAGES})
    examples = ROOT / "examples"
    for path in examples.rglob("*"):
        if path.is_file() and not path.name.startswith(".git") and path.name != "robot-letters":
            # The example letter's writer is data, run by python3.
            executable = os.access(path, os.X_OK) and path.suffix != ".py"
            mode = 0o755 if executable else 0o644
            files[DATA + "examples/" + path.relative_to(examples).as_posix()] = mode
    return files


def mode_of(text):
    """The permission bits of an ls-style mode such as -rwxr-xr-x."""
    bits = 0
    for char, bit in zip(text[1:], (0o400, 0o200, 0o100, 0o40, 0o20, 0o10, 0o4, 0o2, 0o1)):
        if char != "-":
            bits |= bit
    return bits


def check_contents(deb, failures):
    listing = run(["dpkg-deb", "-c", str(deb)]).stdout.decode()
    found = {}
    for line in listing.splitlines():
        mode, owner, _size, _date, _time, name = line.split(None, 5)
        name = name[2:] if name.startswith("./") else name
        if owner != "root/root":
            failures.append("%s belongs to %s" % (name, owner))
        if mode.startswith("d"):
            if mode_of(mode) != 0o755:
                failures.append("directory %s has mode %s" % (name, mode))
        else:
            found[name] = mode_of(mode)
    expected = expected_files()
    for name in sorted(set(expected) - set(found)):
        failures.append("the package lacks %s" % name)
    for name in sorted(set(found) - set(expected)):
        failures.append("the package holds %s, which it should not" % name)
    for name in sorted(set(found) & set(expected)):
        if found[name] != expected[name]:
            failures.append("%s has mode %o, not %o" % (name, found[name], expected[name]))


def check_unpacked(tree, failures):
    for packed, source in PAGES.items():
        # The page names the programs where the package puts them.
        text = (ROOT / "man" / source).read_bytes().replace(b"/usr/local/bin/", b"/usr/bin/")
        if gzip.decompress((tree / packed).read_bytes()) != text:
            failures.append("%s is not man/%s" % (packed, source))
    hook = (tree / DATA / "examples/binkd/after-session").read_text()
    if "\n/usr/libexec/nodeward/robot-letters " not in hook:
        failures.append("the packaged after-session does not run /usr/libexec/nodeward/robot-letters")
    changelog = gzip.decompress((tree / DOC / "changelog.Debian.gz").read_bytes()).decode()
    return changelog


@pytest.fixture(scope="module")
def package(pytestconfig):
    """The package that scripts/make-deb builds in the work directory, its
    control fields, and what make-deb wrote on standard error."""
    work = pathlib.Path(pytestconfig.getoption("work"))
    shutil.rmtree(work, ignore_errors=True)
    work.mkdir(parents=True)
    made = run([str(ROOT / "scripts" / "make-deb"), str(work), str(work / "build")])
    assert made.returncode == 0, "make-deb ended with status %d\n%s%s" % (
        made.returncode, made.stdout.decode(), made.stderr.decode())
    deb = pathlib.Path(made.stdout.decode().split()[-1])
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Description"):
        fields[name] = run(["dpkg-deb", "-f", str(deb), name]).stdout.decode().strip()
    return deb, fields, made.stderr.decode("utf-8", "replace")


def test_make_deb_does_not_warn(package):
    # dpkg-shlibdeps warns on standard error when it cannot read a program
    # or finds a library that the programs do not use.
    warnings = package[2]
    assert not warnings, "make-deb warns: %s" % warnings.strip()


def test_name_and_control_fields(package):
    deb, fields, _ = package
    arch = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
    assert deb.name == "nodeward_%s_%s.deb" % (fields["Version"], arch), (
        "package named %s for version %s" % (deb.name, fields["Version"]))
    assert fields["Package"] == "nodeward" and fields["Architecture"] == arch, fields
    # The programs need the C library alone; binkd makes the user whom the
    # logrotate rule names.
    depends = [part.split()[0] for part in fields["Depends"].split(", ")]
    assert depends == ["libc6", "binkd"], "Depends %r, not libc6 and binkd" % fields["Depends"]


def test_conffiles(package, tmp_path):
    deb = package[0]
    run(["dpkg-deb", "-e", str(deb), str(tmp_path)]).check_returncode()
    assert (tmp_path / "conffiles").read_text().split() == ["/etc/logrotate.d/nodeward"]


def test_contents_with_owner_and_mode(package):
    failures = []
    check_contents(package[0], failures)
    assert failures == []


def test_lintian_finds_no_error_or_warning(package):
    verdict = run(["lintian", "--display-info", str(package[0])])
    tags = [line for line in verdict.stdout.decode().splitlines() if re.match(r"[EWIXOP]: ", line)]
    for line in tags:
        print("lintian:", line)
    errors = [line for line in tags if line.startswith(("E: ", "W: "))]
    assert errors == [] and verdict.returncode == 0, (
        "lintian finds errors or warnings (status %d)" % verdict.returncode)


def test_packaged_files_and_programs(package):
    deb, fields, _ = package
    failures = []
    with tempfile.TemporaryDirectory(prefix="nodeward-deb-") as tmp:
        tree = pathlib.Path(tmp) / "tree"
        run(["dpkg-deb", "-x", str(deb), str(tree)]).check_returncode()
        changelog = check_unpacked(tree, failures)
        program = tree / "usr" / "bin" / "nodeward"
        usage = run([str(program)])
        if (usage.returncode, usage.stdout, usage.stderr) != (0, USAGE, b""):
            failures.append("usr/bin/nodeward alone gives %r" % usage)
        # One version: the banner's is the upstream part of the package's.
        banner = USAGE.splitlines()[0].decode()
        upstream = fields["Version"].rsplit("-", 1)[0]
        if not banner.endswith(" " + upstream):
            failures.append("banner %r, package version %s" % (banner, fields["Version"]))
        if not changelog.startswith("nodeward (%s) " % fields["Version"]):
            failures.append("changelog begins %r" % changelog.splitlines()[0])

        # The packaged example node, run through a link beside its files.
        node = pathlib.Path(tmp) / "node"
        shutil.copytree(tree / DATA / "examples" / "node", node)
        os.symlink(program, node / "nodeward")
        created = run(["./nodeward", "create"], cwd=str(node))
        if (created.returncode, created.stdout) != (0, b""):
            failures.append("create on the example node gives %r" % created)
        else:
            crc, records = parse_dat((node / "nodeward.dat").read_bytes())
            if (crc, [number for number, _ in records]) != (0, [1, 2, 3, 5]):
                failures.append("create wrote %r" % ((crc, records),))
        status = run(["./nodeward", "status"], cwd=str(node))
        if status.returncode != 0 or b"changed: send sends it" not in status.stdout:
            failures.append("status on the example node gives %r" % status)
        viewer = run([str(tree / "usr" / "bin" / "nodeward-msgview"), "--dat", "nodeward.dat"],
                     cwd=str(node))
        if viewer.returncode != 0:
            failures.append("nodeward-msgview --dat gives %r" % viewer)
    assert failures == []
