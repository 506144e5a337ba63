# SPDX-License-Identifier: GPL-3.0-or-later
"""Failed loads: an unknown host is searched at the search provider; a refused connection
shows the administrator's error page with the address and -102 filled in; the built-in error
page shows an address with HTML markup in it as text. Each failure leaves its "<e>" line."""

import socket
import urllib.parse

from zel_e2e import check, run, wait_until


def refused_port():
    """A port on 127.0.0.1 where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def ini(h, home, browser="", files=""):
    return ("HomePage=%s\n%s"
            "[Security]\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
            "[Files]\nHistoryFile=%s\n%s" % (home, browser, h.path("history.txt"), files))


def error_lines(h):
    return [line[4] for line in h.history() if len(line) == 5 and line[3] == "<e>"]


def finish(h):
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")
    h.write("history.txt", "")
    h.server.requests.clear()


def body(h):
    h.server.page("/search", "<html><head><title>Search results</title></head></html>")
    h.server.page("/error.html", "<html><head><title>Administrator error page</title></head></html>")

    # An unknown host: the search provider is asked for it.
    h.start(ini(h, "http://nonexistent.invalid/",
                "SearchProviderURL=%s\n" % h.server.url("/search?q=")))
    wait_until(lambda: h.server.requested("/search?q=nonexistent.invalid"), what="the search")
    wait_until(lambda: "Search results" in h.main_window().name, what="the search page's caption")
    check(error_lines(h) == ["Code (-105): net::ERR_NAME_NOT_RESOLVED  URL: http://nonexistent.invalid/"],
          "wrong <e> lines: %r" % error_lines(h))
    finish(h)

    # A refused connection: the administrator's page with the address and the code.
    failed = "http://127.0.0.1:%d/gone" % refused_port()
    h.start(ini(h, failed, files="LoadErrorFile=%s?u=[URL]&c=[CODE]\n" % h.server.url("/error.html")))
    expected = "/error.html?u=%s&c=-102" % urllib.parse.quote(failed, safe="-._~")
    wait_until(lambda: h.server.requested(expected), what="the error page " + expected)
    wait_until(lambda: "Administrator error page" in h.main_window().name, what="its caption")
    check(error_lines(h) == ["Code (-102): net::ERR_CONNECTION_REFUSED  URL: " + failed],
          "wrong <e> lines: %r" % error_lines(h))
    finish(h)

    # The built-in page: markup in the failed address stays text (had it become markup, its
    # title would have named the window).
    failed = "http://127.0.0.1:%d/<title>Injected</title><b>bold</b>" % refused_port()
    h.start(ini(h, failed, "ShowChromeErrors=TRUE\nShowAddressInBrowserCaption=TRUE\n"))
    wait_until(lambda: "zel-error:page" in h.main_window().name, what="the built-in page")
    # Its text drawn: the page has been parsed, markup and all.
    wait_until(lambda: h.colours(h.screenshot("builtin.png")) > 2, what="the built-in page drawn")
    window = h.main_window()
    check("Injected" not in window.name, "the address became markup: " + window.name)
    lines = error_lines(h)
    check(len(lines) == 1 and lines[0].startswith("Code (-102): net::ERR_CONNECTION_REFUSED  URL: ")
          and "%3Ctitle%3EInjected" in lines[0], "wrong <e> lines: %r" % lines)
    finish(h)


run("load_errors", body)
