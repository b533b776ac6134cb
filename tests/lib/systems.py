"""Three FidoNet systems on the loopback interface, each in a directory of its
own below one temporary directory: the point list coordinator 2:345/1, the
boss node 2:345/67 and its point 2:345/67.1, each with its own crashmail and
binkd.

The boss is set up as the README says: the project is installed below ROOT,
as `make install DESTDIR=ROOT` does or by dpkg from the package (with ROOT as
its root directory), the README's setup commands for that way run,
and the node's files are the shipped examples, where the one change is that
the absolute paths of the node's tree (/var/spool/ftn), of the installation
and of /etc lie below ROOT. crontab, systemctl, service and update-rc.d are stand-ins that do to
ROOT what the real ones do to the system. The node's programs run as the
user whom Debian's binkd runs as (ftn) when the test runs as root."""

import os
import pathlib
import pwd
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

from fidofiles import msg, parse_msg

HERE = pathlib.Path(__file__).resolve().parent
SOURCE = HERE.parent.parent

SPOOL = "/var/spool/ftn"
PREFIX = "/usr/local"
MAILER_USER = "ftn"
BINKD = shutil.which("binkd", path=os.environ.get("PATH", "") + ":/usr/sbin:/sbin") or "binkd"
IS_ROOT = os.geteuid() == 0
# How long one session or one tosser run may take before the case fails.
SESSION_SECONDS = 30
LOCAL = 0x0100
PRIVATE = 0x0001


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, test, seconds=SESSION_SECONDS):
    """Polls test() with short sleeps until it gives a true value."""
    deadline = time.monotonic() + seconds
    while True:
        got = test()
        if got:
            return got
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % what)
        time.sleep(0.05)


def as_user(command, user):
    """The command run as user, in the same process (its id stays the one
    to end it by); run by another user than root, as that user."""
    if user is None or not IS_ROOT:
        return list(command)
    return ["setpriv", "--reuid=" + user, "--regid=" + user, "--init-groups"] + list(command)


def run(command, user=None, cwd=None, env=None, check=True):
    """Runs a command to its end (bounded), as the node's user when given."""
    done = subprocess.run(as_user(command, user), cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=SESSION_SECONDS)
    out = done.stdout.decode("latin-1")
    if check:
        assert done.returncode == 0, "%s: status %d\n%s" % (command, done.returncode, out)
    return done.returncode, out


README = SOURCE / "README.md"
# The mark of a shell block that only one way of installing runs.
PACKAGE_MARK = "# from the package"
INSTALL_MARK = "# after make install"


def readme_parts(path=README):
    """The README as (heading, text) parts in order, each heading with the
    text up to the next one; a line in a fenced block is never a heading."""
    parts, title, lines, fenced = [], None, [], False
    for line in path.read_text().splitlines(True):
        if line.startswith("```"):
            fenced = not fenced
        if not fenced and re.match(r"#+ ", line):
            parts.append((title, "".join(lines)))
            title, lines = line.lstrip("#").strip(), []
        else:
            lines.append(line)
    parts.append((title, "".join(lines)))
    return parts


def readme_commands(title, marks=()):
    """The shell blocks (```sh) under a heading of the README (of any level)
    up to the next heading, in order: the unmarked ones and those whose
    first line is one of marks (such as PACKAGE_MARK)."""
    (part,) = [text for heading, text in readme_parts() if heading == title]
    blocks = re.findall(r"^```sh\n(.*?)^```$", part, re.M | re.S)
    return [block for block in blocks
            if not block.startswith("# ") or block.splitlines()[0] in marks]


def readme_script(title, marks=()):
    """The blocks of readme_commands as one script, as the SysOp pastes them
    into one shell."""
    return "\n".join(readme_commands(title, marks))


# What crontab, systemctl, service and update-rc.d do, below ROOT: crontab
# -u USER FILE installs FILE as the crontab of USER, crontab -u USER -r
# removes it; the others only note their arguments. Each notes its command line in CALLS.
STAND_INS = ("crontab", "systemctl", "service", "update-rc.d")
STAND_IN = """#!/bin/sh
echo "$(basename "$0") $*" >>"{calls}"
if [ "$(basename "$0")" = crontab ]; then
  mkdir -p "{crontabs}"
  case "$3" in
    -r) rm "{crontabs}/$2" ;;
    *) cp "$3" "{crontabs}/$2" ;;
  esac
fi
"""


