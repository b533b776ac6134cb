"""The SysOp's guide (README.md) and the developer's (doc/DEVELOPING.md):
their links lead to files of the tree, the installed examples they name
are shipped, and the README's quick start keeps its two commands."""

import pathlib
import re

import pytest

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
GUIDES = [ROOT / "README.md", ROOT / "doc" / "DEVELOPING.md"]


@pytest.mark.parametrize("guide", GUIDES, ids=lambda p: p.name)
def test_links_lead_to_files(guide):
    text = guide.read_text()
    links = [link for link in re.findall(r"\]\(([^)#]+)\)", text) if "://" not in link]
    assert links or guide.name == "DEVELOPING.md"
    for link in links:
        assert (guide.parent / link).exists(), "%s links to %s, which is not there" % (
            guide.name, link)


def test_readme_links_the_developer_guide():
    assert "](doc/DEVELOPING.md)" in (ROOT / "README.md").read_text()


def test_installed_examples_named_by_the_readme_are_shipped():
    # Both ways of installing: the package's /usr, make install's /usr/local.
    text = (ROOT / "README.md").read_text()
    named = re.findall(r"/usr(?:/local)?/share/nodeward/examples/([\w./*-]+)", text)
    assert len(named) >= 8, named
    for name in named:
        assert list((ROOT / "examples").glob(name)), "the README names %s, not in examples/" % name


def test_quick_start_has_the_two_commands():
    text = (ROOT / "README.md").read_text()
    part = text[text.index("\n## Quick start\n"):]
    part = part[:part.index("\n## ", 1)]
    commands = re.findall(r"^    (make \w+)", part, re.M)
    assert commands == ["make demo", "make test"], commands
