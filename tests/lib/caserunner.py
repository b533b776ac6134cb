"""Runs one file of test cases and reports each case as passed, failed or
skipped.

Every function test_NAME(fixture) in the file is a case and gets a fresh
fixture (an object with a cleanup() method) of the runner's kind. A case
marked with @table(rows) runs once for each row, as test_NAME[row], with the
row's values after the fixture. The cases run side by side, because a
failure case of the program waits out its error signal.

A case that cannot run here raises Skip: it is reported as skipped, never as
passed. The exit status is 1 when a case failed or there was none to run,
SKIPPED when every case was skipped (CTest is told so by SKIP_RETURN_CODE),
and 0 otherwise."""

import argparse
import concurrent.futures
import contextlib
import importlib.util
import time
import traceback

SKIPPED = 77


class Skip(Exception):
    """Raised by a case that cannot run on this build or machine; the reason
    is printed with the case's name."""


def table(*rows):
    """Marks a case that runs once for each row of values."""
    def mark(fn):
        fn.rows = [row if isinstance(row, tuple) else (row,) for row in rows]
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
        for row in getattr(fn, "rows", [()]):
            label = name + ("[%s]" % ", ".join(repr(v) for v in row) if row else "")
            if not only or only in label:
                found.append((label, fn, row))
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
