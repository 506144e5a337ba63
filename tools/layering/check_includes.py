#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks the includes under ROOT/src against the allow-list of folders.

Usage: check_includes.py [--allow FILE] [--graph] ROOT

Prints one line per violation and exits 1 when there is one, 0 when the tree follows the list,
2 on a usage error or an unreadable list. --graph prints the allow-list instead, lowest layer
first, for the documentation.
"""

import argparse
import os
import re
import sys

DEFAULT_ALLOW = os.path.join(os.path.dirname(os.path.abspath(__file__)), "allowed_includes.txt")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# Qt's headers: <QString>, <QtCore/QString>, <QtWebEngineWidgets>; not <queue>.
QT_HEADER = re.compile(r"^Qt[A-Za-z]*(/|$)|^Q[A-Z][A-Za-z]*$")
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc")


class ListError(Exception):
    pass


class AllowList:
    def __init__(self):
        self.groups = {}  # name -> [folder]
        self.rules = {}  # folder -> [folder or group] as written; None for "*"
        self.no_qt = []  # as written
        self.order = []  # folders in file order

    def expand(self, names, line_no):
        out = []
        for name in names:
            if name in self.groups:
                out.extend(self.groups[name])
            elif name in self.rules or name in self.pending:
                out.append(name)
            else:
                raise ListError(f"line {line_no}: unknown folder or group '{name}'")
        return out

    @classmethod
    def read(cls, path):
        self = cls()
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
        except OSError as e:
            raise ListError(str(e))
        written = []
        no_qt = []
        for no, raw in enumerate(lines, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            m = re.fullmatch(r"group\s+(\w+)\s*=\s*(.*)", line)
            if m:
                if m.group(1) in self.groups:
                    raise ListError(f"line {no}: group '{m.group(1)}' twice")
                self.groups[m.group(1)] = m.group(2).split()
                continue
            m = re.fullmatch(r"no-qt\s+(.*)", line)
            if m:
                no_qt.append((no, m.group(1).split()))
                continue
            m = re.fullmatch(r"([\w./-]+)\s*:\s*(.*)", line)
            if not m:
                raise ListError(f"line {no}: not a rule: {raw.strip()}")
            folder = m.group(1).strip("/")
            if folder in self.rules or folder in self.groups:
                raise ListError(f"line {no}: '{folder}' twice")
            self.rules[folder] = None
            self.order.append(folder)
            written.append((no, folder, m.group(2).split()))
        self.pending = set(self.rules)
        for name, members in self.groups.items():
            for member in members:
                if member not in self.rules:
                    raise ListError(f"group '{name}' names '{member}', which has no rule")
        self.written = {}
        for no, folder, targets in written:
            self.written[folder] = targets
            self.rules[folder] = None if targets == ["*"] else set(self.expand(targets, no))
        self.no_qt_written = [n for _, names in no_qt for n in names]
        self.no_qt = set()
        for no, names in no_qt:
            self.no_qt.update(self.expand(names, no))
        return self

    def folder_of(self, rel):
        """The longest folder of the list that holds the path rel (relative to src), or None."""
        best = None
        for folder in self.rules:
            if rel == folder or rel.startswith(folder + "/"):
                if best is None or len(folder) > len(best):
                    best = folder
        return best

    def allows(self, src, dst):
        allowed = self.rules[src]
        return allowed is None or dst == src or dst in allowed

    def cycle(self):
        """A circle among the rules as a list of folders, or None."""
        state = {}
        stack = []

        def visit(node):
            state[node] = 1
            stack.append(node)
            for nxt in sorted(self.rules[node] or ()):
                if nxt == node:
                    continue
                if state.get(nxt) == 1:
                    return stack[stack.index(nxt):] + [nxt]
                if nxt not in state:
                    found = visit(nxt)
                    if found:
                        return found
            stack.pop()
            state[node] = 2
            return None

        for node in self.order:
            if node not in state and self.rules[node] is not None:
                found = visit(node)
                if found:
                    return found
        return None

    def layers(self):
        """The folders lowest first: each after everything it may include."""
        done = []
        left = list(self.order)
        while left:
            for folder in left:
                deps = self.rules[folder]
                if deps is None:
                    ready = all(f in done or f == folder or self.rules[f] is None for f in left)
                else:
                    ready = all(d in done or d == folder for d in deps)
                if ready:
                    done.append(folder)
                    left.remove(folder)
                    break
            else:  # a circle; reported elsewhere
                done.extend(left)
                break
        return done


def print_graph(allow, out):
    for name, members in allow.groups.items():
        out.write(f"{name} = {' '.join(members)}\n")
    width = max(len(f) for f in allow.order) + 1
    for folder in allow.layers():
        targets = allow.written[folder]
        text = "anything" if targets == ["*"] else (", ".join(targets) or "nothing of ours")
        qt = "  (no Qt)" if folder in allow.no_qt else ""
        out.write(f"{(folder + ':').ljust(width)} {text}{qt}\n")


def check_tree(root, allow):
    problems = []
    src = os.path.join(root, "src")
    if not os.path.isdir(src):
        return [f"{src}: no such folder"]
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            folder = allow.folder_of(rel)
            if folder is None:
                problems.append(f"src/{rel}: the folder '{rel.split('/')[0]}' is not in the "
                                f"allow-list")
                continue
            problems.extend(check_file(path, rel, folder, src, allow))
    return problems


def check_file(path, rel, folder, src, allow):
    problems = []
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError as e:
        return [f"src/{rel}: {e.strerror}"]
    for no, line in enumerate(lines, 1):
        m = INCLUDE.match(line)
        if not m:
            continue
        quote, name = m.groups()
        where = f"src/{rel}:{no}"
        if quote == "<" and QT_HEADER.search(name):
            if folder in allow.no_qt:
                problems.append(f"{where}: {folder} may not include Qt (<{name}>)")
            continue
        target = target_folder(name, quote, os.path.dirname(path), src, allow)
        if target is not None and not allow.allows(folder, target):
            problems.append(f"{where}: {folder} may not include {target} ({name})")
    return problems


def target_folder(name, quote, here, src, allow):
    """The folder of ours an include names, or None for a header that is not ours."""
    candidates = []
    if quote == '"':
        candidates.append(os.path.normpath(os.path.join(here, name)))
    candidates.append(os.path.normpath(os.path.join(src, name)))
    for i, path in enumerate(candidates):
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        if rel.startswith("../"):
            continue
        # A quoted name is first looked up beside the including file, as the compiler does.
        if i + 1 < len(candidates) and not os.path.exists(path):
            continue
        if "/" not in rel and i + 1 == len(candidates):
            return None  # a bare name not beside the file: a generated or system header
        folder = allow.folder_of(rel)
        if folder is None and os.path.isdir(os.path.join(src, rel.split("/")[0])):
            folder = rel.split("/")[0]  # ours, but unknown to the list: reported at its sources
        return folder
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("root", nargs="?", default=".", help="the tree that holds src/")
    parser.add_argument("--allow", default=DEFAULT_ALLOW, help="the allow-list file")
    parser.add_argument("--graph", action="store_true", help="print the allow-list and stop")
    args = parser.parse_args(argv)
    try:
        allow = AllowList.read(args.allow)
    except ListError as e:
        print(f"{args.allow}: {e}", file=sys.stderr)
        return 2
    circle = allow.cycle()
    if args.graph:
        print_graph(allow, sys.stdout)
        return 1 if circle else 0
    problems = []
    if circle:
        problems.append(f"{args.allow}: the allow-list has a circle: {' -> '.join(circle)}")
    problems.extend(check_tree(args.root, allow))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
