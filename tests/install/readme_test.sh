#!/usr/bin/env bash
# The README's own commands, read from the README and run as it says, against the program and the
# examples installed under a temporary prefix, on a small real tree:
#   - the first backup (verified) and its check, from the first screen;
#   - the user's cron example after the README's cp and sed, its line run as cron runs it (sh -c in
#     cron's bare environment), and the README's tail of its log;
#   - the systemd user units after the README's cp and sed: systemd-analyze verify, then the
#     service's ExecStart with %h and its Environment= expanded, under its UMask;
#   - the system service after the README's cp and sed: the destination set in all three places;
#   - as root, the system-wide cron form: the README's useradd (under a throwaway name), install
#     and sed, then its line run as that user as cron would; the settings file must be made.
# Only what ties the commands to this machine is changed: the examples' folder (the prefix), the
# two folders of the README's SRC=/DST= line, and for the system-wide form the user's name and
# the folders under / (/var/lib, /var/log, /etc/cron.d), which move into the test's folder.
# crontab and systemctl are not run: no cron daemon or user manager is started for a test.
#   readme_test.sh BUILD SOURCE
set -euo pipefail
build=$1
readme=$2/README.md
umask 022
work=$(mktemp -d)
chmod 755 "$work"
user=
cleanup() {
    if [[ -n $user ]]; then userdel "$user" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "$*"; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
examples=$prefix/share/doc/quenby/examples

# The ```sh block of the README that holds TEXT, and the line it begins on.
block() {
    awk -v text="$1" '
        /^```/ { if (inside) { if (hit) { printf "%s", lines; exit } inside = 0; next }
                 if ($0 == "```sh") { inside = 1; lines = ""; hit = 0; start = NR } next }
        inside { lines = lines $0 "\n"; if (index($0, text)) { hit = 1; if (!first) first = start } }
        END { if (first) print first > "/dev/stderr" }' "$readme"
}
first_screen() {
    local start
    start=$( { block "$1" >/dev/null; } 2>&1)
    [[ -n $start && $start -le 60 ]] || fail "README: the block with '$1' is not in the first screen (line ${start:-none})"
}
# The block holding TEXT, made to run here; the commands named after it are left out.
runnable() {
    local text=$1
    shift
    local code
    code=$(block "$text" 2>/dev/null)
    [[ -n $code ]] || fail "README: no sh block with '$text'"
    code=${code//\/usr\/share\/doc\/quenby\/examples/$examples}
    for left in "$@"; do code=$(grep -v -- "^$left" <<<"$code" || true); done
    printf '%s\n' "$code"
}
# The README's line that sets the two folders, with this test's folders.
folders() { sed -E "s|^SRC=[^;]*; DST=([^ ]*)(.*)|SRC=$1; DST=${2:-\\1}\\2|"; }

# A channel with yesterday's and today's recordings, each with its XML companion.
src=$work/recordings
today=$(date +%Y%m%d)
yesterday=$(date -d yesterday +%Y%m%d)
for day in "$yesterday" "$today"; do
    mkdir -p "$src/CH1/$day"
    echo "audio $day" >"$src/CH1/$day/093012_1.wav"
    echo "<call/>" >"$src/CH1/$day/093012_1.xml"
    touch -d '-1 hour' "$src/CH1/$day"/*
done
home=$work/home
mkdir -p "$home"
# A user's environment as a fresh login gives it: no display, the installed program on the PATH.
as_user() { env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" LOGNAME="$(id -un)" "$@"; }

# The first backup and its check.
first_screen '/Verify /Log:'
setup=$(runnable '/Verify /Log:' | folders "$src")
as_user sh -ec "$setup" || fail "the first backup ended with $?"
set_folders=$(grep '^SRC=' <<<"$setup")
dst=$home/recordings-backup
cmp "$src/CH1/$today/093012_1.wav" "$dst/CH1/$today/093012_1.wav" || fail "the first backup did not copy"
grep -q 'File Errors:   0' "$home/quenby-first.log" || fail "the first backup's log: $(cat "$home/quenby-first.log")"
grep -qF '`quenby --check "$DST"`' "$readme" || fail "README: no quenby --check \"\$DST\""
as_user sh -c "DST='$dst'; quenby --check \"\$DST\"" >/dev/null || fail "the check of the first backup ended with $?"

# The user's cron example.
first_screen 'quenby.cron ~/quenby.cron'
as_user sh -ec "$set_folders
$(runnable 'quenby.cron ~/quenby.cron' crontab '(crontab')" || fail "the cron example's set-up ended with $?"
lines=$(grep -v -e '^#' -e '^$' "$home/quenby.cron")
[[ $(wc -l <<<"$lines") == 1 ]] || fail "the cron example should have one active line: $lines"
read -r _ _ _ _ _ command <<<"$lines"
[[ $command != *%* ]] || fail "cron takes a % in its line for a line end: $command"
[[ $command == *" $src "* && $command == *" $dst "* ]] || fail "the README's sed did not set the folders: $command"
echo "new" >"$src/CH1/$today/101500_2.wav"
touch -d '-1 hour' "$src/CH1/$today/101500_2.wav"
(cd "$home" && env -i HOME="$home" LOGNAME="$(id -un)" SHELL=/bin/sh PATH=/usr/bin:/bin sh -c "$command") ||
    fail "the cron line ended with $?: $command"
cmp "$src/CH1/$today/101500_2.wav" "$dst/CH1/$today/101500_2.wav" || fail "the cron line did not copy"
tail_command=$(grep -oE '`tail -n [0-9]+ ~/.local/state/quenby/run.log`' "$readme" | tr -d '`') ||
    fail "README: no tail of run.log"
summary=$(as_user sh -c "$tail_command" | tr -d '\r')
[[ $summary == Completed:* && $summary == *"Files Copied:  1"*"Elapsed time:"* ]] ||
    fail "the README's tail of the log shows: $summary"
# The first screen's check holds after a night's run too: its copies are proved.
as_user sh -c "DST='$dst'; quenby --check \"\$DST\"" >/dev/null || fail "the check after the cron line ended with $?"

# The systemd user timer: copy, set the folders (the README's sed), verify, then run its ExecStart.
first_screen 'systemctl --user daemon-reload'
user_src=$work/user-recordings
cp -a "$src" "$user_src"
as_user sh -ec "$(folders "$user_src" <<<"$set_folders")
$(runnable 'systemctl --user daemon-reload' systemctl)" ||
    fail "the user timer's set-up ended with $?"
# Copied, then edited, then reloaded, then enabled: enabled first, the timer runs the example's folders.
order=$(block 'systemctl --user daemon-reload' 2>/dev/null | grep -noE '^(mkdir .*&& cp |sed -i|systemctl --user daemon-reload|systemctl --user enable)' |
    sed -E 's/^[0-9]+:([a-z]+).* ([a-z-]+) ?$/\1 \2/' | tr '\n' ,)
[[ $order == "mkdir cp,sed -i,systemctl daemon-reload,systemctl enable," ]] || fail "README: the user timer's commands are out of order: $order"
[[ $(block 'systemctl --user daemon-reload' 2>/dev/null | tail -n1) == *"enable --now quenby-backup.timer" ]] ||
    fail "README: the user timer is not enabled last"
units=$home/.config/systemd/user
for unit in quenby-backup.service quenby-backup.timer quenby-backup-failure@.service; do
    [[ -f $units/$unit ]] || fail "the README's cp left no $unit"
done
mkdir -p "$work/runtime"
found=$(cd "$units" && HOME="$home" XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user verify ./*.service ./*.timer 2>&1) ||
    fail "systemd-analyze verify: $found"
[[ -z $found ]] || fail "systemd-analyze verify: $found"
declare -A environment
while IFS='=' read -r name value; do
    environment[$name]=${value//%h/$home}
done < <(sed -n 's/^Environment=//p' "$units/quenby-backup.service")
[[ ${environment[QUENBY_SOURCE]} == "$user_src" ]] || fail "the README's sed did not set the source: ${environment[QUENBY_SOURCE]}"
[[ ${environment[QUENBY_LOG]} == "$home/.local/state/quenby/backup.log" ]] || fail "the user timer's log: ${environment[QUENBY_LOG]}"
grep -qF '~/.local/state/quenby/backup.log' "$readme" || fail "README: the user timer's log is not named"
exec_start=$(sed -n 's/^ExecStart=//p' "$units/quenby-backup.service")
exec_start=${exec_start//%h/$home}
for name in "${!environment[@]}"; do exec_start=${exec_start//"\${$name}"/${environment[$name]}}; done
umask_value=$(sed -n 's/^UMask=//p' "$units/quenby-backup.service")
read -r -a argv <<<"$exec_start"
echo "newer" >"$user_src/CH1/$today/110000_3.wav"
touch -d '-1 hour' "$user_src/CH1/$today/110000_3.wav"
(umask "$umask_value" && cd / && env -i HOME="$home" PATH=/usr/bin:/bin "${argv[@]}") || fail "ExecStart ended with $?: $exec_start"
cmp "$user_src/CH1/$today/110000_3.wav" "$dst/CH1/$today/110000_3.wav" || fail "the user service did not copy"
grep -q 'Files Copied:  1' "$home/.local/state/quenby/backup.log" || fail "the user service's log: $(cat "$home/.local/state/quenby/backup.log")"

# The system service: the README's sed names the destination in all three places.
system=$work/system
mkdir -p "$system"
sys_dst=$work/backup/audio
code=$(runnable '/etc/systemd/system/quenby-backup.service' systemctl install)
code=${code//\/etc\/systemd\/system/$system}
sh -ec "SRC=$src; DST=$sys_dst
$code" || fail "the system service's set-up ended with $?"
for key in ExecStart RequiresMountsFor ReadWritePaths; do
    grep -q "^$key=.*$sys_dst" "$system/quenby-backup.service" || fail "the README's sed left $key without the destination"
done
grep -q '/mnt/backup/audio' "$system/quenby-backup.service" && fail "the README's sed left /mnt/backup/audio in the system service"
grep -q "^ExecStart=.* $src " "$system/quenby-backup.service" || fail "the README's sed did not set the system service's source"
found=$(cd "$system" && systemd-analyze verify ./*.service ./*.timer 2>&1) || fail "systemd-analyze verify: $found"
[[ -z $found ]] || fail "systemd-analyze verify: $found"

# The system-wide cron form, as root.
if [[ $(id -u) -ne 0 ]]; then
    echo "readme examples ok (the system-wide cron form skipped: it needs root)"
    exit 0
fi
user=qreadme$$
sys_home=$work/var-lib-$user
mkdir -p "$work/cron.d"
code=$(runnable '/etc/cron.d/quenby')
grep -q '^useradd .*--create-home' <<<"$code" || fail "README: the system user gets no home: $code"
code=$(sed -e "s|/var/lib/quenby|$sys_home|g" -e "s|/var/log/quenby|$work/log|g" -e "s|/etc/cron.d/quenby|$work/cron.d/quenby|g" \
    -e "s|-o quenby -g quenby|-o $user -g $user|g" -e "s| quenby\$| $user|" <<<"$code" | folders "$src" "$sys_dst")
sh -ec "$code" || fail "the system-wide cron set-up ended with $?"
line=$(cat "$work/cron.d/quenby")
[[ $(wc -l <<<"$line") == 1 ]] || fail "the README's sed should give one line for /etc/cron.d: $line"
read -r _ _ _ _ _ runs_as command <<<"$line"
[[ $runs_as == quenby ]] || fail "the system-wide line does not run as quenby: $line"
command=${command//\/var\/log\/quenby/$work/log}
[[ $command != *%* ]] || fail "cron takes a % in its line for a line end: $command"
cron_home=$(getent passwd "$user" | cut -d: -f6)
[[ -d $cron_home ]] || fail "useradd made no home for $user ($cron_home)"
(cd "$cron_home" && env -i HOME="$cron_home" LOGNAME="$user" SHELL=/bin/sh PATH=/usr/bin:/bin \
    setpriv --reuid="$user" --regid="$user" --init-groups sh -c "$command") || fail "the system-wide cron line ended with $?: $command"
[[ -f "$cron_home/.config/Velquist, Inc./Quenby.reg" ]] || fail "the system user's settings were not saved"
cmp "$src/CH1/$today/101500_2.wav" "$sys_dst/CH1/$today/101500_2.wav" || fail "the system-wide cron line did not copy"
grep -q 'File Errors:   0' "$work/log/run.log" || fail "the system-wide cron line's log: $(cat "$work/log/run.log")"
echo "readme examples ok"
