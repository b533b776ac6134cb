"""Files that are no regular files, or cannot be read. Whatever stands where
the program reads or replaces a file (a FIFO, a device, a directory) is
refused at once with a line naming it: no run waits on it, and nothing is
written. A file that cannot be read to its end (an I/O error, no permission)
fails the run, the letter and every file kept as they were: a read error is
never taken for the end of the file, nor a data file that is there for a
missing one."""

import os

import pytest

from fidofiles import dat
from harness import USAGE, posix_only
from ready_node import OLD_DAY, node_for, state
from users import give, throwaway_user

# What stands in for a file, and how it is put at a path.
STAND_INS = {
    "directory": lambda path: os.mkdir(path),
    "FIFO": lambda path: os.mkfifo(path),
    "/dev/zero": lambda path: os.symlink("/dev/zero", path),
    "/dev/urandom": lambda path: os.symlink("/dev/urandom", path),
}

# Reading /proc/self/mem from its start fails with EIO: a file that opens as
# a regular one and gives a read error at its first block.
READ_ERROR = "/proc/self/mem"


def reason(kind):
    return b"Is a directory" if kind == "directory" else b"not a regular file"


# Each file the program reads or replaces: the command that meets it and the
# path it lies at.
ROLES = {
    "configuration": ("create", lambda node: node.cfg_path),
    "data file": ("check", lambda node: node.dat_path),
    "serial file": ("check", lambda node: node.serial_path),
    "lock file": ("check", lambda node: node.lock_path),
    "point list": ("send", lambda node: node.dir / "pl.txt"),
    "segment": ("send", lambda node: node.dir / "seg.txt"),
    "letter": ("check", lambda node: node.dir / "letter.msg"),
    "log": ("check", lambda node: node.dir / "node.log"),
}


def place(node, path, put):
    if path.exists() or path.is_symlink():
        path.unlink()
    put(path)


@pytest.mark.parametrize("role, kind", [(role, kind) for role in ROLES for kind in STAND_INS])
def test_what_is_no_regular_file_is_refused_at_once(node, role, kind):
    if kind != "directory":
        posix_only(node, "FIFOs and these devices are the POSIX build's")
    command, path_of = ROLES[role]
    args = node_for(node, command)
    path = path_of(node)
    if role == "log":
        with open(node.cfg_path, "ab") as cfg:
            cfg.write(b"LOG %s\r\n" % node.native(path).encode())
    place(node, path, STAND_INS[kind])
    before = state(node)
    # A run that opened a FIFO or read a device to its end would wait out
    # the timeout.
    result = node.run(*args, timeout=20)
    if role == "log":
        # The log's trouble costs one line; the letter is answered.
        said = b"Can not open log %s: %s\n" % (node.native(path).encode(), reason(kind))
        assert (result.status, result.out) == (0, said), result
        assert len(node.messages()) == 1 and not (node.dir / "letter.msg").exists()
        return
    if role == "letter":
        said = b"Can not read message %s: %s\n" % (node.native(path).encode(), reason(kind))
        assert (result.status, result.out) == (1, said + USAGE), result
    else:
        said = b"%s is not a regular file\n" % node.native(path).encode()
        assert (result.status, result.out) == (1, said), result
    assert state(node) == before
    assert os.path.lexists(path) and (kind != "directory" or not os.listdir(path))


# The files that the configuration names, by its keyword, and the command
# that meets them.
NAMED_BY_CONFIGURATION = {"point list": ("PL", "send"), "segment": ("SPL", "send"),
                          "log": ("LOG", "check")}


@pytest.mark.parametrize("role", NAMED_BY_CONFIGURATION)
def test_the_null_device_named_by_the_configuration_is_refused(node, role):
    keyword, command = NAMED_BY_CONFIGURATION[role]
    device = "NUL" if node.platform.windows else "/dev/null"
    args = node_for(node, command)
    lines = [line for line in node.cfg_path.read_bytes().split(b"\r\n")
             if line and not line.startswith(keyword.encode() + b" ")]
    node.write_cfg(b"\n".join(lines + [b"%s %s" % (keyword.encode(), device.encode())]) + b"\n")
    before = state(node)
    result = node.run(*args, timeout=20)
    if role == "log":
        said = b"Can not open log %s: not a regular file\n" % device.encode()
        assert (result.status, result.out) == (0, said), result
        return
    assert (result.status, result.out) == (1, b"%s is not a regular file\n" % device.encode()), result
    assert state(node) == before


# Each file whose read error fails the run: the command, where the file
# stands, and the line that run must print.
READ_FAILURES = {
    "configuration": ("create", lambda node: node.cfg_path, b"Can not read config %s\n"),
    "data file, check": ("check", lambda node: node.dat_path, b"Can not read DAT file %s\n"),
    "data file, create": ("create", lambda node: node.dat_path, b"Can not read DAT file %s\n"),
    "data file, send": ("send", lambda node: node.dat_path, b"Can not read DAT file %s\n"),
    "data file, status": ("status", lambda node: node.dat_path, b"Can not read DAT file %s\n"),
    "point list": ("send", lambda node: node.dir / "pl.txt", b'Can not read "PL" file %s\n'),
    "point list, status": ("status", lambda node: node.dir / "pl.txt",
                           b'Can not read "PL" file %s\n'),
    "letter": ("check", lambda node: node.dir / "letter.msg",
               b"Can not read message %s: Input/output error\n" + USAGE),
}


@pytest.mark.parametrize("role", READ_FAILURES)
def test_read_error_fails_the_run_and_keeps_everything(node, role):
    posix_only(node, "the read error comes from a Linux file")
    command, path_of, said = READ_FAILURES[role]
    args = node_for(node, command)
    path = path_of(node)
    place(node, path, lambda p: os.symlink(READ_ERROR, p))
    before = state(node)
    result = node.run(*args, timeout=20)
    assert (result.status, result.out) == (1, said % node.native(path).encode()), result
    # The segment at SPL, the data file's days and checksum, the letter.
    assert state(node) == before


@pytest.mark.parametrize("command", ["check", "create"])
def test_data_file_without_permission_is_not_taken_for_a_missing_one(node, command):
    posix_only(node, "the Windows build reads a file whatever its mode")
    args = node_for(node, command)
    log = node.dir / "node.log"
    with open(node.cfg_path, "ab") as cfg:
        cfg.write(b"LOG %s\r\n" % str(log).encode())
    old = node.dat()
    before = state(node)
    if os.geteuid() == 0:
        # Root reads any file; a run as root takes on the owner of the node's
        # directory, and that user may not read root's data file.
        user = throwaway_user()
        give(user, node.dir, node.netmail, *[p for p in node.dir.iterdir() if p != node.dat_path])
        os.chmod(node.dat_path, 0o600)
    else:
        os.chmod(node.dat_path, 0)
    result = node.run(*args)
    os.chmod(node.dat_path, 0o644)
    said = "Can not read DAT file %s" % node.dat_path
    assert (result.status, result.out) == (1, said.encode() + b"\n"), result
    assert node.dat() == old == dat(0, [(5, OLD_DAY)]) and node.messages() == {}
    # The log has the reason.
    logged = log.read_text()
    assert "] %s: %s: Permission denied\n" % (command, said) in logged, logged
    after = state(node)
    del after[log.name]
    assert after == before  # the letter among them
