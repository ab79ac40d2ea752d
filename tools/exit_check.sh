#!/usr/bin/env bash
# Runs the built program (a sanitizer build) through each way it can end
# while files are open: the storage error exit, a run-time error and
# FatalExit, and then every command through its normal end, a full disk, a
# data file that cannot be right and the termination signals. Each run must
# end with exit code 0 (a signal: with the signal) and no report of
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

# ---- Every command through each of its ends ---------------------------------

esc=$'\033'
# command_keys KEYWORD: the keys of a whole run of the command on the sample.
command_keys() {
  case $1 in
    EXPORT) type_text ADRESSEN.DTA; type_text OUT; type_text 1/2/; printf '\r'; type_text 1; type_text ""; type_text "" ;;
    IMPORT) type_text NEU.TXT; type_text ADRESSEN.MSK; printf '\r%sj' "$esc" ;;
    DATEISORTIEREN) type_text ADRESSEN.DTA; type_text 1 ;;
    INNEUEDATEISORTIEREN) type_text ADRESSEN.DTA; type_text ZIEL.MSK; type_text 1; printf '\r\r' ;;
    RESTOREINDEX | LIMITEDTOUNLIMITEDFILES | UNLIMITEDTOLIMITEDFILES) type_text ADRESSEN.DTA ;;
    MAKENEWDATAFILE) type_text ADRESSEN.MSK; printf 'KUNDEN\r%sb' "$esc" ;;
    MASKEMODIFIZIEREN) type_text ADRESSEN.MSK; printf '%s[1;5RNachname%sb' "$esc" "$esc" ;;
    MASKEKOPIEREN) type_text ADRESSEN.MSK; printf 'KOPIE\r' ;;
    EDITMASK) type_text ADRESSEN.MSK; printf '1%s[1;5Rkopf%sb' "$esc" "$esc" ;;
    TRANSFERFILEERSTELLEN) type_text ADRESSEN.MSK; type_text ZIEL.MSK; printf '\r3%sj' "$esc" ;;
    MAKECHARSET) type_text CODES; type_text 65:ae; printf '%sj' "$esc" ;;
    MODIFYCHARSET) type_text CODES.SET; type_text 66:b; printf '%sj' "$esc" ;;
    MAKEENVELOPE) type_text BRIEF; printf '2\r%sj' "$esc" ;;
    MODIFYENVELOPE) type_text ALT.ENV; printf '%sj' "$esc" ;;
    /ENVELOPE) printf 'n'; type_text BRIEF; printf '%sj%s' "$esc" "$esc" ;;
  esac
}

# The sample and what the commands read besides it.
command_data() {
  fresh_data
  printf 'Neu;Hans;;;;\r\n' >"$work/data/NEU.TXT"
  cp "$work/data/ADRESSEN.MSK" "$work/data/ZIEL.MSK"
  [ "$1" = MODIFYCHARSET ] && printf '65:ae\r\n' >"$work/data/CODES.SET"
  [ "$1" = MODIFYENVELOPE ] && printf '1@N@22@@@@@\r\n' >"$work/data/ALT.ENV"
  if [ "$1" = UNLIMITEDTOLIMITEDFILES ]; then
    type_text ADRESSEN.DTA >"$work/keys"
    (cd "$work/data" && "$program" LIMITEDTOUNLIMITEDFILES <"$work/keys" >/dev/null 2>&1)
  fi
  command_keys "$1" >"$work/keys"
}

# signal_run NAME KEYWORD SIGNAL: the program waits for its first key and
# gets the signal; it must die of it with nothing half-made left behind.
signal_run() {
  local name=$1 keyword=$2 sig=$3 log="$work/$1.log"
  rm -f "$work/fifo" && mkfifo "$work/fifo"
  (cd "$work/data" && exec "$program" "$keyword" <"$work/fifo" >"$log" 2>&1) &
  local pid=$!
  exec 7>"$work/fifo"
  sleep 0.2
  kill -s "$sig" "$pid"
  wait "$pid" 2>/dev/null
  local status=$?
  exec 7>&-
  local hidden
  hidden=$(find "$work/data" -name '.*' -type f | head -1)
  if [ "$status" -ne $((128 + $(kill -l "$sig"))) ] || grep -qE 'Sanitizer|runtime error' "$log" || [ -n "$hidden" ]; then
    echo "FAIL $name: exit status $status ${hidden:+, left $hidden}"
    cat "$log"
    failed=1
  else
    echo "ok   $name"
  fi
}

failure_texts='Databank Error|DOS Fehler|Sort_Error'
for keyword in EXPORT IMPORT DATEISORTIEREN INNEUEDATEISORTIEREN RESTOREINDEX LIMITEDTOUNLIMITEDFILES \
    UNLIMITEDTOLIMITEDFILES MAKENEWDATAFILE MASKEMODIFIZIEREN MASKEKOPIEREN EDITMASK TRANSFERFILEERSTELLEN \
    MAKECHARSET MODIFYCHARSET MAKEENVELOPE MODIFYENVELOPE /ENVELOPE; do
  # FatalExit after the whole command.
  command_data "$keyword"
  run "$keyword-end" "$keyword" ''
  # A full disk: the storage error exit or a run-time error.
  command_data "$keyword"
  run "$keyword-full-disk" "$keyword" '' 0
  if ! grep -qE "$failure_texts" "$work/$keyword-full-disk.log"; then
    echo "FAIL $keyword-full-disk: no failure on the last screen"
    failed=1
  fi
  # A data file that cannot be right: the storage error exit (the sorts
  # end with their own error).
  case $keyword in
    EXPORT | IMPORT | DATEISORTIEREN | INNEUEDATEISORTIEREN | RESTOREINDEX | LIMITEDTOUNLIMITEDFILES | UNLIMITEDTOLIMITEDFILES)
      command_data "$keyword"
      truncate -s $((32768 * 256)) "$work/data/ADRESSEN.DTA"
      run "$keyword-damaged" "$keyword" ''
      if ! grep -qE "$failure_texts" "$work/$keyword-damaged.log"; then
        echo "FAIL $keyword-damaged: no failure on the last screen"
        failed=1
      fi
      ;;
  esac
  # Termination signals while a dialogue waits.
  command_data "$keyword"
  signal_run "$keyword-sigterm" "$keyword" TERM
  signal_run "$keyword-sighup" "$keyword" HUP
done

# SIGTERM during a long import, now and then while a file is made: no
# hidden file is left, but for the import's journal, which the next run
# takes (it puts the data file back, or rebuilds the indexes) and removes.
fresh_data
for i in $(seq 1 4000); do printf 'Neu%d;Hans;;;;\r\n' "$i"; done >"$work/data/NEU.TXT"
for delay in 0.05 0.2 0.5 1; do
  command_keys IMPORT >"$work/keys"
  (cd "$work/data" && exec "$program" IMPORT <"$work/keys" >/dev/null 2>"$work/import-term.log") &
  pid=$!
  sleep "$delay"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ -e "$work/data/.ADRESSEN.DTA.kalvost-journal" ]; then
    (cd "$work/data" && "$program" IMPORT <"$work/keys" >/dev/null 2>>"$work/import-term.log")
  fi
  hidden=$(find "$work/data" -name '.*' -type f | head -1)
  if grep -qE 'Sanitizer|runtime error' "$work/import-term.log" || [ -n "$hidden" ]; then
    echo "FAIL import-sigterm-$delay: ${hidden:+left $hidden}"
    cat "$work/import-term.log"
    failed=1
  else
    echo "ok   import-sigterm-$delay"
  fi
done

exit $failed
