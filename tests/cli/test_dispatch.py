"""The command line: the usage text, the command words, the exit statuses,
and the files named after the program as it was started."""

import os
import subprocess
import time

import pytest

from fidofiles import parse_dat
import harness
from harness import USAGE, posix_only

SIGNAL_SECONDS = 1.43
LINK = "symbolic links and argument 0 are POSIX matters"


def timed(node, *args, **kwargs):
    started = time.monotonic()
    result = node.run(*args, **kwargs)
    return result, time.monotonic() - started


def test_no_argument_prints_usage_without_signal(node):
    result, seconds = timed(node)
    assert (result.status, result.out) == (0, USAGE), result
    if harness.tone_can_sound():
        # Against a run that sounds the signal, started the same way, so that
        # the time a loaded machine (or Wine) takes to start a run cancels
        # out; the quickest of three plain runs, since a start can only be
        # slowed down.
        seconds = min([seconds] + [timed(node)[1] for _ in range(2)])
        signalled = timed(node, "creat")[1]
        assert seconds < signalled - SIGNAL_SECONDS / 2, (seconds, signalled)
    else:
        assert seconds < SIGNAL_SECONDS, seconds


def test_command_words_in_any_letter_case(node):
    node.basic_cfg("Point 1 pw")
    for word in ("create", "CREATE", "Create", "cReAtE"):
        node.dat_path.unlink(missing_ok=True)
        result = node.run(word)
        assert (result.status, result.out) == (0, b""), (word, result)
        assert len(parse_dat(node.dat())[1]) == 1, word


# (word, with a configuration): a word that is not a command prints the
# usage text, plays the signal in full after it and creates nothing.
@pytest.mark.parametrize("word, configured", [("Create2", True), ("creat", True), ("creates", True),
                                               ("", False), ("check", True), ("CHECK", False)])
def test_word_that_is_not_a_command(node, word, configured):
    if configured:
        node.basic_cfg()
    result, seconds = timed(node, word)
    assert (result.status, result.out) == (2, USAGE), result
    # Where the run has a terminal, a person to hear the signal.
    if harness.tone_can_sound():
        assert seconds >= SIGNAL_SECONDS, seconds
    assert not node.dat_path.exists()


def _no_config_message(node, name="nodeward"):
    path = node.dir / (name + "." + node.platform.cfg_ext)
    return b"Can not open config " + node.native(path).encode() + b"\n"


def test_send_ignores_extra_words(node):
    # Without a configuration, every command stops at reading it: this shows
    # that "send extra words" ran send rather than printing the usage text.
    result = node.run("send", "extra", "words")
    assert (result.status, result.out) == (1, _no_config_message(node)), result


def test_check_with_two_files_runs_check(node):
    result = node.run("check", "a.msg", "b.msg")
    assert (result.status, result.out) == (1, _no_config_message(node)), result


def test_create_ignores_extra_words(node):
    node.basic_cfg()
    result = node.run("create", "extra")
    assert (result.status, result.out) == (0, b""), result
    assert node.dat_path.exists()


def test_link_under_another_name_serves_another_node(node):
    posix_only(node, LINK)
    link = node.dir / "othernode"
    os.symlink(node.platform.program, link)
    other_cfg = node.dir / "othernode.cfg"
    other_dat = node.dir / "othernode.dat"
    # Its own configuration is missing: the message names it, beside the link.
    done = subprocess.run([str(link), "create"], cwd=str(node.dir), stdout=subprocess.PIPE)
    assert (done.returncode, done.stdout) == (1, _no_config_message(node, "othernode")), done
    node.basic_cfg("Point 1 pw")
    other_cfg.write_bytes(b"ADDR 2:1/2\r\nPoint 7 pw\r\nPoint 8 pw\r\n")
    done = subprocess.run([str(link), "create"], cwd=str(node.dir), stdout=subprocess.PIPE)
    assert (done.returncode, done.stdout) == (0, b""), done
    assert [n for n, _ in parse_dat(other_dat.read_bytes())[1]] == [7, 8]
    assert not node.dat_path.exists()


def test_program_found_along_path(node):
    posix_only(node, LINK)
    node.basic_cfg("Point 3 pw")
    elsewhere = node.dir / "elsewhere"
    elsewhere.mkdir()
    result = node.run("create", argv0="nodeward", cwd=elsewhere,
                      env={"PATH": "/nonexistent:" + str(node.dir)})
    assert (result.status, result.out) == (0, b""), result
    assert [n for n, _ in parse_dat(node.dat())[1]] == [3]
    assert list(elsewhere.iterdir()) == []


def test_relative_program_path_is_made_absolute(node):
    posix_only(node, LINK)
    result = node.run("create", argv0="./nodeward", cwd=node.dir)
    assert (result.status, result.out) == (1, _no_config_message(node)), result
