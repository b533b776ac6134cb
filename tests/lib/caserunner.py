"""Runs one file of test cases and reports each case as passed, failed or
skipped.

Every function test_NAME(fixture) in the file is a case and gets a fresh
fixture (an object with a cleanup() method) of the runner's kind. A case
marked with @table(rows) runs once for each row, as test_NAME[row], with the
row's values after the fixture. The cases run side by side, because a
failure case of the program waits out its error signal.

A case that cannot run here raises Skip: it is reported as skipped, never as
passed; one whose tool is missing raises Missing, which fails under CI, as a
suite whose tool is missing does (scripts/missing-suite). The exit status is 1 when a case failed or there was none to run,
SKIPPED when every case was skipped (CTest is told so by SKIP_RETURN_CODE),
and 0 otherwise."""

import argparse
import concurrent.futures
import contextlib
import importlib.util
import os
import time
import traceback

SKIPPED = 77


class Skip(Exception):
    """Raised by a case that cannot run on this build or machine; the reason
    is printed with the case's name."""


class Missing(Skip):
    """Raised by a case whose tool is not installed: skipped, except under CI
    (CI=true), where every case must run and this one fails."""

    def __init__(self, tool, package):
        super().__init__("it needs %s, from the Debian package %s" % (tool, package))


def table(*rows):
    """Marks a case that runs once for each row of values: rows given one by
    one (a tuple, or a single value), named by their values; or one dict of
    rows, named by their keys."""
    if len(rows) == 1 and isinstance(rows[0], dict):
        named = list(rows[0].items())
    else:
        named = [(None, row) for row in rows]

    def mark(fn):
        fn.rows = [(label, row if isinstance(row, tuple) else (row,)) for label, row in named]
        return fn
    return mark


def parser(jobs):
    """The command line every runner shares; a runner adds its own options."""
    p = argparse.ArgumentParser()
    p.add_argument("--jobs", type=int, default=jobs)
    p.add_argument("-k", help="only cases whose name holds this text")
    p.add_argument("cases", help="the file of cases")
    return p


def load(path):
    spec = importlib.util.spec_from_file_location("cases", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def cases_of(module, only=None):
    """(name, function, row values) of every case of module, in file order."""
    found = []
    for name, fn in vars(module).items():
        if not name.startswith("test_") or not callable(fn):
            continue
        for label, row in getattr(fn, "rows", [("", ())]):
            if label is None:
                label = ", ".join(repr(v) for v in row)
            full = name + ("[%s]" % label if label else "")
            if not only or only in full:
                found.append((full, fn, row))
    return found


def skip_file(reason):
    """Reports that nothing of the file runs here; the status to exit with."""
    print("skipped: %s" % reason)
    return SKIPPED


def run(module, make_fixture, args, session=None):
    """Runs the cases of module selected by args; returns the exit status."""
    cases = cases_of(module, args.k)

    def run_one(case):
        name, fn, row = case
        fixture = make_fixture()
        started = time.monotonic()
        try:
            fn(fixture, *row)
            outcome = None, None
        except Missing as missing:
            if os.environ.get("CI") == "true":
                outcome = "CI runs every case, but %s\n" % missing, None
            else:
                outcome = None, str(missing)
        except Skip as skip:
            outcome = None, str(skip)
        except Exception:
            outcome = traceback.format_exc(), None
        finally:
            fixture.cleanup()
        return (name,) + outcome + (time.monotonic() - started,)

    failed = skipped = 0
    with session or contextlib.nullcontext(), \
            concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, error, skip, seconds in pool.map(run_one, cases):
            if error:
                failed += 1
                print("FAIL %s (%.2fs)\n%s" % (name, seconds, error))
            elif skip:
                skipped += 1
                print("skipped %s: %s" % (name, skip))
            else:
                print("ok   %s (%.2fs)" % (name, seconds))
    passed = len(cases) - failed - skipped
    print("%d of %d cases passed, %d failed, %d skipped" % (passed, len(cases), failed, skipped))
    if failed or not cases:
        return 1
    return SKIPPED if skipped == len(cases) else 0
