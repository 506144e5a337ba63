# SPDX-License-Identifier: GPL-3.0-or-later
"""What the person's-path scripts add to the end-to-end harness (tests/e2e/zel_e2e.py): finding
a control on the screen the way a person does, by looking, and pages of one colour that show
where the page is.

A control is found on a screenshot, never asked of the program: the address box is the widest
white field above the page, the buttons of a bar are the drawn islands of its row. The clicks
and keys then go through XTEST (Harness.x11), as a person's mouse and keyboard.
"""

import subprocess

from zel_e2e import Failure, check, wait_until

# Faults known to be worked on elsewhere: a script lists a case here by name, and the case is
# then run and reported as an expected failure (XFAIL) instead of failing the tier. A listed
# case that passes is reported as XPASS and does not fail the tier either: some of these faults
# show only now and then (Ctrl+I with DisableNewTab opens its tab on some runs only). Take a
# case off the list once its fault is mended.
EXPECTED_FAILURES = set()


def page(title, colour, body=""):
    """A page of one colour (no margin), so that a screenshot shows where the page is."""
    return ("<html><head><title>%s</title></head><body style='margin:0;background:%s;"
            "height:100vh'>%s</body></html>" % (title, colour, body))


class Shot:
    """The pixels of one screenshot of the whole screen."""

    def __init__(self, png, size):
        self.width, self.height = size
        self.data = subprocess.run(["convert", png, "-depth", "8", "rgb:-"],
                                   capture_output=True, check=True).stdout
        check(len(self.data) >= self.width * self.height * 3, "short screenshot " + png)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return self.data[i], self.data[i + 1], self.data[i + 2]

    def row_runs(self, y, x0, x1, predicate):
        """The runs [start, end) of pixels of row y between x0 and x1 that match predicate."""
        runs = []
        start = None
        for x in range(x0, x1):
            if predicate(self.pixel(x, y)):
                if start is None:
                    start = x
            elif start is not None:
                runs.append((start, x))
                start = None
        if start is not None:
            runs.append((start, x1))
        return runs

    def rows_of(self, colour, x, y0, y1):
        """The rows between y0 and y1 whose pixel in column x has the colour."""
        return [y for y in range(y0, y1) if self.pixel(x, y) == colour]


def white(p):
    return min(p) >= 250


def shot(h, name):
    return Shot(h.screenshot(name), h.SCREEN)


