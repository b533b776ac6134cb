"""What every file of cases shares: the program under test and the peers
given on the command line, a fresh node for each case, and the status that
tells CTest a file could not run here.

A file is reported skipped (status 77, CTest's SKIP_RETURN_CODE) when every
case of it was skipped; a case whose tool is missing is skipped, or fails
under CI (needs.missing)."""

import pytest

import harness

SKIPPED = 77


def pytest_addoption(parser):
    group = parser.getgroup("nodeward")
    group.addoption("--program", help="the program under test (nodeward, or nodeward.exe)")
    group.addoption("--wine", help="run the Windows build under this wine")
    group.addoption("--probe", help="the netmail probe of the interoperability cases")
    group.addoption("--crashmail", help="crashmail, for the interoperability cases")
    group.addoption("--crashwrite", help="crashwrite, for the interoperability cases")
    group.addoption("--build", help="the build tree (install, network and demo cases)")
    group.addoption("--cmake", help="cmake, which installs from the build tree")
    group.addoption("--binkd", help="binkd, when not found on PATH or in /usr/sbin")
    group.addoption("--deb", help="a directory with the package, which the network's boss is "
                    "installed from")
    group.addoption("--work", help="a directory for the package's build (deb cases)")


def _option(config, name):
    value = config.getoption(name)
    if not value:
        raise pytest.UsageError("these cases need --%s" % name)
    return value


def _platform(config):
    if not hasattr(config, "_nodeward_platform"):
        config._nodeward_platform = harness.Platform(_option(config, "program"),
                                                     config.getoption("wine"))
    return config._nodeward_platform


def _controls_the_run(config):
    """True in the process that runs the session: the only one without
    xdist, the controller with it (its workers run the cases)."""
    return not hasattr(config, "workerinput")


def pytest_sessionstart(session):
    # Under Wine, the system that the cases run on is held up for the whole
    # file, by the controller, before the workers start.
    config = session.config
    if _controls_the_run(config) and config.getoption("wine"):
        config._nodeward_session = _platform(config).session()
        config._nodeward_session.__enter__()


def pytest_collection_modifyitems(config, items):
    for item in items:
        mark = item.get_closest_marker("only_on")
        if mark and config.getoption("program"):
            build = _platform(config).name
            if mark.args[0] != build:
                reason = "cases of the %s build only" % mark.args[0]
                item.add_marker(pytest.mark.skip(reason=reason))


def pytest_sessionfinish(session, exitstatus):
    config = session.config
    if not _controls_the_run(config):
        return
    held = getattr(config, "_nodeward_session", None)
    if held:
        held.__exit__(None, None, None)
    reporter = config.pluginmanager.get_plugin("terminalreporter")
    if reporter is None or exitstatus != 0:
        return
    stats = reporter.stats
    ran = sum(len(stats.get(kind, [])) for kind in ("passed", "failed", "error", "xpassed"))
    if not ran and stats.get("skipped"):
        session.exitstatus = SKIPPED


@pytest.fixture(scope="session")
def platform(pytestconfig):
    """How the program under test is started and how it names files."""
    return _platform(pytestconfig)


@pytest.fixture
def node(platform):
    """A fresh node directory with the program in it."""
    made = harness.Node(platform)
    yield made
    made.cleanup()
