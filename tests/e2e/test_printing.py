# SPDX-License-Identifier: GPL-3.0-or-later
"""Printing in the real program: the page's print command opens the print dialog, the history
names "JavaScript" with "<p>", and Enter prints the page on the default printer, a cups-pdf
queue of a private print server that writes the job as a PDF file: the document sent holds the
page's text, the sheet shows its colour and its letters. Ctrl+P opens the dialog for
the page's address and Escape prints nothing. Where this machine cannot run the private
server (the backend needs root), the dialogs and history are checked and nothing is printed."""

import collections
import glob
import os
import shutil
import subprocess
import tempfile

from zel_e2e import check, run, wait_until

HERE = os.path.dirname(os.path.abspath(__file__))
CUPS = os.path.join(HERE, "..", "private_cups.sh")

PAGE = """<html><head><title>Printable</title></head>
<body style='background:#ff0000'><h1>ZEL PRINT CHECK</h1><script>
function poll() {
    fetch('/next', { cache: 'no-store' }).then(function (r) { return r.text(); })
        .then(function (c) { if (c === 'print') zelPrint(); setTimeout(poll, 200); },
              function () { setTimeout(poll, 200); });
}
poll();
</script></body></html>"""


def print_dialog(h):
    return next((w for w in h.windows() if w.name == "Print"), None)


def focus_dialog(h):
    """Waits until the print dialog has the keyboard focus (keys before that go elsewhere)."""
    wait_until(lambda: print_dialog(h) and h.x11.focused() == print_dialog(h).id, 30,
               "the keyboard focus on the print dialog")


def pdf_text(path):
    """The text of the PDF at path (pdftotext)."""
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True,
                          check=False).stdout


def rendered_page(path, folder):
    """The first page of the PDF rendered by pdftoppm at 40 dpi: width, height and the
    (r, g, b) of every pixel, row by row."""
    prefix = os.path.join(folder, "rendered")
    subprocess.run(["pdftoppm", "-q", "-r", "40", "-f", "1", "-l", "1", path, prefix], check=True)
    name = sorted(glob.glob(prefix + "*.ppm"))[0]
    with open(name, "rb") as f:
        data = f.read()
    # Binary PPM: "P6", width, height, maximum value, each followed by one white space.
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    check(fields[0] == b"P6", "not a binary PPM: %r" % fields[0])
    width, height = int(fields[1]), int(fields[2])
    pixels = [tuple(data[i:i + 3]) for i in range(at, at + 3 * width * height, 3)]
    return width, height, pixels


def sent_document(folder):
    """The newest document the program sent to the private queue, as the scheduler keeps it."""
    sent = glob.glob(os.path.join(folder, "spool", "d*-001"))
    return max(sent, key=os.path.getmtime) if sent else None


def printed_pdf(folder):
    """The path of the printed PDF once the backend has written all of it."""
    for name in glob.glob(os.path.join(folder, "out", "*.pdf")):
        with open(name, "rb") as f:
            if f.read().rstrip().endswith(b"%%EOF"):
                return name
    return None


def body(h):
    queue = collections.deque()
    h.server.route("/next", lambda request: (
        200, {"Cache-Control": "no-store"}, queue.popleft() if queue else ""))
    h.server.page("/page.html", PAGE)
    page = h.server.url("/page.html")

    # Not below the harness's folder, which only its owner may enter: the scheduler's filters
    # run as another user.
    folder = tempfile.mkdtemp(prefix="zel-e2e-cups-")
    started = subprocess.run(["bash", CUPS, "start", folder], capture_output=True, text=True)
    environment = {}
    if started.returncode == 0:
        for line in started.stdout.splitlines():
            key, _, value = line.partition("=")
            if key == "CUPS_SERVER":
                environment["CUPS_SERVER"] = value
    else:
        check(started.returncode == 77, "the private print server: " + started.stderr)
        print("no private print queue here: the dialog is answered, nothing printed")
    try:
        h.write("ZEL.ini", "[Browser]\nIniFileVersion=3.05\nHomePage=%s\nShowStatusBar=FALSE\n"
                "[Security]\nWriteHistoryFile=TRUE\n[Files]\nHistoryFile=%s\n"
                "[Java]\nJavaPrint=zelPrint\n" % (page, h.path("history.txt")))
        h.launch(h.path("ZEL.ini"), environment=environment)
        wait_until(lambda: any(w.name.startswith("Printable") for w in h.windows()), 30,
                   "the page")

        # The page's command: the dialog, and "JavaScript" in the history.
        queue.append("print")
        wait_until(lambda: print_dialog(h), 30, "the print dialog of the page command")
        wait_until(lambda: h.history_has("<p>", "JavaScript"), 10, "the <p> line")
        focus_dialog(h)
        if environment:
            h.x11.key("Return")
            wait_until(lambda: not print_dialog(h), 20, "the dialog to close")
            printed = wait_until(lambda: printed_pdf(folder), 90, "the printed PDF")
            with open(printed, "rb") as f:
                check(f.read(5) == b"%PDF-", "not a PDF: " + printed)
            # The program sends the page as a document with its text, not as a picture.
            sent = sent_document(folder)
            check(sent is not None, "the private scheduler kept no sent document")
            text = pdf_text(sent)
            check("ZEL PRINT CHECK" in text, "the page's text is not in what was sent: %r" % text)
            # The sheet shows the page: its colour away from the text, and the text's dark ink
            # (the queue's conversion keeps the letters' shapes, not their characters).
            width, height, pixels = rendered_page(printed, h.path("."))
            colour = pixels[int(height * 0.6) * width + width // 2]
            check(colour[0] > 200 and colour[1] < 80 and colour[2] < 80,
                  "the page's colour is not on the sheet: %r" % (colour,))
            ink = sum(1 for r, g, b in pixels if r < 90 and g < 90 and b < 90)
            check(ink > 50, "the page's text is not on the sheet: %d dark pixels" % ink)
        else:
            h.x11.key("Escape")
            wait_until(lambda: not print_dialog(h), 20, "the dialog to close")

        # Ctrl+P in the page: the dialog for the page's address; Escape prints nothing more.
        # No window manager gives the focus back when the dialog closes.
        main = h.main_window()
        subprocess.run(["xdotool", "windowfocus", str(main.id)],
                       env=dict(os.environ, DISPLAY=h.display), check=False)
        h.focus_on("Printable")
        h.x11.key("p", ("Control_L",))
        wait_until(lambda: print_dialog(h), 30, "the print dialog of Ctrl+P")
        wait_until(lambda: h.history_has("<p>", page), 10, "the <p> line with the address")
        focus_dialog(h)
        h.x11.key("Escape")
        wait_until(lambda: not print_dialog(h), 20, "the dialog to close")
        printed = sorted(glob.glob(os.path.join(folder, "out", "*.pdf")))
        check(len(printed) == (1 if environment else 0), "printed: %r" % printed)
        for window in h.windows():
            h.x11.close_window(window.id)
        h.wait_exit(30)
    finally:
        if started.returncode == 0:
            subprocess.run(["bash", CUPS, "stop", folder])
        shutil.rmtree(folder, ignore_errors=True)


run("printing", body)
