"""The whole cycle of a boss node through real mailers and tossers: a point's
letters travel by binkd and are answered by the tosser's hook, the weekly
cron line sends the segment to the coordinator, as the README sets the node
up (see systems.py), installed by make install or from the package (--deb).
The cases run in order on one network, the node taken down last.

Options: --build BUILD_DIR --cmake CMAKE [--deb DIR] [--binkd BINKD]"""

import datetime
import os
import pathlib
import re
import pwd
import shutil
import socket
import stat
import subprocess
import time

import pytest

from fidofiles import parse_dat, parse_msg, point_line, today
from needs import missing
import systems
from systems import IS_ROOT, MAILER_USER, letter, wait_for

POINT = (2, 345, 67, 1)
BOSS = (2, 345, 67, 0)
COORDINATOR = (2, 345, 1, 0)
SENT = 0x0008
FILE_ATTACHED = 0x0010
LETTER_TEXT = b"Pointlist segment of 2:345/67\r"
# The segment, named after the node (net and node in hexadecimal).
SEGMENT = "01590043.txt"
# The crontab's lines: the weekly send, the 15-minute scan.
CRON_SEND, CRON_SCAN = 0, 1
REMINDER_SUBJECT = "Your point leaves the point list soon"
MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()


def running(pid):
    """Whether the process runs (an ended one that no one has reaped yet, as
    a container's first process may leave it, does not)."""
    try:
        stat_line = pathlib.Path("/proc/%d/stat" % pid).read_text()
    except OSError:
        return False
    return stat_line.rsplit(")", 1)[1].split()[0] != "Z"


@pytest.fixture(scope="class")
def network(request):
    """One network for all the cases, set up before the first; when a case
    failed, the boss's logs are shown at the end."""
    config = request.config
    if config.getoption("binkd"):
        systems.BINKD = config.getoption("binkd")
    deb = None
    if config.getoption("deb"):
        (deb,) = pathlib.Path(config.getoption("deb")).glob("nodeward_*.deb")
    net = systems.Network(config.getoption("build"), config.getoption("cmake"), deb)
    cls = request.cls
    cls.net = net
    cls.boss, cls.point, cls.coordinator = net.boss, net.point, net.coordinator
    cls.serial = 0x6764c1e0
    failed = request.session.testsfailed
    try:
        yield net
        if request.session.testsfailed > failed:
            # Past pytest's capture, which keeps only a failed case's output.
            capture = request.config.pluginmanager.getplugin("capturemanager")
            with capture.global_and_fixture_disabled():
                for log in ("after-session.log", "binkd.log"):
                    print("--- boss %s (last lines)\n%s" % (log, "".join(
                        net.boss.log(log).splitlines(True)[-40:])))
    finally:
        net.close()


