# SPDX-License-Identifier: GPL-3.0-or-later
"""A stop by the system (systemctl stop, a shutdown: SIGTERM; Ctrl+C: SIGINT) ends the session
as a forced close does, at once and asking nobody, even with DisableExit and ConfirmClose: the
lockdown values in the registry store are put back, the temporary INI copy and the cache are
gone, the shutdown script runs, the program exits with status 0 and, although RestartOnClose is
on, starts no successor. A stop while the password page is open ends it the same way, before
any browser window and without the start-up script."""

import os
import signal
import stat
import time

from zel_e2e import check, run, wait_until

PASSWORD_PAGE = """<html><head><title>Password</title></head><body>
<input id="password" type="password"><button id="ButtonOK">OK</button>
</body></html>"""


def script(h, name):
    path = h.write(name, "#!/bin/sh\necho %s >> '%s'\n" % (name, h.path("scripts.log")))
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


def user_hive(h):
    try:
        with open(os.path.join(h.registry, "user.reg"), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def locked(h):
    return '"DisableTaskMgr"=dword:00000001' in user_hive(h)


def temporary_copies(h):
    return [name for name in os.listdir(h.dir) if name.startswith("ZEL") and len(name) == 9]


def cache_files(h):
    found = []
    for root, _dirs, files in os.walk(h.path("zel_cache")):
        found += [os.path.join(root, name) for name in files if "Visited Links" not in root + name]
    return found


def sessions(h):
    """zel processes (not engine helpers) running on this test's INI file."""
    marker = ("-ini=" + h.path("ZEL.ini")).encode()
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/cmdline" % entry, "rb") as f:
                    arguments = f.read().split(b"\0")
            except OSError:
                continue
            if marker in arguments and not any(a.startswith(b"--type=") for a in arguments):
                found.append(int(entry))
    return found


def ini(h, security="", extra=""):
    h.server.page("/home.html", "<html><head><title>Home</title></head><body>home</body></html>")
    return ("HomePage=%s\nDisableExit=TRUE\nConfirmClose=TRUE\n"
            "[WindowsSecurity]\nEnableWindowsSecurity=TRUE\nDisableTaskManager=TRUE\n"
            "[Security]\nRestartOnClose=TRUE\nClearCacheOnClose=TRUE\nWriteHistoryFile=TRUE\n"
            "TrackURL=TRUE\n%s"
            "[Files]\nHistoryFile=%s\nConfirmCloseMessageFile=%s\nStartupScript=%s\n"
            "ShutdownScript=%s\nPasswordFile=%s\n%s"
            % (h.server.url("/home.html"), security, h.path("history.txt"),
               h.write("confirm.html", "<html><title>Sure?</title></html>"),
               script(h, "startup"), script(h, "shutdown"),
               h.write("password.html", PASSWORD_PAGE), extra))


def stopped_cleanly(h, number):
    began = time.monotonic()
    os.kill(h.process.pid, number)
    check(h.wait_exit(15) == 0, "zel did not exit with status 0 on signal %d" % number)
    took = time.monotonic() - began
    check(took < 10, "the stop took %.1f s" % took)
    check("stop signal %d" % number in h.said(), "no word of the stop: %r" % h.said())
    check(not locked(h) and "SavedSettings" not in user_hive(h),
          "the lockdown values were not put back:\n" + user_hive(h))
    check(not temporary_copies(h), "temporary INI copy left: %r" % temporary_copies(h))
    check(not cache_files(h), "cache left: %r" % cache_files(h))
    # A restart would be started before the program ends, and has replaced itself with the
    # program by then (the spawn returns only after that): the end is the later event.
    check(not sessions(h), "a new zel was started: %r" % sessions(h))


def body(h):
    # In the middle of a session.
    h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n" + ini(h))
    h.launch(h.path("ZEL.ini"), "-t")
    wait_until(lambda: h.history_has("<t>", h.server.url("/home.html")), 60, "the home page")
    h.main_window()
    check(locked(h), "the session's lockdown values are missing:\n" + user_hive(h))
    check(temporary_copies(h), "no temporary INI copy to check")
    stopped_cleanly(h, signal.SIGTERM)
    check(h.read("scripts.log").split() == ["startup", "shutdown"],
          "scripts: %r" % h.read("scripts.log"))

    # On the password page, before the browser's window exists; Ctrl+C on a terminal.
    os.remove(h.path("scripts.log"))
    h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\n"
            + ini(h, "ShowPasswordDialog=TRUE\nPassword=secret\n",
                  "[Dialogs]\nDisableCloseButton=TRUE\nDialogSeconds=60\n"))
    h.launch(h.path("ZEL.ini"), "-t")
    h.focus_on("Password", 60)
    check(locked(h), "the session's lockdown values are missing:\n" + user_hive(h))
    stopped_cleanly(h, signal.SIGINT)
    check(not any(w.name.startswith("Home") for w in h.windows()), "a browser window opened")
    check(h.read("scripts.log").split() == ["shutdown"], "scripts: %r" % h.read("scripts.log"))


run("stop_signal", body)
