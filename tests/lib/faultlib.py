"""Helpers of the fault tests: a small full disk or a read-only one, a
point's letter, and the listing of a directory with the bytes of every file
in it."""

import contextlib
import os
import pathlib
import subprocess

from fidofiles import msg


def is_root():
    return os.geteuid() == 0


@contextlib.contextmanager
def full_disk(path, size="64k"):
    """A tmpfs of the given size mounted at path (root only); yields a
    function that fills it to the last byte with a file named .filler."""
    path = pathlib.Path(path)
    path.mkdir()
    # Root's own directory, as the node's are: a tmpfs is open to every user
    # by default, and a run as root uses nothing there.
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=755" % size, "tmpfs", str(path)],
                   check=True)

    def fill():
        with open(path / ".filler", "wb", buffering=0) as f:
            block = b"\xee" * 4096
            try:
                while True:
                    f.write(block)
            except OSError:
                pass
            try:
                while True:
                    f.write(b"\xee")
            except OSError:
                pass
    try:
        yield fill
    finally:
        subprocess.run(["umount", "-l", str(path)], check=False)
        path.rmdir()


@contextlib.contextmanager
def read_only_disk(path):
    """A small tmpfs mounted at path (root only); yields a function that
    mounts it read-only from then on, with what was put there kept."""
    path = pathlib.Path(path)
    path.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=755", "tmpfs", str(path)],
                   check=True)

    def seal():
        subprocess.run(["mount", "-o", "remount,ro", str(path)], check=True)
    try:
        yield seal
    finally:
        subprocess.run(["umount", "-l", str(path)], check=False)
        path.rmdir()


def can_mount():
    """True when a tmpfs can be mounted here (root with the right to mount)."""
    if not is_root():
        return False
    probe = pathlib.Path("/tmp/nodeward-mount-probe-%d" % os.getpid())
    try:
        with full_disk(probe):
            return True
    except (subprocess.CalledProcessError, OSError):
        return False


def snapshot(directory):
    """{name: bytes} of the files in directory, .filler left out."""
    found = {}
    for p in pathlib.Path(directory).iterdir():
        if p.name != ".filler" and p.is_file() and not p.is_symlink():
            found[p.name] = p.read_bytes()
    return found


def letter(subject="Secret", point=5, msgid="2:345/67.5 1234abcd", from_name="Point Five"):
    """A letter of point `point` of 2:345/67 to the robot, as a tosser stores it."""
    text = b"\x01INTL 2:345/67 2:345/67\r"
    if point:
        text += b"\x01FMPT %d\r" % point
    text += b"\x01MSGID: " + msgid.encode() + b"\r\x01PID: GoldED+/LNX 1.1.5\rHello.\r\0"
    return msg(from_name=from_name, to_name="Roll Keeper", subject=subject, orig=(345, 67),
               dest=(345, 67), attribute=0x0001, text=text)
