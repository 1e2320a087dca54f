#!/usr/bin/env bash
# Installs what packaging needs, builds the program (and nothing else) on every core, and makes the
# Debian package build/quenby_<version>_amd64.deb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" --package
"$root/scripts/build.sh" "$root/build" quenby
cpack --config "$root/build/CPackConfig.cmake" -B "$root/build"
