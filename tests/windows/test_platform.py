"""The unit tests of the platform and of the processor's paths, built for
Windows (nodeward_platform_tests.exe, given as --program), under Wine."""

import subprocess

import pytest

from wine import wine_command

pytestmark = pytest.mark.only_on("windows")


def test_platform_unit_tests_pass(platform):
    done = subprocess.run(wine_command(platform.wine, platform.program), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    print(done.stdout.decode("utf-8", "replace"))
    assert done.returncode == 0, "the platform tests ended with status %d" % done.returncode
