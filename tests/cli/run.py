#!/usr/bin/env python3
"""Runs one file of black-box cases against the built program: every case
test_NAME(node) gets a fresh harness.Node. A file that sets ONLY_ON to
"windows" or "posix" is skipped whole on the other build."""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "lib")]
import caserunner  # noqa: E402
import harness  # noqa: E402


def main():
    parser = caserunner.parser(jobs=16)
    parser.add_argument("--program", required=True)
    parser.add_argument("--wine", help="run the Windows build under this wine")
    args = parser.parse_args()

    platform = harness.Platform(args.program, args.wine)
    module = caserunner.load(args.cases)
    only = getattr(module, "ONLY_ON", None)
    if only and only != platform.name:
        return caserunner.skip_file("cases of the %s build only" % only)
    return caserunner.run(module, lambda: harness.Node(platform), args, platform.session())


if __name__ == "__main__":
    sys.exit(main())
