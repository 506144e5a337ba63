#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Release and runs zelcheck --bench on a generated plain domain list ("-host" lines, as
# category block lists come) and its addresses: run_domain_list.sh [LINES] [--anchored]
# (default 1000000; --anchored: the same hosts as host rules). The files are generated once, from
# a fixed seed, into build-bench/lists/. ZELCHECK=path runs another zelcheck on the same files.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
lines=${1:-1000000}
shift || true
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_CORE_ONLY=ON >/dev/null
cmake --build build-bench -j2 --target zelcheck
name=domains-$lines${1:+-anchored}
mkdir -p build-bench/lists
if [ ! -s "build-bench/lists/$name.txt" ]; then
    python3 bench/gen_domain_list.py "$lines" "build-bench/lists/$name.txt" \
        "build-bench/lists/$name.addresses" "$@"
fi
uptime
exec "${ZELCHECK:-build-bench/zelcheck}" --bench --list "build-bench/lists/$name.txt" \
    --addresses "build-bench/lists/$name.addresses"
