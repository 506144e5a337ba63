# SPDX-License-Identifier: GPL-3.0-or-later
"""-urlini= over HTTPS with the real program (--dump-config, no display needed): the server's
certificate is checked, a complete download becomes the INI and its last good copy, and when
the server answers an error, sends a truncated answer, presents a certificate nobody trusts or
is down, the session reads the last good copy and stderr has one warning line."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from https_server import HttpsServer  # noqa: E402

PROGRAM = os.path.abspath(sys.argv[1])
SERVED = "[Browser]\nIniFileVersion=3.05\nTitle=From the server\n"
LOCAL = "[Browser]\nIniFileVersion=3.05\nTitle=Local\n"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def read(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return None


def start(folder, ini, url, trust):
    env = dict(os.environ)
    env.pop("CURL_CA_BUNDLE", None)
    env.update({"ZEL_REGISTRY_DIR": os.path.join(folder, "registry"), "HOME": folder,
                "XDG_RUNTIME_DIR": folder, "TMPDIR": folder})
    if trust:
        env["CURL_CA_BUNDLE"] = trust
    done = subprocess.run([PROGRAM, "--dump-config", "-ini=" + ini, "-urlini=" + url],
                          env=env, capture_output=True, text=True, timeout=60)
    title = next((line.split("\t", 1)[0].split("=", 1)[1] for line in done.stdout.splitlines()
                  if line.startswith("[Browser] Title=")), None)
    warnings = [line for line in done.stderr.splitlines() if line.strip()]
    return title, warnings


def main():
    folder = tempfile.mkdtemp(prefix="zel-urlini-https-")
    server = HttpsServer(folder)
    try:
        kiosk = os.path.join(folder, "kiosk")
        os.mkdir(kiosk)
        ini = os.path.join(kiosk, "ZEL.ini")
        good = ini + ".last-good"
        trust = server.cert_path
        server.answer("/ZEL.ini", SERVED)
        server.answer("/broken.ini", "oops\n", status=500)
        server.answers["/truncated.ini"] = ("truncated", SERVED.encode())

        with open(ini, "w") as f:
            f.write(LOCAL)
        # A certificate the program does not trust: nothing is downloaded, nothing kept.
        title, said = start(folder, ini, server.url("/ZEL.ini"), trust=None)
        check(title == "Local", "untrusted server: title %r" % title)
        check(len(said) == 1 and "Could not download" in said[0], "untrusted server: %r" % said)
        check(read(good) is None, "untrusted server: a last good copy was made")

        # Trusted through CURL_CA_BUNDLE: the INI and its last good copy.
        title, said = start(folder, ini, server.url("/ZEL.ini"), trust)
        check(title == "From the server", "download: title %r" % title)
        check(said == [], "download: stderr %r" % said)
        check(read(good) == SERVED, "download: last good copy %r" % read(good))

        cases = [("an HTTP error", server.url("/broken.ini"), trust),
                 ("a truncated answer", server.url("/truncated.ini"), trust),
                 ("an untrusted certificate", server.url("/ZEL.ini"), None)]
        for name, url, ca in cases:
            with open(ini, "w") as f:
                f.write(LOCAL)  # changed on the terminal since the last good download
            title, said = start(folder, ini, url, ca)
            check(title == "From the server", "%s: title %r" % (name, title))
            check(len(said) == 1 and "last good copy" in said[0], "%s: stderr %r" % (name, said))
            check(read(good) == SERVED, "%s: the last good copy changed" % name)

        # The server is down.
        url = server.url("/ZEL.ini")
        server.stop()
        with open(ini, "w") as f:
            f.write(LOCAL)
        title, said = start(folder, ini, url, trust)
        check(title == "From the server", "server down: title %r" % title)
        check(len(said) == 1 and "last good copy" in said[0], "server down: stderr %r" % said)
        # No temporary download file is left beside the INI.
        check(sorted(os.listdir(kiosk)) == ["ZEL.ini", "ZEL.ini.last-good"],
              "files beside the INI: %r" % os.listdir(kiosk))
    finally:
        server.stop()
        if failures:
            print("kept:", folder)
        else:
            shutil.rmtree(folder, ignore_errors=True)
    if failures:
        sys.exit(1)
    print("PASS urlini_https")


main()
