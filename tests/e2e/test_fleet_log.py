# SPDX-License-Identifier: GPL-3.0-or-later
"""[Security] HistoryToJournal with the real program: the URL list comes over HTTPS
([WebFiles]), navigations are allowed and denied, and every history line also reaches the
system's log with its fields: first a journal receiver on a private socket (the native
protocol), then, with no journal there and the list's server down, rsyslog on a private socket
(RFC 5424), while the session runs with the last good copy of the list."""

import os
import re
import signal
import socket
import subprocess
import threading
import time

from https_server import HttpsServer
from zel_e2e import check, run, wait_until

WEB_LIST = "; the fleet's list\n-/denied\n+all\n"


class JournalReceiver:
    """A datagram socket standing in for the journal's; entries parsed as the journal does."""

    def __init__(self, path):
        self.path = path
        self.entries = []
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(path)
        self.sock.settimeout(0.2)
        self.running = True
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    @staticmethod
    def parse(data):
        fields, at = {}, 0
        while at < len(data):
            end = data.index(b"\n", at)
            line = data[at:end]
            if b"=" in line:
                name, value = line.split(b"=", 1)
                at = end + 1
            else:
                name = line
                length = int.from_bytes(data[end + 1:end + 9], "little")
                value = data[end + 9:end + 9 + length]
                check(data[end + 9 + length:end + 10 + length] == b"\n", "bad binary field")
                at = end + 10 + length
            fields[name.decode()] = value.decode("utf-8", "replace")
        return fields

    def _read(self):
        while self.running:
            try:
                data = self.sock.recv(1 << 18)
            except socket.timeout:
                continue
            except OSError:
                return
            self.entries.append(self.parse(data))

    def find(self, tag, address):
        return next((e for e in list(self.entries)
                     if e.get("ZEL_TAG") == tag and e.get("ZEL_ADDRESS") == address), None)

    def close(self):
        self.running = False
        self.thread.join()
        self.sock.close()
        os.unlink(self.path)


