"""The error signal sounds only where a person can hear it: when the run has a
terminal. Without one (cron, a tosser's hook that a daemon started, as root
too, who could still sound the console) every failure is reported at once;
on a terminal each failure still waits out the 1.43 seconds of its signal."""

import errno
import os
import pty
import time

import harness

SIGNAL_SECONDS = 1.43
BAD_LINES = 20


def bad_configuration(node, count):
    """A configuration that create accepts after one warning for each of
    count lines that match no keyword."""
    node.basic_cfg(*["Bogus line %d" % n for n in range(count)])


def run_on_terminal(node, *args):
    """Runs the program with a pseudo-terminal as its controlling terminal
    and its standard streams: (status, output, seconds)."""
    if node.platform.windows:
        command = harness.wine_command(node.platform.wine, node.exe)
        env = dict(os.environ, WINEDEBUG="-all")
        env.pop("DISPLAY", None)
    else:
        command = [str(node.exe)]
        env = dict(os.environ)
    command += [str(a) for a in args]
    started = time.monotonic()
    pid, master = pty.fork()
    if pid == 0:  # the child, in a session whose terminal is the pty
        try:
            os.chdir(str(node.dir))
            os.execvpe(command[0], command, env)
        finally:
            os._exit(127)
    output = b""
    try:
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError as error:
                if error.errno == errno.EIO:  # the terminal's last user is gone
                    break
                raise
            if not chunk:
                break
            output += chunk
    finally:
        os.close(master)
    _, status = os.waitpid(pid, 0)
    return os.waitstatus_to_exitcode(status), output, time.monotonic() - started


def test_no_terminal_no_wait(node):
    # Twenty bad lines and one of a megabyte, which the reading takes in
    # pieces of 2048 bytes with a warning each: some 530 signals.
    bad_configuration(node, BAD_LINES)
    with node.cfg_path.open("ab") as cfg:
        cfg.write(b"x" * (1 << 20) + b"\r\n")
    started = time.monotonic()
    result = node.run("create", detached=True)
    seconds = time.monotonic() - started
    assert result.status == 0, result
    lines = result.out.splitlines()
    assert lines[:BAD_LINES] == [b"Invalid string Bogus line %d" % n for n in range(BAD_LINES)]
    assert len(lines) > BAD_LINES + 500, len(lines)
    # A run that waited out even a few signals would take far longer.
    assert seconds < 4 * SIGNAL_SECONDS, seconds


def test_terminal_hears_every_signal(node):
    bad_configuration(node, 2)
    status, output, seconds = run_on_terminal(node, "create")
    assert status == 0, (status, output)
    if not node.platform.windows:  # Wine draws its console with escapes of its own
        assert output.replace(b"\a", b"") == (
            b"Invalid string Bogus line 0\r\nInvalid string Bogus line 1\r\n"), output
    assert seconds >= 2 * SIGNAL_SECONDS, seconds
