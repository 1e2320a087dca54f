#!/usr/bin/env bash
# The Windows program under wine on real trees, as a user or Task Scheduler starts it: the switches
# that need no run, the window where no display driver can make one, a full copy compared with the
# Linux build's, a second run that copies nothing, paths spelled with "/", the check of a verified
# copy and of hostile manifests (traced), the record, metrics and event log entry of runs and of a
# check (traced), the settings in the registry, names with accents and in another script, paths
# longer than 260 characters, a destination and a log held by another run (also a run into a
# folder inside or above a held destination), what a run refuses before it starts (a log inside
# the destination, a source and destination inside one another, a missing destination with
# /NoCreate), a log path that is a hard link of a recording, a destination that fills up (as root)
# or is removed during the run, and a stop by Ctrl+C. Needs
# WINEPREFIX set and its server running (scripts/test-windows.sh).
#   tests/windows/scenarios.sh BUILD-WINDOWS-DIR [LINUX-QUENBY]
set -uo pipefail
build=$(realpath "$1")
exe=$build/quenby.exe
holder=$build/tests/windows/lock_holder.exe
linux=${2:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/quenby-scenarios.XXXXXX")
finish() {
    exec 3>&- 4>&- 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
failures=0
passed=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
ok() {
    passed=$((passed + 1))
}
# A Unix path as wine's drive Z: shows it.
win() {
    local path=${1//\//\\}
    printf 'Z:%s' "$path"
}
# Runs the program (the time-out is a hang guard only); sets status, out and err (CR LF as LF).
run() {
    timeout 300 wine "$exe" "$@" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    out=$(tr -d '\r' <"$work/out")
    err=$(tr -d '\r' <"$work/err")
}
expect_status() {
    if [[ $status -eq $1 ]]; then ok; else fail "$2: exit status $status, expected $1; stderr: $err"; fi
}
expect_text() { # what where label
    if [[ $2 == *"$1"* ]]; then ok; else fail "$3: \"$1\" not in: $2"; fi
}
# Waits (a hang guard only) until the file holds the text.
wait_for() {
    local tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        ((++tries > 1200)) && return 1
        sleep 0.25
    done
}

today=$(date +%Y%m%d)
yesterday=$(date -d yesterday +%Y%m%d)
old=$(date -d '-10 days' +%Y%m%d)
accented="K$(printf '\xc3\xbc')che M$(printf '\xc3\xbc')ller"
tokyo=$(printf '\xe6\x9d\xb1\xe4\xba\xac')

# Switches that need no run.
run --version
expect_status 0 "--version"
expect_text "Quenby 2." "$out" "--version"
run --help
expect_status 0 "--help"
expect_text "Quenby <SourceFolder> <DestinationFolder> [/Maxage:xxx]  [/Log:LogFileName]" "$out" "--help"
expect_text "--dry-run" "$out" "--help"
# Without parameters, and with /? alone, the program opens its window (tests/windows/window_test.sh).
# Without any display driver (a service session, no desktop to reach) no window can be made: the
# program says so and ends with 2 instead of waiting for a window that never comes. (The time-out
# is a hang guard; wine itself waits some seconds for its desktop first.)
for switch in "" "/?"; do
    status=0
    # shellcheck disable=SC2086 # no parameter at all when the switch is empty
    env -u DISPLAY -u WAYLAND_DISPLAY WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winex11.drv=" \
        timeout 120 wine "$exe" $switch </dev/null >"$work/out" 2>"$work/err" || status=$?
    err=$(tr -d '\r' <"$work/err")
    expect_status 2 "the window without a display driver ${switch:-(no parameters)}"
    expect_text "quenby: cannot open the window: " "$err" "the window without a display driver ${switch:-(no parameters)}"
done

# A tree of recordings: two days inside the maximum age, one outside it; names with accents and
# in another script. Written an hour ago, so that no copy is dated back as still being written.
src=$work/src
mkdir -p "$src/ch1/$today" "$src/ch1/$yesterday" "$src/ch1/$old" "$src/$accented/$today"
printf 'a wav' >"$src/ch1/$today/120000_a.wav"
printf '<xml/>' >"$src/ch1/$today/120000_a.xml"
printf 'yesterday' >"$src/ch1/$yesterday/080000_b.wav"
printf 'too old' >"$src/ch1/$old/090000_c.wav"
printf 'accented' >"$src/$accented/$today/130000_$accented.wav"
printf 'tokyo' >"$src/$accented/$today/140000_$tokyo.wav"
find "$src" -type f -exec touch -d '-1 hour' {} +

# A full copy, then a second run that copies nothing.
run "$(win "$src")" "$(win "$work/dst")" /Maxage:2 "/Log:$(win "$work/q.log")"
expect_status 0 "full copy"
if diff -r "$src" "$work/dst" >"$work/diff" 2>&1; then
    fail "full copy: the folder outside the maximum age was copied"
elif [[ $(cat "$work/diff") == "Only in $src/ch1: $old" ]]; then ok; else fail "full copy: trees differ: $(cat "$work/diff")"; fi
for file in "ch1/$today/120000_a.wav" "$accented/$today/140000_$tokyo.wav"; do
    if [[ $(stat -c %Y "$src/$file") == $(stat -c %Y "$work/dst/$file") ]]; then ok; else fail "full copy: time of $file"; fi
done
log=$(cat "$work/q.log")
if [[ $(grep -c $'\r$' "$work/q.log") -eq $(wc -l <"$work/q.log") ]]; then ok; else fail "log lines end in CR LF"; fi
expect_text "Files Copied:  5" "$log" "full copy log"
expect_text "NEW     140000_$tokyo.wav" "$log" "full copy log"
run "$(win "$src")" "$(win "$work/dst")" /Maxage:2 "/Log:$(win "$work/q.log")"
expect_status 0 "second run"
log=$(tr -d '\r' <"$work/q.log")
expect_text "Files Copied:  0" "$log" "second run"
expect_text "Files Skipped: 4" "$log" "second run"

# A recording written again at the source is copied again; a copy dated after its source is kept.
changes=$work/changes
mkdir -p "$changes/src/ch1/$today"
printf 'first take' >"$changes/src/ch1/$today/080000_b.wav"
printf 'kept' >"$changes/src/ch1/$today/090000_c.wav"
find "$changes/src" -type f -exec touch -d '-2 hours' {} +
run "$(win "$changes/src")" "$(win "$changes/dst")" /Maxage:2 "/Log:$(win "$changes/first.log")"
printf 'second take' >"$changes/src/ch1/$today/080000_b.wav"
touch -d '-1 hour' "$changes/src/ch1/$today/080000_b.wav"
printf 'edited copy' >"$changes/dst/ch1/$today/090000_c.wav"
run "$(win "$changes/src")" "$(win "$changes/dst")" /Maxage:2 "/Log:$(win "$changes/q.log")"
expect_status 0 "run after changes"
log=$(tr -d '\r' <"$changes/q.log")
expect_text "NEWER   080000_b.wav" "$log" "run after changes"
expect_text "Files Copied:  1" "$log" "run after changes"
if [[ $(cat "$changes/dst/ch1/$today/080000_b.wav") == "second take" &&
    $(cat "$changes/dst/ch1/$today/090000_c.wav") == "edited copy" ]]; then ok; else fail "run after changes: copies"; fi

# A verified run, the check of its copies, and the check of a copy changed since.
run "$(win "$src")" "$(win "$work/dst-verified")" /Maxage:2 /Verify
expect_status 0 "verified run"
if [[ -s "$work/dst-verified/ch1/$today/.quenby.sha256" ]]; then ok; else fail "verified run: no day manifest"; fi
run --check "$(win "$work/dst-verified")"
expect_status 0 "check"
printf 'changed' >"$work/dst-verified/ch1/$today/120000_a.wav"
run --check "$(win "$work/dst-verified")"
expect_status 1 "check of a changed copy"
expect_text "* Differs $(win "$work/dst-verified/ch1/$today/120000_a.wav")" "$out" "check of a changed copy"

# Hostile manifests: names of other folders, drives, streams and links (made on the Linux side;
# wine shows a link to a folder as a reparse point and a link to a file as the file itself, which
# only the path it opened gives away). Traced with WINEDEBUG=+file: every file the program opens
# is inside the destination, and nothing outside it is read.
hostile=$work/hostile
mkdir -p "$hostile/dst/ch1/$today" "$hostile/outside"
printf 'good' >"$hostile/dst/ch1/$today/a.wav"
printf 'a secret' >"$hostile/outside/s.wav"
good=$(printf 'good' | sha256sum | cut -c1-64)
secret=$(sha256sum "$hostile/outside/s.wav" | cut -c1-64)
ln -s "$hostile/outside/s.wav" "$hostile/dst/ch1/$today/p.wav"
ln -s "$hostile/outside" "$hostile/dst/ch1/$yesterday"
ln -s /etc "$hostile/dst/ch9"
{
    printf '%s  a.wav\n' "$good"
    for name in 'p.wav' '..\..\..\outside\s.wav' "$(win "$hostile/outside/s.wav")" 'a.wav:s' 'Z:s.wav' \
        '../../../outside/s.wav' '..' "$hostile/outside/s.wav"; do
        printf '%s  %s\n' "$secret" "$name"
    done
} >"$hostile/dst/ch1/$today/.quenby.sha256"
WINEDEBUG=+file timeout 300 wine "$exe" --check "$(win "$hostile/dst")" >"$work/out" 2>"$work/trace" </dev/null
status=$?
out=$(tr -d '\r' <"$work/out")
expect_status 1 "check of hostile manifests"
expect_text "* Bad line 2 in $(win "$hostile/dst/ch1/$today/.quenby.sha256"): names a link" "$out" "hostile manifests"
for line in 3 4 5 6 7 8 9; do
    expect_text "* Bad line $line in $(win "$hostile/dst/ch1/$today/.quenby.sha256"): names no file of its folder" "$out" \
        "hostile manifests"
done
expect_text "* Not checked (a link) $(win "$hostile/dst/ch1/$yesterday")" "$out" "hostile manifests"
expect_text "* Not checked (a link) $(win "$hostile/dst/ch9")" "$out" "hostile manifests"
expect_text "Bytes Read:    4" "$out" "hostile manifests: read outside the destination"
opened=$(grep -E 'trace:file:Nt(Create|Open)File' "$work/trace" | grep -o 'name=L"[^"]*"')
if [[ -n $opened ]]; then ok; else fail "hostile manifests: WINEDEBUG=+file traced no opening"; fi
hostile_win=$(win "$hostile")
outside_opened=$(grep -F "${hostile_win//\\/\\\\}" <<<"$opened" | grep -vF "${hostile_win//\\/\\\\}\\\\dst")
if [[ -z $outside_opened && $opened != *'Z:\\etc'* ]]; then ok; else fail "hostile manifests: opened outside: $outside_opened"; fi

# The settings the run leaves in the registry, with their types.
query=$(timeout 300 wine reg query 'HKCU\Software\Velquist, Inc.\Quenby' 2>/dev/null | tr -d '\r')
for value in "Source Path    REG_SZ    $(win "$src")" "Destination Path    REG_SZ" "Maximum Days    REG_DWORD    0x2" \
    "Log File    REG_SZ" "Start Date    REG_BINARY" "Start Time    REG_BINARY" "End Date    REG_BINARY" \
    "End Time    REG_BINARY" "Use Date/Time    REG_DWORD    0x0"; do
    expect_text "$value" "$query" "registry"
done

# The record, the metrics and the Application log of unattended runs and of a check: each run
# replaces both files whole and reports its outcome to ReportEventW with the ID of its kind and
# status (wine's event log only traces it: the type and ID as a fixme of advapi).
outcomes=$work/outcomes
mkdir -p "$outcomes"
# Sets status and the trace of the events; the files are $outcomes/run.json and quenby.prom.
traced() {
    WINEDEBUG=-all,fixme+advapi,+eventlog timeout 300 wine "$exe" "$@" "/Record:$(win "$outcomes/run.json")" \
        "--metrics=$(win "$outcomes/quenby.prom")" >"$work/out" 2>"$work/trace" </dev/null
    status=$?
    events=$(tr -d '\r' <"$work/trace" | grep -E 'fixme:advapi:ReportEventW \(' | sed 's/^[0-9a-f]*://')
}
expect_event() { # ID type label
    if [[ $(grep -c . <<<"$events") -eq 1 && $events == *",$2,0x0000,$(printf '0x%08x' "$1"),"* ]]; then ok; else
        fail "$3: not one event $1 of type $2: $events"
    fi
}
record() { tr -d '\r' <"$outcomes/run.json"; }
metrics() { tr -d '\r' <"$outcomes/quenby.prom"; }
traced "$(win "$src")" "$(win "$outcomes/dst")" /Maxage:2 /SilentDays:5
expect_status 0 "run with a record"
expect_event 1000 0x0004 "run with a record"
if [[ $(grep -c $'\r' "$outcomes/run.json") -eq 0 ]]; then ok; else fail "record: CR in the record"; fi
for field in '"kind": "run",' '"exit_status": 0,' '"outcome": "completed",' "\"source\": \"$(win "$src" | sed 's/\\/\\\\/g')\"" \
    '"files_copied": 5,' "\"channel\": \"$accented\"," "\"name\": \"140000_$tokyo.wav\"," "\"day\": \"$today\","; do
    expect_text "$field" "$(record)" "record"
done
for sample in 'quenby_last_run_exit_status 0' 'quenby_last_run_files_copied 5' 'quenby_last_run_silent_channels 0' \
    "quenby_channel_last_recording_timestamp_seconds{channel=\"$accented\"} $(date -d "$today 14:00:00" +%s)"; do
    if grep -qxF "$sample" <(metrics); then ok; else fail "metrics: no line \"$sample\": $(metrics)"; fi
done
success=$(metrics | grep '^quenby_last_success_timestamp_seconds ')
traced "$(win "$work/nowhere")" "$(win "$outcomes/dst")"
expect_status 2 "no run with a record"
expect_event 1002 0x0001 "no run with a record"
expect_text '"outcome": "no_run",' "$(record)" "record of no run"
expect_text "\"reason\": \"no run: the source folder does not exist: $(win "$work/nowhere" | sed 's/\\/\\\\/g')\"" \
    "$(record)" "record of no run"
if grep -qxF "$success" <(metrics); then ok; else fail "metrics of no run: the last success went: $(metrics)"; fi
traced --check "$(win "$work/dst-verified")"
expect_status 1 "check with a record"
expect_event 1011 0x0002 "check with a record"
expect_text '"kind": "check",' "$(record)" "record of the check"
expect_text '"differing": 1,' "$(record)" "record of the check"
if grep -qxF 'quenby_last_check_differing 1' <(metrics) && grep -qxF 'quenby_last_run_exit_status 2' <(metrics); then ok
else fail "metrics of the check: $(metrics)"; fi
if [[ $(ls -A "$outcomes" | grep -c '\.tmp$') -eq 0 ]]; then ok; else fail "temporary files left: $(ls -A "$outcomes")"; fi

# The same tree through the Linux build: the same copies, and the same log apart from separators,
# the drive and the clock.
if [[ -n $linux && -x $linux ]]; then
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" timeout 300 "$linux" "$src" "$work/dst-linux" \
        /Maxage:2 "/Log:$work/linux.log" >/dev/null 2>&1
    if diff -r "$work/dst" "$work/dst-linux" >/dev/null; then ok; else fail "the Linux build copies another tree"; fi
    normal() { # the log without clock times, with "/" for "\" and without the drive
        tr -d '\r' <"$1" | sed -E 's/^[0-9]{2}:[0-9]{2}:[0-9]{2} //; /^(Started|Completed|Elapsed time):/d' |
            sed -e 's/Z:\\/\//g' -e 's/\\/\//g'
    }
    rm -rf "$work/dst-fresh"
    run "$(win "$src")" "$(win "$work/dst-fresh")" /Maxage:2 "/Log:$(win "$work/fresh.log")"
    if diff <(normal "$work/fresh.log") <(sed "s|$work/dst-linux|$work/dst-fresh|g; s|$work/linux.log|$work/fresh.log|g" \
        "$work/linux.log" | normal /dev/stdin) >"$work/logdiff"; then ok; else fail "logs differ: $(cat "$work/logdiff")"; fi
fi

# Paths longer than 260 characters.
deep=$work/deep
for part in 1 2 3 4 5 6; do deep=$deep/$(printf "%040d" "$part"); done
mkdir -p "$deep/src/ch1/$today"
printf 'deep' >"$deep/src/ch1/$today/120000_deep.wav"
touch -d '-1 hour' "$deep/src/ch1/$today/120000_deep.wav"
run "$(win "$deep/src")" "$(win "$deep/dst")" /Maxage:2
expect_status 0 "long paths"
if [[ $(cat "$deep/dst/ch1/$today/120000_deep.wav" 2>/dev/null) == deep ]]; then ok; else fail "long paths: no copy"; fi

# Paths spelled with "/", which Windows takes as a separator too: a log's missing folders are made
# (a relative path and one with a drive), a source given with a trailing "/" is read, and a log
# inside the source is refused however it is spelled.
slashes=$work/slashes
mkdir -p "$slashes"
forward() { # a Unix path as Z: with "/" separators
    printf 'Z:%s' "$1"
}
pushd "$slashes" >/dev/null
run "$(win "$src")" "$(win "$slashes/dst-rel")" /Maxage:2 /Log:rel/x.log
popd >/dev/null
expect_status 0 "a relative log path with /"
expect_text "Files Copied:  5" "$(tr -d '\r' 2>/dev/null <"$slashes/rel/x.log")" "a relative log path with /"
run "$(win "$src")" "$(win "$slashes/dst-abs")" /Maxage:2 "/Log:$(forward "$slashes/logs/abs/z.log")"
expect_status 0 "a log path with a drive and /"
expect_text "Files Copied:  5" "$(tr -d '\r' 2>/dev/null <"$slashes/logs/abs/z.log")" "a log path with a drive and /"
run "$(forward "$src")/" "$(forward "$slashes/dst-trailing")/" /Maxage:2
expect_status 0 "folders given with a trailing /"
if diff -r "$work/dst" "$slashes/dst-trailing" >/dev/null; then ok; else fail "folders given with a trailing /: another tree"; fi
before=$(find "$src" | sort)
run "$(win "$src")" "$(win "$slashes/dst-inside")" /Maxage:2 "/Log:$(forward "$src/ch1/inside.log")"
expect_status 2 "a log inside the source, spelled with /"
expect_text "the log file is inside the source folder" "$err" "a log inside the source, spelled with /"
if [[ $(find "$src" | sort) == "$before" && ! -e $slashes/dst-inside ]]; then ok; else fail "a log inside the source: something was written"; fi

# A destination, then a log, held by another run: no run (status 2), and the earlier log stays;
# a run into a folder inside the held destination, or into the folder above it, is no run either,
# and one beside it runs.
mkdir -p "$work/dst/inner" "$work/beside"
for held in "$work/dst" "--log $work/q.log" "$work/dst/inner"; do
    mkfifo "$work/hold"
    exec 4<>"$work/hold"
    # shellcheck disable=SC2086 # the switch and its file are two words
    set -- $held
    [[ $1 == --log ]] && set -- --log "$(win "$2")" || set -- "$(win "$1")"
    # Only this script holds the pipe open for writing: closing it lets the holder go.
    timeout 600 wine "$holder" "$@" <"$work/hold" >"$work/holder" 2>&1 4>&- &
    holder_pid=$!
    if wait_for "$work/holder" locked; then
        before=$(cat "$work/q.log")
        wanted=("$work/dst")
        [[ $held == "$work/dst" ]] && wanted+=("$work/dst/ch1")
        for destination in "${wanted[@]}"; do
            run "$(win "$src")" "$(win "$destination")" /Maxage:2 "/Log:$(win "$work/q.log")"
            taken=$destination
            [[ $held == --log* ]] && taken=$work/q.log
            expect_status 2 "held: $held, run into $destination"
            expect_text "another Quenby run is using $(win "$taken")" "$err" "held: $held, run into $destination"
            if [[ $(cat "$work/q.log") == "$before" ]]; then ok; else fail "held: $held: the log was changed"; fi
        done
        if [[ $held == "$work/dst/inner" ]]; then
            run "$(win "$src")" "$(win "$work/beside")" /Maxage:2
            expect_status 0 "held: $held, run beside it"
        fi
    else
        fail "held: $held: the lock holder did not start: $(cat "$work/holder")"
    fi
    exec 4>&-
    wait "$holder_pid"
    rm -f "$work/hold"
done

# What a run refuses before anything is made or written: status 2, one line naming the reason, and
# the copies, the manifest and the source as they were. Folders are told apart by identity: a
# Linux link or bind mount is the folder it leads to.
copy="$work/dst-verified/ch1/$today/120000_a.wav"
printf 'a wav' >"$copy"
manifest_before=$(cat "$work/dst-verified/ch1/$today/.quenby.sha256")
ln -s "$src" "$work/alias"
refuse() { # expected-text label args...
    local text=$1 label=$2
    shift 2
    run "$@"
    expect_status 2 "$label"
    expect_text "$text" "$err" "$label"
}
for log in "$copy" "$work/dst-verified/ch1/$today/.quenby.sha256" "$work/dst-verified/logs/run.log"; do
    refuse "no run: the log file is inside the destination folder: $(win "$log")" "log inside the destination" \
        "$(win "$src")" "$(win "$work/dst-verified")" /Maxage:2 "/Log:$(win "$log")"
    refuse "no check: the log file is inside the destination folder: $(win "$log")" "check's log inside the destination" \
        --check "$(win "$work/dst-verified")" "/Log:$(win "$log")"
done
refuse "no run: the log file is inside the source folder: $(win "$work/alias/ch1/$today/120000_a.wav")" \
    "log inside the source through a link" "$(win "$src")" "$(win "$work/dst-verified")" /Maxage:2 \
    "/Log:$(win "$work/alias/ch1/$today/120000_a.wav")"
if [[ $(cat "$copy") == 'a wav' && $(cat "$work/dst-verified/ch1/$today/.quenby.sha256") == "$manifest_before" &&
    ! -e $work/dst-verified/logs ]]; then ok; else fail "a refused run wrote into the destination"; fi
refuse "no run: the source and the destination are the same folder: $(win "$src")" "the same folder" \
    "$(win "$src")" "$(win "$src")"
refuse "no run: the source and the destination are the same folder: $(win "$work/alias")" "the same folder by a link" \
    "$(win "$src")" "$(win "$work/alias")"
refuse "no run: the destination is inside the source folder: $(win "$work/alias/backup")" "destination inside the source" \
    "$(win "$src")" "$(win "$work/alias/backup")"
refuse "no run: the source is inside the destination folder: $(win "$src/ch1")" "source inside the destination" \
    "$(win "$src/ch1")" "$(win "$src")"
if [[ ! -e $src/backup && $(find "$src" -newer "$work/q.log" | wc -l) -eq 0 ]]; then ok; else fail "a refused run wrote into the source"; fi
# A bind mount (as root only) is the same folder under another path.
mkdir -p "$work/bound"
if mount --bind "$src" "$work/bound" 2>/dev/null; then
    refuse "no run: the destination is inside the source folder: $(win "$work/bound/backup")" \
        "destination inside the source by a bind mount" "$(win "$src")" "$(win "$work/bound/backup")"
    refuse "no run: the log file is inside the source folder: $(win "$work/bound/ch1/$today/120000_a.wav")" \
        "log inside the source by a bind mount" "$(win "$src")" "$(win "$work/dst")" \
        "/Log:$(win "$work/bound/ch1/$today/120000_a.wav")"
    umount -l "$work/bound"
fi
if [[ $(cat "$src/ch1/$today/120000_a.wav") == 'a wav' ]]; then ok; else fail "a refused run wrote into a recording"; fi

# /NoCreate: a destination that is not there (a disk that is not mounted) is no run, not made.
mkdir -p "$work/mnt/usb"
refuse "no run: the destination folder does not exist: $(win "$work/mnt/usb/audio") (is its disk mounted?)" \
    "/NoCreate" "$(win "$src")" "$(win "$work/mnt/usb/audio")" /Maxage:2 /NoCreate "/Log:$(win "$work/usb.log")"
if [[ -z $(ls -A "$work/mnt/usb") && ! -e $work/usb.log ]]; then ok; else fail "/NoCreate: something was made"; fi
mkdir "$work/mnt/usb/audio"
run "$(win "$src")" "$(win "$work/mnt/usb/audio")" /Maxage:2 --no-create
expect_status 0 "/NoCreate, the destination there"
# A destination spelled with "/" whose parent is missing is that, not a folder that cannot be made.
refuse "no run: the folder that should hold the destination does not exist: " "a missing parent spelled with /" \
    "$(win "$src")" "$(forward "$work/mnt/gone/audio")" /Maxage:2
expect_text "(is its disk mounted?)" "$err" "a missing parent spelled with /"

# A dry run whose lines do not all reach standard output (a full disk) ends with 1 and says so.
timeout 300 wine "$exe" "$(win "$src")" "$(win "$work/dst-dry-full")" /Maxage:2 -n >/dev/full 2>"$work/err" </dev/null
status=$?
err=$(tr -d '\r' <"$work/err")
expect_status 1 "a dry run to a full disk"
expect_text "cannot write the dry run's lines to standard output" "$err" "a dry run to a full disk"

# A log path that is a hard link of a recording loses the name to a new file; the recording keeps
# its bytes.
mkdir -p "$work/h"
ln "$src/ch1/$today/120000_a.wav" "$work/h/hard.log"
run "$(win "$src")" "$(win "$work/dst-hard")" /Maxage:2 "/Log:$(win "$work/h/hard.log")"
expect_status 0 "hard link at the log path"
if [[ $(cat "$src/ch1/$today/120000_a.wav") == 'a wav' && $(stat -c %h "$src/ch1/$today/120000_a.wav") -eq 1 ]]; then
    ok
else
    fail "hard link at the log path: the recording was written"
fi
expect_text "Files Copied:  5" "$(cat "$work/h/hard.log")" "hard link at the log path: the log"

# A destination that fills up (a small file system of its own, as root only): one line for it,
# not one per recording, the copies made whole, the earlier copy of one that did not fit as it was,
# and no part of a failed copy under any name.
full=$work/full
mkdir -p "$full/src/ch1/$today" "$full/dst"
if mount -t tmpfs -o size=1m tmpfs "$full/dst" 2>/dev/null; then
    for i in 0 1 2; do
        head -c 40960 /dev/urandom >"$full/src/ch1/$today/12000${i}_s.wav"
        head -c 409600 /dev/urandom >"$full/src/ch1/$today/13000${i}_l.wav"
    done
    find "$full/src" -type f -exec touch -d '-1 hour' {} +
    mkdir -p "$full/dst/ch1/$today"
    printf 'the earlier copy' >"$full/dst/ch1/$today/130000_l.wav"
    touch -d '-2 hours' "$full/dst/ch1/$today/130000_l.wav"
    # 330 KiB left: room for the small ones, not for a large one.
    head -c $(($(stat -f -c '%a * %S' "$full/dst") - 337920)) /dev/zero >"$full/dst/filler"
    run "$(win "$full/src")" "$(win "$full/dst")" /Maxage:2 "/Log:$(win "$full/run.log")"
    expect_status 1 "a full destination"
    expect_text "quenby: the destination is full: " "$err" "a full destination"
    if [[ $(grep -c . <<<"$err") -eq 1 ]]; then ok; else fail "a full destination: more than one line: $err"; fi
    expect_text "Disk full:" "$(tr -d '\r' <"$full/run.log")" "a full destination: the summary"
    for i in 0 1 2; do
        if cmp -s "$full/src/ch1/$today/12000${i}_s.wav" "$full/dst/ch1/$today/12000${i}_s.wav"; then ok; else
            fail "a full destination: 12000${i}_s.wav not copied whole"
        fi
    done
    if [[ $(cat "$full/dst/ch1/$today/130000_l.wav") == 'the earlier copy' ]]; then ok; else
        fail "a full destination: the earlier copy was changed"
    fi
    leftovers=$(find "$full/dst/ch1" -type f ! -name '12000?_s.wav' ! -name 130000_l.wav)
    if [[ -z $leftovers ]]; then ok; else fail "a full destination: parts of copies left: $leftovers"; fi
    umount "$full/dst"
fi

# The destination folder removed while the run copies into it: the run ends with 1 and says so,
# and makes no new destination in its place.
gone=$work/gone
mkdir -p "$gone/src/ch1/$today" "$gone/dst/ch1/$today"
for i in $(seq 10000 10399); do head -c 20000 /dev/urandom >"$gone/src/ch1/$today/1${i}.wav"; done
find "$gone/src" -type f -exec touch -d '-1 hour' {} +
timeout 300 wine "$exe" "$(win "$gone/src")" "$(win "$gone/dst")" /Maxage:2 /Wait:1 >"$work/out" 2>"$work/err" </dev/null &
pid=$!
for _ in $(seq 1200); do
    [[ -n $(find "$gone/dst/ch1/$today" -name '1*.wav' -print -quit 2>/dev/null) ]] && break
    sleep 0.1
done
mv "$gone/dst" "$gone/moved" && rm -rf "$gone/moved"
wait "$pid"
status=$?
err=$(tr -d '\r' <"$work/err")
if [[ $status -eq 0 && -z $err ]]; then
    ok # the run was done before the folder went
else
    expect_status 1 "a destination removed during the run"
    if [[ $err == *"quenby: the destination went away"* || $err == *"quenby: the destination folder was moved or removed during the run"* ]]; then
        ok
    else
        fail "a destination removed during the run: $err"
    fi
fi
if [[ ! -e $gone/dst ]]; then ok; else fail "a destination removed during the run: it was made again"; fi

# A stop by Ctrl+C (SIGINT under wine) in the middle of a run: a dry run writes more lines than a
# pipe holds, so while nobody reads the pipe it cannot end; once lines have come, its stop
# handler is in place and the stop comes mid-run, however fast the machine. Then the pipe is read.
many=$work/many
mkdir -p "$many/ch1/$today"
(cd "$many/ch1/$today" && touch -d '-1 hour' 1{0000..3999}_n.wav)
mkfifo "$work/lines"
exec 3<>"$work/lines"
timeout 600 wine "$exe" "$(win "$many")" "$(win "$work/dst-many")" /Maxage:2 --dry-run >"$work/lines" 2>"$work/err" 3>&- &
pid=$!
started=0
for _ in $(seq 1200); do
    # Bytes waiting in the pipe (FIONREAD).
    pending=$(perl -e 'open(my $f, "<&=3") or die; my $n = pack("L", 0); ioctl($f, 0x541B, $n) or die; print unpack("L", $n)')
    if ((${pending:-0} >= 4096)); then started=1; break; fi
    sleep 0.25
done
if ((started)); then
    # A few times over: the run cannot end meanwhile, and a second stop changes nothing.
    for _ in 1 2 3; do
        kill -INT "$pid"
        sleep 0.5
    done
    cat "$work/lines" >"$work/stopped-lines" 3>&- &
    reader=$!
    wait "$pid"
    status=$?
    err=$(tr -d '\r' <"$work/err")
    expect_status 3 "stop by Ctrl+C"
    exec 3>&-
    wait "$reader" 2>/dev/null
    lines=$(tr -d '\r' <"$work/stopped-lines")
    expect_text "***Backup cancelled***" "$lines" "stop by Ctrl+C"
    if [[ $lines != *"Files Copied:  4000"* ]]; then ok; else fail "stop by Ctrl+C: the run went to its end"; fi
else
    fail "stop by Ctrl+C: the dry run wrote no lines"
    kill "$pid" 2>/dev/null
    exec 3>&-
    wait "$pid" 2>/dev/null
fi
if [[ ! -e $work/dst-many ]]; then ok; else fail "a dry run made the destination"; fi

echo "scenarios: $passed checks passed, $failures failed"
[[ $failures -eq 0 ]]
