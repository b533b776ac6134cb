"""A file or directory that the program cannot change while a block runs."""

import contextlib
import os
import shutil
import subprocess

import pytest

from needs import missing


@contextlib.contextmanager
def locked(path):
    """path (a file's contents, or a directory's entries) cannot be changed
    while the block runs: immutable for root, whom permissions do not stop,
    read-only otherwise. Skips the case where root cannot lock it."""
    directory = path.is_dir()
    root = os.geteuid() == 0
    if root:
        if shutil.which("chattr") is None:
            missing("chattr", "e2fsprogs")
        if subprocess.run(["chattr", "+i", str(path)], stderr=subprocess.DEVNULL).returncode:
            pytest.skip("the file system here takes no immutable flag (chattr +i)")
    else:
        os.chmod(path, 0o555 if directory else 0o444)
    try:
        yield
    finally:
        if root:
            subprocess.run(["chattr", "-i", str(path)], stderr=subprocess.DEVNULL)
        os.chmod(path, 0o755 if directory else 0o644)
