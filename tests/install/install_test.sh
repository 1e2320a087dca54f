#!/usr/bin/env bash
# What `cmake --install` lays out under a prefix: the files name that prefix, and the desktop entry,
# the AppStream metadata, the manual page and the systemd units pass their linters.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
doc=$prefix/share/doc/quenby
examples=$doc/examples

for file in bin/quenby share/applications/quenby.desktop share/icons/hicolor/scalable/apps/quenby.svg \
    share/metainfo/example.velquist.quenby.metainfo.xml share/man/man1/quenby.1.gz \
    share/doc/quenby/copyright share/doc/quenby/changelog.gz; do
    [[ -f "$prefix/$file" ]] || { echo "missing $file"; exit 1; }
done
for file in quenby-backup.service quenby-backup.timer quenby-backup-failure@.service quenby.cron \
    system/quenby-backup.service; do
    [[ -f "$examples/$file" ]] || { echo "missing examples/$file"; exit 1; }
done
# The window library sits in a private folder of the library folder.
[[ -n "$(find "$prefix/lib" -path '*/quenby/libquenby_window.so' -print -quit)" ]] || { echo "missing the window library"; exit 1; }
[[ -x "$prefix/bin/quenby" ]] || { echo "bin/quenby is not executable"; exit 1; }
[[ "$("$prefix/bin/quenby" --version)" == "Quenby 2.2.0" ]] || { echo "wrong --version"; exit 1; }
# The installed program finds its window library relative to itself: here the toolkit is reached
# and refuses a platform that does not exist, where a library not found would say "cannot load".
set +e
window=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=no-such-platform "$prefix/bin/quenby" 2>&1 >/dev/null)
status=$?
set -e
[[ $status == 2 && $window == *"quenby: cannot start the window: "* ]] || { echo "window library not used ($status): $window"; exit 1; }
grep -q 'MIT License' "$doc/copyright" || { echo "copyright is not the licence"; exit 1; }
[[ "$(zcat "$doc/changelog.gz" | head -n1)" == "quenby (2.2.0) "* ]] || { echo "changelog is not at 2.2.0"; exit 1; }

# Every path an installed file names is under the prefix installed to.
for file in quenby-backup.service system/quenby-backup.service quenby.cron; do
    grep -qF "$prefix/bin/quenby " "$examples/$file" || { echo "examples/$file does not run $prefix/bin/quenby"; exit 1; }
done
zcat "$prefix/share/man/man1/quenby.1.gz" | grep -qF "$examples" || { echo "manual page lacks $examples"; exit 1; }
if grep -rn '/usr/bin/quenby\|/usr/share/doc' "$examples" || zcat "$prefix/share/man/man1/quenby.1.gz" | grep -n '/usr/share/doc'; then
    echo "an installed file names a path outside $prefix"
    exit 1
fi

desktop-file-validate "$prefix/share/applications/quenby.desktop"
grep -qx 'Exec=quenby' "$prefix/share/applications/quenby.desktop" || { echo "Exec line takes arguments"; exit 1; }
appstreamcli validate --no-net "$prefix/share/metainfo/example.velquist.quenby.metainfo.xml" >/dev/null

warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/quenby.1.gz" 2>&1 >/dev/null)
[[ -z "$warnings" ]] || { echo "man warnings: $warnings"; exit 1; }
page=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$prefix/share/man/man1/quenby.1.gz" 2>/dev/null)
for needle in "EXIT STATUS" "Quenby.reg" "quenby-backup.timer" "/Maxage" "30 2 * * *"; do
    grep -qF -- "$needle" <<<"$page" || { echo "manual page lacks: $needle"; exit 1; }
done
zcat "$prefix/share/man/man1/quenby.1.gz" | grep -q '2.2.0' || { echo "manual page lacks the version"; exit 1; }

"$(dirname "$0")/verify_units.sh" "$examples"
echo "install layout ok"
