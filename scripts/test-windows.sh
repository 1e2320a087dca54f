#!/usr/bin/env bash
# Cross-builds the Windows program and its tests (scripts/build-windows.sh) and runs them under wine
# in a wine prefix of its own, made for this run and removed afterwards: the unit tests, the
# window and installer test (tests/windows/window_test.sh, with its own prefix on a private Xvfb)
# and the event log and upgrade test (tests/windows/event_log_test.sh, with its own prefix) through
# CTest, then the program itself on real trees (tests/windows/scenarios.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build-windows.sh

WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/quenby-wine.XXXXXX")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
finish() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap finish EXIT
# The server first, detached and kept while the prefix is in use: otherwise every program started
# waits for one to come up and go down again.
setsid wineserver -p </dev/null >/dev/null 2>&1 &
# The prefix is made by the first program; its messages about that are no test's business.
timeout 300 wineboot -i >/dev/null 2>&1 || true

ctest --test-dir build-windows --output-on-failure --parallel "$(nproc)" --timeout 300
tests/windows/scenarios.sh build-windows "${QUENBY_LINUX_BUILD:-build/quenby}"
