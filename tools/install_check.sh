#!/usr/bin/env bash
# Checks the installed program as a user meets it: installed under a long
# prefix, stripped, and run from another directory on the copy of the
# sample database that its --sample makes (RESTOREINDEX, EXPORT, the
# in-place sort), the manual page, the bash completion (with the keywords
# it asks the installed program for), and the Debian package (its files
# and fields, lintian where it is installed, and installed with dpkg when
# this machine lets us). Usage: tools/install_check.sh BUILD_DIR
set -euo pipefail
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$src/build}" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "install check: $*" >&2; exit 1; }

# Rows 23 and 24 of a final screen are blank when a job went well.
expect_clean_end() {
  local rows
  rows="$(printf '%s\n' "$1" | sed -n '23,24p' | tr -d ' \n')"
  [ -z "$rows" ] || fail "$2 ended with: $rows"
}

# The sample jobs with the program $1, in the copy of the sample its
# --sample makes in $2 (a second copy there is refused).
run_sample_jobs() {
  local program="$1" work="$2" screen
  "$program" --sample "$work" >/dev/null || fail "--sample $work"
  for file in "$src"/examples/*; do
    cmp -s "$file" "$work/$(basename "$file")" || fail "--sample: $(basename "$file") differs"
  done
  [ "$(KALVOST_EXIT_STATUS=1 "$program" --sample "$work" 2>&1 >/dev/null; echo "status $?")" = \
    "kalvost: --sample: $work/ADRESSEN.1ID: exists; nothing copied (name an empty or new directory)
status 2" ] || fail "--sample over an existing copy"
  rm "$work"/ADRESSEN.?ID
  screen="$(cd "$work" && printf '\x1b[1;5RADRESSEN.DTA\r' | "$program" RESTOREINDEX)"
  expect_clean_end "$screen" RESTOREINDEX
  for index in "$src"/examples/ADRESSEN.?ID; do
    cmp -s "$index" "$work/$(basename "$index")" || fail "RESTOREINDEX: $(basename "$index") differs"
  done
  screen="$(cd "$work" && printf '\x1b[1;5RADRESSEN.DTA\r\x1b[1;5ROUT.TXT\r1/3/\r\r1\r\r\r' | "$program" EXPORT)"
  expect_clean_end "$screen" EXPORT
  [ "$(wc -l <"$work/OUT.TXT")" -eq 309 ] || fail "EXPORT: $(wc -l <"$work/OUT.TXT") lines, not 309"
  # Sorted in place by the name: the 310 records in use, no free ones, and
  # an export in record order (by a field without an index, bounds
  # cleared) comes out in name order.
  screen="$(cd "$work" && printf '\x1b[1;5RADRESSEN.DTA\r1\r' | "$program" DATEISORTIEREN)"
  expect_clean_end "$screen" DATEISORTIEREN
  [ "$(stat -c %s "$work/ADRESSEN.DTA")" -eq $((311 * 256)) ] || fail "DATEISORTIEREN: wrong size"
  screen="$(cd "$work" && printf '\x1b[1;5RADRESSEN.DTA\r\x1b[1;5RSORTED.TXT\r1/\r\r2\r\x1b[1;5R\r\x1b[1;5R\r' |
            "$program" EXPORT)"
  expect_clean_end "$screen" "EXPORT after the sort"
  [ "$(wc -l <"$work/SORTED.TXT")" -eq 310 ] || fail "DATEISORTIEREN: records lost"
  LC_ALL=C sort -c -f "$work/SORTED.TXT" || fail "DATEISORTIEREN: not in name order"
}

# The installed completion $2 completes keywords of the program $1 in
# either case (it asks the program for them).
check_completion() {
  local completed
  completed="$(bash -c 'source "$2"; COMP_WORDS=("$1" "$3"); COMP_CWORD=1; _kalvost "$1" "$3" ""
                        printf "%s\n" "${COMPREPLY[*]}"' check "$1" "$2" resto)"
  [ "$completed" = restoreindex ] || fail "bash completion of 'resto': '$completed'"
  completed="$(bash -c 'source "$2"; COMP_WORDS=("$1" "$3"); COMP_CWORD=1; _kalvost "$1" "$3" ""
                        printf "%s\n" "${COMPREPLY[*]}"' check "$1" "$2" /SORT)"
  [ "$completed" = "/SORT /SORTINTO" ] || fail "bash completion of '/SORT': '$completed'"
  completed="$(bash -c 'source "$2"; COMP_WORDS=("$1" "$3"); COMP_CWORD=1; _kalvost "$1" "$3" ""
                        printf "%s\n" "${COMPREPLY[*]}"' check "$1" "$2" Mak)"
  [ "$completed" = "MAKENEWDATAFILE MAKECHARSET MAKEENVELOPE" ] || fail "bash completion of 'Mak': '$completed'"
}

# A program with neither symbols nor debug information.
check_stripped() {
  local sections
  sections="$(readelf -S --wide "$1")" || fail "$1: no ELF file"
  ! printf '%s\n' "$sections" | grep -Eq ' \.(symtab|debug_[a-z]+) ' || fail "$1 is not stripped"
}

# A prefix of more than 120 characters, and a working directory elsewhere.
long="$scratch/$(printf 'install-prefix-%.0s' 1 2 3 4 5 6 7 8)"
cmake --install "$build" --prefix "$long" >/dev/null
[ -x "$long/bin/kalvost" ] || fail "no program under the prefix"
check_stripped "$long/bin/kalvost"
run_sample_jobs "$long/bin/kalvost" "$scratch/$(printf 'working-directory-%.0s' 1 2 3 4 5)"
"$long/bin/kalvost" --version | grep -q '^kalvost ' || fail "--version"

# The manual page renders without warnings; the completion is found.
warnings="$(zcat "$long/share/man/man1/kalvost.1.gz" | groff -ww -z -man 2>&1)"
[ -z "$warnings" ] || fail "manual page: $warnings"
bash -c "source '$long/share/bash-completion/completions/kalvost'; complete -p kalvost" >/dev/null ||
  fail "bash completion"
check_completion "$long/bin/kalvost" "$long/share/bash-completion/completions/kalvost"

# The Debian package: built, listed, and installed where dpkg may be used.
(cd "$build" && cpack -G DEB >/dev/null)
deb="$(ls "$build"/kalvost_*.deb | head -n1)"
listing="$(dpkg-deb -c "$deb")"
printf '%s\n' "$listing"
for path in ./usr/bin/kalvost ./usr/share/kalvost/de/KALVOST.MSG ./usr/share/kalvost/en/KALVOST.MSG \
            ./usr/share/kalvost/sample/ADRESSEN.DTA ./usr/share/man/man1/kalvost.1.gz \
            ./usr/share/bash-completion/completions/kalvost ./usr/share/doc/kalvost/copyright \
            ./usr/share/doc/kalvost/changelog.Debian.gz; do
  printf '%s\n' "$listing" | grep -q " $path\$" || fail "the package lacks $path"
done
dpkg-deb -x "$deb" "$scratch/unpacked"
check_stripped "$scratch/unpacked/usr/bin/kalvost"
maintainer="$(sed -n 's/^KALVOST_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] || fail "package maintainer: $(dpkg-deb -f "$deb" Maintainer)"
dpkg-deb -f "$deb" Suggests | grep -qw bash-completion || fail "bash-completion is not suggested"
# The data directory compiled in is the package's.
grep -aq '/usr/share/kalvost' "$scratch/unpacked/usr/bin/kalvost" || fail "the packaged program looks elsewhere"
# lintian, where installed: its errors fail the check, the rest is shown.
if command -v lintian >/dev/null; then
  said="$(lintian --allow-root "$deb" 2>&1 || true)"
  [ -z "$said" ] || printf 'lintian:\n%s\n' "$said"
  ! printf '%s\n' "$said" | grep -q '^E:' || fail "lintian found errors"
fi
sudo=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo="sudo -n"
if [ "$(id -u)" -eq 0 ] || $sudo true 2>/dev/null; then
  $sudo dpkg -i "$deb" >/dev/null
  run_sample_jobs /usr/bin/kalvost "$scratch/packaged"
  check_completion kalvost /usr/share/bash-completion/completions/kalvost
  $sudo dpkg -r kalvost >/dev/null
else
  echo "install check: dpkg -i skipped (no root, no sudo)"
fi
echo "install check: passed"
