#!/usr/bin/env bash
# Builds the Debian package, installs it into this machine with apt-get, runs the installed program
# (version and a small unattended backup), checks the installed units, and removes it again. Needs
# root; skipped otherwise, and when a quenby package is installed already.
set -euo pipefail
build=$1
if [[ $(id -u) -ne 0 ]] || ! command -v apt-get >/dev/null; then
    echo "skipped: installing a package needs root and apt-get"
    exit 77
fi
if dpkg-query -W -f='${Status}' quenby 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: a quenby package is installed already; not touching it"
    exit 77
fi
work=$(mktemp -d)
cleanup() {
    apt-get remove -y quenby >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work" >/dev/null)
deb=$work/quenby_2.2.0_amd64.deb
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb" >/dev/null

[[ "$(/usr/bin/quenby --version)" == "Quenby 2.2.0" ]] || { echo "wrong --version"; exit 1; }
day=$(date +%Y%m%d)
mkdir -p "$work/src/ch1/$day"
echo recording >"$work/src/ch1/$day/120000_1.wav"
env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" \
    /usr/bin/quenby "$work/src" "$work/dst" /Log:"$work/run.log"
cmp "$work/src/ch1/$day/120000_1.wav" "$work/dst/ch1/$day/120000_1.wav"
grep -q 'Files Copied:  1' "$work/run.log"
[[ -f /usr/share/applications/quenby.desktop && -f /usr/share/man/man1/quenby.1.gz ]]
"$(dirname "$0")/verify_units.sh" /usr/share/doc/quenby/examples

apt-get remove -y quenby >/dev/null
[[ ! -e /usr/bin/quenby ]] || { echo "quenby still installed after removal"; exit 1; }
echo "package installs, runs and goes: $(basename "$deb")"
