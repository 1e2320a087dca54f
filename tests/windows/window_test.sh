#!/usr/bin/env bash
# The Windows window and installer under wine on a private X display:
#   tests/windows/window_test.sh BUILD_DIR
# BUILD_DIR holds quenby.exe, window_probe.exe and quenby-VERSION.msi (scripts/build-windows.sh).
# Checks the window from outside (title, sizes, controls, tab order, help window), runs a backup
# from it that meets a copy error and one that is stopped, leaving screenshots of both and of the
# tool tip of a disabled Start in BUILD_DIR/window-*.png, closes the window, runs
# unattended once, then installs the MSI silently, asks the installed program its version and
# uninstalls it. Needs Xvfb, openbox, wine and ImageMagick's import
# (scripts/setup.sh --windows). A fresh wine prefix per run; nothing outside it and a temporary
# folder is written.
set -euo pipefail

build=$(cd "${1:?usage: window_test.sh BUILD_DIR}" && pwd)
exe=$build/quenby.exe
probe=$build/window_probe.exe
msi=$(ls "$build"/quenby-*.msi 2>/dev/null | head -n 1 || true)
for file in "$exe" "$probe"; do
    [[ -f $file ]] || { echo "window_test: missing $file" >&2; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
display_pid=
wm_pid=
cleanup() {
    wineserver -k 2>/dev/null || true
    [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
    [[ -n $display_pid ]] && kill "$display_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A display of our own: Xvfb picks a free number and writes it to the pipe.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
display_pid=$!
read -r -t 30 number <&"$displayfd" || { echo "window_test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
openbox >/dev/null 2>&1 &
wm_pid=$!

# Wine's server first, detached, so no wine process waits for it; then the prefix.
setsid wineserver -p >/dev/null 2>&1 &
wineboot -i >/dev/null 2>&1

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
winpath() { winepath -w "$1" 2>/dev/null; }

# A small tree of today and yesterday; the destination already holds a folder where one
# recording's copy would go, so that copy fails and the run ends with one error.
source_dir=$work/source
destination=$work/destination
today=$(date +%Y%m%d)
yesterday=$(date -d yesterday +%Y%m%d)
for day in "$today" "$yesterday"; do
    mkdir -p "$source_dir/ch1/$day" "$source_dir/ch2/$day"
    printf 'one' >"$source_dir/ch1/$day/100000.wav"
    printf 'two' >"$source_dir/ch2/$day/120000.wav"
    printf '<x/>' >"$source_dir/ch2/$day/120000.xml"
done
mkdir -p "$destination/ch2/$today/120000.wav"
# The log's folder is long enough that the status bar cannot show its whole path.
log=$work/logs/$(printf 'a-folder-name-long-enough-to-leave-the-status-bar-%.0s' 1 2 3)/run.log

if ! wine "$probe" check "$(winpath "$exe")" "$(winpath "$source_dir")" "$(winpath "$destination")" \
    "$(winpath "$log")" </dev/null >"$work/probe.out" 2>&1; then
    fail "window checks: $(cat "$work/probe.out")"
fi
cat "$work/probe.out"
grep -q '^outcome: Completed with 1 error: see ' "$work/probe.out" || fail "outcome in the status bar"
for day in "$today" "$yesterday"; do
    cmp -s "$source_dir/ch1/$day/100000.wav" "$destination/ch1/$day/100000.wav" || fail "copy of ch1/$day"
    cmp -s "$source_dir/ch2/$day/120000.xml" "$destination/ch2/$day/120000.xml" || fail "copy of ch2/$day xml"
done
[[ -s $log ]] || fail "run log written"
import -window root "$build/window-after-errors.png" || fail "screenshot"
# A Start button that cannot be pressed shows why when the mouse is on it.
wine "$probe" tip </dev/null >"$work/tip.out" 2>&1 || fail "tool tip of a disabled Start: $(cat "$work/tip.out")"
import -window root "$build/window-start-tip.png" || fail "screenshot of the tool tip"
# A run stopped from the window: many recordings, so that Stop comes while it copies. It stops
# between two copies: every copy made is whole, none is left half written or hidden.
many=$work/many-source
mkdir -p "$many/ch1/$today"
for i in $(seq 1000 4999); do printf 'recording %s' "$i" >"$many/ch1/$today/1$i.wav"; done
if ! wine "$probe" stop "$(winpath "$many")" "$(winpath "$work/stopped")" "$(winpath "$work/stopped.log")" \
    </dev/null >"$work/stop.out" 2>&1; then
    fail "stop from the window: $(cat "$work/stop.out")"
fi
copied=$(find "$work/stopped" -type f | wc -l)
echo "stopped from the window after $copied of 4000 copies"
[[ $copied -lt 4000 ]] || fail "stop from the window: all $copied recordings were copied before Stop took effect"
find "$work/stopped" -type f -name '.*' | grep -q . && fail "stop from the window: a hidden file is left"
while IFS= read -r copy; do
    cmp -s "$copy" "$many/${copy#"$work/stopped/"}" || fail "stop from the window: $copy is not whole"
done < <(find "$work/stopped" -type f)
grep -qF '***Backup cancelled***' "$work/stopped.log" || fail "stop from the window: no cancel note in the log"
import -window root "$build/window-after-stop.png" || fail "screenshot after the stop"
# The status bar counts the copies as the log's summary does.
shown=$(sed -n 's/^stopped: Stopped: \([0-9]*\) copied.*/\1/p' "$work/stop.out")
logged=$(tr -d '\r' <"$work/stopped.log" | sed -n 's/^Files Copied: *//p')
[[ -n $shown && $shown == "$logged" ]] || fail "stop from the window: the status bar says $shown copied, the log $logged"
# Closing the window during a run stops the run, lets it end its log, and saves the settings.
wine "$probe" start "$(winpath "$many")" "$(winpath "$work/closed")" "$(winpath "$work/closed.log")" \
    </dev/null >"$work/start.out" 2>&1 || fail "a run to close the window on: $(cat "$work/start.out")"
wine "$probe" close </dev/null || fail "closing the window"
grep -qF '***Backup cancelled***' "$work/closed.log" || fail "closing during a run: no cancel note in the log"
[[ $(find "$work/closed" -type f | wc -l) -lt 4000 ]] || fail "closing during a run: the run was not stopped"
wine reg query 'HKCU\Software\Velquist, Inc.\Quenby' /v 'Destination Path' 2>/dev/null | grep -q 'closed' ||
    fail "settings saved on closing"

wine "$probe" help "$(winpath "$exe")" </dev/null || fail "/? shows the help window"

# Unattended: no window, one run, the run's status.
rm -rf "$destination/ch2/$today/120000.wav"
status=0
timeout 120 wine "$exe" "$(winpath "$source_dir")" "$(winpath "$work/unattended")" "/Log:$(winpath "$work/unattended.log")" \
    </dev/null >"$work/unattended.out" 2>&1 || status=$?
[[ $status -eq 0 ]] || fail "unattended run status $status: $(cat "$work/unattended.out")"
cmp -s "$source_dir/ch2/$today/120000.wav" "$work/unattended/ch2/$today/120000.wav" || fail "unattended copy"

# Unattended with no source: no run, status 2, the reason on standard error; no box waits for anybody.
status=0
timeout 120 wine "$exe" "$(winpath "$work/missing")" "$(winpath "$work/unattended")" \
    </dev/null >"$work/norun.out" 2>&1 || status=$?
[[ $status -eq 2 ]] || fail "unattended run without a source: status $status, expected 2"
grep -q '^quenby: ' "$work/norun.out" || fail "no-run reason on standard error: $(cat "$work/norun.out")"

# The installer: silent install, the installed program answers, silent removal.
if [[ -n $msi ]]; then
    settings=$(wine reg query 'HKCU\Software\Velquist, Inc.\Quenby' 2>/dev/null | tr -d '\r')
    [[ $settings == *"Source Path"* ]] || fail "settings to keep: $settings"
    wine msiexec /i "$(winpath "$msi")" /qn </dev/null || fail "msiexec /i"
    installed="$WINEPREFIX/drive_c/Program Files/Quenby"
    for file in quenby.exe README.md LICENSE.txt; do
        [[ -f $installed/$file ]] || fail "installed $file"
    done
    expected=$(basename "$msi" .msi)
    expected="Quenby ${expected#quenby-}"
    version=$(wine "C:\\Program Files\\Quenby\\quenby.exe" --version </dev/null 2>&1 | tr -d '\r')
    [[ $version == "$expected" ]] || fail "installed --version: \"$version\", expected \"$expected\""
    find "$WINEPREFIX/drive_c" -iname 'Quenby.lnk' | grep -q . || fail "Start-menu shortcut"
    wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
        grep -q 'DisplayName.*Quenby' || fail "uninstall entry"
    wine msiexec /x "$(winpath "$msi")" /qn </dev/null || fail "msiexec /x"
    [[ ! -e $installed/quenby.exe ]] || fail "program removed on uninstall"
    ! find "$WINEPREFIX/drive_c" -iname 'Quenby.lnk' | grep -q . || fail "shortcut removed on uninstall"
    [[ $(wine reg query 'HKCU\Software\Velquist, Inc.\Quenby' 2>/dev/null | tr -d '\r') == "$settings" ]] ||
        fail "users' settings kept on uninstall"
else
    fail "no installer in $build"
fi

if [[ $failures -gt 0 ]]; then
    echo "window_test: $failures failed" >&2
    exit 1
fi
echo "window_test: all passed"
