#!/usr/bin/env bash
# Runs the built program (a sanitizer build) through each way it can end
# while files are open: the storage error exit, a run-time error and
# FatalExit. Each run must end with exit code 0 and no report of
# AddressSanitizer, LeakSanitizer or UndefinedBehaviorSanitizer.
#   tools/exit_check.sh PROGRAM EXAMPLES_DIR
set -uo pipefail
program=$(realpath "$1")
examples=$(realpath "$2")
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0

# The keys of a headless run: Ctrl+F3 clears the edit line, Enter accepts.
type_text() { printf '\033[1;5R%s\r' "$1"; }

# run NAME KEYWORD EXPECTED-TEXT [ulimit -f in KB]: the keys come from $work/keys.
run() {
  local name=$1 keyword=$2 expected=$3 limit=${4:-unlimited}
  local log="$work/$name.log"
  # The output goes through a pipe: the file size limit is the program's alone.
  (cd "$work/data" && trap '' XFSZ && ulimit -f "$limit" && exec "$program" "$keyword" <"$work/keys") 2>&1 |
    cat >"$log"
  local status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ] || grep -qE 'Sanitizer|runtime error' "$log"; then
    echo "FAIL $name: exit status $status"
    cat "$log"
    failed=1
  elif ! grep -qF "$expected" "$log"; then
    echo "FAIL $name: the last screen lacks \"$expected\""
    cat "$log"
    failed=1
  else
    echo "ok   $name"
  fi
}

fresh_data() {
  rm -rf "$work/data"
  mkdir "$work/data"
  cp "$examples"/ADRESSEN.* "$work/data/"
}

# The storage error exit with the data file and three indexes open: the
# last index's root lies outside the file.
fresh_data
printf '\377\177' | dd of="$work/data/ADRESSEN.9ID" bs=1 seek=4 conv=notrunc status=none
{ type_text ADRESSEN.DTA; type_text OUT; type_text 1/2/; printf '\r'; type_text 2; type_text ""; type_text ""; } >"$work/keys"
run storage-error-exit EXPORT 'Databank Error: [190] ADRESSEN.9ID'

# A run-time error while the output file is being written: a full disk.
fresh_data
run run-error-exit EXPORT 'DOS Fehler: 101' 1

# FatalExit after a whole command (every index rebuilt), and after a
# keyword that names no command.
fresh_data
type_text ADRESSEN.DTA >"$work/keys"
run fatal-exit RESTOREINDEX 'Record: '
: >"$work/keys"
run fatal-exit-unknown KEINBEFEHL ''

exit $failed
