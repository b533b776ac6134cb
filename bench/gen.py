#!/usr/bin/env python3
"""Seeded inputs for measuring nodeward at the sizes a boss node meets.

Everything is made from one random seed, so two runs with the same arguments
give the same bytes:

  pointlist   a point list in the boss format: a comment header, Zone, Region
              and Host lines, many Boss sections with their Point lines,
              comments and blank lines between them, CR LF line ends
  cfg         a configuration with N points, Point and !Point mixed
  dat         a data file giving each configured point a chosen last-seen day
  netmail     a netmail directory holding M stored messages
  letter      a point's letter for check, with the password as its subject
  listed      the listed point numbers, one a line (the awk peer's first input)

Used as a module by run.py; from the command line each kind writes one file
or directory (see --help)."""

import argparse
import os
import pathlib
import random
import struct
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "lib"))
import fidofiles  # noqa: E402

OWN = (2, 345, 67)
NAMES = ["Ivan", "Olga", "Pekka", "Hans", "Maria", "Sergey", "Anna", "Jan", "Piotr", "Eva",
         "Lars", "Dmitry", "Katja", "Juha", "Tomas", "Irina", "Mikko", "Greta", "Boris", "Nina"]
SURNAMES = ["Petrov", "Virtanen", "Mueller", "Kowalski", "Nordmann", "Smirnova", "Novak",
            "Jensen", "Korhonen", "Schmidt", "Ivanova", "Horvath", "Lindqvist", "Berg"]
PLACES = ["Moscow", "Helsinki", "Hamburg", "Warsaw", "Oslo", "Prague", "Tallinn", "Riga",
          "Kyiv", "Minsk", "Vienna", "Stockholm", "Bergen", "Tampere", "Gdansk"]
FLAGS = ["XA", "XX", "V32B", "V42B", "V34", "CM", "MO", "LO", "H16", "ZYX", "V32T", "U,PNT"]


def point_list_lines(total, rng, max_point=32767):
    """Yields `total` lines of a realistic point list (without line ends).

    Boss sections hold from 1 to a few hundred points; point numbers start low
    and grow with gaps, so numbers 1..200 recur in almost every section, and a
    few large sections reach into the thousands. About one line in fifty is a
    comment, a blank line or a Host or Region line."""
    made = 0

    def emit(line):
        nonlocal made
        made += 1
        return line

    header = [";A", ";A  Pointlist for Zone 2 -- generated for measurements", ";A",
              ";S  Points of every boss node, grouped by boss", ";"]
    for line in header:
        if made >= total:
            return
        yield emit(line)
    net = 100
    while made < total:
        if rng.random() < 0.02:
            net += rng.randint(1, 20)
            yield emit("Region,%d,Region_%d,Place,Coordinator,7-000-000-0000,9600,CM" % (net, net))
            continue
        if rng.random() < 0.03:
            net += 1
            yield emit("Host,%d,Net_%d_Host,%s,%s_%s,7-%03d-000-0000,9600,CM,XA" % (
                net, net, rng.choice(PLACES), rng.choice(NAMES), rng.choice(SURNAMES), net % 1000))
            if made >= total:
                return
        node = rng.randint(1, 9999)
        yield emit("Boss,2:%d/%d" % (net, node))
        size = rng.choice([1, 2, 3, 5, 8, 12, 20, 30, 50, 80, 120, 200])
        if rng.random() < 0.01:
            size = rng.randint(1000, 5000)
        number = 0
        for _ in range(size):
            if made >= total:
                return
            number += 1 if rng.random() < 0.8 else rng.randint(2, 12)
            if number > max_point:
                break
            r = rng.random()
            if r < 0.01:
                yield emit(";  point %d moved away" % number)
                continue
            if r < 0.015:
                yield emit("")
                continue
            name = "%s_%s" % (rng.choice(NAMES), rng.choice(SURNAMES))
            flags = ",".join(rng.sample(FLAGS, rng.randint(1, 3)))
            sep = "\t" if r > 0.995 else ""  # a stray tab now and then
            yield emit("Point,%d,%s%s,%s_%s,%s,7-%03d-%03d-%04d,9600,%s" % (
                number, name, sep, rng.choice(PLACES), rng.choice(["Center", "North", "South"]),
                name, rng.randint(0, 999), rng.randint(0, 999), rng.randint(0, 9999), flags))
        if made < total and rng.random() < 0.3:
            yield emit(";")


def write_point_list(path, lines, seed=1):
    rng = random.Random(seed)
    with open(path, "wb", buffering=1 << 20) as out:
        chunk = []
        for line in point_list_lines(lines, rng):
            chunk.append(line)
            if len(chunk) >= 4096:
                out.write(("\r\n".join(chunk) + "\r\n").encode("latin-1"))
                chunk = []
        if chunk:
            out.write(("\r\n".join(chunk) + "\r\n").encode("latin-1"))


def config_points(points, seed=1, always_share=0.1):
    """[(number, always, password)] for points 1..points, in a shuffled order."""
    rng = random.Random(seed + 1000)
    numbers = list(range(1, points + 1))
    rng.shuffle(numbers)
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    out = []
    for n in numbers:
        password = "".join(rng.choice(letters) for _ in range(rng.randint(4, 9)))
        out.append((n, rng.random() < always_share, password))
    return out


