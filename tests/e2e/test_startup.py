# SPDX-License-Identifier: GPL-3.0-or-later
"""Start-up: the command-line address wins over the home page, the extra home tabs open in
file order, SetFocusTab selects one, and --quit-after-load ends the program once the first
page has loaded."""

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


run("startup", body)
