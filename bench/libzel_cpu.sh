#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# CPU time of libzel's input watcher in its host process: a stretch of continuous pointer motion
# with the watcher started against the same stretch with the library only loaded, and an idle
# stretch. Builds the library (Release, build-bench/), then runs libzel_cpu.py (arguments pass
# through: --seconds N (60), --rate N (1000 moves a second), --json FILE, --help).
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
ROOT=$PWD
BUILD=${ZEL_BENCH_BUILD:-$ROOT/build-bench}

need=()
for p in xvfb libx11-dev libxi-dev libxtst6 pkg-config cmake ninja-build g++ python3 \
         qt6-base-dev qt6-webengine-dev qt6-webchannel-dev libqt6opengl6-dev libgtest-dev \
         libbenchmark-dev libcurl4-openssl-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
    sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${need[@]}"
fi

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j2 --target zel_hooks
exec python3 "$ROOT/bench/libzel_cpu.py" --library "$BUILD/libzel.so" "$@"
