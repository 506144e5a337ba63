#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds ZEL against Debian 13 (trixie, Qt 6.8) in a chroot and runs every test tier there.
#
#   tools/debian13.sh [ROOT]
#
# ROOT is the Debian 13 root (default /var/tmp/zel-trixie). It is made with debootstrap when it
# does not exist or an earlier run left it unfinished, and reused otherwise; the build and test
# packages are installed into it when missing. The source tree is mounted read-only at its own
# path inside the root (with its git folder, which the format test reads), the build folder
# (ZEL_TRIXIE_BUILD, default build-trixie/ in the source tree) read-write at /zel/build.
# Everything mounted is unmounted again on exit, also after a failure or an interrupt.
#
# Environment: ZEL_TRIXIE_BUILD (the build folder), ZEL_TRIXIE_MIRROR (default: the first
# archive of this machine's own apt sources, not its security archive), ZEL_WERROR (ON or OFF, default ON), ZEL_TRIXIE_NINJA_ARGS (more
# arguments for ninja, for example "-k 0" to see every compile error at once),
# ZEL_TRIXIE_CTEST_ARGS (more arguments for ctest, for example "-R Printing"). Needs root (sudo
# is used otherwise); takes well over ten minutes, most of it in the build.
set -euo pipefail

SRC=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
    exec sudo --preserve-env=ZEL_TRIXIE_BUILD,ZEL_TRIXIE_MIRROR,ZEL_WERROR,ZEL_TRIXIE_NINJA_ARGS,ZEL_TRIXIE_CTEST_ARGS \
        "$(readlink -f "$0")" "$@"
fi

ROOT=${1:-/var/tmp/zel-trixie}
ROOT=$(readlink -m "$ROOT")
BUILD=$(readlink -m "${ZEL_TRIXIE_BUILD:-$SRC/build-trixie}")
# The archive this machine installs from: the first URI of a "deb" source in its apt sources
# (one-line or deb822 form) that is not a security archive.
apt_mirror() {
    local file
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
        [ -r "$file" ] || continue
        awk '/^[[:space:]]*#/ { next }
             /^deb[[:space:]]/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z+]+:\/\//) { print $i; break } }
             /^URIs:/ { for (i = 2; i <= NF; i++) print $i }' "$file"
    done | grep -v -- '-security' | head -n 1
}
MIRROR=${ZEL_TRIXIE_MIRROR:-$(apt_mirror)}
if [ -z "$MIRROR" ]; then
    echo "debian13: no archive in this machine's apt sources; set ZEL_TRIXIE_MIRROR" >&2
    exit 2
fi
WERROR=${ZEL_WERROR:-ON}

