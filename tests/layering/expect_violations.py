#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Runs the include checker on a fixture tree and passes only when it exits 1 with exactly the
lines of the fixture's expected.txt (ROOT stands for the fixture folder). A fixture with its own
allowed_includes.txt is checked against that list, else against the project's."""

import os
import subprocess
import sys


def main(checker, fixture):
    cmd = [sys.executable, checker, fixture]
    own_list = os.path.join(fixture, "allowed_includes.txt")
    if os.path.exists(own_list):
        cmd += ["--allow", own_list]
    run = subprocess.run(cmd, capture_output=True, text=True)
    got = run.stdout.replace(fixture, "ROOT").splitlines()
    with open(os.path.join(fixture, "expected.txt"), encoding="utf-8") as f:
        want = f.read().splitlines()
    ok = run.returncode == 1 and got == want
    if not ok:
        print(f"exit status {run.returncode}, expected 1")
        print("output:\n  " + "\n  ".join(got) + "\nexpected:\n  " + "\n  ".join(want))
        print(run.stderr, end="")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], os.path.abspath(sys.argv[2])))
