# SPDX-License-Identifier: GPL-3.0-or-later
"""Page scripts of [PageScripts], read at start-up: a file that cannot be read shows one box and
ends the loading, the files before it stay; on the page they name (any letter case), a script
runs and a text is typed into the focused field, its line end pressing Enter."""

import urllib.parse

from zel_e2e import check, run, wait_until

FORM = """<html><head><title>Form</title></head><body>
<form action="/sent" method="get"><input name="q" autofocus><button>Go</button></form>
</body></html>"""


def sent(h):
    for path, _ in list(h.server.requests):
        if path.startswith("/sent?"):
            return urllib.parse.parse_qs(path.split("?", 1)[1]).get("q", [""])[0]
    return None


def body(h):
    h.server.page("/form.html", FORM)
    h.server.page("/sent", "<html><head><title>Sent</title></head><body>thanks</body></html>")
    h.server.page("/ran.png", "")
    form = h.server.url("/form.html")
    typed = h.write("type.txt", "%s\r\n300\r\nTextOut\r\nHello World?\r\n" % form)
    script = h.write("mark.txt", "%s\n0\nJavaScript\nnew Image().src = '/ran.png';\n" % form.upper())
    late = h.write("late.txt", "%s\n0\nJavaScript\nnew Image().src = '/late.png';\n" % form)
    h.start("HomePage=%s\n[PageScripts]\na=%s\nb=%s\nc=%s\nd=%s\n"
            % (form, typed, script, h.path("missing.txt"), late))

    h.focus_on("ZEL")
    check(h.path("missing.txt") in h.said(), "no box for the missing file: %r" % h.said())
    h.x11.key("Return")
    wait_until(lambda: h.server.requested("/ran.png"), 30, "the page's script")
    wait_until(lambda: sent(h) is not None, 30, "the typed form")
    check(sent(h) == "Hello World?", "typed: %r" % sent(h))
    check(not h.server.requested("/late.png"), "a file after the missing one was loaded")
    check(h.said().count("missing.txt") == 1, "more than one box: %r" % h.said())
    h.stop()


run("page_scripts", body)
