#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a plain domain list as school category block lists come ("-host", one a line) and
addresses to check against it, reproducibly (fixed seed):
gen_domain_list.py LINES LIST ADDRESSES [--anchored]. With --anchored each "-host" line is the
administrators' host rule "-^https?://([^/]*\\.)?host(/|:|$)" of the same host instead.

The list: distinct host names of one to four labels, a few in capitals, a few "+" exceptions
(before and after the "-" line of their domain), comments, and "+all" last. The addresses: hits
on list lines (sub-domains, ports, user info, paths), near misses and popular sites that miss.
"""
import random
import sys

WORDS = ["ads", "track", "cdn", "stat", "pix", "metric", "beacon", "tag", "media", "img", "srv",
         "collect", "casino", "games", "bet", "shop", "video", "chat", "news", "mail", "porn",
         "poker", "stream", "free", "best", "top", "win", "click", "live", "cam"]
TLDS = ["com", "net", "org", "io", "de", "info", "xyz", "co.uk", "com.au", "fr", "ru", "top"]
POPULAR = ["www.google.com", "www.youtube.com", "en.wikipedia.org", "www.bbc.co.uk", "github.com",
           "www.amazon.de", "www.reddit.com", "docs.python.org", "www.debian.org",
           "mail.school.example.org", "www.spiegel.de"]


def main():
    lines, list_path, addr_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    anchored = "--anchored" in sys.argv[4:]

    def rule(host):
        if not anchored:
            return host
        return "^https?://([^/]*\\.)?" + host.replace(".", "\\.") + "(/|:|$)"
    rng = random.Random(20261214)
    hosts = []
    for i in range(lines):
        host = ""
        if rng.randrange(8) == 0:
            host += rng.choice(WORDS) + "."
        host += rng.choice(WORDS) + format(i, "x")
        if rng.randrange(2):
            host += "-" + rng.choice(WORDS)
        host += "." + rng.choice(TLDS)
        hosts.append(host)
    with open(list_path, "w") as out:
        out.write("; category block list (generated)\n")
        for i, host in enumerate(hosts):
            if i % 100000 == 50:
                out.write("; section %d\n" % (i // 100000))
            if i % 5000 == 7:  # an exception before its domain's line
                out.write("+" + rule("www." + host) + "\n")
            out.write("-" + (rule(host).upper() if i % 97 == 0 else rule(host)) + "\n")
            if i % 5000 == 11:  # and one after it, which never decides
                out.write("+" + rule(host) + "\n")
        out.write("+all\n")

    def path():
        p = "/" + "".join(rng.choice("abcdefghijklmnopqrstuvwxyz0123456789/-_.")
                          for _ in range(3 + rng.randrange(40)))
        if rng.randrange(3) == 0:
            p += "?id=%d&lang=en" % rng.randrange(100000)
        return p

    with open(addr_path, "w") as out:
        for _ in range(20000):
            what = rng.randrange(100)
            scheme = "https://" if rng.randrange(4) else "http://"
            if what < 50:  # a hit
                sub = rng.choice(["", "", "www.", "cdn3.", "a.b.", "user:pw@"])
                port = ":8443" if rng.randrange(8) == 0 else ""
                a = scheme + sub + rng.choice(hosts) + port + path()
            elif what < 65:  # near misses
                h = rng.choice(hosts)
                a = rng.choice([scheme + "not" + h[1:] + path(), scheme + h[:-1] + path(),
                                scheme + rng.choice(POPULAR) + "/r?u=" + h[:5] + "x" + h[6:]])
            else:  # misses
                a = scheme + rng.choice(POPULAR) + path()
            if rng.randrange(10) == 0:
                a = "".join(c.upper() if rng.randrange(2) else c for c in a[:30]) + a[30:]
            out.write(a + "\n")


if __name__ == "__main__":
    main()
