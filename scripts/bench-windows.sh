#!/usr/bin/env bash
# Wine's cost on a run that copies nothing: the same no-op run over a tree of 40,000 recordings
# (4 channels, 2 days, 5,000 files each) by build-windows/quenby.exe under wine and by the Linux
# build (build/quenby), each after a first run that filled its destination; the best of 3 each.
#   scripts/bench-windows.sh [FILES-PER-DAY]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
per_day=${1:-5000}
exe=$root/build-windows/quenby.exe
linux=$root/build/quenby
[[ -x $linux ]] || { echo "bench-windows: build the Linux program first (scripts/run.sh or scripts/build.sh build quenby)" >&2; exit 2; }
[[ -f $exe ]] || "$root/scripts/build-windows.sh" quenby

work=$(mktemp -d "${TMPDIR:-/tmp}/quenby-bench-windows.XXXXXX")
WINEPREFIX=$work/prefix
export WINEPREFIX WINEDEBUG=-all
finish() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
setsid wineserver -p </dev/null >/dev/null 2>&1 &
wineboot -i >/dev/null 2>&1 || true

for channel in 1 2 3 4; do
    for day in "$(date +%Y%m%d)" "$(date -d yesterday +%Y%m%d)"; do
        mkdir -p "$work/src/ch$channel/$day"
        (cd "$work/src/ch$channel/$day" && seq -f '1%05g_r.wav' 0 $((per_day - 1)) | xargs touch -d '-1 hour')
    done
done
win() {
    local path=${1//\//\\}
    printf 'Z:%s' "$path"
}
best() { # command...: the best wall time of 3 runs, in seconds
    local best=""
    for _ in 1 2 3; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; if (b == "" || t < b) print t; else print b }')
    done
    echo "$best"
}
windows_run() { wine "$exe" "$(win "$work/src")" "$(win "$work/dst-windows")" /Maxage:2; }
linux_run() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" "$linux" "$work/src" "$work/dst-linux" /Maxage:2; }
windows_run >/dev/null 2>&1
linux_run >/dev/null 2>&1
files=$((per_day * 8))
w=$(best windows_run)
l=$(best linux_run)
awk -v f="$files" -v w="$w" -v l="$l" \
    'BEGIN { printf "no-op run over %d files: quenby.exe under wine %.2f s, Linux build %.2f s, ratio %.1f\n", f, w, l, w / l }'