class Box:
    def __init__(self, x0, y0, x1, y1):
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1

    @property
    def centre(self):
        return ((self.x0 + self.x1) // 2, (self.y0 + self.y1) // 2)

    def __repr__(self):
        return "Box(%d,%d-%d,%d)" % (self.x0, self.y0, self.x1, self.y1)


def address_field(s, window, narrowest=200):
    """The white text field of the address box (or of a dialog): the topmost band of rows in
    the window's upper half with a white run at least narrowest pixels wide that is not the
    whole window's width."""
    rows = []
    for y in range(window.y, window.y + window.height // 2):
        runs = [r for r in s.row_runs(y, window.x, window.x + window.width, white)
                if narrowest <= r[1] - r[0] < window.width - 40]
        if runs:
            widest = max(runs, key=lambda r: r[1] - r[0])
            if rows and y != rows[-1][0] + 1:
                if len(rows) >= 10:
                    break
                rows = []
            rows.append((y, widest))
        elif len(rows) >= 10:
            break
        else:
            rows = []
    if len(rows) < 10:
        return None
    return Box(min(r[0] for _, r in rows), rows[0][0],
               max(r[1] for _, r in rows), rows[-1][0] + 1)


def main_window(h):
    """The program's biggest window: the browser window, where xwininfo may list a drop-down
    list's or a dialog's window first."""
    return wait_until(lambda: max(h.windows(), key=lambda w: w.width * w.height, default=None),
                      30, "the browser window")


def viewable(h, window):
    """Whether the window is on the screen (xwininfo lists hidden windows too)."""
    out = subprocess.run(["xwininfo", "-display", h.display, "-id", hex(window.id)],
                         capture_output=True, text=True).stdout
    return "IsViewable" in out


def page_point(h):
    """A point in the middle of the page: the browser window's centre, a little below it so
    that the bars above the page do not count."""
    window = main_window(h)
    return (window.x + window.width // 2, window.y + window.height // 2 + 40)


def click_page(h):
    """A click into the page, where the keys then go."""
    h.x11.click(*page_point(h))


def find_address_field(h, name="address.png"):
    return wait_until(lambda: address_field(shot(h, name), main_window(h)), 30,
                      "the address box on the screen")


def islands(s, y0, y1, x0, x1, gap=4, narrowest=8):
    """The drawn islands of a band of rows (a bar's buttons): columns holding a pixel that is
    not the band's background, split where gap or more plain columns lie between; islands
    narrower than narrowest (separator lines) are left out."""
    background = s.pixel(x1 - 2, (y0 + y1) // 2)

    def differs(x, y):
        return sum(abs(a - b) for a, b in zip(s.pixel(x, y), background)) > 60
    # Rows drawn across most of the band (a bar's border line) belong to no button.
    rows = [y for y in range(y0, y1)
            if sum(1 for x in range(x0, x1, 4) if differs(x, y)) * 4 < (x1 - x0) // 2]

    def inked(x):
        return any(differs(x, y) for y in rows)
    found = []
    start = None
    last = None
    for x in range(x0, x1):
        if inked(x):
            if start is None:
                start = x
            elif x - last > gap:
                found.append((start, last + 1))
                start = x
            last = x
    if start is not None:
        found.append((start, last + 1))
    return [Box(a, y0, b, y1) for a, b in found if b - a >= narrowest]


def page_rows(s, window, colour):
    """First and last row of the page's colour in the window's middle column, or None."""
    rows = s.rows_of(colour, window.x + window.width // 2, window.y, window.y + window.height)
    return (min(rows), max(rows)) if rows else None


def caption(h, text, timeout=30.0):
    """Waits until a window's caption starts with text (the program's windows include the
    drop-down list's, which may come first); returns the window."""
    try:
        return wait_until(lambda: next((w for w in h.windows() if w.name.startswith(text)),
                                       None), timeout, "the caption " + text)
    except Failure:
        h.screenshot("caption.png")
        raise Failure("the caption %r did not come; windows: %r" % (text, h.windows()))


def selection_shown(s, field):
    """Whether the field shows selected text: the highlight's blue in its middle row."""
    y = (field.y0 + field.y1) // 2
    return any(p[2] - p[0] > 80 and p[2] > 150 for p in
               (s.pixel(x, y) for x in range(field.x0, field.x1)))


def address_selected(h, field, keys=(("a", ("Control_L",)),), what="the address selected"):
    """Presses keys (by default Ctrl+A), then waits until the address box shows its text
    selected, as a person looks before typing: keys typed earlier may go to the page."""
    for name, modifiers in keys:
        h.x11.key(name, modifiers)
    wait_until(lambda: selection_shown(shot(h, "selecting.png"), field), 30, what)


def retype(h, text, enter=True, modifiers=()):
    """Types text over the selection of the focused field, then Enter."""
    h.x11.type(text)
    if enter:
        h.x11.key("Return", modifiers)


def keys_reach_page(h, path, what, timeout=30.0):
    """Presses F5 until the server sees one more request for path: keys still reach the page
    and reload it."""
    before = h.server.count(path)

    def reloaded():
        if h.server.count(path) > before:
            return True
        h.x11.key("F5")
        return False
    wait_until(reloaded, timeout, what)


def expected_failure(name, case, h):
    """Runs case(h); a case on the EXPECTED_FAILURES list is reported (XFAIL or XPASS), never
    failed."""
    if name not in EXPECTED_FAILURES:
        case(h)
        return
    try:
        case(h)
    except Failure as failure:
        print("XFAIL %s: %s" % (name, failure))
        return
    print("XPASS %s: passed this time; take it off EXPECTED_FAILURES once its fault is mended"
          % name)
