#!/usr/bin/env bash
# The event log and the installer's event source and upgrades, under wine:
#   tests/windows/event_log_test.sh BUILD_DIR REBUILT_MSI
# BUILD_DIR holds quenby.exe, event_log_probe.exe and quenby-VERSION.msi (scripts/build-windows.sh);
# REBUILT_MSI is that MSI built again, so with a product code of its own. Checks that quenby.exe
# carries its message table and the MSI's File table its version; that each report reaches
# ReportEventW with its ID, type and text (wine's event log only traces them); that installing
# registers the source "Quenby" with a message file that gives each ID its text; that installing
# the rebuilt MSI replaces the installed one; that uninstalling removes the source, key and all.
# Needs wine, msitools and icoutils (scripts/setup.sh --windows). A fresh wine prefix of its own;
# nothing outside it and a temporary folder is written.
set -euo pipefail

build=$(cd "${1:?usage: event_log_test.sh BUILD_DIR REBUILT_MSI}" && pwd)
rebuilt=${2:?usage: event_log_test.sh BUILD_DIR REBUILT_MSI}
exe=$build/quenby.exe
probe=$build/event_log_probe.exe
msi=$(ls "$build"/quenby-*.msi 2>/dev/null | head -n 1 || true)
for file in "$exe" "$probe" "$msi" "$rebuilt"; do
    [[ -f $file ]] || { echo "event_log_test: missing ${file:-quenby-VERSION.msi}" >&2; exit 1; }
done

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
winpath() { winepath -w "$1" 2>/dev/null; }

# --- Without wine: the program's resources and the MSI's tables.

wrestool -l "$exe" | grep -q -- '--type=11 ' || fail "no message table (RT_MESSAGETABLE) in quenby.exe"

# The file version of the version resource: its fixed part follows the signature FEEF04BD, the
# version as two 32-bit numbers, each the high 16 bits first in meaning, the low first in bytes.
wrestool -x --raw --type=16 "$exe" >"$work/version.bin"
offset=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$work/version.bin" | head -n 1 | cut -d: -f1)
read -r minor major revision patch < <(od -An -tu2 -j $((offset + 8)) -N 8 "$work/version.bin")
exe_version=$major.$minor.$patch.$revision
file_row() { msiinfo export "$1" File | tr -d '\r' | awk -F '\t' '$1 == "QuenbyExe"'; }
for package in "$msi" "$rebuilt"; do
    version=$(file_row "$package" | cut -f 5)
    [[ $version == "$exe_version" ]] ||
        fail "$(basename "$package"): File table version of quenby.exe \"$version\", its resource \"$exe_version\""
    ! msiinfo export "$package" MsiFileHash | tr -d '\r' | grep -q $'^QuenbyExe\t' ||
        fail "$(basename "$package"): a versioned quenby.exe has a row in MsiFileHash"
done
echo "quenby.exe version $exe_version; File table: $(file_row "$msi" | tr '\t' ' ')"
product_code() { msiinfo export "$1" Property | tr -d '\r' | awk -F '\t' '$1 == "ProductCode" { print $2 }'; }
first_code=$(product_code "$msi")
rebuilt_code=$(product_code "$rebuilt")
[[ -n $first_code && $first_code != "$rebuilt_code" ]] ||
    fail "the rebuilt MSI has the first one's product code ($first_code, $rebuilt_code)"

# --- Under wine.

setsid wineserver -p >/dev/null 2>&1 &
wineboot -i >/dev/null 2>&1

# Wine's ReportEventW writes what it is given to its debug log: the type and ID as a fixme of
# advapi, the text on the channel eventlog at the type's level.
# ID, type as ReportEventW takes it, the level of the text's line, the text.
events=(
    "1000 0x0004 trace event 1000 run completed"
    "1001 0x0002 warn event 1001 run completed with 2 errors"
    "1002 0x0001 err event 1002 no run: source Z\\00fcrich missing"
    "1003 0x0002 warn event 1003 run stopped"
    "1010 0x0004 trace event 1010 check completed"
    "1011 0x0002 warn event 1011 check found problems"
    "1012 0x0001 err event 1012 check could not run"
    "1013 0x0002 warn event 1013 check stopped"
)
WINEDEBUG=-all,fixme+advapi,+eventlog wine "$probe" report </dev/null >"$work/report.out" 2>"$work/report.trace" ||
    fail "reports: $(cat "$work/report.out" "$work/report.trace")"
