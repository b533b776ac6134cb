#!/usr/bin/env python3
"""Runs one file of black-box cases against the built program.

Every function test_NAME(node) in the file gets a fresh Node. The cases run
side by side, because a failure case waits out the 1.43-second error signal."""

import argparse
import concurrent.futures
import importlib.util
import pathlib
import sys
import time
import traceback

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import harness  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine", help="run the Windows build under this wine")
    parser.add_argument("--jobs", type=int, default=16)
    parser.add_argument("-k", help="only cases whose name holds this text")
    parser.add_argument("cases")
    args = parser.parse_args()

    platform = harness.Platform(args.program, args.wine)
    module_spec = importlib.util.spec_from_file_location("cases", args.cases)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    tests = [(name, fn) for name, fn in vars(module).items()
             if name.startswith("test_") and callable(fn) and (not args.k or args.k in name)]
    only = getattr(module, "ONLY_ON", None)
    if only and only != ("windows" if platform.windows else "posix"):
        print("cases of %s only; not run here" % only)
        return 0

    def run_one(item):
        name, fn = item
        node = harness.Node(platform)
        started = time.monotonic()
        try:
            fn(node)
            return name, None, None, time.monotonic() - started
        except harness.Skip as skip:
            return name, None, str(skip), time.monotonic() - started
        except Exception:
            return name, traceback.format_exc(), None, time.monotonic() - started
        finally:
            node.cleanup()

    failed = skipped = 0
    with platform.session(), concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, error, skip, seconds in pool.map(run_one, tests):
            if error:
                failed += 1
                print("FAIL %s (%.2fs)\n%s" % (name, seconds, error))
            elif skip:
                skipped += 1
                print("skip %s: %s" % (name, skip))
            else:
                print("ok   %s (%.2fs)" % (name, seconds))
    print("%d of %d cases passed%s" % (len(tests) - failed - skipped, len(tests),
                                       ", %d skipped" % skipped if skipped else ""))
    return 1 if failed or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
