"""A full disk under the data file, the netmail directory and the segment:
every write that cannot be done is reported with status 1, and the files
already there stay exactly as they were.

The disk is a 64 KiB tmpfs filled to its last byte, which only root can
mount; without it the cases that need it report themselves skipped."""

import contextlib
import os
import zlib

import pytest

from faultlib import can_mount, full_disk, letter, snapshot
from fidofiles import dat, parse_dat, point_line, today

OLD_DAT = dat(0xCAFE, [(5, 2450005), (9, 2450009)])
MOUNTABLE = can_mount()


@contextlib.contextmanager
def full_disk_in(node):
    """A full disk at node.dir/disk while the block runs: yields the disk's
    path and the function that fills it. Skips the case where none can be
    mounted."""
    if node.platform.windows or not MOUNTABLE:
        pytest.skip("no tmpfs can be mounted here (needs root)")
    disk = node.dir / "disk"
    with full_disk(disk) as fill:
        yield disk, fill


def node_on_disk(node, disk, *points):
    """A second link to the program on the disk, with its configuration, the
    old data file and the lock file of earlier runs beside it; NMAIL stays
    on the ordinary disk."""
    exe = disk / "nodeward"
    os.symlink(node.platform.program, exe)
    lines = ["ADDR 2:345/67", "NMAIL " + str(node.netmail)] + list(points)
    (disk / "nodeward.cfg").write_bytes(("\r\n".join(lines) + "\r\n").encode())
    (disk / "nodeward.dat").write_bytes(OLD_DAT)
    (disk / "nodeward.lck").write_bytes(b"")
    return exe


def test_create_with_data_file_on_full_disk(node):
    with full_disk_in(node) as (disk, fill):
        exe = node_on_disk(node, disk, "Point 5 Secret", "Point 9 x", "Point 12 new")
        before = snapshot(disk)
        fill()
        result = node.run("create", exe=exe)
        assert (result.status, result.out) == (
            1, b"Can not create data file %s/nodeward.dat\n" % str(disk).encode()), result
        # Nothing added, nothing changed, no half-written replacement left.
        assert snapshot(disk) == before


def test_check_with_data_file_on_full_disk(node):
    path = node.dir / "letter.msg"
    path.write_bytes(letter())
    with full_disk_in(node) as (disk, fill):
        exe = node_on_disk(node, disk, "Point 5 Secret")
        before = snapshot(disk)
        fill()
        result = node.run("check", str(path), exe=exe)
        assert (result.status, result.out) == (
            1, b"Can not create data file %s/nodeward.dat\n" % str(disk).encode()), result
        assert snapshot(disk) == before
    # The acceptance is not lost: the letter stays for a later run, and the
    # SysOp has the notice.
    assert path.read_bytes() == letter()
    (notice,) = node.messages().values()
    assert notice["to_name"] == "SysOp" and notice["body"] == b"Troubles while data file writing!\r\0"


def test_check_with_netmail_directory_on_full_disk(node):
    with full_disk_in(node) as (disk, fill):
        (disk / "7.msg").write_bytes(b"an older message")
        node.write_cfg("ADDR 2:345/67\nNMAIL %s\nPoint 5 Secret\nPoint 9 x\n" % disk)
        cases = []
        for name, subject in (("accepted.msg", "Secret"), ("wrong.msg", "guess")):
            path = node.dir / name
            path.write_bytes(letter(subject))
            cases.append((path, subject))
        node.dat_path.write_bytes(OLD_DAT)
        fill()
        for path, subject in cases:
            result = node.run("check", str(path))
            assert (result.status, result.out) == (
                1, b"Can not write netmail message in %s\n" % str(disk).encode()), result
            assert path.read_bytes() == letter(subject)
            # No message file, not even an empty one, is left in the directory.
            assert snapshot(disk) == {"7.msg": b"an older message"}, sorted(snapshot(disk))
    # The accepted letter's day was stored before its answer failed; the
    # letter stays, so its answer comes with a later run.
    crc, records = parse_days(node.dat())
    assert crc == 0xCAFE and records[9] == 2450009 and records[5] != 2450005


def parse_days(data):
    crc, records = parse_dat(data)
    return crc, dict(records)


def send_node(node, netmail, segment, stored=0x1234):
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n" + point_line(5))
    node.write_cfg("ADDR 2:345/67\nNMAIL %s\nPL %s\nSPL %s\nPoint 5 Secret\n"
                   % (netmail, node.dir / "pl.txt", segment))
    old = dat(stored, [(5, today())])
    node.dat_path.write_bytes(old)
    return old


def test_send_with_segment_on_full_disk(node):
    with full_disk_in(node) as (disk, fill):
        segment = disk / "seg.txt"
        old = send_node(node, node.netmail, segment)
        fill()
        result = node.run("send")
        assert (result.status, result.out) == (
            1, b"Can not create \"SPL\" file %s\n" % str(segment).encode()), result
        # A segment cut short is never sent, and the checksum stays.
        assert node.messages() == {} and node.dat() == old


def test_send_with_netmail_directory_on_full_disk(node):
    with full_disk_in(node) as (disk, fill):
        (disk / "7.msg").write_bytes(b"an older message")
        segment = node.dir / "seg.txt"
        old = send_node(node, disk, segment)
        fill()
        result = node.run("send")
        assert (result.status, result.out) == (
            1, b"Can not write netmail message in %s\n" % str(disk).encode()), result
        assert snapshot(disk) == {"7.msg": b"an older message"}, sorted(snapshot(disk))
    assert node.dat() == old and not segment.exists()


def test_send_with_data_file_on_full_disk(node):
    # The checksum is written over the first four bytes of the data file:
    # that needs no room, so send does its job on a full disk.
    with full_disk_in(node) as (disk, fill):
        exe = disk / "nodeward"
        os.symlink(node.platform.program, exe)
        (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
        (disk / "nodeward.cfg").write_bytes(
            b"ADDR 2:345/67\r\nNMAIL %s\r\nPL %s\r\nSPL %s\r\n" % (
                str(node.netmail).encode(), str(node.dir / "pl.txt").encode(),
                str(node.dir / "seg.txt").encode()))
        old = dat(0x1234, [(5, 2450005)])
        (disk / "nodeward.dat").write_bytes(old)
        fill()
        result = node.run("send", exe=exe)
        assert (result.status, result.out) == (0, b""), result
        crc = zlib.crc32(b"Boss,2:345/67\r\n") ^ 0xFFFFFFFF
        assert (disk / "nodeward.dat").read_bytes() == crc.to_bytes(4, "little") + old[4:]
    assert [m["subject"] for m in node.messages().values()] == [str(node.dir / "seg.txt"),
                                                                "Pointlist"]


def test_log_on_full_disk_costs_one_line(node):
    with full_disk_in(node) as (disk, fill):
        log = disk / "nodeward.log"
        log.write_bytes(b"")
        node.basic_cfg("LOG " + str(log), "Point 5 Secret")
        fill()
        result = node.run("create")
        # The run does its work and succeeds.
        assert result.status == 0 and node.dat_path.exists(), result
        assert result.out == b"Can not write log %s: No space left on device\n" % str(log).encode()
