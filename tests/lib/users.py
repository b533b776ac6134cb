"""Throwaway users for the cases that try what a run started as root does
with the files of another user. Only root can make them; elsewhere the cases
are skipped."""

import atexit
import os
import pwd
import shutil
import subprocess
import threading
import time

import pytest

from needs import missing

_lock = threading.Lock()
_made = {}


def _useradd(name):
    # Runs of other files at once may hold the lock of /etc/passwd.
    for _ in range(50):
        done = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                               "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", name],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if done.returncode == 0:
            return
        time.sleep(0.1)
    raise RuntimeError("useradd %s: %s" % (name, done.stderr.decode(errors="replace")))


def _userdel(name):
    for _ in range(50):
        if subprocess.run(["userdel", name], stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode in (0, 6):
            return
        time.sleep(0.1)


def throwaway_user(role="spool"):
    """An unprivileged user with a group of its own, made once per process and
    role and removed when the process ends. Skips the case unless it runs as
    root."""
    if os.geteuid() != 0:
        pytest.skip("only root can make a user and run as root against it")
    if shutil.which("useradd") is None:
        missing("useradd", "passwd")
    with _lock:
        if role not in _made:
            name = "nwt%s%d" % (role[:4], os.getpid())
            _useradd(name)
            atexit.register(_userdel, name)
            _made[role] = pwd.getpwnam(name)
        return _made[role]


def give(user, *paths, mode=None):
    """Gives paths to user and its group (with mode, when given)."""
    for p in paths:
        os.chown(p, user.pw_uid, user.pw_gid, follow_symlinks=False)
        if mode is not None:
            os.chmod(p, mode)


def as_user(user):
    """Keywords for subprocess that run a command as user."""
    return dict(user=user.pw_uid, group=user.pw_gid, extra_groups=[])