@pytest.mark.usefixtures("network")
class TestNetwork:
    # --- the steps -------------------------------------------------------

    def point_letter(self, subject, text=b"Still on the air.\r"):
        """The point writes a letter to the robot; returns its MSGID."""
        type(self).serial += 1
        msgid = "2:345/67.1 %08x" % self.serial
        number = max(self.point_messages(), default=1) + 1
        self.point.write(number, letter("Ola Nordmann", "Roll Keeper", subject, POINT, BOSS,
                                        msgid, text))
        self.point.crashmail("SCAN")
        return msgid

    def point_messages(self):
        return systems.message_files(self.point.netmail)

    def answers_to(self, peer, msgid):
        """The messages at a peer that answer the letter with this MSGID."""
        return [m for m in systems.message_files(peer.netmail).values()
                if "REPLY: " + msgid in m["kludges"]]

    def round_trip(self, peer, msgid):
        """Sessions of the peer with the boss until the answer to its letter
        has come and been tossed: the first brings the letter, the boss
        answers after it, a later one fetches the answer."""
        polls = []

        def answered():
            # From the third poll on, the boss's periodic scan runs too, as
            # cron runs it: it sends on a packet that the scan after a
            # session left aside while the point was calling again.
            if len(polls) >= 2:
                self.boss.cron_line(CRON_SCAN)
            polls.append(peer.poll())
            peer.crashmail("TOSS")
            return self.answers_to(peer, msgid)
        answers = wait_for("the answer to %s" % msgid, answered)
        assert len(answers) == 1, answers
        return answers[0]

    def check_answer(self, answer, to_name, to_address, subject, body):
        assert (answer["from_name"], answer["to_name"]) == ("Roll Keeper", to_name), answer
        assert answer["subject"] == subject, answer
        assert answer["body"].startswith(body), answer["body"]
        kludges = " | ".join(answer["kludges"])
        # The addresses, as the tosser at the far end stored them: the
        # header's nets and nodes, the zones in INTL, the point in TOPT.
        node = to_address.split(".")[0]
        net, number = node.split(":")[1].split("/")
        assert (answer["orig"], answer["dest"]) == ((345, 67), (int(net), int(number))), answer
        assert "INTL %s 2:345/67" % node in kludges, kludges
        if to_address.endswith(".1"):
            assert "TOPT 1" in kludges, kludges
        assert "MSGID: 2:345/67 " in kludges and "PID: RollKeeper" in kludges, kludges

    def cron_send(self):
        status, out = self.boss.cron_line(CRON_SEND)
        assert (status, out) == (0, ""), (status, out)

    def coordinator_session(self, names):
        """The coordinator calls the boss until the files arrive."""
        def arrived():
            self.coordinator.poll()
            got = sorted(p.name for p in self.coordinator.inbound.iterdir())
            return got if all(any(g.endswith(n) for g in got) for n in names) else None
        return wait_for("%s at the coordinator" % names, arrived)

    def coordinator_keeps_letter(self, segment):
        """The coordinator's crashmail (its default settings) tosses what came
        and keeps the file-attach letter; the segment is the node's."""
        inbound = self.coordinator.inbound
        assert (inbound / SEGMENT).read_bytes() == segment
        before = set(systems.message_files(self.coordinator.netmail))
        out = self.coordinator.crashmail("TOSS")
        assert "Killed empty netmail" not in out, out
        new = [m for n, m in systems.message_files(self.coordinator.netmail).items()
               if n not in before]
        letters = [m for m in new if m["attribute"] & FILE_ATTACHED]
        assert letters, (out, new)
        for m in letters:
            assert (m["from_name"], m["to_name"]) == ("SysOp", "Ivar Listkeeper"), m
            assert m["subject"].endswith(SEGMENT), m["subject"]
            assert m["body"].startswith(LETTER_TEXT), m["body"]
            assert "INTL 2:345/1 2:345/67" in m["kludges"], m["kludges"]
        (inbound / SEGMENT).unlink()
        return letters

    def notices(self, subject, before=()):
        """The notices to the SysOp with this subject, those but the message
        numbers before."""
        return [m for n, m in self.boss.messages().items()
                if m["subject"] == subject and m["from_name"] == "Roll Keeper"
                and m["to_name"] == "SysOp" and n not in before]

    def last_seen(self, point):
        return dict((n, d) for n, d in parse_dat(
            (self.boss.node / "nodeward.dat").read_bytes())[1])[point]

    # --- the cases -------------------------------------------------------

    def test_readme_shows_the_shipped_commands(self):
        # The README quotes the after-session commands and the crontab lines;
        # the node runs the shipped files, so they must say the same.
        readme = systems.README.read_text()
        quoted = {line.strip() for line in readme.splitlines() if line.startswith("    ")}
        examples = systems.SOURCE / "examples"
        shipped = [line for line in (examples / "binkd" / "after-session").read_text().splitlines()
                   if line.startswith(("crashmail ", "/"))]
        shipped += [line for line in (examples / "crashmail" / "crontab").read_text().splitlines()
                    if line and not line.startswith("#")]
        assert len(shipped) == 5, shipped
        for line in shipped:
            assert line in quoted, "the README does not show: %s" % line

    def test_letters_of_the_point_are_answered(self):
        rows = [
            ("MOONRISE", b"Still on the air.\r", b"Your letter is accepted.\r"),
            ("moonrise", b"", b"Your letter is accepted.\r"),
            ("SUNSET", b"Hello.\r", b"Your letter is rejected.\rYour password [SUNSET] is wrong\r\r"),
        ]
        for subject, text, body in rows:
            msgid = self.point_letter(subject, text)
            answer = self.round_trip(self.point, msgid)
            self.check_answer(answer, "Ola Nordmann", "2:345/67.1", subject, body)
        assert self.last_seen(1) == today()
        # The letters were dealt with by the hook: none waits at the node.
        assert not [m for m in self.boss.messages().values() if m["to_name"] == "Roll Keeper"]

    def test_attachfrom_another_node_is_answered_there(self):
        type(self).serial += 1
        msgid = "2:345/1 %08x" % self.serial
        number = max(systems.message_files(self.coordinator.netmail), default=1) + 1
        self.coordinator.write(number, letter("Ivar Listkeeper", "Roll Keeper", "MOONRISE",
                                              COORDINATOR, BOSS, msgid, b"Hi.\r"))
        self.coordinator.crashmail("SCAN")
        answer = self.round_trip(self.coordinator, msgid)
        self.check_answer(answer, "Ivar Listkeeper", "2:345/1", "MOONRISE",
                          b"Your letter is rejected.\rYou [2:345/1] are not point of 2:345/67\r\r")

    def test_attachfrom_the_node_itself_is_not_answered(self):
        # The SysOp tries the robot from the node: the scan takes the letter
        # to the node's own address and imports a copy, which the toss hands
        # to check. An answer would be a letter from the node to the robot
        # again, so check deletes the copy unanswered and logs why; only the
        # SysOp's own letter stays, marked Sent.
        type(self).serial += 1
        msgid = "2:345/67 %08x" % self.serial
        number = max(self.boss.messages(), default=1) + 1
        path = self.boss.netmail / ("%d.msg" % number)
        path.write_bytes(letter("Node SysOp", "Roll Keeper", "MOONRISE", BOSS, BOSS, msgid,
                                b"Trying.\r"))
        self.boss.own(path)
        logged = len(self.boss.log("nodeward.log"))
        for _ in range(2):
            self.after_session()
        assert not self.answers_to(self.boss, msgid), self.boss.log("after-session.log")
        log = self.boss.log("nodeward.log")[logged:]
        assert log.count("check: not answered: from the node itself (point 0)") == 1, log
        assert "written: " not in log, log
        waiting = self.waiting(msgid)
        assert len(waiting) == 1 and waiting[0]["attribute"] & SENT, waiting

    def after_session(self):
        """The commands that binkd runs after a session, as binkd runs them."""
        script = self.boss.spool / "etc" / "after-session"
        systems.run([str(script)], user=self.boss.user, cwd="/", env=self.boss.env())

    def test_an_unanswered_attachis_answered_on_the_next_run(self):
        # The program is missing while a letter comes (127 from the shell):
        # the filter gives crashmail 10, so the toss goes on and imports the
        # letter; robot-letters cannot answer it either. With the program
        # back, the next after-session answers it.
        away = self.boss.program.with_name("away")
        self.boss.program.rename(away)
        try:
            msgid = self.point_letter("MOONRISE")
            self.point.poll()
            before = len(self.boss.log("after-session.log"))
            wait_for("robot-letters to fail", lambda: "nodeward: not found" in self.boss.log(
                "after-session.log")[before:])
            wait_for("the end of the hook", lambda: not self.hook_running())
        finally:
            away.rename(self.boss.program)
        hook = self.boss.log("after-session.log")
        assert "failed with error" not in hook and "exiting" not in hook, hook
        assert not list((self.boss.spool / "inb").glob("*.pkt")), "the toss stopped"
        (waiting,) = self.waiting(msgid)
        self.after_session()
        assert not self.waiting(msgid), self.boss.log("after-session.log")
        answer = self.round_trip(self.point, msgid)
        self.check_answer(answer, "Ola Nordmann", "2:345/67.1", "MOONRISE",
                          b"Your letter is accepted.\r")

    def hook_running(self):
        """Whether an after-session that binkd started still runs."""
        hook = str(self.boss.spool / "etc" / "after-session").encode()
        for proc in pathlib.Path("/proc").iterdir():
            try:
                if proc.name.isdigit() and hook in (proc / "cmdline").read_bytes():
                    return True
            except OSError:
                pass
        return False

    def waiting(self, msgid):
        """The letters with this MSGID that wait in the boss's netmail."""
        return [m for m in self.boss.messages().values() if "MSGID: " + msgid in m["kludges"]]

    def test_cron_line_sends_the_segment_to_the_coordinator(self):
        self.cron_send()
        segment = (self.boss.node / SEGMENT).read_bytes()
        assert segment.startswith(b"Boss,2:345/67\r\nPoint,1,"), segment
        self.coordinator_session([SEGMENT, ".pkt"])
        self.coordinator_keeps_letter(segment)
        # The copy of the segment is at the node once, marked sent.
        (copy,) = self.notices("Pointlist")
        assert copy["attribute"] & SENT and copy["body"] == segment + b"\0", copy
        # Unchanged: the notice, once, and nothing for the coordinator.
        self.cron_send()
        (notice,) = self.notices("Resend pointlist not needed")
        assert notice["body"] == b"See subj...\r\0", notice
        assert len(self.notices("Pointlist")) == 1

    def test_a_missed_scan_loses_no_segment(self):
        # send, no scan, send again (once unchanged, once changed), then the
        # cron line's scan and a session: the segment reaches the coordinator
        # with the letter, as the last changed send wrote it.
        pointlist = self.boss.node / "pointlist.txt"
        segment = self.boss.node / SEGMENT
        # Point 9's line is replaced, not added again: a number twice under
        # one Boss line would be dropped by the coordinator.
        before = pointlist.read_bytes()
        for second_changes in (False, True):
            pointlist.write_bytes(before + point_line(9, b"Added_%d" % second_changes))
            self.add_point(9)
            self.send_as_the_node()
            expected = segment.read_bytes()
            if second_changes:
                pointlist.write_bytes(before + point_line(9, b"Changed"))
            self.send_as_the_node()
            assert segment.exists(), "send removed the segment that the waiting letter attaches"
            if second_changes:
                assert segment.read_bytes() != expected
                expected = segment.read_bytes()
            assert segment.read_bytes() == expected
            self.cron_send()
            self.coordinator_session([SEGMENT, ".pkt"])
            self.coordinator_keeps_letter(expected)
            for leftover in self.coordinator.inbound.iterdir():
                if not leftover.name.endswith(".pkt"):
                    leftover.unlink()

    def test_cron_line_shows_a_failure(self):
        # Silent when all is well (the cases above); the tosser's failure is
        # shown whole.
        prefs = self.boss.spool / "etc" / "crashmail.prefs"
        prefs.rename(prefs.with_name("away.prefs"))
        try:
            status, out = self.boss.cron_line(CRON_SEND)
        finally:
            prefs.with_name("away.prefs").rename(prefs)
        assert out == "Failed to read configuration file %s\n" % prefs, (status, out)

    def add_point(self, number):
        cfg = self.boss.node / "nodeward.cfg"
        text = cfg.read_text()
        if "!Point %d " % number not in text:
            cfg.write_text(text + "!Point %d nine\n" % number)
            systems.run([str(self.boss.program), "create"], user=self.boss.user,
                        env=self.boss.env())

    def send_as_the_node(self):
        status, out = systems.run([str(self.boss.program), "send"], user=self.boss.user,
                                  env=self.boss.env(), check=False)
        assert (status, out) == (0, ""), (status, out)

    def test_check_as_root_then_from_the_hook(self):
        if not IS_ROOT:
            pytest.skip("needs root: a run as root beside the mailer's user %s" % MAILER_USER)
        # The SysOp answers a letter by hand, as root, in the netmail
        # directory where the tosser left it; then the point's next letter
        # comes through the hook as the mailer's user.
        type(self).serial += 1
        waiting = self.boss.netmail / "90.msg"
        waiting_id = "2:345/67.1 %08x" % self.serial
        waiting.write_bytes(letter("Ola Nordmann", "Roll Keeper", "MOONRISE", POINT, BOSS,
                                   waiting_id, attribute=systems.PRIVATE))
        self.boss.own(waiting)
        # The SysOp has just rotated the log away: the root run makes it anew.
        log = self.boss.spool / "log" / "nodeward.log"
        kept = log.read_bytes()
        log.unlink()
        status, out = systems.run([str(self.boss.program), "check", str(waiting)], check=False)
        assert (status, out) == (0, ""), (status, out)
        assert "running as %s, the owner of %s" % (MAILER_USER, self.boss.node) in log.read_text()
        ftn = pwd.getpwnam(MAILER_USER)
        for path in [self.boss.node, self.boss.netmail, log.parent]:
            for found in [path] + list(path.iterdir()):
                st = os.lstat(found)
                if not found.is_symlink():
                    assert (st.st_uid, st.st_gid) == (ftn.pw_uid, ftn.pw_gid), (found, st)
        msgid = self.point_letter("MOONRISE")
        answer = self.round_trip(self.point, msgid)
        self.check_answer(answer, "Ola Nordmann", "2:345/67.1", "MOONRISE",
                          b"Your letter is accepted.\r")
        assert "Can not" not in self.boss.log("after-session.log")
        # The hook's run, as the mailer's user, logged into the log root made.
        assert log.read_text().count("check:") >= 2, log.read_text()
        log.write_bytes(kept + log.read_bytes())
        # The answer that root wrote went out with it.
        assert self.answers_to(self.point, waiting_id)

    def test_one_trouble_notice_while_the_node_cannot_store(self):
        # The node's directory read-only: the filter's check of the tosser's
        # copy, robot-letters' retry of the imported letter and that of the
        # next session all fail to store the day, and the SysOp gets one
        # notice. Writable again, the next session answers the letter, and
        # the notice's memory in the netmail directory goes with it.
        node = self.boss.node
        mode = stat.S_IMODE(os.stat(node).st_mode)
        logged = len(self.boss.log("nodeward.log"))
        retried = "check: trouble notice for this letter written before: not again"
        os.chmod(node, mode & ~0o222)
        try:
            msgid = self.point_letter("MOONRISE")
            self.point.poll()
            wait_for("the hook's retry", lambda: retried in self.boss.log("nodeward.log")[logged:])
            wait_for("the end of the hook", lambda: not self.hook_running())
            self.after_session()
        finally:
            os.chmod(node, mode)
        log = self.boss.log("nodeward.log")[logged:]
        assert log.count("check: trouble notice to the SysOp written") == 1, log
        assert log.count(retried) == 2, log
        troubles = [m for m in self.boss.messages().values()
                    if m["body"].startswith(b"Troubles while data file writing!\r")]
        assert [(m["subject"], m["to_name"]) for m in troubles] == [("MOONRISE", "SysOp")], troubles
        assert len(self.waiting(msgid)) == 1
        memory = self.boss.netmail / "nodeward.ntc"
        assert memory.exists()
        self.after_session()
        assert not self.waiting(msgid) and not memory.exists(), self.boss.log("after-session.log")
        answer = self.round_trip(self.point, msgid)
        self.check_answer(answer, "Ola Nordmann", "2:345/67.1", "MOONRISE",
                          b"Your letter is accepted.\r")
        assert self.last_seen(1) == today()

    def node_command(self, *args):
        """The program as the node's user runs it, by the node's link."""
        status, out = systems.run([str(self.boss.program)] + list(args), user=self.boss.user,
                                  env=self.boss.env(), check=False)
        assert status == 0, (args, out)
        return out

    def test_a_point_about_to_drop_out_is_reminded(self):
        # REMIND 7 at the node; by the README's repair, point 1's last
        # letter 25 days back (DAY 30: in the last 7 days of its listing) and
        # point 5's 40 days back, so that it leaves the segment. The cron
        # line sends the changed segment, whose copy in the SysOp's netmail
        # begins with the summary; the point finds the reminder in its
        # netmail after its poll.
        cfg = self.boss.node / "nodeward.cfg"
        cfg.write_text(cfg.read_text() + "REMIND 7\n")
        last = datetime.date.today() - datetime.timedelta(days=25)
        self.node_command("seen", "1", last.isoformat())
        gone = datetime.date.today() - datetime.timedelta(days=40)
        self.node_command("seen", "5", gone.isoformat())
        before = set(self.boss.messages())
        self.cron_send()
        segment = (self.boss.node / SEGMENT).read_bytes()
        copy = self.notices("Pointlist", before)
        assert len(copy) == 1, copy
        summary = ("Left the segment: 5 (%s)\rReminded: 1 (%s)\r"
                   % (gone.isoformat(), last.isoformat())).encode()
        assert copy[0]["body"].startswith(summary), copy[0]["body"]
        assert copy[0]["body"].endswith(segment + b"\0"), copy[0]["body"]
        self.coordinator_session([SEGMENT, ".pkt"])
        self.coordinator_keeps_letter(segment)

        def reminded():
            self.point.poll()
            self.point.crashmail("TOSS")
            return [m for m in self.point_messages().values()
                    if m["subject"] == REMINDER_SUBJECT]
        (reminder,) = wait_for("the reminder at the point", reminded)
        leaves = last + datetime.timedelta(days=31)
        self.check_answer(reminder, "Ola Nordmann", "2:345/67.1", REMINDER_SUBJECT, (
            "Your last letter to Roll Keeper was recorded on %s.\r"
            "Point 2:345/67.1 leaves the point list segment on %s\r"
            % (last.isoformat(), leaves.isoformat())).encode())
        # One reminder a silence: the next week's send reminds no one, and
        # nothing changed, so its notice has no summary.
        before = set(self.boss.messages())
        self.cron_send()
        (notice,) = self.notices("Resend pointlist not needed", before)
        assert notice["body"] == b"See subj...\r\0", notice

    def test_each_send_names_the_file_that_arrives(self):
        # SPLNAME EACH: two changed segments, the coordinator calling after
        # each but not clearing its inbound. Each arrives under the name its
        # letter names, none renamed by binkd, and the boss keeps the
        # segment at SPL and no more than the copy of the letter that waits.
        cfg = self.boss.node / "nodeward.cfg"
        kept_cfg = cfg.read_text()
        cfg.write_text(kept_cfg + "SPLNAME EACH\n")
        pointlist = self.boss.node / "pointlist.txt"
        base = re.sub(rb"(?m)^Point,9,.*\n", b"", pointlist.read_bytes())
        inbound = self.coordinator.inbound
        arrived = {}
        try:
            for system in (b"Each_One", b"Each_Two"):
                pointlist.write_bytes(base + point_line(9, system))
                self.cron_send()
                segment = (self.boss.node / SEGMENT).read_bytes()
                assert b"Point,9,%s," % system in segment
                before = set(systems.message_files(self.coordinator.netmail))

                def came():
                    # A packet, and a segment that was not there (binkd's
                    # files in transfer have names of their own).
                    self.coordinator.poll()
                    files = {p.name for p in inbound.iterdir()}
                    new = {n for n in files - set(arrived) if n.startswith("01590043.")}
                    return new and any(n.endswith(".pkt") for n in files)
                wait_for("the segment at the coordinator", came)
                self.coordinator.crashmail("TOSS")
                (attach,) = [m for n, m in systems.message_files(self.coordinator.netmail).items()
                              if n not in before and m["attribute"] & FILE_ATTACHED]
                assert attach["body"].startswith(LETTER_TEXT), attach
                name = re.split(r"[/\\]", attach["subject"])[-1]
                assert name != SEGMENT and name.startswith("01590043."), attach["subject"]
                assert (inbound / name).read_bytes() == segment, name
                arrived[name] = segment
                copies = {p.name for p in self.boss.node.glob("01590043.*")} - {SEGMENT}
                assert copies == {name}, copies
            assert len(arrived) == 2, arrived
            # Nothing else came: no file renamed on arrival.
            assert {p.name for p in inbound.iterdir()} == set(arrived)
            for name, segment in arrived.items():
                assert (inbound / name).read_bytes() == segment, name
        finally:
            cfg.write_text(kept_cfg)
            for leftover in inbound.iterdir():
                if not leftover.name.endswith(".pkt"):
                    leftover.unlink()

    def test_each_notice_is_at_the_node_once_and_old_ones_are_cleared(self):
        # A copy that the scan imported again would carry the notice's MSGID.
        for subject in ("Pointlist", "Resend pointlist not needed"):
            ids = [m["kludges"][1] for m in self.notices(subject)]
            assert ids and len(ids) == len(set(ids)), (subject, ids)
        # Every run as the README sets them up wrote the node's log.
        log = (self.boss.spool / "log" / "nodeward.log").read_text()
        for command in ("create:", "check:", "send:"):
            assert command in log, (command, log)
        # KEEP 60 of the node's configuration: the program's sent messages
        # (its PID, Local and Sent) written 61 days ago go with the cron
        # line's send; a fresh one, and the SysOp's own old mail (sent, from
        # the node, but without the program's PID), stay, as does the copy of
        # a notice that crashmail imported (not Local: mail that came in).
        # The files' times do not count: all are old.
        old = datetime.datetime.now() - datetime.timedelta(days=61)
        dated = ("%02d %s %02d  %s" % (old.day, MONTHS[old.month - 1], old.year % 100,
                                       old.strftime("%H:%M:%S"))).encode()
        type(self).serial += 1
        own = self.boss.netmail / "98.msg"
        own.write_bytes(letter("Node SysOp", "Ivar Listkeeper", "Your list of net 345", BOSS,
                               COORDINATOR, "2:345/67 %08x" % self.serial, b"Thanks.\r",
                               attribute=systems.PRIVATE | systems.LOCAL | SENT))
        self.boss.own(own)
        ours, others = [], []
        for path in sorted(self.boss.netmail.glob("*.msg")):
            m = parse_msg(path.read_bytes())
            written = ("PID: RollKeeper" in " | ".join(m["kludges"])
                       and m["attribute"] & (systems.LOCAL | SENT) == systems.LOCAL | SENT)
            (ours if written else others).append(path)
        fresh, aged = ours[0], ours[1:]
        assert aged and own in others and len(others) >= 2, (ours, others)
        for path in aged + others:
            data = bytearray(path.read_bytes())
            data[144:164] = dated.ljust(20, b"\0")
            path.write_bytes(bytes(data))
        kept = [fresh] + others
        kept_bytes = {path: path.read_bytes() for path in kept}
        past = time.time() - 61 * 86400
        for path in self.boss.netmail.glob("*.msg"):
            os.utime(str(path), (past, past))
        logged = len(self.boss.log("nodeward.log"))
        self.cron_send()
        assert [path for path in aged if path.exists()] == [], aged
        assert {path: path.read_bytes() for path in kept} == kept_bytes
        log = self.boss.log("nodeward.log")[logged:]
        for path in aged:
            assert "sent message %s of %s deleted" % (path, dated.decode()) in log, log

    def test_logs_rotate_as_the_node_user(self):
        if not IS_ROOT:
            pytest.skip("needs root: logrotate changes to the mailer's user %s" % MAILER_USER)
        if not shutil.which("logrotate"):
            pytest.skip("logrotate is missing (package logrotate)")
        conf = self.net.top / "logrotate.conf"
        conf.write_text(self.boss.rooted(
            (self.boss.root / "etc/logrotate.d/nodeward").read_text()))
        conf.chmod(0o644)
        state = str(self.net.top / "logrotate.state")
        # A hook that binkd started after the last session keeps crashmail's
        # log open while it runs: rotate once it has ended.
        wait_for("the end of the hook", lambda: not self.hook_running())
        for options in (["-d"], ["-f"]):
            done = subprocess.run(["logrotate"] + options + ["-s", state, str(conf)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
            out = done.stdout.decode()
            assert done.returncode == 0 and "error:" not in out, (options, out)
        logs = self.boss.spool / "log"
        names = ("nodeward.log", "after-session.log", "crashmail.log", "binkd.log")
        ftn = pwd.getpwnam(MAILER_USER)
        rotated = {}
        for name in names:
            assert not (logs / name).exists(), name
            st = os.stat(str(logs / (name + ".1")))
            assert st.st_uid == ftn.pw_uid, name
            rotated[name] = st.st_size
        # The next lines go to new logs of the node's user, and none to the
        # rotated ones: no program keeps its log open.
        systems.run([str(self.boss.program), "create"], user=self.boss.user, env=self.boss.env())
        self.point.poll()
        self.after_session()
        for name in names:
            path = logs / name
            wait_for("a new " + name, path.exists)
            assert os.stat(str(path)).st_uid == ftn.pw_uid, name
            assert os.stat(str(logs / (name + ".1"))).st_size == rotated[name], name
        assert "create:" in (logs / "nodeward.log").read_text()

    def test_a_point_added_by_the_recipe(self):
        out = self.boss.run_readme(systems.readme_commands("Adding a point")[0])
        rows = [line.split() for line in out.splitlines()]
        assert ["6", "dated"] == [row[:2] for row in rows if row[:1] == ["6"]][0], out
        assert "listed" in [row for row in rows if row[:1] == ["6"]][0], out
        assert "node 2:345/67.6@fidonet - POINT6PW\n" in (
            self.boss.spool / "etc" / "links.cfg").read_text()

    def test_unlisted_point_without_password_gets_its_answer_with_one(self):
        # A point that the node's links do not know calls without a
        # session password: its letter arrives and is answered, but binkd's
        # send-if-pwd keeps the answer in the outbound. Once the SysOp gives
        # it a links line with a password and it calls with it, the answer
        # goes out.
        stranger = systems.Peer(self.net.top, "point4", "2:345/67.4", "Kari Nordmann",
                                "2:345/67", "-")
        stranger.configure_binkd(self.boss.port)
        type(self).serial += 1
        msgid = "2:345/67.4 %08x" % self.serial
        stranger.write(2, letter("Kari Nordmann", "Roll Keeper", "GUESS", (2, 345, 67, 4), BOSS,
                                 msgid, b"Hello.\r"))
        stranger.crashmail("SCAN")
        log = self.boss.spool / "log" / "nodeward.log"

        def answered_at_the_node():
            stranger.poll()
            return "rejected: point 4 is not in the list" in log.read_text()
        wait_for("the node's answer to point 4", answered_at_the_node)
        wait_for("the end of the hook", lambda: not self.hook_running())
        for _ in range(3):
            self.boss.cron_line(CRON_SCAN)
            stranger.poll()
            stranger.crashmail("TOSS")
        assert not self.answers_to(stranger, msgid), "an answer went out without a password"
        assert list((self.boss.spool / "outb").rglob("*")), "no answer waits in the outbound"
        links = self.boss.spool / "etc" / "links.cfg"
        links.write_text(links.read_text() + "node 2:345/67.4@fidonet - POINT4PW\n")
        stranger.password = "POINT4PW"
        stranger.configure_binkd(self.boss.port)
        # binkd -C reads the changed links at a session a while later; the
        # case restarts it instead.
        self.boss.stop()
        self.boss.start()
        answer = self.round_trip(stranger, msgid)
        self.check_answer(answer, "Kari Nordmann", "2:345/67.4", "GUESS",
                          b"Your letter is rejected.\rYou are not in RollKeep list\r")

    def test_binkd_without_systemd(self):
        # The README's steps for a machine whose init is not systemd: the
        # node's init script in place of Debian's, which is disabled. The
        # script starts binkd with the node's configuration (a letter gets
        # its answer through it), tells whether it runs, and stops it.
        self.boss.run_readme(systems.readme_script("binkd, without systemd", self.boss.marks))
        assert self.boss.stand_in_calls()[-4:] == [
            "service binkd stop", "update-rc.d binkd disable",
            "update-rc.d nodeward-binkd defaults", "service nodeward-binkd start"]
        installed = self.boss.root / "etc/init.d/nodeward-binkd"
        assert stat.S_IMODE(installed.stat().st_mode) == 0o755
        systems.run(["sh", "-n", str(installed)])
        text = self.boss.rooted(installed.read_text())
        text = text.replace("DAEMON=/usr/sbin/binkd\n", "DAEMON=%s\n" % systems.BINKD)
        if not IS_ROOT:
            text = text.replace(' --chuid "$RUNAS:$RUNAS"', "")
        script = self.net.top / "nodeward-binkd"
        script.write_text(text)
        script.chmod(0o755)

        def init(action):
            return systems.run([str(script), action], check=False)[0]
        self.boss.stop()
        wait_for("the service's binkd to end", lambda: not self.listening())
        try:
            assert init("status") != 0
            assert init("start") == 0
            wait_for("binkd of the init script", self.listening)
            pid = int(wait_for("its pid file", lambda: self.pid_file().strip()))
            assert os.stat("/proc/%d" % pid).st_uid == os.stat(str(self.boss.spool)).st_uid
            assert init("status") == 0
            msgid = self.point_letter("MOONRISE")
            answer = self.round_trip(self.point, msgid)
            self.check_answer(answer, "Ola Nordmann", "2:345/67.1", "MOONRISE",
                              b"Your letter is accepted.\r")
            assert init("stop") == 0
            # stop waits for binkd to end: the port is free at once.
            assert not running(pid) and not self.listening()
            assert init("status") != 0 and init("stop") == 0
        finally:
            init("stop")
            self.boss.start()

    def listening(self):
        try:
            socket.create_connection(("127.0.0.1", self.boss.port), timeout=1).close()
            return True
        except OSError:
            return False

    def pid_file(self):
        path = self.boss.spool / "binkd.pid"
        return path.read_text() if path.exists() else ""

    def test_weekly_send_by_the_timers(self):
        # The README's timers in place of the crontab: installed, checked by
        # systemd-analyze, and their commands run as systemd runs them.
        self.boss.run_readme(systems.readme_script("The weekly send, by systemd timers",
                                                   self.boss.marks))
        assert self.boss.stand_in_calls()[-2:] == [
            "systemctl daemon-reload",
            "systemctl enable --now nodeward-send.timer nodeward-scan.timer"]
        names = ["nodeward-send.service", "nodeward-send.timer", "nodeward-scan.service",
                 "nodeward-scan.timer"]
        units = self.boss.root / "etc/systemd/system"
        checked = self.net.top / "units"
        checked.mkdir()
        for name in names:
            assert stat.S_IMODE((units / name).stat().st_mode) == 0o644, name
            (checked / name).write_text(self.boss.rooted((units / name).read_text()))
        commands = []
        for name in ("nodeward-send.service", "nodeward-scan.service"):
            for line in (checked / name).read_text().splitlines():
                key, _, value = line.partition("=")
                if key in ("User", "Group"):
                    assert value == MAILER_USER, line
                if key in ("ExecStart", "ExecStopPost"):
                    commands.append(value.split())
        scan = ["SETTINGS", str(self.boss.spool / "etc/crashmail.prefs"), "SCAN"]
        assert [c[1:] for c in commands] == [["send"], scan, scan], commands
        assert commands[0][0] == str(self.boss.program), commands
        for command in commands:
            status, out = systems.run(command, user=self.boss.user, env=self.boss.env(),
                                      check=False)
            assert status == 0, (command, out)
        if not shutil.which("systemd-analyze"):
            missing("systemd-analyze", "systemd")
        verified = subprocess.run(["systemd-analyze", "verify", "--man=no"]
                                  + [str(checked / name) for name in names],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
        assert (verified.returncode, verified.stdout) == (0, b""), verified.stdout.decode()

    def test_taking_the_node_down(self):
        # The README's steps, then what the removal of the package leaves.
        # The cases above set the node up each way: every block runs.
        self.boss.run_readme(systems.readme_script("Taking a node down", (
            "# with cron", "# with the timers", "# with systemd", "# without systemd")))
        calls = self.boss.stand_in_calls()
        assert calls[-9:] == [
            "crontab -u ftn -r", "systemctl disable --now nodeward-send.timer nodeward-scan.timer",
            "systemctl daemon-reload", "systemctl daemon-reload", "systemctl restart binkd",
            "service nodeward-binkd stop", "update-rc.d nodeward-binkd remove",
            "update-rc.d binkd enable", "service binkd start"], calls
        assert not (self.boss.crontabs / MAILER_USER).exists()
        etc = self.boss.root / "etc"
        # Nothing of the node's is left in /etc but the rotation (the drop-in's
        # directory held the drop-in alone).
        assert sorted(p.relative_to(etc).as_posix() for p in etc.rglob("*")) == [
            "init.d", "logrotate.d", "logrotate.d/nodeward", "systemd", "systemd/system"]
        self.boss.stop()  # as the restart does: binkd leaves the node's configuration
        assert sorted(p.name for p in self.boss.spool.iterdir()) == ["inb", "log", "outb"]
        rotation = self.boss.root / "etc/logrotate.d/nodeward"
        assert rotation.exists()
        if not self.boss.deb:
            self.remove_make_install(rotation)
            return
        installed = [self.boss.root / "usr" / name for name in (
            "bin/nodeward", "bin/nodeward-msgview", "libexec/nodeward",
            "share/nodeward", "share/man/man1/nodeward.1.gz")]
        assert all(path.exists() for path in installed)
        doc = [p for p in (self.boss.root / "usr/share/doc").rglob("*") if not p.is_dir()]
        assert doc == [], "dpkg installed files of /usr/share/doc"
        self.boss.dpkg("-r", "nodeward")
        assert [path for path in installed if path.exists()] == []
        assert rotation.exists(), "dpkg -r removed the conffile"
        assert sorted(p.name for p in self.boss.spool.iterdir()) == ["inb", "log", "outb"]
        self.boss.dpkg("-P", "nodeward")
        assert not rotation.exists()
        assert sorted(p.name for p in (self.boss.spool / "log").iterdir()), "the logs stay"

    def remove_make_install(self, rotation):
        # As the README says: the files of the manifest, the directories
        # they leave empty, the rule; then nothing of the node's is left
        # below the prefix.
        prefix = self.boss.root / systems.PREFIX.lstrip("/")
        manifest = (self.boss.build / "install_manifest.txt").read_text().split()
        assert manifest, manifest
        assert all(path.startswith(systems.PREFIX + "/") for path in manifest), manifest
        for path in manifest:
            (self.boss.root / path.lstrip("/")).unlink()
        assert [p for p in prefix.rglob("*") if not p.is_dir()] == []
        for directory in ("libexec/nodeward", "share/nodeward"):
            shutil.rmtree(str(prefix / directory))
        rotation.unlink()
        assert not list(prefix.rglob("*nodeward*")), list(prefix.rglob("*nodeward*"))

