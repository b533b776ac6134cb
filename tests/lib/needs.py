"""What a case does when it cannot run on this machine."""

import os

import pytest


def missing(tool, package):
    """Skips a case whose tool is not installed, naming the Debian package
    that has it; fails it under CI (CI=true), where every case must run, as
    a suite whose tool is missing does (scripts/missing-suite)."""
    reason = "it needs %s, from the Debian package %s" % (tool, package)
    if os.environ.get("CI") == "true":
        pytest.fail("CI runs every case, but " + reason, pytrace=False)
    pytest.skip(reason)
