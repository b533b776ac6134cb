"""The DOS path rules of the Windows build: the configuration and data files
are found beside the executable under its own name, and a netmail directory
may be written with or without its closing backslash, or as a drive alone."""

import shutil

import pytest

from fidofiles import msg, parse_dat

pytestmark = pytest.mark.only_on("windows")


def copy_as(node, name):
    exe = node.dir / name
    shutil.copy(node.exe, exe)
    return exe


def test_program_runs_under_wine(node):
    # The console program starts in the prepared prefix, exits normally and
    # writes its output to standard output only.
    result = node.run()
    assert result.status == 0, result
    assert result.out.endswith(b"\n") and b"\r" not in result.out, result
    assert result.err == b"", result


def test_config_and_data_are_named_after_the_executable(node):
    exe = copy_as(node, "X.EXE")
    node.basic_cfg("Point 1 secret")  # nodeward.CFG, which X.EXE must not read
    (node.dir / "X.CFG").write_bytes(b"NMAIL " + node.native(node.netmail).encode() + b"\r\n")

    result = node.run("create", exe=exe)
    assert result.out == b"Your address is absent\n", result
    assert result.status == 1, result

    (node.dir / "X.CFG").write_bytes(b"ADDR 2:345/67\r\nPoint 3 pw\r\n")
    result = node.run("create", exe=exe)
    assert (result.status, result.out) == (0, b""), result
    assert [r[0] for r in parse_dat((node.dir / "X.DAT").read_bytes())[1]] == [3]
    assert not node.dat_path.exists()


def test_missing_config_is_named_by_its_full_path(node):
    exe = copy_as(node, "X.EXE")
    node.basic_cfg()
    elsewhere = node.dir / "elsewhere"
    elsewhere.mkdir()
    want = b"Can not open config " + node.native(node.dir / "X.CFG").encode() + b"\n"
    # Started by its full path, by a path relative to the working directory,
    # and by a Windows path: the program always knows its full path.
    for how, cwd in ((exe, elsewhere), ("X.EXE", node.dir), (node.native(exe), elsewhere)):
        result = node.run("create", exe=how, cwd=cwd)
        assert result.out == want, (how, result)
        assert result.status == 1, (how, result)


def letter_from_point(node, password):
    """A letter from point 1 of 2:345/67 to its boss, outside the netmail directory."""
    inbox = node.dir / "in"
    inbox.mkdir()
    letter = inbox / "1.msg"
    letter.write_bytes(msg(from_name="Point One", to_name="Boss", subject=password,
                           orig=(345, 67), dest=(345, 67),
                           text=b"\x01INTL 2:345/67 2:345/67\r\x01FMPT 1\r"
                                b"\x01MSGID: 2:345/67.1 0000abcd\rhello\r\0"))
    return letter


def test_netmail_directory_forms(node):
    netmail = node.native(node.netmail)
    # (NMAIL value, working directory): "Z:" is the current directory of Z:.
    forms = [(netmail, None), (netmail + "\\", None), ("Z:", node.netmail)]
    for value, cwd in forms:
        for old in node.netmail.iterdir():
            old.unlink()
        node.write_cfg("ADDR 2:345/67\nNMAIL %s\nPoint 1 secret\n" % value)
        letter = letter_from_point(node, "secret")
        result = node.run("check", node.native(letter), cwd=cwd)
        assert (result.status, result.out) == (0, b""), (value, result)
        answers = node.messages()
        assert list(answers) == [2], (value, answers)
        assert answers[2]["body"] == b"Your letter is accepted.\r\0", (value, answers[2])
        # Nothing was written beside the directory under a joined name.
        assert not list(node.dir.glob("*.msg")), (value, list(node.dir.iterdir()))
        assert not letter.exists(), value
        letter.parent.rmdir()
