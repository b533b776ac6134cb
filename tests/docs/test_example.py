"""The example node: the example letter is what make-letter.py writes, and
the example point list has CR LF line ends."""

import pathlib
import subprocess
import sys

EXAMPLE = pathlib.Path(__file__).resolve().parent.parent.parent / "examples" / "node"


def test_letter_is_what_make_letter_writes(tmp_path):
    fresh = tmp_path / "letter.msg"
    subprocess.run([sys.executable, str(EXAMPLE / "make-letter.py"), str(fresh)], check=True)
    assert fresh.read_bytes() == (EXAMPLE / "point1-letter.msg").read_bytes(), (
        "point1-letter.msg differs from what make-letter.py writes")


def test_point_list_has_cr_lf_line_ends():
    data = (EXAMPLE / "pointlist.txt").read_bytes()
    assert data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"), (
        "pointlist.txt has a line without CR LF")
