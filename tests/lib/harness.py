"""A temporary node for black-box tests of the built program.

Each Node is a directory holding the program (a link named nodeward, or
nodeward.exe for the Windows build), its configuration beside it and a netmail
directory. Paths handed to the program go through native(), which writes
them in the program's own form (Z:\\... under Wine)."""

import contextlib
import os
import pathlib
import shutil
import subprocess
import tempfile

import pytest

from fidofiles import parse_msg
from wine import WINE_RUN_DEBUG, wine_command

BANNER = b"Nodeward point roll keeper 1.0\n"
USAGE = (BANNER
         + b"Usage:  nodeward  create       - create datafiles\n"
         + b"        nodeward  send         - send point-list to PC\n"
         + b"        nodeward  check msg    - add point from msg file\n"
         + b"        nodeward  status       - show points and segment\n"
         + b"        nodeward  resend       - send point-list again\n"
         + b"        nodeward  seen N [day] - record point's letter of day\n")


def tone_can_sound():
    """Whether the error signal sounds when the program runs as this process
    does: only where the run has a terminal, a person to hear it. The program
    under Wine has a console exactly when Wine has a terminal."""
    try:
        os.close(os.open("/dev/tty", os.O_WRONLY | os.O_NOCTTY))
        return True
    except OSError:
        return False


def posix_only(node, reason):
    """Skips a case on the Windows build, saying why it cannot run there."""
    if node.platform.windows:
        pytest.skip(reason)


class Result:
    def __init__(self, status, out, err):
        self.status = status
        self.out = out
        self.err = err

    def __repr__(self):
        return "Result(status=%r, out=%r, err=%r)" % (self.status, self.out, self.err)


class Platform:
    """How the program under test is started and how it names files."""

    def __init__(self, program, wine=None):
        self.program = os.path.abspath(program)
        self.wine = wine
        self.windows = wine is not None
        self.name = "windows" if self.windows else "posix"
        self.cfg_ext = "CFG" if self.windows else "cfg"
        self.dat_ext = "DAT" if self.windows else "dat"
        self.serial_ext = "SID" if self.windows else "sid"
        self.lock_ext = "LCK" if self.windows else "lck"

    @contextlib.contextmanager
    def session(self):
        """Holds the program's system ready while the cases of a file run.

        The first Wine process of a prefix starts the Wine server and the
        prefix's system processes, and they inherit its standard output: a
        case whose run started them would wait for them to end before it
        sees the end of its output. So one idle console (cmd reading a pipe
        that stays open) starts them with no output to hold, and keeps them
        up until the cases are done; otherwise they would stop whenever no
        program runs, and the next start would pay for starting them again."""
        if not self.windows:
            yield
            return
        env = dict(os.environ, WINEDEBUG="-all")
        env.pop("DISPLAY", None)
        quiet = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
        keeper = subprocess.Popen(wine_command(self.wine, "cmd"), stdin=subprocess.PIPE, **quiet)
        try:
            # Returns once the server and the system processes are up.
            subprocess.run(wine_command(self.wine, "cmd", "/c", "exit"),
                           stdin=subprocess.DEVNULL, timeout=120, **quiet)
            yield
        finally:
            keeper.stdin.close()  # cmd ends at the end of its input
            try:
                keeper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                keeper.kill()
                keeper.wait()

    def native(self, path):
        path = str(path)
        if self.windows and path.startswith("/"):
            return "Z:" + path.replace("/", "\\")
        return path

    def dir_native(self, path):
        """A directory as a configuration gives it: with its separator."""
        return self.native(path) + ("\\" if self.windows else "/")


class Node:
    def __init__(self, platform, name="nodeward"):
        self.platform = platform
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="nodeward-"))
        self.name = name
        if platform.windows:
            self.exe = self.dir / (name + ".exe")
            shutil.copy(platform.program, self.exe)
        else:
            self.exe = self.dir / name
            os.symlink(platform.program, self.exe)
        self.cfg_path = self.dir / (name + "." + platform.cfg_ext)
        self.dat_path = self.dir / (name + "." + platform.dat_ext)
        # Where a run leaves its last message serial for the next one.
        self.serial_path = self.dir / (name + "." + platform.serial_ext)
        # The lock file of the register, made by the first command that writes.
        self.lock_path = self.dir / (name + "." + platform.lock_ext)
        self.netmail = self.dir / "netmail"
        self.netmail.mkdir()

    def native(self, path):
        return self.platform.native(path)

    def write_cfg(self, text):
        """Writes the configuration; lines end in CR LF, as a text file does."""
        if isinstance(text, str):
            text = text.encode("latin-1")
        self.cfg_path.write_bytes(text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))

    def basic_cfg(self, *extra, addr="2:345/67"):
        """A working configuration for node addr, with extra lines after it."""
        lines = ["ADDR " + addr, "NMAIL " + self.native(self.netmail)] + list(extra)
        self.write_cfg("\n".join(lines) + "\n")

    def dat(self):
        return self.dat_path.read_bytes()

    def messages(self):
        """The stored messages in the netmail directory, by number."""
        found = {}
        for p in self.netmail.iterdir():
            if p.suffix.lower() == ".msg" and p.stem.isdigit():
                found[int(p.stem)] = parse_msg(p.read_bytes())
        return dict(sorted(found.items()))

    def run(self, *args, cwd=None, argv0=None, env=None, timeout=60, exe=None, detached=False):
        """Runs the program with args in cwd (the node directory by default).
        detached runs it in a session of its own, with no terminal, as cron
        or a daemon's hook would.
        exe starts another file of the program (a copy under another name);
        argv0 sets argument 0 on POSIX, where the program may be found by it.
        Under Wine the program learns its path from the system, so argv0 has
        no meaning there; the console's CR LF line ends come back as LF."""
        exe = str(exe or self.exe)
        if self.platform.windows:
            command = wine_command(self.platform.wine, exe, *args)
            full_env = dict(os.environ, WINEDEBUG=WINE_RUN_DEBUG)
            full_env.pop("DISPLAY", None)
        else:
            command = [argv0 or exe] + [str(a) for a in args]
            full_env = dict(os.environ)
        if env:
            full_env.update(env)
        done = subprocess.run(command, cwd=str(cwd or self.dir), env=full_env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              stdin=subprocess.DEVNULL, timeout=timeout,
                              start_new_session=detached,
                              executable=exe if argv0 and not self.platform.windows else None)
        out, err = done.stdout, done.stderr
        if self.platform.windows:
            out = out.replace(b"\r\n", b"\n")
            err = err.replace(b"\r\n", b"\n")
        return Result(done.returncode, out, err)

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)
