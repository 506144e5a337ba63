# SPDX-License-Identifier: GPL-3.0-or-later
"""[Proxy] UseCustom: the program's traffic goes through the configured proxy (a small one on
127.0.0.1 that logs each request line), except for the hosts of ProxyOverride. The proxy values
in the registry store are the session's while it runs and the earlier ones again after it, also
when the session was killed: the next start puts them back before it applies its own."""

import http.server
import os
import signal
import threading

from zel_e2e import check, run, wait_until


class Proxy:
    """An HTTP proxy that answers every request itself: the request lines it got, in order."""

    def __init__(self, pages):
        self.lines = []
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.lines.append(self.requestline)
                body = pages.get(self.path, "<html><title>none</title></html>").encode("utf-8")
                self.send_response(200 if self.path in pages else 404)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    @property
    def address(self):
        return "127.0.0.1:%d" % self.httpd.server_address[1]

    def asked_for(self, url):
        return any(line.split(" ")[1:2] == [url] for line in list(self.lines))

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


# The user's proxy values before any session: they must be there again after each one.
BEFORE = ('Windows Registry Editor Version 5.00\n\n'
          '[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n'
          '"ProxyServer"="before.example:8080"\n'
          '"ProxyEnable"=dword:00000000\n\n')


def user_hive(h):
    with open(os.path.join(h.registry, "user.reg"), encoding="utf-8") as f:
        return f.read()


def internet_settings(h):
    """The value lines of the Internet Settings key, and whether a saved copy is there."""
    values, inside = set(), False
    for line in user_hive(h).splitlines():
        if line.startswith("["):
            inside = line.endswith("\\Internet Settings]")
        elif inside and line.strip():
            values.add(line.strip())
    return values, "SavedSettings" in user_hive(h)


AS_BEFORE = ({'"ProxyServer"="before.example:8080"', '"ProxyEnable"=dword:00000000'}, False)


def body(h):
    # The first page comes from the proxy; its image from a bypassed host (that does not
    # exist, so it fails), and only then a second image through the proxy: once the proxy has
    # seen that one, the bypassed request has been made.
    pages = {
        "http://proxied.test/page.html":
            "<html><head><title>Proxied</title></head><body><script>"
            "var i = new Image();"
            "i.onload = i.onerror = function () {"
            "  var j = new Image(); j.src = 'http://after.test/after.png'; };"
            "i.src = 'http://direct.test/direct.png';"
            "</script></body></html>",
    }
    proxy = Proxy(pages)
    try:
        with open(os.path.join(h.registry, "user.reg"), "w", encoding="utf-8") as f:
            f.write(BEFORE)
        ini = ("HomePage=http://proxied.test/page.html\n"
               "[Proxy]\nUseCustom=TRUE\nProxyEnable=TRUE\nProxyServer=%s\n"
               "ProxyOverride=direct.test;<local>\n" % proxy.address)

        h.start(ini)
        wait_until(lambda: proxy.asked_for("http://after.test/after.png"), 30,
                   "the image after the bypassed one, through the proxy")
        check(proxy.asked_for("http://proxied.test/page.html"), "page not proxied: %r" % proxy.lines)
        check(not any("direct.test" in line for line in proxy.lines),
              "a bypassed host went through the proxy: %r" % proxy.lines)
        during = user_hive(h)
        check('"ProxyServer"="%s"' % proxy.address in during, "session value missing:\n" + during)
        check('"ProxyEnable"=dword:00000001' in during, "ProxyEnable not on:\n" + during)
        h.x11.close_window(h.main_window().id)
        check(h.wait_exit() == 0, "zel did not end cleanly")
        check(internet_settings(h) == AS_BEFORE, "not put back exactly:\n" + user_hive(h))

        # Killed during the session: the values stay; the next start puts them back first and
        # then runs without a proxy of its own.
        h.start(ini)
        wait_until(lambda: '"ProxyServer"="%s"' % proxy.address in user_hive(h), 30,
                   "the session's proxy values")
        os.killpg(h.process.pid, signal.SIGKILL)
        h.process.wait()
        h.stop()
        check('"ProxyServer"="%s"' % proxy.address in user_hive(h), "a kill restored something")
        lines = len(proxy.lines)
        h.server.page("/plain.html", "<html><title>Plain</title></html>")
        h.start("HomePage=%s\n" % h.server.url("/plain.html"), "--quit-after-load")
        check(h.wait_exit(30) == 0, "the next start did not end cleanly")
        check(h.server.requested("/plain.html"), "the next start loaded nothing")
        check(len(proxy.lines) == lines, "the next start used the proxy: %r" % proxy.lines[lines:])
        check(internet_settings(h) == AS_BEFORE, "not put back after the kill:\n" + user_hive(h))
    finally:
        proxy.stop()


run("proxy", body)
