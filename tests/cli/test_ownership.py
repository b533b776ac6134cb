"""Who owns the files the program writes. A run started as root runs as the
node's user, the owner of the node's directory, so every file it creates
belongs to that user and its group, the log and the serial file included,
and the user's own runs can go on rewriting and removing them; a replaced
data file keeps the old one's owner, group and permission bits. Run as root,
against the directories of a throwaway user."""

import os
import subprocess
import time

from fidofiles import dat, today
from harness import posix_only
from letters import letter_bytes
from users import as_user, give, throwaway_user


def node_user(node):
    posix_only(node, "owners and permission bits are the POSIX build's")
    user = throwaway_user()
    give(user, node.dir, node.netmail, mode=0o755)
    return user


def owner(path):
    info = os.stat(path)
    return info.st_uid, info.st_gid, info.st_mode & 0o7777


def test_replaced_data_file_keeps_owner_group_and_mode(node):
    user = node_user(node)
    node.basic_cfg("Point 5 Secret")
    for command, day in ((["create"], 2450000), (["check", "letter.msg"], today())):
        node.dat_path.write_bytes(dat(7, [(5, 2450000)]))
        give(user, node.dat_path, mode=0o640)
        (node.dir / "letter.msg").write_bytes(letter_bytes("Secret"))
        give(user, node.dir / "letter.msg")
        result = node.run(*command)
        assert (result.status, result.out) == (0, b""), (command, result)
        assert node.dat() == dat(7, [(5, day)]), command
        assert owner(node.dat_path) == (user.pw_uid, user.pw_gid, 0o640), command


def test_files_a_root_run_creates_belong_to_the_node_user(node):
    user = node_user(node)
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "LOG node.log", "Point 5 Secret")
    # A new data file, a segment, the letter, its copy and an answer; the log.
    for command in (["create"], ["send"], ["check", "letter.msg"]):
        (node.dir / "letter.msg").write_bytes(letter_bytes("Secret"))
        give(user, node.dir / "letter.msg")
        result = node.run(*command)
        assert (result.status, result.out) == (0, b""), (command, result)
    made = [node.dat_path, node.dir / "seg.txt", node.dir / "node.log"]
    made += sorted(node.netmail.iterdir())
    assert len(made) == 6, made
    umask = os.umask(0)
    os.umask(umask)
    for p in made:
        assert owner(p) == (user.pw_uid, user.pw_gid, 0o666 & ~umask), (p, owner(p))
    log = (node.dir / "node.log").read_text()
    assert log.count("running as %s, the owner of %s" % (user.pw_name, node.dir)) == 3, log


def test_serial_file_made_as_root_belongs_to_the_node_user(node):
    user = node_user(node)
    node.basic_cfg("Point 5 Secret")
    # The file is left by a run that ends before the clock has passed its
    # last serial, as a quick run mostly does; on a busy machine few are
    # that quick, so the runs go on for up to 30 s.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        (node.dir / "letter.msg").write_bytes(letter_bytes("Wrong"))
        give(user, node.dir / "letter.msg")
        result = node.run("check", "letter.msg")
        assert (result.status, result.out) == (0, b""), result
        if node.serial_path.exists():
            break
    assert node.serial_path.exists()
    assert owner(node.serial_path)[:2] == (user.pw_uid, user.pw_gid)


def test_a_log_that_root_made_first_serves_the_node_user_next(node):
    # The SysOp rotated the log away; a root run comes first.
    user = node_user(node)
    node.basic_cfg("LOG node.log", "Point 5 Secret")
    assert node.run("create").status == 0
    log = node.dir / "node.log"
    assert owner(log)[:2] == (user.pw_uid, user.pw_gid)
    done = subprocess.Popen([str(node.exe), "create"], cwd=str(node.dir), stdout=subprocess.PIPE,
                            **as_user(user))
    assert (done.wait(), done.stdout.read()) == (0, b""), done
    mine = [line for line in log.read_text().splitlines() if "[%d]" % done.pid in line]
    assert mine and not [line for line in mine if "running as" in line], log.read_text()
