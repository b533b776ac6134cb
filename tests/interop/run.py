#!/usr/bin/env python3
"""Runs one file of interoperability cases: every case test_NAME(peer) gets
a fresh crashmail node (peer.Peer) in its own directory."""

import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent
sys.path[:0] = [str(HERE), str(HERE.parent / "lib")]
import caserunner  # noqa: E402
import peer  # noqa: E402


def main():
    parser = caserunner.parser(jobs=8)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--crashmail", required=True)
    parser.add_argument("--crashwrite", required=True)
    parser.add_argument("--nodeward", help="the program, for cases that run it")
    args = parser.parse_args()

    tools = peer.Tools(args.probe, args.crashmail, args.crashwrite, args.nodeward)
    return caserunner.run(caserunner.load(args.cases), lambda: peer.Peer(tools), args)


if __name__ == "__main__":
    sys.exit(main())
