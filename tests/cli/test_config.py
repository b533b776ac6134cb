"""Reading the configuration: every message exactly, the exit status, and the
data file left as it was after a fatal error."""

import os

import pytest

from fidofiles import dat, parse_dat

OLD_DAT = dat(0x11223344, [(1, 2450000), (2, 2450001)])

# name: (configuration lines, the output of create, whose status is 1)
FATAL = {
    "wildcard_node": (["ADDR 2:345/*"], b"Invalid address 2:345/*\n"),
    "wildcard_all": (["ADDR *"], b"Invalid address *\n"),
    "no_zone": (["ADDR 345/67"], b"Invalid address 345/67\n"),
    "zone_0": (["ADDR 0:345/67"], b"Your address is absent\n"),
    "no_addr": (["Point 1 pw"], b"Your address is absent\n"),
    "empty_file": ([], b"Your address is absent\n"),
    "point_40000": (["ADDR 2:1/1", "Point 40000 pw"], b"Invalid point 40000 pw\n"),
    "point_0": (["ADDR 2:1/1", "!Point 0 pw"], b"Invalid point 0 pw\n"),
    "no_password": (["ADDR 2:1/1", "Point 7"], b"Required password for point 7\n"),
    "long_password": (["ADDR 2:1/1", "Point 7 abcdefghij"],
                      b"Too long password abcdefghij for point 7\n"),
    "long_always_password": (["ADDR 2:1/1", "!Point 8 0123456789"],
                             b"Too long password 0123456789 for point 8\n"),
    "semicolon_in_password": (["ADDR 2:1/1", "Point 9 abcdefgh;x"],
                              b"Too long password abcdefgh;x for point 9\n"),
    "twice": (["ADDR 2:1/1", "Point 3 a", "!Point 3 b"], b"Point 3 defined twice!\n"),
    "twice_by_low_bits": (["ADDR 2:1/1", "Point 1 a", "Point 65537 b"],
                          b"Point 1 defined twice!\n"),
    # Warnings before a fatal line are printed, each with its signal.
    "warning_then_fatal": (["ADDR 2:1/1", "NMAIL", "Point 7"],
                           b"Invalid string NMAIL\nRequired password for point 7\n"),
    # Nothing after the first fatal line is read.
    "stops_at_first": (["ADDR *", "Bogus", "ADDR 2:1/1"], b"Invalid address *\n"),
}


@pytest.mark.parametrize("lines, expected", list(FATAL.values()), ids=list(FATAL))
def test_fatal(node, lines, expected):
    node.write_cfg("".join(line + "\n" for line in lines))
    node.dat_path.write_bytes(OLD_DAT)
    result = node.run("create")
    assert (result.status, result.out) == (1, expected), result
    assert node.dat() == OLD_DAT
    # The lock, taken before the configuration is read, leaves its file.
    assert sorted(p.name for p in node.dir.iterdir()) == sorted(
        ["netmail", node.exe.name, node.cfg_path.name, node.dat_path.name, node.lock_path.name])


def test_missing_config_touches_nothing(node):
    result = node.run("create")
    expected = b"Can not open config " + node.native(node.cfg_path).encode() + b"\n"
    assert (result.status, result.out) == (1, expected), result
    assert not node.dat_path.exists()


def test_config_that_is_a_directory(node):
    node.cfg_path.mkdir()
    node.dat_path.write_bytes(OLD_DAT)
    result = node.run("create")
    expected = node.native(node.cfg_path).encode() + b" is not a regular file\n"
    assert (result.status, result.out) == (1, expected), result
    assert node.dat() == OLD_DAT


def test_warnings_alone_keep_success(node):
    node.write_cfg("ADDR 2:345/67\n"
                   "NMAIL\n"
                   "Foo\tbar  \n"
                   "  ; indented comment\n"
                   "\n"
                   "Point 4 pw\n")
    result = node.run("create")
    assert (result.status, result.out) == (0, b"Invalid string NMAIL\nInvalid string Foo bar\n"), \
        result
    assert [n for n, _ in parse_dat(node.dat())[1]] == [4]


def test_keywords_in_any_case_and_tabs(node):
    node.write_cfg("addr\t2:345/67\n"
                   "POINT\t5 pw\n"
                   "!point 6\tpw\n"
                   "Point 12x pw\n"
                   "Point 65538 pw\n")
    result = node.run("create")
    assert (result.status, result.out) == (0, b""), result
    assert [n for n, _ in parse_dat(node.dat())[1]] == [5, 6, 12, 2]


def test_accepted_forms_of_other_settings(node):
    node.write_cfg("ADDR 2:345/67.0 the boss\n"
                   "NMAIL " + node.native(node.netmail) + "\n"
                   "ATTR LKP\n"
                   "DAY\t\n"
                   "DAY none\n"
                   "PC *\n"
                   "PC 2:345/1 Ivan Petrov\n"
                   "PL pl.txt\n"
                   "SPL spl.txt\n"
                   "!Point 2 123456789\n")
    result = node.run("create")
    assert (result.status, result.out) == (0, b"Invalid string DAY\n"), result


# name: (the configuration's bytes, the points of the data file it makes)
LINE_FORMS = {
    # 2047 characters of comment, then the rest of the line as a line of its own.
    "long_line_is_read_in_pieces": (b";" + b"x" * 2046 + b"ADDR 2:5/6\r\nPoint 1 pw\r\n", [1]),
    "nul_byte_ends_a_line": (b"ADDR 2:5/6\r\nPoint 1 ab\0cdefghijklmnop\r\nPoint 2 pw\r\n", [1, 2]),
    "lines_with_bare_line_feeds": (b"ADDR 2:5/6\nPoint 1 pw\n!Point 2 pw", [1, 2]),
}


@pytest.mark.parametrize("text, points", list(LINE_FORMS.values()), ids=list(LINE_FORMS))
def test_line_form(node, text, points):
    node.cfg_path.write_bytes(text)
    result = node.run("create")
    assert (result.status, result.out) == (0, b""), result
    assert [n for n, _ in parse_dat(node.dat())[1]] == points


def test_config_is_never_written(node):
    node.basic_cfg("Point 1 pw")
    before = node.cfg_path.read_bytes()
    os.chmod(node.cfg_path, 0o444)
    assert node.run("create").status == 0
    assert node.cfg_path.read_bytes() == before
