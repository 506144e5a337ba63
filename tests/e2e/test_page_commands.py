# SPDX-License-Identifier: GPL-3.0-or-later
"""Commands a page calls by the names of the [Java] section: the bar area and the kiosk bar go
and come back, a program starts with and without arguments (never through a shell), a frame of
another origin inside the page starts nothing, the activity countdown set by the page ends the
session, and the exit command ends the program. The page asks the test server what to call
next, so the test decides the order."""

import collections
import os
import re
import subprocess

from zel_e2e import Server, check, run, wait_until

STARTER = """#!/bin/sh
dir=$(dirname "$0")
if [ $# -eq 0 ]; then
    echo none > "$dir/started-none.txt"
else
    echo "$#:$*" > "$dir/started-$1.txt"
fi
"""

PAGE = """<html><head><title>Commands</title></head>
<body style='margin:0;background:#00ff00'><script>
var starter = %(starter)s, other = %(other)s;
function run(command) {
    if (command === 'hide') { zelRebar('TRUE'); zelKiosk('yes'); }
    else if (command === 'show') { zelRebar('FALSE'); zelKiosk('false'); }
    else if (command === 'startargs') zelStart(starter, 'args two');
    else if (command === 'startnone') zelStart(starter);
    else if (command === 'activity') zelActivity(2);
    else if (command === 'exit') zelExit();
    else if (command === 'frame') {
        var frame = document.createElement('iframe');
        frame.style.display = 'none';
        frame.src = other + '/frame.html';
        document.body.appendChild(frame);
    }
}
function poll() {
    fetch('/next', { cache: 'no-store' }).then(function (r) { return r.text(); })
        .then(function (c) { if (c) run(c); setTimeout(poll, 200); },
              function () { setTimeout(poll, 200); });
}
poll();
</script></body></html>"""

# Everything a frame of another origin could try: the function, the event on the top
# document, the event on its own document.
FRAME = """<html><body><script>
var starter = %(starter)s;
var seen = [typeof zelStart, typeof qt];
try { zelStart(starter, 'cross function'); } catch (e) {}
function send(target, text) {
    target.dispatchEvent(new CustomEvent('zel-page-command', { detail: JSON.stringify(
        { name: 'zelStart', args: [{ s: starter }, { s: text }] }) }));
}
try { send(top.document, 'cross top'); seen.push('top-sent'); } catch (e) { seen.push('top-refused'); }
try { send(document, 'cross own'); } catch (e) {}
new Image().src = '/tried?' + seen.join(',');
</script></body></html>"""

INI = """HomePage=%(home)s
StartMaximized=TRUE
ShowNavigationBar=TRUE
ShowToolBar=TRUE
ShowAddressBar=TRUE
ShowStatusBar=FALSE
ShowKioskBar=TRUE
[Java]
JavaHideRebar=zelRebar
JavaHideKioskBar=zelKiosk
JavaStartApp=zelStart
JavaActivity=zelActivity
JavaExit=zelExit
"""


def page_rows(png, window):
    """The first and last row of the window (relative to its top) showing the page colour in
    the window's middle column, or None."""
    column = "1x%d+%d+%d" % (window.height, window.x + window.width // 2, window.y)
    out = subprocess.run(["convert", png, "-crop", column, "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    rows = [int(m.group(1)) for m in
            (re.match(r"\s*0,(\d+):.*#00FF00", line, re.IGNORECASE) for line in out.splitlines())
            if m]
    return (min(rows), max(rows)) if rows else None


def rows_when(h, name, condition, what):
    """Screenshots until the page's rows satisfy condition(rows, window); returns the rows."""
    def measured():
        window = h.main_window()
        rows = page_rows(h.screenshot(name), window)
        return rows if rows and condition(rows, window) else None
    return wait_until(measured, 30, what)


def body(h):
    other = Server()
    try:
        commands(h, other)
    finally:
        other.stop()


def commands(h, other):
    queue = collections.deque()
    h.server.route("/next", lambda request: (
        200, {"Cache-Control": "no-store"}, queue.popleft() if queue else ""))
    starter = h.write("start.sh", STARTER)
    os.chmod(starter, 0o755)
    values = {"starter": '"%s"' % starter, "other": '"%s"' % other.base}
    h.server.page("/commands.html", PAGE % values)
    other.page("/frame.html", FRAME % values)
    ini = INI % {"home": h.server.url("/commands.html")}

    h.start(ini + "[Activity]\nActivityTimer=TRUE\nActivitySeconds=600\n"
            "ActivityStartOnOpen=TRUE\nActivityAction=exit\n")
    wait_until(lambda: any(w.name.startswith("Commands") for w in h.windows()), 30, "the page")
    with_bars = rows_when(h, "bars.png", lambda r, w: r[0] >= 60 and r[1] <= w.height - 48,
                          "the bars around the page")

    # Hidden: the page fills the window; shown again: the bars take their room as before.
    queue.append("hide")
    rows_when(h, "hidden.png", lambda r, w: r[0] <= 4 and r[1] >= w.height - 6,
              "the page to fill the window")
    queue.append("show")
    shown = rows_when(h, "shown.png", lambda r, w: r[0] >= 60 and r[1] <= w.height - 48,
                      "the bars to come back")
    check(abs(shown[0] - with_bars[0]) <= 2 and abs(shown[1] - with_bars[1]) <= 2,
          "the bars came back elsewhere: %r, before %r" % (shown, with_bars))

    # A frame of another origin has nothing to call and cannot reach the top document.
    queue.append("frame")
    wait_until(lambda: any(p.startswith("/tried") for p, _ in other.requests), 30,
               "the other origin's frame")
    tried = next(p for p, _ in other.requests if p.startswith("/tried"))
    check(tried == "/tried?undefined,undefined,top-refused", "the frame saw: " + tried)

    # The page itself starts the program, with its arguments and without any.
    queue.append("startargs")
    wait_until(lambda: h.read("started-args.txt"), 30, "the program with arguments")
    check(h.read("started-args.txt") == "2:args two\n",
          "arguments: %r" % h.read("started-args.txt"))
    queue.append("startnone")
    wait_until(lambda: h.read("started-none.txt"), 30, "the program without arguments")
    # Whatever the frame sent had its turn before the page's own calls.
    check(not os.path.exists(h.path("started-cross.txt")),
          "the other origin's frame started the program: %r" % h.read("started-cross.txt"))

    # Two seconds left of ten minutes: the activity action ends the session.
    queue.append("activity")
    check(h.wait_exit(40) == 0, "zel did not end after the page set the activity countdown")

    h.start(ini)
    wait_until(lambda: any(w.name.startswith("Commands") for w in h.windows()), 30, "the page")
    queue.clear()
    queue.append("exit")
    check(h.wait_exit(30) == 0, "zel did not end on the page's exit command")


run("page_commands", body)