case "$ROOT" in
/ | "$SRC" | "$SRC"/*) echo "debian13: the root must be a folder of its own outside the source tree" >&2; exit 2 ;;
esac

# The ./dev list for Debian 13, without clang-tidy and the benchmark library (the Debian 12 lane
# runs those); qt6-base-dev provides the OpenGL widgets there.
PACKAGES=(qt6-base-dev qt6-webengine-dev qt6-webchannel-dev cmake ninja-build g++
          clang libclang-rt-19-dev xvfb xauth x11-utils libgtest-dev googletest
          fonts-dejavu-core python3 dbus python3-dbusmock imagemagick libcurl4-openssl-dev
          clang-format adwaita-icon-theme pkg-config libx11-dev libxi-dev xdotool
          dpkg-dev file man-db systemd cage xwayland qt6-wayland rsyslog git openssl
          cups cups-client printer-driver-cups-pdf poppler-utils libglib2.0-bin ccache)

log() { printf '== %s\n' "$*" >&2; }

phase_start=0
phase_name=
phase() { phase_start=$SECONDS; phase_name=$1; log "$*"; }
phase_done() { log "$1 took $((SECONDS - phase_start)) s"; phase_name=; }

# --- mounts -----------------------------------------------------------------------------------
MOUNTED=()
mount_at() { # mount_at TARGET MOUNT-ARGS...
    local target=$1; shift
    mkdir -p "$target"
    mount "$@" "$target"
    MOUNTED+=("$target")
}
unmount_all() {
    local i
    for ((i = ${#MOUNTED[@]} - 1; i >= 0; i--)); do
        umount "${MOUNTED[$i]}" 2>/dev/null || umount -l "${MOUNTED[$i]}" 2>/dev/null \
            || log "could not unmount ${MOUNTED[$i]}"
    done
    MOUNTED=()
}
# A phase that failed still tells how long it ran.
on_exit() {
    [ -z "$phase_name" ] || log "${phase_name%%:*} stopped after $((SECONDS - phase_start)) s"
    unmount_all
}
trap on_exit EXIT
trap 'exit 130' INT TERM

mount_system() {
    mount_at "$ROOT/proc" -t proc proc
    mount_at "$ROOT/sys" -t sysfs -o ro sysfs
    mount_at "$ROOT/dev" --bind /dev
    mount_at "$ROOT/dev/pts" -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts
    mount_at "$ROOT/dev/shm" -t tmpfs -o mode=1777,nosuid,nodev shm
}

in_root() { # in_root COMMAND...: a clean environment inside the root
    chroot "$ROOT" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

total_start=$SECONDS

# --- the root ---------------------------------------------------------------------------------
# debootstrap removes its own folder in the root as its last step: a root that still has it, or
# has no apt, was left unfinished and is made again.
phase "debootstrap: $ROOT"
if [ -x "$ROOT/usr/bin/apt-get" ] && [ ! -e "$ROOT/debootstrap" ]; then
    log "reusing the root in $ROOT"
else
    command -v debootstrap >/dev/null || {
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
    }
    if [ -e "$ROOT" ]; then
        # Nothing of an earlier run may still be mounted below it before it is removed.
        if findmnt -rn -o TARGET | grep -q "^$ROOT/"; then
            echo "debian13: something is still mounted below $ROOT" >&2; exit 1
        fi
        log "removing the unfinished root in $ROOT"
        rm -rf --one-file-system "$ROOT"
    fi
    mkdir -p "$(dirname "$ROOT")"
    debootstrap --variant=minbase trixie "$ROOT" "$MIRROR"
fi
phase_done debootstrap

# --- packages ---------------------------------------------------------------------------------
phase "packages"
cp -L /etc/resolv.conf "$ROOT/etc/resolv.conf"
# No service of a package starts inside the root.
printf '#!/bin/sh\nexit 101\n' >"$ROOT/usr/sbin/policy-rc.d"
chmod 755 "$ROOT/usr/sbin/policy-rc.d"
mount_system
missing=()
for p in "${PACKAGES[@]}"; do
    in_root dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    in_root apt-get update -qq
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    in_root apt-get clean
fi
qt=$(in_root dpkg-query -W -f='${Version}' qt6-base-dev)
webengine=$(in_root dpkg-query -W -f='${Version}' qt6-webengine-dev)
gxx=$(in_root g++ -dumpfullversion)
log "Qt $qt, Qt WebEngine $webengine, g++ $gxx, $(in_root cmake --version | head -n1)"
phase_done packages

# --- build ------------------------------------------------------------------------------------
phase "build"
mkdir -p "$BUILD"
mount_at "$ROOT$SRC" --bind "$SRC"
mount -o remount,bind,ro "$ROOT$SRC"
# A worktree's .git names the repository's git folder by its path: mount that one too.
gitdir=$(git -C "$SRC" rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
if [ -n "$gitdir" ] && [ "${gitdir#"$SRC"/}" = "$gitdir" ]; then
    mount_at "$ROOT$gitdir" --bind "$gitdir"
    mount -o remount,bind,ro "$ROOT$gitdir"
fi
mount_at "$ROOT/zel/build" --bind "$BUILD"
# The compiler cache lives beside the root, so that a root made again keeps it.
CACHE=${ROOT}-ccache
mkdir -p "$CACHE"
mount_at "$ROOT/zel/ccache" --bind "$CACHE"
in_root git config --global --add safe.directory '*'
cached=(env CCACHE_DIR=/zel/ccache CCACHE_BASEDIR="$SRC" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=3G)
in_root "${cached[@]}" nice -n 10 cmake -S "$SRC" -B /zel/build -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEL_WERROR="$WERROR" -DZEL_BUILD_BENCH=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
# shellcheck disable=SC2086 # ZEL_TRIXIE_NINJA_ARGS is a list of words
in_root "${cached[@]}" nice -n 10 cmake --build /zel/build -j2 -- ${ZEL_TRIXIE_NINJA_ARGS:-}
phase_done build

# --- tests ------------------------------------------------------------------------------------
# The ui tests get the offscreen platform from their ctest environment; the session bus is a
# private one, as on a developer's desktop. They run at the normal priority: starved beside other
# work, the engine's pages take longer to load than the tests and the dialogs' countdowns allow.
phase "tests"
status=0
# shellcheck disable=SC2086 # ZEL_TRIXIE_CTEST_ARGS is a list of words
in_root dbus-run-session -- ctest --test-dir /zel/build --output-on-failure -j2 \
    -LE '^package$' ${ZEL_TRIXIE_CTEST_ARGS:-} || status=$?
# The package is made from what the tiers above tested.
in_root ctest --test-dir /zel/build --output-on-failure -L '^package$' ${ZEL_TRIXIE_CTEST_ARGS:-} \
    || status=$?
phase_done tests
log "total $((SECONDS - total_start)) s"
exit $status
