# SPDX-License-Identifier: GPL-3.0-or-later
"""A download of the real program: a link the page follows by itself is a file the execute
list allows; it goes into the DownloadDirectory under its name, a second one beside it with a
number, and the history log holds the "<ea>" line with its MIME type. A type the list refuses
quietly never reaches the folder."""

import os

from zel_e2e import check, run, wait_until


def body(h):
    server = h.server
    attachment = {"Content-Type": "text/plain", "Content-Disposition": "attachment"}
    server.page("/report.txt", "the report", headers=attachment)
    server.page("/tool.bin", "not allowed",
                headers={"Content-Type": "application/x-tool",
                         "Content-Disposition": "attachment"})
    # The page follows its links one after the other, as clicks would.
    server.page("/start.html", """<html><head><title>Files</title></head><body>
        <a id="a" href="/report.txt">report</a> <a id="b" href="/tool.bin">tool</a>
        <script>
        window.onload = () => {
            document.getElementById('a').click();
            setTimeout(() => document.getElementById('a').click(), 1500);
            setTimeout(() => document.getElementById('b').click(), 3000);
        };
        </script></body></html>""")
    folder = h.path("downloads")
    os.mkdir(folder)

    h.start("HomePage=%s\n"
            "[Security]\nWriteHistoryFile=TRUE\nCheckExecuteAccess=TRUE\n"
            "[Files]\nHistoryFile=%s\nExecuteFilterFile=%s\n"
            "[Directories]\nDownloadDirectory=%s\n"
            % (server.url("/start.html"), h.path("history.txt"),
               h.write("execute.txt", "+text/plain\n=application/x-tool\n-all\n"), folder))

    first = os.path.join(folder, "report.txt")
    second = os.path.join(folder, "report[1].txt")
    wait_until(lambda: os.path.exists(second), timeout=40, what="both downloads")
    wait_until(lambda: h.server.requested("/tool.bin"), what="the refused type's request")
    for path in (first, second):
        with open(path, encoding="utf-8") as f:
            check(f.read() == "the report", "%s does not hold the file" % path)
    check(h.history_has("<ea>", "text/plain"), "no <ea> line for the allowed type")
    wait_until(lambda: h.history_has("<ea>", "application/x-tool"), what="the refused type's line")
    check(sorted(os.listdir(folder)) == ["report.txt", "report[1].txt"],
          "the folder holds %s" % sorted(os.listdir(folder)))
    check(h.running(), "zel ended")

    h.x11.close_window(h.main_window().id)
    check(h.wait_exit() == 0, "zel did not end cleanly")


run("downloads", body)
