#!/usr/bin/env bash
# The options agree in the three places a user reads them: every option that `quenby --help`
# prints (the GNU ones and the /Name switches) has an entry of its own in the manual page's
# OPTIONS and is named in the README; every GNU option that the manual page's entries or its
# synopsis name is in --help. (/? and /Help, which open the help window, have no line in --help.)
#   options_test.sh BUILD SOURCE
set -euo pipefail
build=$1
source=$2
page=$source/data/quenby.1.in
readme=$source/README.md

# Options in a text: "-n", "--dry-run", "/Maxage" (a value after ":" or "=" left off).
options_in() {
    grep -oE '(^|[^A-Za-z0-9/-])(--?[a-z][a-z-]*|/[A-Z][A-Za-z]*)' | sed -E 's/^[^-/]//' | sort -u
}
# The manual page's source with its escaped hyphens as hyphens.
roff() { sed 's/\\-/-/g' "$page"; }
# The tag line of each entry of a section (the line after each .TP), or the whole section.
section_tags() { roff | awk -v name="$1" '/^\.SH/ { on = ($0 == ".SH " name) } on && tag { print; tag = 0 } on && /^\.TP/ { tag = 1 }'; }
section() { roff | awk -v name="$1" '/^\.SH/ { on = ($0 == ".SH " name); next } on'; }
# A whole option, not the start of a longer one.
names() { grep -qE -- "(^|[^A-Za-z0-9/-])$1([^A-Za-z0-9-]|\$)"; }

help=$("$build/quenby" --help | options_in)
entries=$(section_tags OPTIONS | options_in)
synopsis=$(section SYNOPSIS | options_in | grep '^-')
[[ $(wc -l <<<"$help") -ge 20 ]] || { echo "--help names too few options:"; echo "$help"; exit 1; }

failed=0
for option in $help; do
    grep -qxF -- "$option" <<<"$entries" || { echo "--help names $option; the manual page has no entry for it"; failed=1; }
    names "$option" <"$readme" || { echo "--help names $option; README.md does not"; failed=1; }
done
for option in $(sort -u <<<"$(grep '^-' <<<"$entries")"$'\n'"$synopsis"); do
    grep -qxF -- "$option" <<<"$help" || { echo "the manual page names $option; --help does not"; failed=1; }
done
[[ $failed == 0 ]] || exit 1
echo "options agree: $(tr '\n' ' ' <<<"$help")"