tr -d '\r' <"$work/report.trace" | grep -E ':(advapi|eventlog):ReportEventW' | sed 's/^[0-9a-f]*://' >"$work/reports"
for event in "${events[@]}"; do
    read -r id type level text <<<"$event"
    # The text's line follows the line of its type and ID.
    expected="^fixme:advapi:ReportEventW \\([0-9A-Fa-f]+,$type,0x0000,$(printf '0x%08x' "$id"),"
    grep -E -A 1 -e "$expected" "$work/reports" | grep -qxF "$level:eventlog:ReportEventW L\"$text\"" ||
        fail "event $id: no ReportEventW of type $type with the text \"$text\" in the trace"
done
[[ $(grep -c '^fixme:advapi:ReportEventW' "$work/reports") -eq ${#events[@]} ]] ||
    fail "$(grep -c '^fixme:advapi:ReportEventW' "$work/reports") events reported, expected ${#events[@]}"
echo "reports:"
sed 's/^/    /' "$work/reports"

# The message table read from the built program, as Event Viewer reads a message file.
wine "$probe" messages "$(winpath "$exe")" </dev/null >"$work/messages.out" 2>&1 ||
    fail "messages of the built program: $(cat "$work/messages.out")"

key='HKLM\SYSTEM\CurrentControlSet\Services\EventLog\Application\Quenby'
uninstall_keys='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall HKLM\Software\Wow6432Node\Microsoft\Windows\CurrentVersion\Uninstall'
# The product codes of every uninstall entry named Quenby, in both views of the registry.
installed_products() {
    for uninstall in $uninstall_keys; do
        wine reg query "$uninstall" /s 2>/dev/null | tr -d '\r' |
            awk '/^HKEY_/ { entry = $0 } /^ +DisplayName +REG_SZ +Quenby/ { sub(/.*\\/, "", entry); print entry }' ||
            true
    done
}
check_source() {
    local values
    values=$(wine reg query "$key" 2>/dev/null | tr -d '\r') || { fail "$1: no event source $key"; return; }
    grep -qE '^ +EventMessageFile +REG_EXPAND_SZ +C:\\Program Files\\Quenby\\quenby\.exe$' <<<"$values" ||
        fail "$1: EventMessageFile: $values"
    grep -qE '^ +TypesSupported +REG_DWORD +0x7$' <<<"$values" || fail "$1: TypesSupported: $values"
    wine "$probe" messages </dev/null >"$work/messages.out" 2>&1 ||
        fail "$1: messages of the registered message file: $(cat "$work/messages.out")"
}

! wine reg query "$key" >/dev/null 2>&1 || fail "an event source before installing"
wine msiexec /i "$(winpath "$msi")" /qn </dev/null || fail "msiexec /i $(basename "$msi")"
check_source "installed"
[[ $(installed_products) == "$first_code" ]] || fail "installed: uninstall entries \"$(installed_products)\""
wine reg query "$key" | tr -d '\r' | sed 's/^/    /'

# Another build of the same version replaces the installed one: one entry, the new product's.
wine msiexec /i "$(winpath "$rebuilt")" /qn </dev/null || fail "msiexec /i the rebuilt MSI"
products=$(installed_products)
[[ $products == "$rebuilt_code" ]] ||
    fail "after the rebuilt MSI: uninstall entries \"${products//$'\n'/ }\", expected only $rebuilt_code"
echo "uninstall entries after the rebuilt MSI: ${products//$'\n'/ }"
[[ -f "$WINEPREFIX/drive_c/Program Files/Quenby/quenby.exe" ]] || fail "quenby.exe after the rebuilt MSI"
check_source "after the rebuilt MSI"

# The key goes whole, with a value that another tool wrote into it after the install.
wine reg add "$key" /v CategoryCount /t REG_DWORD /d 1 /f >/dev/null 2>&1 || fail "a value added to the source"
wine msiexec /x "$(winpath "$rebuilt")" /qn </dev/null || fail "msiexec /x the rebuilt MSI"
! wine reg query "$key" >/dev/null 2>&1 || fail "event source left after uninstalling: $key"
[[ -z $(installed_products) ]] || fail "uninstall entries left: $(installed_products)"
[[ ! -e "$WINEPREFIX/drive_c/Program Files/Quenby/quenby.exe" ]] || fail "quenby.exe left after uninstalling"

if [[ $failures -gt 0 ]]; then
    echo "event_log_test: $failures failed" >&2
    exit 1
fi
echo "event_log_test: all passed"
