# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up: the command-line address wins over the home page, the extra home tabs open in
file order, SetFocusTab selects one, and --quit-after-load ends the program once the first
page has loaded (or the given milliseconds later), saying so on stderr."""

from zel_e2e import check, run, wait_until


def body(h):
    for name in ("home", "command", "second", "third"):
        h.server.page("/%s.html" % name,
                      "<html><head><title>%s</title></head></html>" % name.capitalize())
    url = h.server.url
    ini = ("HomePage=%s\nTitle=Kiosk\n[Security]\nWriteHistoryFile=TRUE\nTrackURL=TRUE\n"
           "[Files]\nHistoryFile=%s\n" % (url("/home.html"), h.path("history.txt")))
    tabs = "[MultipleHomeTabs]\na=%s\nb=%s\n" % (url("/second.html"), url("/third.html"))

    h.start(ini + tabs, url("/command.html"))
    wait_until(lambda: h.history_has("<t>", url("/third.html")), what="the extra tabs")
    lines = [line[4] for line in h.history() if line[3] == "<t>"]
    check(lines[:3] == [url("/command.html"), url("/second.html"), url("/third.html")],
          "order %r" % lines)
    check(not h.server.requested("/home.html"), "the home page opened too")
    # The last tab opened is the active one.
    wait_until(lambda: h.main_window().name == "Third - Kiosk", what="the last tab's caption")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    h.start(ini.replace("Title=Kiosk\n", "Title=Kiosk\nSetFocusTab=0\n") + tabs)
    wait_until(lambda: h.server.requested("/third.html"), what="the extra tabs")
    wait_until(lambda: h.main_window().name == "Home - Kiosk", what="the first tab's caption")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    h.start(ini, "--quit-after-load")
    check(h.wait_exit(30) == 0, "--quit-after-load did not end the program")
    check(h.server.requested("/home.html"), "the first page was not loaded")
    check("ZEL: first page loaded: %s\n" % url("/home.html") in h.said(),
          "no line for the load: %r" % h.said()[-500:])

    # With a delay the session stays after the load, then ends by itself.
    h.start(ini, "--quit-after-load=4000")
    wait_until(lambda: "ZEL: first page loaded" in h.said(), 30, "the load line")
    check(h.running(), "zel ended before its delay")
    check(h.wait_exit(30) == 0, "--quit-after-load=4000 did not end the program")


run("startup", body)
