"""The manual pages: every page in man/ renders without a warning and names
the project's version, every line of messages.txt is in nodeward(1), every
line of msgview-messages.txt in nodeward-msgview(1)."""

import os
import pathlib
import re
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
MAN = ROOT / "man"


def render(page, width):
    env = dict(os.environ, LC_ALL="C.UTF-8", MANWIDTH=str(width))
    env.pop("MAN_KEEP_FORMATTING", None)
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", str(page)],
                          env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("utf-8"), done.stderr.decode("utf-8", "replace")


def flat(text):
    """Text with hyphens made plain and every run of white space one blank."""
    text = text.replace("\u2010", "-").replace("\u2212", "-")
    return re.sub(r"\s+", " ", text)


def messages(name="messages.txt"):
    lines = (ROOT / "tests" / "docs" / name).read_text().splitlines()
    return [line for line in lines if line and not line.startswith("#")]


def project_version():
    """The one version of the project: that of CMakeLists.txt."""
    found = re.search(r"^project\(nodeward VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(),
                      re.M)
    return found.group(1)


PAGES = sorted(p for p in MAN.iterdir() if re.search(r"\.[1-9]$", p.name))


def test_there_are_pages():
    assert PAGES, "no manual pages in %s" % MAN


def test_the_banner_of_messages_has_the_version():
    # The pages and the usage banner they quote give the project's version.
    version = project_version()
    assert "Nodeward point roll keeper " + version in messages(), (
        "messages.txt has no banner of version %s" % version)


@pytest.mark.parametrize("page", PAGES, ids=[p.name for p in PAGES])
def test_page_names_the_version_and_renders_without_warnings(page):
    version = project_version()
    title = [line for line in page.read_text().splitlines() if line.startswith(".TH ")]
    assert title and '"nodeward %s"' % version in title[0], (
        "%s: the .TH line does not name nodeward %s" % (page.name, version))
    status, out, err = render(page, 80)
    assert status == 0 and not err and out, "%s: status %d, warnings:\n%s" % (page.name, status, err)


@pytest.mark.parametrize("page, listed", [("nodeward.1", "messages.txt"),
                                          ("nodeward-msgview.1", "msgview-messages.txt")])
def test_page_documents_every_message(page, listed):
    status, out, err = render(MAN / page, 80)
    text = flat(out)
    undocumented = [message for message in messages(listed) if flat(message) not in text]
    assert undocumented == [], "%s does not document these messages" % page
