# SPDX-License-Identifier: GPL-3.0-or-later
"""A denied first page: the window opened only for it closes, under the close rules of the
main window; with other tabs only its own tab goes."""

from zel_e2e import check, run, wait_until


def ini(h, browser="", tabs=""):
    return ("HomePage=%s\n%s"
            "[Security]\nCheckURLAccess=TRUE\nWriteHistoryFile=TRUE\nLogDeniedAccess=TRUE\n"
            "[Files]\nCheckURLFile=%s\nHistoryFile=%s\n%s"
            % (h.server.url("/denied.html"), browser,
               h.write("urls.txt", "-/denied\n+all\n"), h.path("history.txt"), tabs))


def body(h):
    h.server.page("/denied.html", "<html><head><title>Denied</title></head></html>")
    h.server.page("/other.html", "<html><head><title>Other</title></head></html>")
    denied = h.server.url("/denied.html")

    # Nothing else to show: the program ends by itself.
    h.start(ini(h))
    check(h.wait_exit(30) == 0, "zel did not end cleanly")
    check(h.history_has("<d>", denied), "no <d> line for the first page")
    check(not h.server.requested("/denied.html"), "the denied page reached the server")

    # DisableExit keeps the window.
    h.start(ini(h, "DisableExit=TRUE\n"))
    wait_until(lambda: len(h.history()) >= 2, what="the second denial")
    # Alt+Home goes to the denied home page again: its line comes after the window would
    # have closed.
    h.x11.key("Home", ("Alt_L",))
    wait_until(lambda: len(h.history()) >= 3 or not h.running(), what="the denial after Alt+Home")
    check(h.running(), "zel ended although exit is disabled")
    h.main_window()
    h.stop()

    # With an extra home tab, the denied tab goes and the window stays on the other page.
    lines = len(h.history())
    h.start(ini(h, tabs="[MultipleHomeTabs]\nsecond=%s\n" % h.server.url("/other.html")))
    wait_until(lambda: h.server.requested("/other.html"), what="the extra home tab")
    wait_until(lambda: len(h.history()) > lines, what="the denial of the first tab")
    wait_until(lambda: "Other" in h.main_window().name, what="the extra tab's caption")
    # The reload of the tab that is left comes after the denied tab went.
    loads = h.server.count("/other.html")
    h.x11.key("F5")
    wait_until(lambda: h.server.count("/other.html") > loads or not h.running(),
               what="the reload of the tab that is left")
    check(h.running(), "zel ended although a tab was left")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("first_page", body)