def write_cfg(path, netmail, point_list, segment, points, seed=1, always_share=0.1, days=15):
    lines = ["; nodeward configuration made for measurements",
             "ADDR %d:%d/%d" % OWN,
             "NMAIL %s" % netmail,
             "ATTR LKP",
             "PL %s" % point_list,
             "SPL %s" % segment,
             "DAY %d" % days,
             "PC 2:2/0 Pointlist Coordinator",
             ""]
    for i, (n, always, password) in enumerate(config_points(points, seed, always_share)):
        if i % 500 == 0:
            lines.append("; points, part %d" % (i // 500 + 1))
        lines.append("%s %d %s" % ("!Point" if always else "Point", n, password))
    pathlib.Path(path).write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))


def last_seen(points, seed=1, active_share=1.0, days=15):
    """{number: day}: active_share of the points were seen within `days` days,
    the others long before."""
    rng = random.Random(seed + 2000)
    today = fidofiles.today()
    seen = {}
    for n, _, _ in config_points(points, seed):
        if rng.random() < active_share:
            seen[n] = today - rng.randint(0, days)
        else:
            seen[n] = today - rng.randint(days + 1, 400)
    return seen


def write_dat(path, points, seed=1, active_share=1.0, days=15, crc=0):
    seen = last_seen(points, seed, active_share, days)
    records = [(n, seen[n]) for n, _, _ in config_points(points, seed)]
    pathlib.Path(path).write_bytes(fidofiles.dat(crc, records))


def listed_numbers(points, seed=1, always_share=0.1, active_share=1.0, days=15):
    """The point numbers whose lines the segment keeps, in ascending order."""
    seen = last_seen(points, seed, active_share, days)
    today = fidofiles.today()
    return sorted(n for n, always, _ in config_points(points, seed, always_share)
                  if always or today - seen[n] <= days)


def write_listed(path, numbers):
    pathlib.Path(path).write_text("".join("%d\n" % n for n in numbers))


def stored_message(number, rng):
    point = rng.randint(1, 300)
    body = ("\x01INTL %d:%d/%d %d:%d/%d\r\x01FMPT %d\r\x01MSGID: %d:%d/%d.%d %08x\r"
            "Hello, this is message %d.\r---\r" % (OWN + OWN + (point,) + OWN + (point,)
                                                   + (rng.getrandbits(32), number)))
    return fidofiles.msg(from_name="Point %d" % point, to_name="SysOp", subject="Hi",
                         orig=OWN[1:], dest=OWN[1:], attribute=0x100,
                         text=body.encode("latin-1") + b"\0")


def fill_netmail(directory, messages, seed=1):
    """Makes directory hold exactly 2.msg .. (messages+1).msg (and no other
    message file), writing only the files that are missing."""
    directory = pathlib.Path(directory)
    directory.mkdir(parents=True, exist_ok=True)
    rng = random.Random(seed + 3000)
    wanted = {"%d.msg" % n for n in range(2, messages + 2)}
    for entry in os.listdir(directory):
        if entry.lower().endswith(".msg") and entry not in wanted:
            os.remove(directory / entry)
    have = set(os.listdir(directory))
    for n in range(2, messages + 2):
        name = "%d.msg" % n
        if name not in have:
            (directory / name).write_bytes(stored_message(n, rng))


def letter(point, password):
    """A point's letter to the robot, as a tosser stores it."""
    text = ("\x01INTL %d:%d/%d %d:%d/%d\r\x01FMPT %d\r\x01MSGID: %d:%d/%d.%d 1234abcd\r"
            "\x01PID: Bench 1.0\rHello robot\r" % (OWN + OWN + (point,) + OWN + (point,)))
    return fidofiles.msg(from_name="Ola Nordmann", to_name="Roll Keeper", subject=password,
                         orig=OWN[1:], dest=OWN[1:], attribute=0x101,
                         text=text.encode("latin-1") + b"\0")


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("kind", choices=["pointlist", "cfg", "dat", "netmail", "letter"])
    parser.add_argument("path")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lines", type=int, default=1000)
    parser.add_argument("--points", type=int, default=100)
    parser.add_argument("--messages", type=int, default=10)
    parser.add_argument("--active", type=float, default=1.0, help="share of active points")
    parser.add_argument("--netmail-dir", default="netmail")
    parser.add_argument("--pl", default="pointlist.txt")
    parser.add_argument("--spl", default="segment.txt")
    parser.add_argument("--point", type=int, default=1, help="the sender of the letter")
    args = parser.parse_args()
    if args.kind == "pointlist":
        write_point_list(args.path, args.lines, args.seed)
    elif args.kind == "cfg":
        write_cfg(args.path, args.netmail_dir, args.pl, args.spl, args.points, args.seed)
    elif args.kind == "dat":
        write_dat(args.path, args.points, args.seed, args.active)
    elif args.kind == "netmail":
        fill_netmail(args.path, args.messages, args.seed)
    else:
        password = {n: p for n, _, p in config_points(args.points, args.seed)}[args.point]
        pathlib.Path(args.path).write_bytes(letter(args.point, password))


if __name__ == "__main__":
    main()
