#!/usr/bin/env bash
# Installs the Debian packages Quenby needs, and only those that are missing.
#   scripts/setup.sh            what building and running need
#   scripts/setup.sh --package  also what building the Debian package needs
#   scripts/setup.sh --test     also what the tests and checks need (the package's too)
#   scripts/setup.sh --bench    also what the benchmarks need
#   scripts/setup.sh --fuzz     also what the fuzzers need (clang with libFuzzer)
#   scripts/setup.sh --windows  what cross-building the Windows program and testing it under wine
#                               need (mingw-w64 GCC with POSIX threads, GoogleTest's sources, wine,
#                               the icon and installer tools, an X server for the window's test)
set -euo pipefail

packages=(cmake g++ make qt6-base-dev qt6-svg-dev libssl-dev fonts-dejavu-core fonts-dejavu-extra)
packaging=(dpkg-dev file)
case "${1:-}" in
--package) packages+=("${packaging[@]}") ;;
# systemd for systemd-analyze; git lists the files to format-check; an X server, a window manager
# and X tools for the window's tests on a real display. The network-share tests start their own
# SSH and Samba servers on 127.0.0.1 and mount them through FUSE (sshfs, smbnetfs); a later test
# reads a node exporter.
--test) packages+=(libgtest-dev libgmock-dev clang-format clang-tidy util-linux git man-db "${packaging[@]}" lintian appstream
    desktop-file-utils systemd xvfb openbox x11-utils xdotool openssh-server openssh-client sshfs fuse3 samba smbnetfs
    prometheus-node-exporter) ;;
--bench) packages+=(python3 rsync strace xvfb) ;;
--fuzz) packages+=(clang libclang-rt-14-dev) ;;
# Only the Qt-free parts are built for Windows, so Qt is not needed; googletest holds the sources
# that are cross-built with the program.
# The icon is made from the SVG (librsvg2-bin, icoutils); the installer by wixl (msitools); the
# window is tested on a private X display with a window manager and photographed (imagemagick).
--windows) packages=(cmake make g++-mingw-w64-x86-64-posix mingw-w64-tools googletest wine wine64
    librsvg2-bin icoutils wixl msitools xvfb openbox imagemagick) ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "setup: need root (or sudo) to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive

# The tests start these servers themselves, on ports of their own; the machine's copies that an
# install brings must not start now or at the next boot (a system sshd or smbd would listen on every
# address). Debian's packages ask /usr/sbin/policy-rc.d before they start a service: without one,
# one that says no stands there for the install.
services=()
for package in "${missing[@]}"; do
    case "$package" in
    openssh-server) services+=(ssh) ;;
    samba) services+=(smbd nmbd samba-ad-dc) ;;
    prometheus-node-exporter) services+=(prometheus-node-exporter) ;;
    esac
done
policy=/usr/sbin/policy-rc.d
own_policy=
if [[ ${#services[@]} -gt 0 && ! -e $policy ]]; then
    printf '#!/bin/sh\n# scripts/setup.sh: no service starts during this install.\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod 755 "$policy"
    own_policy=1
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi

# A fresh machine may have no package lists yet.
if ! "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# Stopped should one have started all the same (a policy file that lets services start), and kept
# from starting at boot. systemctl changes the links even when systemd is not running.
for service in "${services[@]}"; do
    if [[ -d /run/systemd/system ]]; then
        "${sudo[@]}" systemctl stop "$service.service" "$service.socket" 2>/dev/null || true
    elif [[ -x /etc/init.d/$service ]]; then
        "${sudo[@]}" "/etc/init.d/$service" stop >/dev/null 2>&1 || true
    fi
    if command -v systemctl >/dev/null; then
        "${sudo[@]}" systemctl disable --quiet "$service.service" 2>/dev/null || true
        "${sudo[@]}" systemctl disable --quiet "$service.socket" 2>/dev/null || true
    fi
    if [[ -x /etc/init.d/$service ]]; then
        "${sudo[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
    fi
done
if [[ -n $own_policy ]]; then
    "${sudo[@]}" rm -f "$policy"
    trap - EXIT
fi
