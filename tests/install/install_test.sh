#!/usr/bin/env bash
# What `cmake --install` lays out, and that the desktop entry and the manual page pass their linters.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/quenby share/applications/quenby.desktop share/icons/hicolor/scalable/apps/quenby.svg \
    share/man/man1/quenby.1 share/doc/quenby/examples/quenby-backup.service \
    share/doc/quenby/examples/quenby-backup.timer share/doc/quenby/examples/quenby.cron; do
    [[ -f "$prefix/$file" ]] || { echo "missing $file"; exit 1; }
done
[[ -x "$prefix/bin/quenby" ]] || { echo "bin/quenby is not executable"; exit 1; }
[[ "$("$prefix/bin/quenby" --version)" == "Quenby 2.2.0" ]] || { echo "wrong --version"; exit 1; }

desktop-file-validate "$prefix/share/applications/quenby.desktop"
grep -qx 'Exec=quenby' "$prefix/share/applications/quenby.desktop" || { echo "Exec line takes arguments"; exit 1; }

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/quenby.1" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || { echo "man warnings: $warnings"; exit 1; }
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/quenby.1" 2>/dev/null)
for needle in "EXIT STATUS" "Quenby.reg" "quenby-backup.timer" "/Maxage" "30 2 * * *"; do
    grep -qF -- "$needle" <<<"$page" || { echo "manual page lacks: $needle"; exit 1; }
done
grep -q '2.2.0' "$prefix/share/man/man1/quenby.1" || { echo "manual page lacks the version"; exit 1; }
echo "install layout ok"
