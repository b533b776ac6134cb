#!/usr/bin/env python3
"""The layer check passes on a tree whose includes point down and fails on each
kind of planted fault."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent / "check_layers.py"
SOURCES = pathlib.Path(__file__).resolve().parent / "check_sources.py"


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            path = pathlib.Path(root) / "src" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        result = subprocess.run([sys.executable, str(CHECK), root], capture_output=True, text=True)
        return result.returncode, result.stdout


class LayerCheckTest(unittest.TestCase):
    def test_includes_that_point_down_pass(self):
        code, out = run_check({
            "driver/a.cc": '#include "register/b.h"\n#include "platform/c.h"\n',
            "register/b.h": '#include "netmail/d.h"\n#include "register/e.h"\n',
            "base/x_test.cc": '#include "testing/t.h"\n',
            "testing/t.h": '#include "register/b.h"\n',
        })
        self.assertEqual((code, out), (0, ""))

    def test_planted_faults_fail(self):
        cases = [
            ("register/config.cc", '#include <cstdio>\n#include "driver/fopen.h"\n', "register/config.cc:2"),
            ("base/str.h", '#include "netmail/address.h"\n', "base/str.h:1"),
            ("platform/files.cc", '# include "base/str.h"\n', "platform/files.cc:1"),
            ("register/settings.h", '#include "testing/tone_testing.h"\n', "register/settings.h:1"),
        ]
        for name, text, where in cases:
            with self.subTest(name=name):
                code, out = run_check({name: text})
                self.assertEqual(code, 1)
                self.assertIn(where, out)

    def test_the_project_passes(self):
        result = subprocess.run([sys.executable, str(CHECK)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout)


class SourceListTest(unittest.TestCase):
    def test_a_file_left_out_of_the_lists_fails(self):
        with tempfile.TemporaryDirectory() as root:
            for name in ("src/base/a.cc", "src/platform/t-posix.cc", "src/platform/t-win32.cc",
                         "src/base/b.cc"):
                path = pathlib.Path(root) / name
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text("")
            (pathlib.Path(root) / "CMakeLists.txt").write_text(
                "set(s\n  src/base/a.cc\n  src/platform/t-${platform_suffix}.cc)\n")
            result = subprocess.run([sys.executable, str(SOURCES), root], capture_output=True,
                                    text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout, "src/base/b.cc: not listed in CMakeLists.txt\n")


if __name__ == "__main__":
    unittest.main()
