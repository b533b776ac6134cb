"""How the suites start Wine."""

import subprocess


# The address space of a Wine process is laid out at random, as every
# process's is, and about one start in some thousands finds a page taken that
# Wine needs at a fixed address: Wine gives up before the program runs, with
# status 1 and, under WINEDEBUG=-all, no word ("failed to map the shared user
# data"). With the layout fixed (setarch -R, of util-linux) every start
# finds its pages free; where the system refuses that (a container's filter
# of system calls may), Wine starts as it is.
def _fixed_layout():
    try:
        done = subprocess.run(["setarch", "-R", "true"], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return []
    return ["setarch", "-R"] if done.returncode == 0 else []


_FIXED_LAYOUT = _fixed_layout()

# Wine's own errors (err:) reach the run's standard error, so that a run that
# Wine could not start says why; a run of the program prints none.
WINE_RUN_DEBUG = "-all,err+all"


def wine_command(wine, *args):
    """The command line that starts wine with args, with the fixed layout."""
    return _FIXED_LAYOUT + [wine] + [str(a) for a in args]
