"""make bench's tools at tiny sizes: the input generator and the runner work,
the awk peer and the floor write the same segment bytes as send, the physical
floor leaves files of the sizes send leaves, and the count of system calls
reads strace's lines right. The measurements themselves are `make bench`.

Options: --program PROGRAM (nodeward_floor is looked for beside it) and
--work DIR, where the inputs are kept."""

import os
import pathlib
import shutil
import zlib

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
                         {n: node for n in commands if n.startswith("nodeward")}, short=True,
                         physical=["nodeward send"])
    results = bench.measure("smoke %s: %d-byte segment" % (name, size), commands, rounds=1)
    if floor:
        for kind in (bench.FLOOR, bench.PHYSICAL):
            assert bench.floor_median(results, "nodeward send", True, kind) > 0


@pytest.fixture(scope="module")
def floor(program):
    found = program.parent / "nodeward_floor"
    if not found.exists():
        pytest.skip("no nodeward_floor beside the program")
    return str(found)


def leaves(node):
    """The sizes of what a run left: the segment, each message beyond the
    made ones, the data file."""
    made = {"%d.msg" % n for n in range(2, node.messages + 2)}
    return {"segment": node.segment.stat().st_size if node.segment.exists() else None,
            "messages": sorted((node.netmail / n).stat().st_size
                               for n in os.listdir(node.netmail) if n not in made),
            "dat": node.dat.stat().st_size}


@pytest.mark.parametrize("read_list, early", [(True, False), (True, True), (False, False)],
                         ids=["streamed", "streamed-early-writeback", "from-memory"])
def test_physical_floor_leaves_what_send_leaves(program, work, floor, read_list, early):
    node = bench.Node(work, program, "smoke-physical", lines=3000, points=300, messages=5)
    node.reset()
    node.command("send").run()
    sent = leaves(node)
    assert sent["segment"] and len(sent["messages"]) == 2
    printed = node.dir / "physical.out"
    physical = bench.physical_command(floor, node, node.command("send"), read_list, early)
    physical.stdout = str(printed)
    assert "copy" not in physical.argv and "list" not in physical.argv
    assert physical.argv.count("fsync") == 4 and physical.argv.count("dirsync") == 2
    physical.run()
    assert leaves(node) == sent
    if read_list:
        # The CRC printed is of the segment's count of the list's first bytes,
        # kept as the register (the standard value complemented).
        head = node.point_list.read_bytes()[:sent["segment"]]
        assert int(printed.read_text(), 16) == zlib.crc32(head) ^ 0xFFFFFFFF


TRACE = """\
101 execve("./nodeward", ["./nodeward", "send"], 0x7ffd /* 5 vars */) = 0
101 newfstatat(AT_FDCWD, "/n", {st_mode=S_IFDIR|0755, ...}, AT_SYMLINK_NOFOLLOW) = 0
101 openat(AT_FDCWD, "/n/netmail/", O_RDONLY|O_NONBLOCK|O_CLOEXEC|O_DIRECTORY) = 4
101 fstat(4, {st_mode=S_IFDIR|0755, ...}) = 0
101 getdents64(4, 0x55 /* 12 entries */, 32768) = 368
101 getdents64(4 <unfinished ...>
102 statx(AT_FDCWD, "/n/x", AT_STATX_SYNC_AS_STAT, STATX_ALL, 0x7f) = -1 ENOENT (No such file)
101 <... getdents64 resumed>, 0x55 /* 0 entries */, 32768) = 0
101 close(4) = 0
101 openat(AT_FDCWD, "/n/netmail/", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = 4
101 fsync(4) = 0
101 close(4) = 0
101 openat(AT_FDCWD, "/n/", O_RDONLY|O_DIRECTORY) = 4
101 getdents64(4, 0x55 /* 3 entries */, 32768) = 72
101 openat(AT_FDCWD, "/n/netmail/", O_RDONLY|O_DIRECTORY) = 5
101 getdents64(5, 0x55 /* 12 entries */, 32768) = 368
101 +++ exited with 0 +++
"""


def test_count_calls_from_strace_lines():
    counts, listed, _ = bench.count_calls(TRACE)
    # An unfinished call counts once; a directory opened only to be synced is
    # not a listing; two reads of one open are one listing.
    assert counts == {"execve": 1, "newfstatat": 1, "openat": 4, "fstat": 1, "getdents64": 4,
                      "statx": 1, "close": 2, "fsync": 1}
    assert listed == {"/n/netmail/": 2, "/n/": 1}
    # Under strace -y: a name opened in a directory descriptor is known by
    # that descriptor's path.
    counts, listed, _ = bench.count_calls(
        '101 openat(3</n>, "netmail", O_RDONLY|O_DIRECTORY) = 4</n/netmail>\n'
        '101 getdents64(4</n/netmail>, 0x55 /* 12 entries */, 32768) = 368\n'
        '101 openat(4</n/netmail>, ".", O_RDONLY|O_DIRECTORY) = 5</n/netmail>\n'
        '101 getdents64(5</n/netmail>, 0x55 /* 12 entries */, 32768) = 368\n')
    assert listed == {"/n/netmail": 2}


def test_system_calls_of_a_short_send(program, work):
    if not shutil.which("strace"):
        pytest.skip("no strace")
    node = bench.Node(work, program, "smoke-strace", lines=300, points=20, messages=3)
    found = bench.system_calls(node.command("send"), work / "smoke.strace")
    assert found["total"] > found["stat"] > 0
    assert any(path.rstrip("/").endswith("netmail") for path in found["listed"])
