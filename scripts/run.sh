#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts Quenby with the given arguments in the
# caller's folder, so relative paths in them mean what they say. Standard output is the program's
# own: set-up and build progress go to standard error, and only when something is (re)built.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh" >&2
"$root/scripts/build.sh" "$root/build" quenby
exec "$root/build/quenby" "$@"
