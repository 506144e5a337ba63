# SPDX-License-Identifier: GPL-3.0-or-later
"""[Security] SetZELAsDefault: the desktop's own opener (gio, reading the user's mimeapps.list
and desktop entries as xdg-open does) names this program as the default for web addresses and
HTML files once the browser has started with the key; without the key nothing is registered."""

import os
import subprocess

from zel_e2e import check, run, wait_until


def default_for(h, kind):
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(h.dir, "config"),
               XDG_DATA_HOME=os.path.join(h.dir, "data"), HOME=h.dir)
    return subprocess.run(["gio", "mime", kind], env=env, capture_output=True, text=True).stdout


def start(h, value):
    h.start("HomePage=%s\n[Security]\nSetZELAsDefault=%s\n" % (h.server.url("/home.html"), value))
    # The registration comes before the engine starts: it is done once the page shows.
    wait_until(lambda: "Home" in h.main_window().name, 30, "the home page")


def body(h):
    h.server.page("/home.html", "<html><head><title>Home</title></head></html>")
    start(h, "FALSE")
    check("zel.desktop" not in default_for(h, "x-scheme-handler/http"),
          "registered without the key")
    h.stop()

    start(h, "TRUE")
    for kind in ("x-scheme-handler/http", "x-scheme-handler/https", "text/html"):
        answer = default_for(h, kind)
        check("Default application" in answer and "zel.desktop" in answer.split("\n")[0],
              "gio's default for %s: %r" % (kind, answer))
    with open(os.path.join(h.dir, "data", "applications", "zel.desktop")) as f:
        check('Exec="%s" %%u' % h.program in f.read(), "the entry does not start this program")
    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("default_browser", body)
