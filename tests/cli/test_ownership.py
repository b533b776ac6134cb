"""Who owns the files the program writes: a replaced data file keeps the old
one's owner, group and permission bits, and a run as root gives every file it
creates in a directory (a message, the segment, a new data file) that
directory's owner and group, so that the tosser's user can still rewrite and
remove them. Run as root, against directories of another user."""

import os

from harness import Skip, dat, posix_only, today
from test_check import letter_bytes

# A user and a group that no name stands for; root may give files to them.
UID, GID = 4321, 4322


def as_root(node):
    posix_only(node, "owners and permission bits are the POSIX build's")
    if os.geteuid() != 0:
        raise Skip("only root can give files to another user")


def owner(path):
    info = os.stat(path)
    return info.st_uid, info.st_gid, info.st_mode & 0o7777


def give_away(*paths, mode=None):
    for p in paths:
        os.chown(p, UID, GID)
        if mode is not None:
            os.chmod(p, mode)


def test_replaced_data_file_keeps_owner_group_and_mode(node):
    as_root(node)
    node.basic_cfg("Point 5 Secret")
    for command, day in ((["create"], 2450000), (["check", "letter.msg"], today())):
        node.dat_path.write_bytes(dat(7, [(5, 2450000)]))
        give_away(node.dat_path, mode=0o640)
        (node.dir / "letter.msg").write_bytes(letter_bytes("Secret"))
        result = node.run(*command)
        assert (result.status, result.out) == (0, b""), (command, result)
        assert node.dat() == dat(7, [(5, day)]), command
        assert owner(node.dat_path) == (UID, GID, 0o640), command


def test_files_created_as_root_take_the_directory_owner(node):
    as_root(node)
    (node.dir / "pl.txt").write_bytes(b"Boss,2:345/67\r\n")
    node.basic_cfg("PL pl.txt", "SPL seg.txt", "PC 2:345/1", "Point 5 Secret")
    give_away(node.dir, node.netmail, mode=0o755)
    # A new data file, a segment, the letter, its copy and an answer.
    for command in (["create"], ["send"], ["check", "letter.msg"]):
        (node.dir / "letter.msg").write_bytes(letter_bytes("Secret"))
        result = node.run(*command)
        assert (result.status, result.out) == (0, b""), (command, result)
    made = [node.dat_path, node.dir / "seg.txt"] + sorted(node.netmail.iterdir())
    assert len(made) == 5, made
    umask = os.umask(0)
    os.umask(umask)
    for p in made:
        assert owner(p) == (UID, GID, 0o666 & ~umask), (p, owner(p))


def test_serial_file_made_as_root_takes_the_directory_owner(node):
    as_root(node)
    node.basic_cfg("Point 5 Secret")
    give_away(node.dir, node.netmail, mode=0o755)
    # The file is left by a run that ends before the clock has passed its
    # last serial, as a quick run mostly does.
    for _ in range(50):
        (node.dir / "letter.msg").write_bytes(letter_bytes("Wrong"))
        result = node.run("check", "letter.msg")
        assert (result.status, result.out) == (0, b""), result
        if node.serial_path.exists():
            break
    assert node.serial_path.exists()
    assert owner(node.serial_path)[:2] == (UID, GID)
