"""A crashmail node in a temporary directory, with the netmail probe beside it.

The node's netmail area is a *.msg directory; crashmail routes every netmail
straight to its destination and writes a BinkleyTerm-style outbound."""

import pathlib
import shutil
import subprocess
import tempfile

from fidofiles import parse_msg
from fidopkt import parse_packet

PREFS = """\
SYSOP "Test SysOp"
LOGFILE "{dir}/crashmail.log"
LOGLEVEL 6
STATSFILE "{dir}/crashmail.stats"
DUPEFILE "{dir}/crashmail.dupes" 200
DUPEMODE IGNORE
DEFAULTZONE 2
INBOUND "{dir}/inbound"
OUTBOUND "{dir}/outbound"
TEMPDIR "{dir}/temp"
CREATEPKTDIR "{dir}/temp"
PACKETDIR "{dir}/outbound"
{switches}
FILEATTACH "*:*/*.*"
AKA {aka}.0
DOMAIN "fidonet"
ROUTE "*:*/*.*" "*:*/*.*" {aka}.0
NETMAIL "NETMAIL" {aka}.0 MSG "{dir}/netmail"
AREA "BAD" {aka}.0 MSG "{dir}/bad"
"""


class Tools:
    def __init__(self, probe, crashmail, crashwrite, nodeward=None):
        self.probe = probe
        self.crashmail = crashmail
        self.crashwrite = crashwrite
        self.nodeward = nodeward


class Peer:
    def __init__(self, tools):
        self.tools = tools
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="nodeward-interop-"))
        for sub in ("inbound", "outbound", "temp", "netmail", "bad", "packets"):
            (self.dir / sub).mkdir()
        self.netmail = self.dir / "netmail"
        self.outbound = self.dir / "outbound"
        self.configure()

    def configure(self, *switches, aka="2:5020/1"):
        """Rewrites crashmail.prefs for the node aka with the given switches."""
        self.aka = aka
        text = PREFS.format(dir=self.dir, aka=aka, switches="\n".join(switches))
        (self.dir / "crashmail.prefs").write_text(text)

    def _run(self, command):
        done = subprocess.run(command, cwd=str(self.dir), stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, timeout=60)
        out = done.stdout.decode("latin-1")
        assert done.returncode == 0, "%s: status %d\n%s" % (command, done.returncode, out)
        return out

    def crashmail(self, *args):
        return self._run([self.tools.crashmail, "SETTINGS", str(self.dir / "crashmail.prefs")]
                         + list(args))

    def scan(self):
        return self.crashmail("SCAN")

    def toss(self, packet):
        """Tosses one packet file (bytes) as crashmail tosses its inbound."""
        (self.dir / "inbound" / "0000abcd.pkt").write_bytes(packet)
        return self.crashmail("TOSS", "NOSECURITY")

    def crashwrite(self, text, **fields):
        """A netmail packet made by crashwrite; fields as its keywords."""
        packets = self.dir / "packets"
        for old in packets.iterdir():
            old.unlink()
        text_file = self.dir / "letter.txt"
        text_file.write_bytes(text)
        command = [self.tools.crashwrite, "DIR", str(packets), "TEXT", str(text_file)]
        for key, value in fields.items():
            command += [key.upper(), value]
        self._run(command)
        (made,) = list(packets.iterdir())
        return made.read_bytes()

    def write(self, to_name, from_name, to_addr, from_addr, subject, reply_id=None,
              attribute=0x181, flags=0, pid="RollKeeper", body="Body.\r"):
        """Writes one message with the netmail writer into the netmail area."""
        def arg(text):
            return "-" if text is None else text
        done = subprocess.run(
            [self.tools.probe, "write", str(self.netmail) + "/", arg(to_name), arg(from_name),
             to_addr, from_addr, arg(subject), arg(reply_id), str(attribute), str(flags),
             arg(pid), arg(body)],
            stdout=subprocess.PIPE, timeout=60)
        assert done.returncode == 0, done.stdout
        return pathlib.Path(done.stdout.decode("latin-1").strip())

    def read(self, path, default_zone=2):
        """The fields that readNetmail delivers for a message file."""
        done = subprocess.run([self.tools.probe, "read", str(path), str(default_zone)],
                              stdout=subprocess.PIPE, timeout=60)
        fields = dict(line.split("=", 1) for line in done.stdout.decode().splitlines())
        assert fields.pop("result") == "0", (path, done.stdout)
        for name in ("toName", "fromName", "subject", "msgId", "pid"):
            fields[name] = bytes.fromhex(fields[name]).decode("latin-1")
        for name in ("attribute", "flags"):
            fields[name] = int(fields[name])
        return fields

    def messages(self):
        """The stored messages of the netmail area, by number."""
        return {int(p.stem): parse_msg(p.read_bytes())
                for p in sorted(self.netmail.iterdir()) if p.stem.isdigit()}

    def packets(self):
        """Every unpacked netmail packet of the outbound: {relative path: (header, messages)}."""
        found = {}
        for p in sorted(self.outbound.rglob("*")):
            if p.is_file() and p.suffix in (".out", ".cut", ".dut", ".hut"):
                found[str(p.relative_to(self.outbound))] = parse_packet(p.read_bytes())
        return found

    def flow_files(self):
        """Every flow file of the outbound: {relative path: [lines]}."""
        return {str(p.relative_to(self.outbound)): p.read_text().splitlines()
                for p in sorted(self.outbound.rglob("*"))
                if p.is_file() and p.suffix in (".flo", ".clo", ".dlo", ".hlo")}

    def only_attachment(self, flow):
        """The file named by flow, which must be the outbound's one flow file
        and hold one line; its mark of what to do once sent is taken off."""
        flows = self.flow_files()
        assert list(flows) == [flow], flows
        (line,) = flows[flow]
        return pathlib.Path(line.lstrip("^#~"))

    def cleanup(self):
        shutil.rmtree(self.dir, ignore_errors=True)
