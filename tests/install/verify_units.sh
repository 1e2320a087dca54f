#!/usr/bin/env bash
# systemd-analyze verify on the example units in EXAMPLES, laid out as they are used: the user
# service with the timer and the failure report in a user's unit folder, the system service with
# the same two in /etc/systemd/system. It checks their syntax, the units they name and that each
# command exists.
#   verify_units.sh EXAMPLES
set -euo pipefail
examples=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/user" "$work/system" "$work/runtime"
cp "$examples"/quenby-backup.service "$examples"/quenby-backup.timer "$examples"/quenby-backup-failure@.service "$work/user/"
cp "$examples"/system/quenby-backup.service "$examples"/quenby-backup.timer "$examples"/quenby-backup-failure@.service \
    "$work/system/"

verify() {
    local output
    # verify prints what it finds and may still exit 0: any line is a finding.
    if ! output=$(systemd-analyze "$@" 2>&1) || [[ -n "$output" ]]; then
        echo "systemd-analyze $*:"
        echo "$output"
        exit 1
    fi
}
# verify does not look for the units that OnFailure= starts: each must be beside its service.
for unit in "$work"/*/*.service; do
    for started in $(sed -n 's/^OnFailure=//p' "$unit"); do
        template=$(sed 's/@.*\./@./' <<<"$started")
        [[ -f "$(dirname "$unit")/$template" ]] || { echo "$unit: OnFailure=$started: no $template"; exit 1; }
    done
done
(cd "$work/user" && XDG_RUNTIME_DIR="$work/runtime" verify --user verify ./*.service ./*.timer)
(cd "$work/system" && verify verify ./*.service ./*.timer)
echo "units ok"
