"""The create command: the data file it writes from the configuration and the
old data file."""

import os

from fidofiles import dat, parse_dat, today
from locks import locked


def _create(node):
    before = today()
    result = node.run("create")
    return result, {before, today()}


def test_new_data_file(node):
    node.basic_cfg("Point 5 a", "!Point 2 b", "Point 9 c")
    result, days = _create(node)
    assert (result.status, result.out) == (0, b""), result
    crc, records = parse_dat(node.dat())
    assert crc == 0
    assert [n for n, _ in records] == [5, 2, 9]
    assert {d for _, d in records} <= days and len({d for _, d in records}) == 1


def test_new_data_file_bytes(node):
    node.basic_cfg("Point 258 pw")
    result, days = _create(node)
    assert result.status == 0, result
    day = parse_dat(node.dat())[1][0][1]
    assert day in days
    assert node.dat() == (b"\0\0\0\0" + b"\x01\0" + b"\x02\x01" + b"\0" * 10
                          + day.to_bytes(4, "little"))


def test_no_points_is_six_bytes(node):
    node.basic_cfg()
    assert node.run("create").status == 0
    assert node.dat() == b"\0" * 6


def test_carries_over_days_and_crc(node):
    node.basic_cfg("Point 2 a", "Point 5 b")
    node.dat_path.write_bytes(dat(0xCAFEBABE, [(5, 2450000), (2, -7)]))
    result = node.run("create")
    assert (result.status, result.out) == (0, b""), result
    assert node.dat() == dat(0xCAFEBABE, [(2, -7), (5, 2450000)])


def test_two_runs_change_nothing(node):
    node.basic_cfg("Point 2 a", "!Point 1 b")
    node.dat_path.write_bytes(dat(0x89ABCDEF, [(1, 2450000), (2, 2460000)]))
    result = node.run("create")
    assert (result.status, result.out) == (0, b""), result
    first = node.dat()
    result = node.run("create")
    assert (result.status, result.out) == (0, b""), result
    assert node.dat() == first == dat(0x89ABCDEF, [(2, 2460000), (1, 2450000)])


def test_removed_and_added_points(node):
    node.basic_cfg("Point 3 c", "Point 2 b", "Point 4 d")
    node.dat_path.write_bytes(dat(7, [(1, 2450001), (2, 2450002), (3, 2450003), (99, 5)]))
    result, days = _create(node)
    assert (result.status, result.out) == (0, b""), result
    crc, records = parse_dat(node.dat())
    assert crc == 7
    assert records[:2] == [(3, 2450003), (2, 2450002)]
    assert records[2][0] == 4 and records[2][1] in days
    assert len(records) == 3


def test_short_old_file_counts_as_none(node):
    node.basic_cfg("Point 1 a")
    node.dat_path.write_bytes(b"\x01\x02\x03\x04\x00")
    result, days = _create(node)
    assert (result.status, result.out) == (0, b""), result
    crc, records = parse_dat(node.dat())
    assert crc == 0 and records[0][1] in days


def test_cut_off_old_file_gives_its_complete_records(node):
    node.basic_cfg("Point 1 a", "Point 2 b")
    node.dat_path.write_bytes(dat(9, [(1, 2450001), (2, 2450002)])[:-1])
    result, days = _create(node)
    assert (result.status, result.out) == (0, b""), result
    crc, records = parse_dat(node.dat())
    assert crc == 9 and records[0] == (1, 2450001) and records[1][1] in days


def test_warning_does_not_stop_create(node):
    node.basic_cfg("Bogus", "Point 1 a")
    result = node.run("create")
    assert (result.status, result.out) == (0, b"Invalid string Bogus\n"), result
    assert [n for n, _ in parse_dat(node.dat())[1]] == [1]


def _cannot_create(node):
    return b"Can not create data file " + node.native(node.dat_path).encode() + b"\n"


def test_read_only_data_file_is_kept(node):
    node.basic_cfg("Point 1 a", "Point 2 b")
    old = dat(5, [(1, 2450001)])
    node.dat_path.write_bytes(old)
    os.chmod(node.dat_path, 0o444)
    result = node.run("create")
    assert (result.status, result.out) == (1, _cannot_create(node)), result
    assert node.dat() == old
    assert sorted(p.name for p in node.dir.iterdir()) == sorted(
        ["netmail", node.exe.name, node.cfg_path.name, node.dat_path.name, node.lock_path.name])


def test_data_file_name_taken_by_a_directory(node):
    node.basic_cfg("Point 1 a")
    node.dat_path.mkdir()
    result = node.run("create")
    expected = node.native(node.dat_path).encode() + b" is not a regular file\n"
    assert (result.status, result.out) == (1, expected), result
    assert node.dat_path.is_dir() and list(node.dat_path.iterdir()) == []


def test_unwritable_directory(node):
    node.basic_cfg("Point 1 a")
    old = dat(5, [(1, 2450001)])
    node.dat_path.write_bytes(old)
    node.lock_path.write_bytes(b"")  # as a run left it
    with locked(node.dir):
        result = node.run("create")
    assert (result.status, result.out) == (1, _cannot_create(node)), result
    assert node.dat() == old
