"""The layer check passes on a tree whose includes point down and fails on each
kind of planted fault."""

import pathlib
import subprocess
import sys

import pytest

CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"
SOURCES = pathlib.Path(__file__).resolve().parent / "check_sources.py"


def run_check(root, files):
    for name, text in files.items():
        path = root / "src" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    result = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True)
    return result.returncode, result.stdout


def test_includes_that_point_down_pass(tmp_path):
    code, out = run_check(tmp_path, {
        "driver/a.cc": '#include "register/b.h"\n#include "platform/c.h"\n',
        "register/b.h": '#include "netmail/d.h"\n#include "register/e.h"\n',
        "base/x_test.cc": '#include "testing/t.h"\n',
        "testing/t.h": '#include "register/b.h"\n',
    })
    assert (code, out) == (0, "")


# (file, its text, where the check finds the fault)
PLANTED = [
    ("register/config.cc", '#include <cstdio>\n#include "driver/fopen.h"\n', "register/config.cc:2"),
    ("base/str.h", '#include "netmail/address.h"\n', "base/str.h:1"),
    ("platform/files.cc", '# include "base/str.h"\n', "platform/files.cc:1"),
    ("register/settings.h", '#include "testing/tone_testing.h"\n', "register/settings.h:1"),
]


@pytest.mark.parametrize("name, text, where", PLANTED, ids=[row[0] for row in PLANTED])
def test_planted_faults_fail(tmp_path, name, text, where):
    code, out = run_check(tmp_path, {name: text})
    assert code == 1
    assert where in out


def test_the_project_passes():
    result = subprocess.run([sys.executable, str(CHECK)], capture_output=True, text=True)
    assert result.returncode == 0, result.stdout


def test_a_file_left_out_of_the_lists_fails(tmp_path):
    for name in ("src/base/a.cc", "src/platform/t-posix.cc", "src/platform/t-win32.cc",
                 "src/base/b.cc"):
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text("")
    (tmp_path / "CMakeLists.txt").write_text(
        "set(s\n  src/base/a.cc\n  src/platform/t-${platform_suffix}.cc)\n")
    result = subprocess.run([sys.executable, str(SOURCES), str(tmp_path)], capture_output=True,
                            text=True)
    assert result.returncode == 1
    assert result.stdout == "src/base/b.cc: not listed in CMakeLists.txt\n"