class Rsyslog:
    """rsyslogd in the foreground with one imuxsock input on a private socket (the regular
    parser chain, which reads RFC 5424) writing app name, message id, structured data and
    message of each entry to a file."""

    def __init__(self, folder):
        self.socket = os.path.join(folder, "log.socket")
        self.output = os.path.join(folder, "syslog.txt")
        conf = os.path.join(folder, "rsyslog.conf")
        with open(conf, "w") as f:
            f.write('global(workDirectory="%s")\n'
                    'module(load="imuxsock" SysSock.Use="off")\n'
                    'input(type="imuxsock" Socket="%s" UseSpecialParser="off" '
                    'RateLimit.Interval="0")\n'
                    'template(name="fields" type="string" '
                    'string="%%app-name%% %%msgid%% %%structured-data%% %%msg%%\\n")\n'
                    '*.* action(type="omfile" file="%s" template="fields")\n'
                    % (folder, self.socket, self.output))
        self.process = subprocess.Popen(
            ["rsyslogd", "-n", "-f", conf, "-i", os.path.join(folder, "rsyslog.pid")],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        wait_until(lambda: os.path.exists(self.socket), 10, "rsyslog's socket")

    def lines(self):
        try:
            with open(self.output, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def pages(server):
    # Each page follows its link by itself once loaded, as a click would.
    server.page("/start.html", """<html><head><title>Start</title></head><body>
        <a id="go" href="/allowed.html">allowed</a>
        <script>window.onload = () => document.getElementById('go').click();</script>
        </body></html>""")
    server.page("/allowed.html", """<html><head><title>Allowed</title></head><body>
        <a id="go" href="/denied.html">denied</a>
        <script>window.onload = () => document.getElementById('go').click();</script>
        </body></html>""")
    server.page("/denied.html", "<html><head><title>Denied</title></head></html>")
    server.page("/redirected.html", "<html><head><title>Redirected</title></head></html>")


def body(h):
    pages(h.server)
    url = h.server.url
    web = HttpsServer(h.dir)
    web.answer("/urls.txt", WEB_LIST)
    local_list = h.write("urls.txt", "+all\n")
    ini = ("HomePage=%s\n"
           "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
           "LogAccess=TRUE\nHistoryToJournal=TRUE\nAccessURLRedirect=%s\n"
           "[Files]\nCheckURLFile=%s\nHistoryFile=%s\n"
           "[WebFiles]\nEnableWebFiles=TRUE\nCheckURLFile=%s\n"
           % (url("/start.html"), url("/redirected.html"), local_list, h.path("history.txt"),
              web.url("/urls.txt")))
    journal = JournalReceiver(h.path("journal.socket"))
    rsyslog = None
    try:
        # 1. The journal is there; the list comes from the HTTPS server.
        h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n" + ini)
        h.launch(h.path("ZEL.ini"), environment={
            "ZEL_JOURNAL_SOCKET": journal.path, "ZEL_SYSLOG_SOCKET": h.path("no-syslog"),
            "CURL_CA_BUNDLE": web.cert_path})
        denied = wait_until(lambda: journal.find("<a->", url("/denied.html")),
                            what="the journal entry of the denial")
        expected = {
            "MESSAGE": "<a-> " + url("/denied.html"),
            "PRIORITY": "4",
            "SYSLOG_IDENTIFIER": "zel",
            "ZEL_TAG": "<a->",
            "ZEL_STATION": "E2E",
            "ZEL_ADDRESS": url("/denied.html"),
            "ZEL_LIST_FILE": local_list,
            "ZEL_LIST_LINE": "2",
            "ZEL_LIST_ENTRY": "-/denied",
        }
        check(denied == expected, "the denial's entry: %r" % denied)
        for path in ("/start.html", "/allowed.html", "/denied.html"):
            entry = journal.find("<t>", url(path))
            check(entry is not None and entry["PRIORITY"] == "6"
                  and entry["ZEL_STATION"] == "E2E", "the <t> entry of %s: %r" % (path, entry))
        allowed = journal.find("<a*>", url("/allowed.html"))
        check(allowed is not None and "ZEL_LIST_LINE" not in allowed,
              "the allowed page's entry: %r" % allowed)
        check(not h.server.requested("/denied.html"), "the denied page reached the server")
        # The file log is written as before.
        check(h.history_has("<a->", url("/denied.html")), "no <a-> line in the file")
        check(open(local_list).read() == WEB_LIST, "the web copy did not replace the list")
        check("Could not download" not in h.said(), "a download warning: " + h.said())
        h.x11.close_window(h.main_window().id)
        check(h.wait_exit() == 0, "zel did not end cleanly")

        # 2. No journal, rsyslog on the syslog socket; the list's server is down and the local
        # list was loosened meanwhile: the session denies by the last good copy.
        web.stop()
        h.write("urls.txt", "+all\n")
        h.server.requests.clear()
        rsyslog = Rsyslog(h.dir)
        h.launch(h.path("ZEL.ini"), environment={
            "ZEL_JOURNAL_SOCKET": h.path("no-journal"), "ZEL_SYSLOG_SOCKET": rsyslog.socket,
            "CURL_CA_BUNDLE": web.cert_path})
        denial = re.compile(r'^zel history \[zel@32473 tag="<a->" station="E2E" address="%s" '
                            r'list_file="%s" list_line="2" list_entry="-/denied"\] <a-> %s$'
                            % (re.escape(url("/denied.html")), re.escape(local_list),
                               re.escape(url("/denied.html"))))
        wait_until(lambda: any(denial.match(l) for l in rsyslog.lines()),
                   what="rsyslog's line of the denial")
        tracked = [l for l in rsyslog.lines() if 'tag="<t>"' in l]
        check(len(tracked) >= 3, "rsyslog's <t> lines: %r" % tracked)
        check(not h.server.requested("/denied.html"), "the denied page reached the server")
        warnings = [l for l in h.said().splitlines() if "Could not download" in l]
        check(len(warnings) == 1 and "last good copy" in warnings[0],
              "the download warning: %r" % warnings)
        h.x11.close_window(h.main_window().id)
        check(h.wait_exit() == 0, "zel did not end cleanly")
    finally:
        web.stop()
        journal.close()
        if rsyslog:
            rsyslog.close()


run("fleet_log", body)
