#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Clean-terminal benchmark: 200 cycles of "a page stores every kind of state, the home action
# runs" in the program's session against a minimal Qt WebEngine program starting over with a
# fresh off-the-record profile, interleaved. Builds Release into build-bench/, then runs
# reset_bench.py (arguments pass through: --cycles N, --offscreen, --json FILE, --log FILE,
# --help).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."
ROOT=$PWD
BUILD=${ZEL_BENCH_BUILD:-$ROOT/build-bench}

need=()
for p in xvfb qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6opengl6-dev cmake ninja-build \
         g++ libgtest-dev libbenchmark-dev libcurl4-openssl-dev fonts-dejavu-core python3; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j2 --target reset_bench
exec python3 "$ROOT/bench/reset/reset_bench.py" --program "$BUILD/bench/reset_bench" "$@"