def message_files(directory):
    return {int(p.stem): parse_msg(p.read_bytes())
            for p in sorted(pathlib.Path(directory).glob("*.msg")) if p.stem.isdigit()}


def letter(from_name, to_name, subject, orig, dest, msgid, text=b"", attribute=PRIVATE | LOCAL):
    """A netmail as an editor writes it (local; without LOCAL, as a tosser
    imports it), with INTL, FMPT/TOPT and the MSGID line msgid. orig and
    dest are (zone, net, node, point)."""
    kludges = b"\x01INTL %d:%d/%d %d:%d/%d\r" % (dest[:3] + orig[:3])
    if orig[3]:
        kludges += b"\x01FMPT %d\r" % orig[3]
    if dest[3]:
        kludges += b"\x01TOPT %d\r" % dest[3]
    kludges += b"\x01MSGID: %s\r" % msgid.encode()
    return msg(from_name, to_name, subject, orig=orig[1:3], dest=dest[1:3],
               attribute=attribute, text=kludges + text + b"\0",
               date_time="25 Dec 26  04:00:00")


PEER_PREFS = """\
SYSOP "{sysop}"
LOGFILE "{dir}/crashmail.log"
LOGLEVEL 3
STATSFILE "{dir}/crashmail.stats"
DUPEFILE "{dir}/crashmail.dupes" 200
DEFAULTZONE 2
INBOUND "{dir}/inb"
OUTBOUND "{dir}/outb"
TEMPDIR "{dir}/tmp"
CREATEPKTDIR "{dir}/tmp"
PACKETDIR "{dir}/outb"
AKA {aka}
DOMAIN "FidoNet"
NODE {link} "" ""
ROUTE "*:*/*.*" "{link}" {aka}
NETMAIL "NETMAIL" {aka} MSG "{dir}/netmail"
AREA "BAD" {aka} MSG "{dir}/bad"
"""

PEER_BINKD = """\
log {dir}/binkd.log
loglevel 4
conlog 0
domain fidonet {dir}/outb 2
address {aka}@fidonet
sysname "{sysop}"
sysop "{sysop}"
location "Loopback"
nodeinfo 115200,TCP,BINKP
inbound {dir}/inb
inbound-nonsecure {dir}/inb
listen 127.0.0.1:{port}
timeout {timeout}s
rescan-delay 1
node {link}@fidonet 127.0.0.1:{link_port} {password}
"""


class Peer:
    """The coordinator or the point: crashmail with its default settings and
    binkd, run by the test's own user."""

    def __init__(self, top, name, aka, sysop, link, password):
        self.dir = top / name
        for sub in ("inb", "outb", "tmp", "netmail", "bad"):
            (self.dir / sub).mkdir(parents=True)
        self.aka, self.sysop, self.link, self.password = aka, sysop, link, password
        self.port = free_port()
        self.netmail = self.dir / "netmail"
        self.inbound = self.dir / "inb"
        self.server = None
        (self.dir / "crashmail.prefs").write_text(
            PEER_PREFS.format(dir=self.dir, aka=aka, sysop=sysop, link=link))

    def configure_binkd(self, link_port):
        (self.dir / "binkd.cfg").write_text(PEER_BINKD.format(
            dir=self.dir, aka=self.aka, sysop=self.sysop, port=self.port, link=self.link,
            link_port=link_port, password=self.password, timeout=SESSION_SECONDS))

    def crashmail(self, *args):
        return run(["crashmail", "SETTINGS", str(self.dir / "crashmail.prefs")] + list(args),
                   cwd=str(self.dir))[1]

    def write(self, number, data):
        (self.netmail / ("%d.msg" % number)).write_bytes(data)

    def poll(self):
        """One session with the link, as a client that ends when done. A
        session can fail while the link is busy with another one: the
        callers poll again until what they wait for has come."""
        run([BINKD, "-p", "-P", self.link, str(self.dir / "binkd.cfg")], cwd=str(self.dir),
            check=False)

    def serve(self):
        self.server = subprocess.Popen([BINKD, "-s", str(self.dir / "binkd.cfg")],
                                       cwd=str(self.dir), stdin=subprocess.DEVNULL,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_listening(self.port, self.server)

    def stop(self):
        stop_process(self.server)


def wait_listening(port, process):
    def listening():
        assert process.poll() is None, "binkd ended with status %s" % process.returncode
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False
    wait_for("binkd to listen on port %d" % port, listening)


def stop_process(process):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=10)


