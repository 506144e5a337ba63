#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds Release and runs the host-rule benchmark of the URL list; --callgrind counts the
# instructions of a load, a first-reach check and a warm check instead (needs valgrind).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEL_CORE_ONLY=ON >/dev/null
cmake --build build-bench -j2 --target bench_host_rules
if [ "${1:-}" = --callgrind ]; then
    out=$(mktemp -d)
    valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
        build-bench/bench/bench_host_rules --callgrind 2>/dev/null
    for f in "$out"/cg.*; do
        phase=$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")
        total=$(sed -n 's/^summary: //p' "$f")
        case "$phase" in
        load) echo "load and index: $total instructions" ;;
        "first reaches"|"warm checks") echo "$phase: $((total / 1000)) instructions per check" ;;
        esac
    done
    rm -rf "$out"
    exit 0
fi
exec build-bench/bench/bench_host_rules "$@"
