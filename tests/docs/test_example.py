"""The examples: the example letter is what make-letter.py writes, the
example point list has CR LF line ends, the weekly jobs of the crontab and
of the systemd timers never start in a minute of the 15-minute scan, the
crontab deletes nothing (send's KEEP clears the program's own old
messages), and the node's init script is a shell script."""

import pathlib
import re
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parent.parent.parent / "examples"
EXAMPLE = EXAMPLES / "node"


def test_letter_is_what_make_letter_writes(tmp_path):
    fresh = tmp_path / "letter.msg"
    subprocess.run([sys.executable, str(EXAMPLE / "make-letter.py"), str(fresh)], check=True)
    assert fresh.read_bytes() == (EXAMPLE / "point1-letter.msg").read_bytes(), (
        "point1-letter.msg differs from what make-letter.py writes")


def test_point_list_has_cr_lf_line_ends():
    data = (EXAMPLE / "pointlist.txt").read_bytes()
    assert data.endswith(b"\r\n") and data.count(b"\n") == data.count(b"\r\n"), (
        "pointlist.txt has a line without CR LF")


def minutes(field):
    """The minutes of the hour that a crontab's minute field names."""
    found = set()
    for part in field.split(","):
        span, _, step = part.partition("/")
        if span == "*":
            low, high = 0, 59
        else:
            low, _, high = span.partition("-")
            low = int(low)
            high = int(high) if high else (59 if step else low)
        found.update(range(low, high + 1, int(step or 1)))
    return found


def crontab_jobs():
    lines = (EXAMPLES / "crashmail" / "crontab").read_text().splitlines()
    return [line.split(None, 5) for line in lines if line.strip() and not line.startswith("#")]


@pytest.mark.parametrize("field, expected", [
    ("*/15", {0, 15, 30, 45}), ("7", {7}), ("5-7", {5, 6, 7}), ("0,30", {0, 30}),
    ("10-40/15", {10, 25, 40})])
def test_minute_fields(field, expected):
    assert minutes(field) == expected


def test_crontab_weekly_jobs_keep_off_the_scan():
    jobs = crontab_jobs()
    (scan,) = [job for job in jobs if job[1:5] == ["*"] * 4]
    assert "SCAN" in scan[5], scan
    weekly = [job for job in jobs if job is not scan]
    assert any("nodeward send" in job[5] for job in weekly), jobs
    for job in weekly:
        assert not minutes(job[0]) & minutes(scan[0]), "%s starts with the scan" % " ".join(job)


def test_crontab_deletes_nothing_and_keep_clears_the_notices():
    # A deleting line cannot tell the SysOp's own mail from the program's:
    # the configuration's KEEP does it in send.
    jobs = crontab_jobs()
    assert [job for job in jobs if "nodeward send" in job[5] or "SCAN" in job[5]] == jobs, jobs
    for job in jobs:
        assert not any(word in job[5] for word in ("find ", "-delete", "rm ")), job
    node = (EXAMPLES / "crashmail" / "nodeward.cfg").read_text().splitlines()
    assert "KEEP 60" in node
    assert ";KEEP 60" in (EXAMPLE / "nodeward.cfg").read_text().splitlines()


def on_calendar(name):
    (value,) = re.findall(r"^OnCalendar=(.*)$", (EXAMPLES / "systemd" / name).read_text(), re.M)
    return value


def test_timers_weekly_send_keeps_off_the_scan():
    # The scan every 15 minutes, the send weekly at a minute between.
    assert on_calendar("nodeward-scan.timer") == "*:00/15"
    send = re.fullmatch(r"Mon \*-\*-\* (\d\d):(\d\d):00", on_calendar("nodeward-send.timer"))
    assert send and int(send.group(2)) % 15 != 0, on_calendar("nodeward-send.timer")
    # At the crontab's time, so that the two ways send alike.
    (cron_send,) = [job for job in crontab_jobs() if "nodeward send" in job[5]]
    assert (int(cron_send[1]), int(cron_send[0])) == (int(send.group(1)), int(send.group(2)))


def test_init_script_is_a_shell_script():
    script = EXAMPLES / "binkd" / "nodeward-binkd.init"
    assert script.read_text().startswith("#!/bin/sh\n### BEGIN INIT INFO\n")
    done = subprocess.run(["sh", "-n", str(script)], stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT)
    assert (done.returncode, done.stdout) == (0, b""), done.stdout