# The README's sections that set the node up, in order: binkd with systemd,
# the weekly send by cron.
SETUP = ("The node's files", "binkd, with systemd", "The weekly send, by cron")


class Boss:
    """The boss node 2:345/67 below ROOT, installed by make install (build)
    or from the package (deb), set up from the installed examples by the
    README's commands."""

    def __init__(self, top, build, cmake, deb=None):
        self.top = top
        self.root = top / "root"
        self.deb = deb
        self.build = pathlib.Path(build)
        # The README's blocks for the package name /usr, those for make
        # install /usr/local.
        self.prefix = "/usr" if deb else PREFIX
        self.marks = (PACKAGE_MARK,) if deb else (INSTALL_MARK,)
        self.user = MAILER_USER if IS_ROOT else pwd.getpwuid(os.geteuid()).pw_name
        self.spool = self.root / SPOOL.lstrip("/")
        self.netmail = self.spool / "netmail"
        self.node = self.spool / "node67"
        self.program = self.node / "nodeward"
        self.crontabs = self.root / "var/spool/cron/crontabs"
        self.calls = top / "stand-ins" / "calls"
        self.port = free_port()
        self.daemon = None
        if deb:
            # As a minimal image installs it: without /usr/share/doc.
            self.dpkg("--path-exclude=/usr/share/doc/*", "-i", str(deb))
        else:
            env = dict(os.environ, DESTDIR=str(self.root))
            run([cmake, "--install", str(build), "--prefix", PREFIX], env=env)
        # What Debian's binkd package made: the spool, its inbound and
        # outbound, owned by the mailer's user; and the system's /etc.
        for sub in ("", "inb", "outb"):
            (self.spool / sub).mkdir(parents=True, exist_ok=True)
            self.own(self.spool / sub)
        for sub in ("logrotate.d", "init.d", "systemd/system"):
            (self.root / "etc" / sub).mkdir(parents=True, exist_ok=True)
        self.calls.parent.mkdir()
        for name in STAND_INS:
            stand_in = self.calls.parent / name
            stand_in.write_text(STAND_IN.format(calls=self.calls, crontabs=self.crontabs))
            stand_in.chmod(0o755)
        for title in SETUP:
            self.run_readme(readme_script(title, self.marks))
        for path in self.node_files():
            path.write_text(self.rooted(path.read_text()))

    def dpkg(self, *args):
        """dpkg on ROOT, with a database of its own there; the package's
        dependencies are those of the system, not of ROOT."""
        admin = self.root / "var/lib/dpkg"
        for sub in ("info", "updates"):
            (admin / sub).mkdir(parents=True, exist_ok=True)
        for name in ("status", "available"):
            (admin / name).touch()
        force = ["--force-depends"] + ([] if IS_ROOT else ["--force-not-root"])
        return run(["dpkg", "--root=" + str(self.root), "--log=/dev/null"] + force + list(args))

    def run_readme(self, block):
        """A shell block of the README, as root runs it, below ROOT; gives
        what it printed."""
        env = dict(os.environ, PATH="%s:%s" % (self.calls.parent, os.environ.get("PATH", "")))
        return run(["sh", "-ec", self.rooted(block)], cwd=str(self.top), env=env)[1]

    def rooted(self, text):
        """The README's or the examples' text with the node's tree, the
        installation and /etc below ROOT; run by another user than root,
        without the change of user."""
        text = text.replace(SPOOL, str(self.root) + SPOOL)
        for installed in ("bin/nodeward", "libexec/nodeward", "share/nodeward"):
            path = self.prefix + "/" + installed
            text = text.replace(path, str(self.root) + path)
        text = re.sub(r"(?<![\w.-])/etc/", str(self.root) + "/etc/", text)
        if not IS_ROOT:
            text = text.replace("-o ftn -g ftn ", "").replace("runuser -u ftn -- ", "")
        return text

    def stand_in_calls(self):
        return self.calls.read_text().splitlines() if self.calls.exists() else []

    def node_files(self):
        etc = self.spool / "etc"
        return [etc / "binkd.cfg", etc / "links.cfg", etc / "crashmail.prefs",
                etc / "after-session", self.node / "nodeward.cfg"]

    def own(self, path):
        if IS_ROOT:
            user = pwd.getpwnam(MAILER_USER)
            os.chown(str(path), user.pw_uid, user.pw_gid)

    def env(self):
        """The environment that cron and binkd's service give the user."""
        return {"PATH": "/usr/bin:/bin", "HOME": str(self.spool), "SHELL": "/bin/sh",
                "LOGNAME": self.user}

    def write_links(self, coordinator, point):
        """The SysOp's part of binkd's configuration: the port and the links."""
        links = self.spool / "etc" / "links.cfg"
        links.write_text(
            "listen 127.0.0.1:%d\n" % self.port
            + "node 2:345/1@fidonet 127.0.0.1:%d %s\n" % (coordinator.port, coordinator.password)
            + "node 2:345/67.1@fidonet - %s\n" % point.password)
        self.own(links)

    def start(self):
        """binkd as Debian's service starts it with the README's drop-in, as
        the mailer's user."""
        drop_in = self.root / "etc/systemd/system/binkd.service.d/nodeward.conf"
        (line,) = [line for line in drop_in.read_text().splitlines()
                   if line.startswith("ExecStart=") and line != "ExecStart="]
        command = self.rooted(line[len("ExecStart="):]).split()
        assert command[0] == "/usr/sbin/binkd", command
        command = as_user([BINKD] + command[1:], self.user)
        self.daemon = subprocess.Popen(command, cwd="/", env=self.env(),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
        wait_listening(self.port, self.daemon)

    def stop(self):
        stop_process(self.daemon)

    def cron_line(self, number=0):
        """The command of a line of the crontab that the README installed,
        run as cron runs it."""
        lines = [line for line in (self.crontabs / MAILER_USER).read_text().splitlines()
                 if line.strip() and not line.startswith("#")]
        command = self.rooted(lines[number].split(None, 5)[5])
        return run(["sh", "-c", command], user=self.user, cwd=str(self.spool), env=self.env(),
                   check=False)

    def messages(self):
        return message_files(self.netmail)

    def log(self, name):
        path = self.spool / "log" / name
        return path.read_text(errors="replace") if path.exists() else ""


class Network:
    def __init__(self, build, cmake, deb=None):
        self.top = pathlib.Path(tempfile.mkdtemp(prefix="nodeward-network-"))
        os.chmod(str(self.top), 0o755)
        try:
            self.coordinator = Peer(self.top, "coordinator", "2:345/1", "Ivar Listkeeper",
                                    "2:345/67", "UPLINKPW")
            self.point = Peer(self.top, "point", "2:345/67.1", "Ola Nordmann", "2:345/67",
                              "POINT1PW")
            self.boss = Boss(self.top, build, cmake, deb)
            self.boss.write_links(self.coordinator, self.point)
            self.coordinator.configure_binkd(self.boss.port)
            self.point.configure_binkd(self.boss.port)
            self.boss.start()
            self.coordinator.serve()
        except BaseException:
            self.close()
            raise

    def close(self):
        for system in ("coordinator", "boss"):
            if hasattr(self, system):
                getattr(self, system).stop()
        if os.environ.get("NETWORK_KEEP"):
            print("kept: %s" % self.top)
        else:
            shutil.rmtree(str(self.top), ignore_errors=True)
