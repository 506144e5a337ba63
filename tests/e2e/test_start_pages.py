# SPDX-License-Identifier: GPL-3.0-or-later
"""The pages a person passes before the browser opens, and the administrator's scripts: a wrong
password on the password page ends the program with IncorrectPasswordMessage; the right one
opens the browser after the start-up script ran, and the shutdown script runs at its end; a
declined policy page runs the decline script and no browser opens. Everything is typed on the
keyboard, as at a terminal without a mouse."""

import os
import stat

from zel_e2e import check, run, wait_until

# Each page takes its title only once its field has the focus, so that a caption showing the
# title means keys reach the field.
PASSWORD_PAGE = """<html><head><title>Loading</title></head><body>
<input id="password" type="password">
<button id="ButtonOK">OK</button><button id="ButtonCancel">Cancel</button>
<script>document.getElementById('password').focus(); document.title = 'Password';</script>
</body></html>"""

POLICY_PAGE = """<html><head><title>Loading</title></head><body>
<p>Be nice.</p>
<button id="ButtonCancel">Decline</button><button id="ButtonOK">Accept</button>
<script>document.getElementById('ButtonCancel').focus(); document.title = 'Policy';</script>
</body></html>"""


def script(h, name):
    """An executable script that appends its name to scripts.log."""
    path = h.write(name, "#!/bin/sh\necho %s >> '%s'\n" % (name, h.path("scripts.log")))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def ran(h):
    return h.read("scripts.log").split()


def dialog(h, title):
    return h.focus_on(title)



def ini(h, extra):
    h.server.page("/home.html", "<html><head><title>Home</title></head><body>home</body></html>")
    return ("HomePage=%s\n[Files]\nStartupScript=%s\nShutdownScript=%s\nPolicyDeclineScript=%s\n"
            "PasswordFile=%s\nPolicyFile=%s\n[Dialogs]\nDialogSeconds=60\n%s"
            % (h.server.url("/home.html"), script(h, "startup"), script(h, "shutdown"),
               script(h, "declined"), h.write("password.html", PASSWORD_PAGE),
               h.write("policy.html", POLICY_PAGE), extra))


def password(h, typed):
    dialog(h, "Password")
    h.x11.type(typed)
    h.x11.key("Tab")  # to OK
    h.x11.key("space")


def body(h):
    password_ini = ini(h, "[Security]\nShowPasswordDialog=TRUE\nPassword=opensesame\n")

    # A wrong password: the message, the end, no browser and no script.
    h.start(password_ini)
    password(h, "opensame")
    box = h.focus_on("ZEL")
    check("Incorrect password entered." in h.said(), "no message: %r" % h.said())
    check("opensame" not in h.said(), "the typed password reached stderr")
    h.x11.key("Return")
    check(h.wait_exit() == 0, "zel did not end after the wrong password")
    check(box and not any(w.name.startswith("Home") for w in h.windows()), "a browser opened")
    check(ran(h) == ["shutdown"], "scripts after a wrong password: %r" % ran(h))

    # The right password: the start-up script, then the browser; the shutdown script at its end.
    os.remove(h.path("scripts.log"))
    h.start(password_ini)
    password(h, "opensesame")
    main = wait_until(lambda: next((w for w in h.windows() if w.name.startswith("Home")), None),
                      30, "the browser")
    check(ran(h) == ["startup"], "scripts before the browser: %r" % ran(h))
    h.x11.close_window(main.id)
    check(h.wait_exit() == 0, "zel did not end cleanly")
    check(ran(h) == ["startup", "shutdown"], "scripts at the end: %r" % ran(h))

    # The policy declined: its script, and no browser.
    os.remove(h.path("scripts.log"))
    h.start(ini(h, "[Security]\nShowPolicyDialog=TRUE\n"))
    dialog(h, "Policy")
    h.x11.key("space")  # the focused Decline button
    check(h.wait_exit() == 0, "zel did not end after the policy was declined")
    check(ran(h) == ["declined", "shutdown"], "scripts after declining: %r" % ran(h))


run("start_pages", body)
