#!/usr/bin/env bash
# Builds the Debian package and checks it as a Debian admin would: lintian without errors or
# warnings, its dependencies, and the desktop entry, AppStream metadata and systemd units it ships.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$work/quenby_2.2.0_amd64.deb
[[ -f "$deb" ]] || { echo "no package: $(ls "$work")"; exit 1; }

lintian --fail-on error,warning "$deb" || { echo "lintian found errors or warnings"; exit 1; }

# What the program loads and nothing more: libqt6gui6 holds the xcb and offscreen platform plugins;
# libssl3 holds libcrypto, the digest of verified runs.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libssl3; do
    grep -q "$needed" <<<"$depends" || { echo "no $needed in: $depends"; exit 1; }
done
! grep -q 'qt6-qpa-plugins' <<<"$depends" || { echo "depends on a package it never loads: $depends"; exit 1; }

files=$work/files
dpkg-deb -x "$deb" "$files"
desktop-file-validate "$files/usr/share/applications/quenby.desktop"
appstreamcli validate --no-net "$files/usr/share/metainfo/example.velquist.quenby.metainfo.xml" >/dev/null
# The units run /usr/bin/quenby, which is not installed here: point them at the unpacked one.
examples=$files/usr/share/doc/quenby/examples
grep -rl /usr/bin/quenby "$examples" | xargs sed -i "s|/usr/bin/quenby|$files/usr/bin/quenby|"
"$(dirname "$0")/verify_units.sh" "$examples"
echo "package ok: $(basename "$deb")"
