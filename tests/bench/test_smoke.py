"""make bench's tools at tiny sizes: the input generator and the runner work,
and the awk peer and the floor write the same segment bytes as send. The
measurements themselves are `make bench`.

Options: --program PROGRAM (nodeward_floor is looked for beside it) and
--work DIR, where the inputs are kept."""

import pathlib

import pytest

import run as bench  # bench/run.py


@pytest.fixture(scope="module")
def program(pytestconfig):
    return pathlib.Path(pytestconfig.getoption("program")).resolve()


@pytest.fixture(scope="module")
def work(pytestconfig, program):
    made = pathlib.Path(pytestconfig.getoption("work") or program.parent / "bench-smoke").resolve()
    made.mkdir(parents=True, exist_ok=True)
    return made


@pytest.mark.parametrize("name, active", [("smoke-all", 1.0), ("smoke-few", 0.05)])
def test_tools_at_tiny_sizes(program, work, name, active):
    floor = program.parent / "nodeward_floor"
    floor = str(floor) if floor.exists() else None
    awk = bench.find_awk()
    node = bench.Node(work, program, name, lines=3000, points=300, messages=5, active=active)
    size = bench.same_segment(node, awk, floor)
    commands = {
        "cat": bench.Command(["cat", node.point_list]),
        "nodeward send": node.command("send"),
        "nodeward create": node.command("create"),
        "nodeward check": node.command("check", node.letter_path),
    }
    if floor:
        bench.add_floors(floor, commands,
                         {n: node for n in commands if n.startswith("nodeward")}, short=True)
    bench.measure("smoke %s: %d-byte segment" % (name, size), commands, rounds=1)
