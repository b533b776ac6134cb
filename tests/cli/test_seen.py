"""The seen command: a point's last letter recorded by hand, as an accepted
letter records it, and every bad operand refused with nothing written."""

import datetime

import pytest

from fidofiles import dat, day_number, parse_dat, today


def _day(text):
    return day_number(datetime.date.fromisoformat(text))


def _node(node, records=((5, 2450000), (9, 2460000))):
    node.basic_cfg("LOG " + node.native(node.dir / "nodeward.log"), "Point 5 a", "Point 9 b",
                   "!Point 12 c")
    node.dat_path.write_bytes(dat(0x12345678, list(records)))


def _log(node):
    return (node.dir / "nodeward.log").read_bytes().decode("latin-1")


def test_records_the_day_given_and_logs_the_one_before(node):
    _node(node)
    result = node.run("seen", "5", "2026-12-01")
    assert (result.status, result.out) == (0, b""), result
    crc, records = parse_dat(node.dat())
    assert crc == 0x12345678
    assert records == [(5, _day("2026-12-01")), (9, 2460000), (12, records[2][1])]
    before = datetime.date.fromordinal(2450000 - 1721424).isoformat()
    assert "point 5 seen on 2026-12-01 (was %s)" % before in _log(node)


def test_today_when_no_day_is_given_and_a_point_without_record(node):
    _node(node, records=((9, 2460000),))
    days = {today()}
    result = node.run("seen", "12")
    days.add(today())
    assert (result.status, result.out) == (0, b""), result
    records = dict(parse_dat(node.dat())[1])
    assert records[12] in days and records[9] == 2460000
    assert "point 12 seen on " in _log(node) and "(was none)" in _log(node)


def _after_today():
    return (datetime.date.today() + datetime.timedelta(days=1)).isoformat()


@pytest.mark.parametrize("operands, said", [
    (("7",), b"Point 7 is not in the config\n"),
    (("0",), b"Bad point number 0: give 1 to 32767\n"),
    (("32768",), b"Bad point number 32768: give 1 to 32767\n"),
    (("5x",), b"Bad point number 5x: give 1 to 32767\n"),
    (("-5",), b"Bad point number -5: give 1 to 32767\n"),
    (("",), b"Bad point number : give 1 to 32767\n"),
    (("5", "2026-02-30"), b"Bad date 2026-02-30: give YYYY-MM-DD, not after today\n"),
    (("5", "01.12.2026"), b"Bad date 01.12.2026: give YYYY-MM-DD, not after today\n"),
    (("5", "tomorrow"), None),
], ids=["unknown", "zero", "too-high", "not-digits", "negative", "empty", "no-such-day",
        "other-form", "after-today"])
def test_bad_operands_write_nothing(node, operands, said):
    _node(node)
    if said is None:
        operands = ("5", _after_today())
        said = b"Bad date %s: give YYYY-MM-DD, not after today\n" % operands[1].encode()
    before = node.dat()
    result = node.run("seen", *operands)
    assert (result.status, result.out) == (1, said), result
    assert node.dat() == before


def test_needs_the_point(node):
    _node(node)
    result = node.run("seen")
    assert result.status == 2 and result.out.startswith(b"Nodeward point roll keeper"), result
