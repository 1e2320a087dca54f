#!/usr/bin/env bash
# Two cases, medians of paired rounds with the order turned each round:
#  - wine's cost on a run that copies nothing: the same no-op run over a tree of 40,000 recordings
#    (4 channels, 2 days, 5,000 files each) by build-windows/quenby.exe under wine and by the Linux
#    build (build/quenby), each after a first run that filled its destination;
#  - a full copy of 7,200 recordings of 40 KB (4 channels, 2 days, 900 each) into an empty
#    destination by quenby.exe under wine (every copy on the disk before its name) against wine's
#    own `xcopy /E /K` of the same tree (which flushes nothing).
#   scripts/bench-windows.sh [FILES-PER-DAY [ROUNDS [FULL-PER-DAY]]]      (defaults: 5000, 5, 900)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
per_day=${1:-5000}
rounds=${2:-5}
full_per_day=${3:-900}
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
# The wine server of this prefix: its user + system clock ticks, 0 while none runs.
server_ticks() {
    local pid
    for pid in $(pgrep wineserver); do
        # A wine process may end between the listing and the read.
        if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
            awk '{ print $14 + $15 }' "/proc/$pid/stat"
            return
        fi
    done
    echo 0
}
wineboot -i >/dev/null 2>&1 || true
# One server for the whole bench, started once the prefix stands: its CPU time is read before and
# after each run, which a server that ends between runs would turn into nonsense.
wineserver -w
setsid wineserver -p </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do
    [[ $(server_ticks) != 0 ]] && break
    sleep 0.1
done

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
# One run: wall and CPU seconds ("WALL CPU"). The CPU time counts the program's processes and, under
# wine, what its server spent meanwhile (the server is no child of the run).
measure() {
    local before after times
    before=$(server_ticks)
    times=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1)
    after=$(server_ticks)
    awk -v t="$times" -v b="$before" -v a="$after" -v hz="$(getconf CLK_TCK)" \
        'BEGIN { split(t, x, " "); printf "%.3f %.3f\n", x[1], x[2] + x[3] + (a - b) / hz }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Paired rounds of two commands, the order turned each round: "WALL CPU" lines into two files.
#   paired COMMAND-A FILE-A COMMAND-B FILE-B
paired() {
    : >"$2" >"$4"
    for round in $(seq 1 "$rounds"); do
        if ((round % 2)); then
            measure "$1" >>"$2"
            measure "$3" >>"$4"
        else
            measure "$3" >>"$4"
            measure "$1" >>"$2"
        fi
    done
}
windows_run() { wine "$exe" "$(win "$work/src")" "$(win "$work/dst-windows")" /Maxage:2; }
linux_run() { env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" "$linux" "$work/src" "$work/dst-linux" /Maxage:2; }
windows_run >/dev/null 2>&1
linux_run >/dev/null 2>&1
files=$((per_day * 8))
paired windows_run "$work/windows" linux_run "$work/linux"
ww=$(cut -d' ' -f1 "$work/windows" | median)
wc=$(cut -d' ' -f2 "$work/windows" | median)
lw=$(cut -d' ' -f1 "$work/linux" | median)
lc=$(cut -d' ' -f2 "$work/linux" | median)
awk -v f="$files" -v r="$rounds" -v ww="$ww" -v wc="$wc" -v lw="$lw" -v lc="$lc" 'BEGIN {
    printf "no-op run over %d files, medians of %d paired rounds:\n", f, r
    printf "  quenby.exe under wine  %.2f s wall, %.2f s CPU\n", ww, wc
    printf "  Linux build            %.2f s wall, %.2f s CPU\n", lw, lc
    printf "  ratio                  %.1f wall, %.1f CPU\n", ww / lw, wc / lc
}'

# The full copy: recordings with contents, a fresh destination each run.
for channel in 1 2 3 4; do
    for day in "$(date +%Y%m%d)" "$(date -d yesterday +%Y%m%d)"; do
        mkdir -p "$work/full/ch$channel/$day"
        for i in $(seq -f '1%05g_r.wav' 0 $((full_per_day - 1))); do
            head -c 40960 /dev/urandom >"$work/full/ch$channel/$day/$i"
        done
        touch -d '-1 hour' "$work/full/ch$channel/$day"/*
    done
done
full_quenby() {
    rm -rf "$work/full-quenby"
    wine "$exe" "$(win "$work/full")" "$(win "$work/full-quenby")" /Maxage:2
}
full_xcopy() {
    rm -rf "$work/full-xcopy"
    wine xcopy /E /K /I /Q /Y "$(win "$work/full")" "$(win "$work/full-xcopy")"
}
full_quenby >/dev/null 2>&1
full_xcopy >/dev/null 2>&1
paired full_quenby "$work/quenby-full" full_xcopy "$work/xcopy-full"
qw=$(cut -d' ' -f1 "$work/quenby-full" | median)
qc=$(cut -d' ' -f2 "$work/quenby-full" | median)
xw=$(cut -d' ' -f1 "$work/xcopy-full" | median)
xc=$(cut -d' ' -f2 "$work/xcopy-full" | median)
awk -v f="$((full_per_day * 8))" -v r="$rounds" -v qw="$qw" -v qc="$qc" -v xw="$xw" -v xc="$xc" 'BEGIN {
    printf "full copy of %d files of 40 KB into an empty destination, medians of %d paired rounds:\n", f, r
    printf "  quenby.exe under wine  %.2f s wall, %.2f s CPU\n", qw, qc
    printf "  xcopy /E /K under wine %.2f s wall, %.2f s CPU\n", xw, xc
    printf "  ratio                  %.2f wall, %.2f CPU\n", qw / xw, qc / xc
}'
