# SPDX-License-Identifier: GPL-3.0-or-later
"""The close rules of the main window, asked the way a window manager asks: the close
request (WM_DELETE_WINDOW). DisableExit refuses it; ConfirmClose asks the administrator's
question, where No keeps the window and Yes closes it."""

import time

from zel_e2e import check, run, wait_until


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
    h.x11.close_window(window.id)
    time.sleep(1.5)
    check(h.running(), "DisableExit did not keep the window")
    check(len(h.windows()) == 1, "something else opened")
    h.stop()

    # ConfirmClose with the administrator's message.
    confirm = h.write("confirm.html", "<html><body><p>Really end the session?</p></body></html>")
    h.start(home + "ConfirmClose=TRUE\n[Files]\nConfirmCloseMessageFile=%s\n" % confirm)
    window = wait_until(lambda: next((w for w in h.windows() if "Home" in w.name), None),
                        what="the home page")
    h.x11.close_window(window.id)
    wait_until(lambda: "Really end the session?" in h.said(), what="the question")
    wait_until(lambda: len(h.windows()) == 2, what="the question's window")
    time.sleep(0.5)
    h.x11.key("n")
    wait_until(lambda: len(h.windows()) == 1, what="the question to go")
    time.sleep(0.5)
    check(h.running(), "No did not keep the window")

    h.x11.close_window(window.id)
    wait_until(lambda: len(h.windows()) == 2, what="the question's window again")
    time.sleep(0.5)
    h.x11.key("y")
    check(h.wait_exit() == 0, "Yes did not close the window")
    check(h.said().count("Really end the session?") == 2, "the question was not asked twice")


run("close_rules", body)
