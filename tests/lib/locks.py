"""A file or directory that the program cannot change while a block runs."""

import contextlib
import os
import shutil
import subprocess

from caserunner import Skip


@contextlib.contextmanager
def locked(path):
    """path (a file's contents, or a directory's entries) cannot be changed
    while the block runs: immutable for root, whom permissions do not stop,
    read-only otherwise. Skips the case where root has no chattr."""
    directory = path.is_dir()
    root = os.geteuid() == 0
    if root:
        if shutil.which("chattr") is None or subprocess.run(
                ["chattr", "+i", str(path)], stderr=subprocess.DEVNULL).returncode != 0:
            raise Skip("no way to lock %s for root here (chattr)" % path.name)
    else:
        os.chmod(path, 0o555 if directory else 0o444)
    try:
        yield
    finally:
        if root:
            subprocess.run(["chattr", "-i", str(path)], stderr=subprocess.DEVNULL)
        os.chmod(path, 0o755 if directory else 0o644)
