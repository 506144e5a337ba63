#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""A stand-in for a kiosk compositor: runs the program after "--" as its only client, records
each run (its argument vector and the client's pid) in $STUB_LOG, passes termination signals
on to the client like a compositor ending its session, and after run number $STUB_EXIT_AFTER
records "App_ExitSecureMode" = 1 with zelreg, as the browser's exit keyword would."""

import json
import os
import signal
import subprocess
import sys

command = sys.argv[sys.argv.index("--") + 1:]
client = subprocess.Popen(command)


def pass_on(number, _frame):
    client.send_signal(number)


for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(number, pass_on)

log = os.environ["STUB_LOG"]
with open(log, "a", encoding="utf-8") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "client": client.pid}) + "\n")
status = client.wait()
with open(log, encoding="utf-8") as f:
    runs = sum(1 for _ in f)
if runs == int(os.environ.get("STUB_EXIT_AFTER", "0")):
    subprocess.run([os.environ["ZELREG"], "set", "HKCU", "Software\\Tarnhelm\\ZEL",
                    "App_ExitSecureMode", "REG_DWORD", "1"], check=True)
sys.exit(status if status >= 0 else 128 - status)
