#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Debian package made from a build folder, installed into a scratch root.

Builds the package with the build folder's CPack configuration, reads its control fields and
file list, installs it with dpkg into an empty root (maintainer scripts run outside a chroot
with DPKG_ROOT set, adduser replaced by a recorder), runs the installed programs and reads the
installed man pages and kiosk unit, then enables the unit and removes and purges the package.

usage: test_package.py BUILD_DIR [CPACK]
ZEL_PACKAGE_KEEP=1 keeps the scratch folder (a failing run always keeps it).
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

PACKAGE = "zel"
UNIT = "zel-kiosk.service"
KIOSK_USER = "zel-kiosk"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(argv, env=None, expect=0, **kwargs):
    result = subprocess.run(argv, env=env, capture_output=True, text=True, **kwargs)
    if expect is not None and result.returncode != expect:
        raise Failure("%s exited %d, not %d\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(argv), result.returncode, expect, result.stdout, result.stderr))
    return result


class Scratch:
    def __init__(self, build_dir, cpack):
        self.build = os.path.abspath(build_dir)
        self.cpack = cpack
        self.work = tempfile.mkdtemp(prefix="zel-package-")
        self.root = os.path.join(self.work, "root")
        self.shims = os.path.join(self.work, "shims")
        self.adduser_log = os.path.join(self.work, "adduser.log")
        self.deb = None

    def path(self, installed):
        return os.path.join(self.root, installed.lstrip("/"))

    def clean_env(self):
        """The programs read no registry, home or runtime folder of the machine's."""
        env = dict(os.environ)
        for name in ("home", "config", "runtime", "registry"):
            os.makedirs(os.path.join(self.work, name), exist_ok=True)
        env.update(HOME=os.path.join(self.work, "home"),
                   XDG_CONFIG_HOME=os.path.join(self.work, "config"),
                   XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"),
                   ZEL_REGISTRY_DIR=os.path.join(self.work, "registry"))
        return env

    def dpkg(self, *args):
        # Outside a chroot (the scratch root has no shell or adduser of its own), with DPKG_ROOT
        # set for the scripts; the recorder stands in for adduser.
        env = dict(os.environ, PATH=self.shims + os.pathsep + os.environ["PATH"])
        return run(["dpkg", "--root=" + self.root, "--force-script-chrootless",
                    "--force-depends"] + list(args), env=env)


def build_package(s):
    out = os.path.join(s.work, "cpack")
    run([s.cpack, "-G", "DEB", "--config", os.path.join(s.build, "CPackConfig.cmake"),
         "-B", out])
    debs = [f for f in os.listdir(out) if f.endswith(".deb")]
    check(len(debs) == 1, "cpack made %s, not one .deb" % debs)
    check(re.fullmatch(r"zel_[0-9.]+_[a-z0-9]+\.deb", debs[0]),
          "the package file %s is not named as apt install ./zel_*.deb expects" % debs[0])
    s.deb = os.path.join(out, debs[0])


def field(deb, name):
    return run(["dpkg-deb", "-f", deb, name]).stdout.strip()


def relation_names(text):
    return {re.split(r"[ (]", part.strip())[0] for part in text.split(",") if part.strip()}


def check_control(s):
    check(field(s.deb, "Package") == PACKAGE, "Package is not %s" % PACKAGE)
    depends = relation_names(field(s.deb, "Depends"))
    recommends = relation_names(field(s.deb, "Recommends"))
    # From dpkg-shlibdeps: the engine, and the C library every binary links.
    for name in ("libqt6webenginecore6", "libc6", "adduser", "adwaita-icon-theme"):
        check(name in depends, "Depends lacks %s: %s" % (name, sorted(depends)))
    # The browser runs without the kiosk session: its compositor is only recommended.
    check("cage" in recommends and "cage" not in depends,
          "cage belongs to Recommends, not Depends (Depends %s, Recommends %s)"
          % (sorted(depends), sorted(recommends)))


def expected_files(s):
    """Every file the package holds: path, mode, link target."""
    files = {
        "/usr/lib/zel/zel": ("-rwxr-xr-x", None),
        "/usr/bin/zel": ("lrwxrwxrwx", "../lib/zel/zel"),
        "/usr/bin/zelreg": ("-rwxr-xr-x", None),
        "/usr/bin/zelcheck": ("-rwxr-xr-x", None),
        "/usr/bin/zelmsg": ("-rwxr-xr-x", None),
        "/usr/share/man/man1/zel.1.gz": ("-rw-r--r--", None),
        "/usr/share/man/man1/zelreg.1.gz": ("-rw-r--r--", None),
        "/usr/share/man/man1/zelcheck.1.gz": ("-rw-r--r--", None),
        "/usr/share/man/man1/zelmsg.1.gz": ("-rw-r--r--", None),
        "/usr/share/man/man5/zel.ini.5.gz": ("-rw-r--r--", None),
        "/usr/share/man/man5/zel-list.5.gz": ("-rw-r--r--", None),
        "/usr/share/applications/zel.desktop": ("-rw-r--r--", None),
        "/usr/share/doc/zel/copyright": ("-rw-r--r--", None),
        "/usr/share/doc/zel/README.md": ("-rw-r--r--", None),
        "/usr/share/doc/zel/fleet.md": ("-rw-r--r--", None),
        "/usr/share/doc/zel/changelog.gz": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/library-catalogue/ZEL.ini": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/library-catalogue/urls.txt": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/library-catalogue/denied.html": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/exam-terminal/ZEL.ini": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/exam-terminal/urls.txt": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/museum-terminal/ZEL.ini": ("-rw-r--r--", None),
        "/usr/share/doc/zel/examples/museum-terminal/urls.txt": ("-rw-r--r--", None),
        "/etc/zel/ZEL.ini": ("-rw-r--r--", None),
        "/etc/zel/urls.txt": ("-rw-r--r--", None),
        "/etc/zel/denied.html": ("-rw-r--r--", None),
        "/etc/pam.d/zel-kiosk": ("-rw-r--r--", None),
        "/lib/systemd/system/" + UNIT: ("-rw-r--r--", None),
    }
    # The input watcher, when this build has it, lies beside the program that loads it.
    if os.path.exists(os.path.join(s.build, "libzel.so")):
        files["/usr/lib/zel/libzel.so"] = ("-rw-r--r--", None)
    return files


def check_contents(s):
    listing = run(["dpkg-deb", "--contents", s.deb]).stdout
    found = {}
    for line in listing.splitlines():
        # drwxr-xr-x root/root 0 2025-01-01 00:00 ./usr/bin/ [-> target]
        parts = line.split(None, 5)
        mode, owner, path = parts[0], parts[1], parts[5]
        check(owner == "root/root", "%s belongs to %s" % (path, owner))
        if mode.startswith("d"):
            continue
        target = None
        if " -> " in path:
            path, target = path.split(" -> ", 1)
        found[path[1:]] = (mode, target)
    expected = expected_files(s)
    check(found == expected, "files of the package differ:\n  unexpected %s\n  missing %s\n"
          "  different %s" % (
              sorted(set(found) - set(expected)), sorted(set(expected) - set(found)),
              sorted(p for p in set(found) & set(expected) if found[p] != expected[p])))

    control = os.path.join(s.work, "control")
    run(["dpkg-deb", "--control", s.deb, control])
    with open(os.path.join(control, "conffiles")) as f:
        conffiles = sorted(f.read().split())
    check(conffiles == sorted(p for p in expected if p.startswith("/etc/")),
          "conffiles %s are not the files in /etc" % conffiles)
    for script in ("postinst", "prerm", "postrm"):
        mode = os.stat(os.path.join(control, script)).st_mode
        check(mode & stat.S_IXUSR, "%s is not executable" % script)


def install(s):
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(s.root, "var/lib/dpkg", folder))
    open(os.path.join(s.root, "var/lib/dpkg/status"), "w").close()
    os.makedirs(s.shims)
    with open(os.path.join(s.shims, "adduser"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s\\n" "$*" >> "%s"\n' % s.adduser_log)
    os.chmod(os.path.join(s.shims, "adduser"), 0o755)
    s.dpkg("--install", s.deb)


def adduser_calls(s):
    if not os.path.exists(s.adduser_log):
        return []
    with open(s.adduser_log) as f:
        return [line.split() for line in f.read().splitlines()]


def check_kiosk_user(s):
    calls = adduser_calls(s)
    check(len(calls) == 1, "postinst ran adduser %d times: %s" % (len(calls), calls))
    args = calls[0]

    def option(name):
        return args[args.index(name) + 1] if name in args[:-1] else None

    check("--system" in args and args[-1] == KIOSK_USER,
          "postinst did not add the system user %s: adduser %s" % (KIOSK_USER, args))
    check(option("--home") == "/var/lib/" + KIOSK_USER,
          "the kiosk user's home is not /var/lib/%s: adduser %s" % (KIOSK_USER, args))
    check(option("--shell") == "/usr/sbin/nologin",
          "the kiosk user may log in with a shell: adduser %s" % args)


def enabled_links(s):
    """Links to the unit anywhere under the root's /etc/systemd."""
    links = []
    for folder, _, names in os.walk(s.path("/etc/systemd")):
        for name in names:
            full = os.path.join(folder, name)
            if os.path.islink(full) and os.readlink(full).endswith("/" + UNIT):
                links.append(os.path.relpath(full, s.root))
    return sorted(links)


def check_programs(s):
    env = s.clean_env()
    said = run([s.path("/usr/bin/zel"), "--version"], env=env).stdout
    # The first line is the program's; the second names the toolkit and engine it runs on.
    version, _, engines = said.partition("\n")
    version += "\n"
    check(re.match(r"Qt [0-9.]+, Qt WebEngine [0-9.]+, Chromium [0-9.]+ ", engines),
          "zel --version names no engine: %r" % said)
    build_number = field(s.deb, "Version").rsplit(".", 1)[1]
    check(version == "ZEL 3.05.%s\n" % build_number,
          "zel --version says %r; the package is build %s" % (version, build_number))
    check(version == "ZEL %s\n" % field(s.deb, "Version"),
          "zel --version says %r; the package's version is %s" % (version, field(s.deb, "Version")))

    ini = s.path("/etc/zel/ZEL.ini")
    dump = run([s.path("/usr/bin/zel"), "--dump-config", "-ini=" + ini], env=env).stdout
    # Each key's line ends in a TAB and where its value came from.
    lines = set(line.split("\t", 1)[0] for line in dump.splitlines())
    # Started through /usr/bin/zel, the program's folder is where libzel.so lies.
    for line in ("[Browser] KioskMode=TRUE", "[Security] CheckURLAccess=TRUE",
                 "[Security] ClearCacheOnClose=TRUE", "[Security] SetZELAsDefault=TRUE",
                 "[Files] CheckURLFile=/etc/zel/urls.txt",
                 "[Derived] AppFolder=%s/" % s.path("/usr/lib/zel"),
                 "[Derived] IniPath=%s" % ini):
        check(line in lines, "the dump of the example configuration lacks %r:\n%s" % (line, dump))

    # The example is clean where it is installed: its /etc/zel files lie in the scratch root.
    with open(ini) as f:
        text = f.read().replace("/etc/zel/", s.path("/etc/zel") + "/")
    placed = os.path.join(s.work, "ZEL.ini")
    with open(placed, "w") as f:
        f.write(text)
    report = run([s.path("/usr/bin/zel"), "--check-config", "-ini=" + placed], env=env,
                 expect=None)
    check(report.returncode == 0 and report.stdout == "",
          "the example configuration does not check clean:\n" + report.stdout + report.stderr)

    # Its address list lets the catalogue through and nothing else.
    cases = [("https://catalogue.library.example.org/search?q=moby+dick", "0"),
             ("https://www.example.com/", "1"),
             ("https://catalogue.library.example.org.example.net/", "1"),
             ("http://catalogue.library.example.org/", "1")]
    out = run([s.path("/usr/bin/zelcheck"), "--ini", placed, "--kind", "1", "--"]
              + [url for url, _ in cases], env=env).stdout.splitlines()
    for (url, want), line in zip(cases, out):
        check(line.split("\t")[0] == want, "the example list answers %r for %s, not %s"
              % (line, url, want))
    run([s.path("/usr/bin/zelcheck"), "--lint", "--list", s.path("/etc/zel/urls.txt")], env=env)

    # The desktop file the program names as its identity starts the installed program.
    with open(s.path("/usr/share/applications/zel.desktop")) as f:
        entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
    check(entry.get("Exec", "").split()[0] == "/usr/bin/zel" and entry.get("Type") == "Application",
          "zel.desktop does not start /usr/bin/zel: %r" % entry)

    # Each installed example, copied to a folder of its own as if it were /etc/zel, checks clean
    # and leaves no way out open.
    examples = s.path("/usr/share/doc/zel/examples")
    for name in sorted(os.listdir(examples)):
        folder = os.path.join(s.work, "example-" + name)
        shutil.copytree(os.path.join(examples, name), folder)
        if not os.path.exists(os.path.join(folder, "denied.html")):
            shutil.copy(s.path("/etc/zel/denied.html"), folder)
        placed = os.path.join(folder, "ZEL.ini")
        with open(placed) as f:
            text = f.read().replace("/etc/zel/", folder + "/")
        with open(placed, "w") as f:
            f.write(text)
        report = run([s.path("/usr/bin/zel"), "--check-config", "-ini=" + placed], env=env,
                     expect=None)
        check(report.returncode == 0 and report.stdout == "",
              "the example %s does not check clean:\n%s%s" % (name, report.stdout, report.stderr))
        audit = run([s.path("/usr/bin/zel"), "--audit", "-ini=" + placed], env=env, expect=None)
        check(audit.returncode == 0 and audit.stdout == "No escape routes found.\n",
              "the example %s leaves ways out open:\n%s%s" % (name, audit.stdout, audit.stderr))


def check_file_format_pages(s):
    """The configuration's reference, made from the key table, and the list dialect's page."""
    env = dict(os.environ, MANROFFSEQ="", MANWIDTH="80", LC_ALL="C.UTF-8")
    for name, words in (("zel.ini", ("IniFileVersion", "CheckURLFile", "KioskMode")),
                        ("zel-list", ("+all", "$"))):
        page = s.path("/usr/share/man/man5/%s.5.gz" % name)
        check(os.path.exists(page), "no page %s(5)" % name)
        if not os.path.exists(page):
            continue
        shown = run(["man", "--warnings", "-l", page], env=env)
        check(shown.stderr == "", "man warns about %s(5):\n%s" % (name, shown.stderr[:2000]))
        for word in words:
            check(word in shown.stdout, "%s(5) does not mention %s" % (name, word))


def check_man_pages(s):
    programs = sorted(os.listdir(s.path("/usr/bin")))
    for program in programs:
        page = s.path("/usr/share/man/man1/%s.1.gz" % program)
        check(os.path.exists(page), "%s has no man page" % program)
        env = dict(os.environ, MANROFFSEQ="", MANWIDTH="80", LC_ALL="C.UTF-8")
        shown = run(["man", "--warnings", "-l", page], env=env)
        check(shown.stderr == "", "man warns about %s:\n%s" % (program, shown.stderr))
        check(re.search(r"^NAME\n +%s - " % re.escape(program), shown.stdout, re.M),
              "the man page of %s does not name it:\n%s" % (program, shown.stdout[:400]))


def parse_unit(path):
    sections = {}
    current = None
    with open(path) as f:
        for raw in f:
            line = raw.strip()
            if not line or line[0] in "#;":
                continue
            if line.startswith("[") and line.endswith("]"):
                current = sections.setdefault(line[1:-1], {})
                continue
            key, _, value = line.partition("=")
            current.setdefault(key.strip(), []).append(value.strip())
    return sections


def seconds(span):
    """A systemd time span, read by systemd itself."""
    out = run(["systemd-analyze", "timespan", span]).stdout
    match = re.search(r"μs: (\d+)", out)
    check(match, "systemd-analyze cannot read the time span %r:\n%s" % (span, out))
    return int(match.group(1)) / 1e6


def check_unit(s):
    unit_path = s.path("/lib/systemd/system/" + UNIT)
    check(os.path.exists("/usr/bin/cage"),
          "systemd-analyze verify needs /usr/bin/cage (Debian package cage; ./dev installs it)")
    # Against the machine's units (getty@.service, graphical.target, ...); --man=no since the
    # unit's documentation is the package's own man page.
    verify = run(["systemd-analyze", "verify", "--man=no", unit_path], expect=None)
    check(verify.returncode == 0 and verify.stdout == "" and verify.stderr == "",
          "systemd-analyze verify:\n" + verify.stdout + verify.stderr)

    unit = parse_unit(unit_path)
    service, head = unit.get("Service", {}), unit.get("Unit", {})
    check(service.get("Restart") == ["always"], "Restart is %s" % service.get("Restart"))
    restart_sec = seconds(service.get("RestartSec", ["100ms"])[-1])
    check(restart_sec >= 1, "RestartSec %ss would restart a failing browser in a tight loop"
          % restart_sec)
    # The start limit belongs to [Unit]; a browser failing at once must reach it, or the loop
    # never ends.
    check("StartLimitIntervalSec" in head and "StartLimitBurst" in head,
          "StartLimitIntervalSec and StartLimitBurst are not in [Unit]: %s" % head)
    interval = seconds(head["StartLimitIntervalSec"][-1])
    burst = int(head["StartLimitBurst"][-1])
    check(burst * restart_sec < interval,
          "%d starts %ss apart never fall within StartLimitIntervalSec=%ss"
          % (burst, restart_sec, interval))

    check("getty@tty1.service" in " ".join(head.get("Conflicts", [])),
          "the unit does not take tty1 from getty")
    check(service.get("TTYPath") == ["/dev/tty1"], "TTYPath is %s" % service.get("TTYPath"))
    check(service.get("User") == [KIOSK_USER], "the session runs as %s, not the user postinst "
          "adds" % service.get("User"))
    pam = service.get("PAMName", [""])[-1]
    pam_file = s.path("/etc/pam.d/" + pam)
    check(pam and os.path.exists(pam_file), "PAMName=%s names no file of the package" % pam)
    with open(pam_file) as f:
        check(re.search(r"^session\s+required\s+pam_systemd\.so", f.read(), re.M),
              "the PAM service %s opens no logind session" % pam)
    argv = service["ExecStart"][-1].split()
    program = argv[argv.index("--") + 1]
    check(os.access(s.path(program), os.X_OK), "ExecStart starts %s, which the package lacks"
          % program)
    ini = [a for a in argv if a.startswith("-ini=")]
    check(ini and os.path.exists(s.path(ini[0][5:])), "ExecStart reads %s, which the package "
          "lacks" % ini)


def check_enable_and_removal(s):
    check(enabled_links(s) == [], "installing enabled the kiosk session: %s" % enabled_links(s))
    systemctl = ["systemctl", "--root=" + s.root]

    # While a desktop's display manager is enabled, enabling the kiosk session fails and leaves
    # nothing half enabled: both would claim the display at boot.
    with open(s.path("/lib/systemd/system/desktop-dm.service"), "w") as f:
        f.write("[Service]\nExecStart=/bin/true\n[Install]\nAlias=display-manager.service\n")
    run(systemctl + ["enable", "desktop-dm.service"])
    refused = run(systemctl + ["enable", UNIT], expect=None)
    check(refused.returncode != 0 and enabled_links(s) == [],
          "enabling beside another display manager gave %d and links %s"
          % (refused.returncode, enabled_links(s)))
    run(systemctl + ["disable", "desktop-dm.service"])

    run(systemctl + ["enable", UNIT])
    check(enabled_links(s) == ["etc/systemd/system/display-manager.service"],
          "enabled, the kiosk session is not graphical.target's display manager: %s"
          % enabled_links(s))

    # What a kiosk session leaves behind.
    for folder in ("/var/lib/zel-kiosk/profile-1", "/var/cache/zel-kiosk", "/var/log/zel"):
        os.makedirs(s.path(folder), exist_ok=True)

    s.dpkg("--remove", PACKAGE)
    check(enabled_links(s) == [], "removing left the kiosk session enabled: %s"
          % enabled_links(s))
    check(not os.path.lexists(s.path("/usr/bin/zel")), "removing left /usr/bin/zel")
    check(os.path.exists(s.path("/etc/zel/ZEL.ini")), "removing took the configuration")
    check(os.path.exists(s.path("/var/lib/zel-kiosk/profile-1")),
          "removing took the kiosk user's home")

    s.dpkg("--purge", PACKAGE)
    for path in ("/etc/zel/ZEL.ini", "/etc/pam.d/zel-kiosk", "/var/lib/zel-kiosk",
                 "/var/cache/zel-kiosk", "/var/log/zel"):
        check(not os.path.lexists(s.path(path)), "purging left %s" % path)
    check(len(adduser_calls(s)) == 1, "removing ran adduser again: %s" % adduser_calls(s))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    s = Scratch(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else "cpack")
    steps = [build_package, check_control, check_contents, install, check_kiosk_user,
             check_programs, check_man_pages, check_file_format_pages, check_unit,
             check_enable_and_removal]
    ok = False
    try:
        for step in steps:
            started = time.monotonic()
            step(s)
            print("ok   %-26s %5.1fs" % (step.__name__, time.monotonic() - started), flush=True)
        ok = True
    except Failure as failure:
        print("FAIL %s\n%s" % (step.__name__, failure), file=sys.stderr)
    finally:
        if ok and not os.environ.get("ZEL_PACKAGE_KEEP"):
            shutil.rmtree(s.work, ignore_errors=True)
        else:
            print("scratch folder kept: " + s.work, file=sys.stderr)
    sys.exit(0 if ok else 1)


main()
