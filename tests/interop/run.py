#!/usr/bin/env python3
"""Runs one file of interoperability cases. Every function test_NAME(peer) in
the file gets a fresh crashmail node (peer.Peer) in its own directory."""

import argparse
import concurrent.futures
import importlib.util
import pathlib
import sys
import time
import traceback

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import peer  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--crashmail", required=True)
    parser.add_argument("--crashwrite", required=True)
    parser.add_argument("--nodeward", help="the program, for cases that run it")
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("-k", help="only cases whose name holds this text")
    parser.add_argument("cases")
    args = parser.parse_args()

    tools = peer.Tools(args.probe, args.crashmail, args.crashwrite, args.nodeward)
    module_spec = importlib.util.spec_from_file_location("cases", args.cases)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    tests = [(name, fn) for name, fn in vars(module).items()
             if name.startswith("test_") and callable(fn) and (not args.k or args.k in name)]

    def run_one(item):
        name, fn = item
        node = peer.Peer(tools)
        started = time.monotonic()
        try:
            fn(node)
            return name, None, time.monotonic() - started
        except Exception:
            return name, traceback.format_exc(), time.monotonic() - started
        finally:
            node.cleanup()

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name, error, seconds in pool.map(run_one, tests):
            if error:
                failed += 1
                print("FAIL %s (%.2fs)\n%s" % (name, seconds, error))
            else:
                print("ok   %s (%.2fs)" % (name, seconds))
    print("%d of %d cases passed" % (len(tests) - failed, len(tests)))
    return 1 if failed or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
