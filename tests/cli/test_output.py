"""Output that cannot be written fails the run: what the program prints is
what it tells the SysOp, so a run whose standard output is a full disk, or
was closed when it started, ends with status 1 whatever its work did, and
the log (for the commands that keep one) says so. A standard output closed
at start is never taken over by a file the run opens: no file of the node
receives the lines meant for the SysOp."""

import os
import pathlib
import subprocess

import pytest

from fidofiles import dat, point_line
from letters import put_letter
from wine import WINE_RUN_DEBUG, wine_command


def viewer(node):
    program = pathlib.Path(node.platform.program)
    return program.with_name("nodeward-msgview" + program.suffix)


def log_cfg(node, *extra):
    node.basic_cfg("LOG " + node.native(node.dir / "nodeward.log"), "Point 5 Secret", *extra)


def _usage(node):
    return node.exe, []


def _status(node):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5))
    node.basic_cfg("PL " + node.native(node.dir / "pl.txt"), "SPL seg.txt", "Point 5 Secret")
    node.dat_path.write_bytes(dat(0, [(5, 0)]))
    return node.exe, ["status"]


def _create_warning(node):
    log_cfg(node, "Bogus line")
    return node.exe, ["create"]


def _unreadable_letter(node):
    log_cfg(node)
    return node.exe, ["check", "missing.msg"]


def _viewer(node):
    return viewer(node), [node.native(put_letter(node, "Secret"))]


# (what runs, its status when its output is kept, whether it keeps a log)
CASES = [
    ("usage", _usage, 0, False),
    ("status", _status, 0, False),
    ("create with a warning", _create_warning, 0, True),
    ("check of a missing letter", _unreadable_letter, 1, True),
    ("viewer", _viewer, 0, False),
]


def run_to(node, exe, args, stdout):
    """Runs exe with args, its standard output `stdout`: a file object, or
    None for a standard output closed at start; its status."""
    if node.platform.windows:
        command = wine_command(node.platform.wine, exe, *args)
        env = dict(os.environ, WINEDEBUG=WINE_RUN_DEBUG)
        env.pop("DISPLAY", None)
    else:
        command = [str(exe)] + args
        env = dict(os.environ)
    closed = stdout is None
    done = subprocess.run(command, cwd=str(node.dir), env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL if closed else stdout,
                          stderr=subprocess.PIPE, timeout=60,
                          preexec_fn=(lambda: os.close(1)) if closed else None)
    return done.returncode


def node_files(node, exe):
    return {p: p.read_bytes() for p in node.dir.rglob("*")
            if p.is_file() and not p.is_symlink() and p != exe}


@pytest.mark.parametrize("where", ["full disk", "closed"])
@pytest.mark.parametrize("name, prepare, status, logs", CASES, ids=[row[0] for row in CASES])
def test_lost_output_fails_the_run(node, name, prepare, status, logs, where):
    exe, args = prepare(node)
    before = node_files(node, exe)
    kept = node.run(*args, exe=exe)
    assert kept.status == status and kept.out, kept
    printed = {line for line in kept.out.splitlines() if line}
    log = node.dir / "nodeward.log"
    if log.exists():
        log.unlink()
    for path in node.dir.rglob("*"):
        if path.is_file() and not path.is_symlink() and path not in before and path != exe:
            path.unlink()  # what the run made, made again below
    for path, data in before.items():
        path.write_bytes(data)
    if where == "closed":
        got = run_to(node, exe, args, None)
    else:
        with open("/dev/full", "wb") as full:
            got = run_to(node, exe, args, full)
    assert got == 1, (name, where)
    # No file of the node took a line meant for standard output.
    for path, data in node_files(node, exe).items():
        lines = {line.rstrip(b"\r") for line in data.splitlines()}
        assert not lines & printed, (path, lines & printed)
    if logs:
        failures = [line.split(b": ", 1)[1] for line in log.read_bytes().splitlines()
                    if line.startswith(b"!")]
        assert failures[-1].startswith(b"Can not write standard output"), failures
