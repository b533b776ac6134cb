"""The error signal where nothing can sound: with no speaker, no console and
no controlling terminal (as under cron or a tosser's hook) a failure is
reported without waiting out the 1.43 seconds of the signal."""

import inspect
import os
import shutil
import subprocess
import sys
import time

import harness

SIGNAL_SECONDS = 1.43


def without_devices():
    """The command prefix that runs a program in a session of its own, with
    no controlling terminal; as root, also as the user nobody, who may open
    neither the console nor the speaker."""
    prefix = ["setsid", "--wait"]
    if os.geteuid() == 0:
        prefix += ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    return prefix


def test_failure_without_a_tone_device_returns_at_once(node):
    harness.posix_only(node, "the Windows build plays the signal with Beep and Sleep")
    if not shutil.which("setsid") or (os.geteuid() == 0 and not shutil.which("setpriv")):
        raise harness.Skip("setsid or setpriv (util-linux) missing")
    prefix = without_devices()
    # The same search for a device, made as the program will be run; the
    # probe carries its own code, so that it reads no file of the tree.
    probe_code = ("import os, pathlib\n" + inspect.getsource(harness.tone_can_sound)
                  + "\nclass Build:\n    windows = False\nprint(tone_can_sound(Build()))\n")
    probe = subprocess.run(prefix + [sys.executable, "-c", probe_code], cwd="/",
                           stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, check=True)
    if probe.stdout.strip() != b"False":
        raise harness.Skip("a tone device is reachable even without a terminal")
    # A copy that the user nobody may run, in a directory it may read.
    node.dir.chmod(0o755)
    program = node.dir / "quiet"
    shutil.copy(node.platform.program, program)
    program.chmod(0o755)
    started = time.monotonic()
    done = subprocess.run(prefix + [str(program), "send"], cwd=str(node.dir),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=60)
    seconds = time.monotonic() - started
    assert (done.returncode, done.stdout, done.stderr) == (
        1, b"Can not open config %s\n" % bytes(node.dir / "quiet.cfg"), b""), done
    assert seconds < SIGNAL_SECONDS / 2, seconds
