#!/usr/bin/env python3
"""Prepares the Wine prefix that the Windows cases share, once per build tree.

Usage: wineprefix.py WINE PREFIX"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

from wine import wine_command  # beside this file


def main():
    wine, prefix = sys.argv[1], pathlib.Path(sys.argv[2])
    if (prefix / "system.reg").exists() and (prefix / "drive_c" / "windows").is_dir():
        return 0
    env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml=")  # no Mono or Gecko installer
    env.pop("DISPLAY", None)
    # Output goes to a file: the Wine server that wineboot starts keeps it open.
    with tempfile.TemporaryFile() as log:
        done = subprocess.run(wine_command(wine, "wineboot", "--init"), env=env,
                              stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                              timeout=240)
        log.seek(0)
        output = log.read()
    # The registry reaches the disk when the server ends; wait for that.
    server = pathlib.Path(wine).with_name("wineserver")
    server = str(server) if server.exists() else shutil.which("wineserver")
    if server:
        subprocess.run([server, "-w"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    if done.returncode != 0 or not (prefix / "system.reg").exists():
        sys.stdout.write(output.decode("utf-8", "replace"))
        print("wineboot failed (status %d) for %s" % (done.returncode, prefix))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
