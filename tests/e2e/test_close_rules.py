# SPDX-License-Identifier: GPL-3.0-or-later
"""The close rules of the main window, asked the way a window manager asks: the close
request (WM_DELETE_WINDOW). DisableExit refuses it; ConfirmClose asks with the administrator's
page, where OK keeps the window and the page's countdown ending closes it."""

from zel_e2e import check, run, wait_until


def focused(h):
    return any(p.startswith("/focused?") for p, _ in list(h.server.requests))


def body(h):
    h.server.page("/home.html", "<html><head><title>Home</title></head></html>")
    home = "HomePage=%s\n" % h.server.url("/home.html")

    # Plain: the window closes and the program ends.
    h.start(home)
    wait_until(lambda: "Home" in h.main_window().name, what="the home page")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")

    # DisableExit: the request is ignored.
    h.start(home + "DisableExit=TRUE\n")
    window = wait_until(lambda: next((w for w in h.windows() if "Home" in w.name), None),
                        what="the home page")
    h.focus_on("Home")
    h.x11.close_window(window.id)
    # F5 reaches the window after the close request: once its reload arrives, the request has
    # been handled.
    loads = h.server.count("/home.html")
    h.x11.key("F5")
    wait_until(lambda: h.server.count("/home.html") > loads or not h.running(),
               what="the reload after the close request")
    check(h.running(), "DisableExit did not keep the window")
    check(len(h.windows()) == 1, "something else opened")
    h.stop()

    # ConfirmClose with the administrator's page: its OK keeps the window; when the page ends
    # by its countdown the window closes.
    # The button tells the server when it has the focus: keys typed before that go nowhere.
    confirm = h.write("confirm.html", """<html><head><title>Really end the session?</title>
        </head><body><button id="ButtonOK" autofocus
        onfocus="new Image().src = '%s/focused?' + Date.now()">Keep browsing</button>
        </body></html>""" % h.server.base)
    h.start(home + "ConfirmClose=TRUE\n[Dialogs]\nDialogSeconds=8\n"
            "[Files]\nConfirmCloseMessageFile=%s\n" % confirm)
    window = wait_until(lambda: next((w for w in h.windows() if "Home" in w.name), None),
                        what="the home page")
    asking = lambda: any(w.name.startswith("Really end the session?") for w in h.windows())
    h.x11.close_window(window.id)
    wait_until(asking, what="the question")
    h.focus_on("Really end the session?")
    wait_until(lambda: focused(h), what="the focus on the question's button")
    h.x11.key("Return")
    wait_until(lambda: not asking(), what="the question to go")

    # A second request asks again, unless OK closed the window after all.
    h.x11.close_window(window.id)
    wait_until(lambda: asking() or not h.running(), what="the question again")
    check(h.running(), "OK did not keep the window")
    check(h.wait_exit(timeout=30) == 0, "the question's countdown did not close the window")


run("close_rules", body)
