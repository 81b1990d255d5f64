#!/usr/bin/env bash
# A flight recorded by the whole program on a display of its own: the first start creates the
# settings file (boxes answered automatically); [Startup] AutoRunDSP=1 is set in it; the second
# start begins acquisition by itself, Return takes the proposed flight name, the title and the
# log window show the running flight; after a few seconds of recording SIGTERM ends the program,
# whose last file then ends in a footer that marks it last; kavpr reads the flight without error
# and writes its particles with /pdet.
# Usage: acquisition-pass.sh <KAV2WR4>   (kavpr is taken from the same folder)
PROGRAM=$(realpath "$1")
KAVPR="$(dirname "$PROGRAM")/kavpr"
. "$(dirname "$0")/xvfb-lib.sh"
need Xvfb xdotool od
[ -x "$KAVPR" ] || fail "no kavpr beside $PROGRAM"
WORK=$(mktemp -d)
trap cleanup EXIT
RECORD_SECONDS=${KAV_PASS_RECORD_SECONDS:-5}

start_xvfb
setup_folders
INI="$KAV2_APPDIR/KAV2T.INI"
LOG="$KAV2_APPDIR/KAV2TWR4.log"

# First start: OK to the missing settings file, Yes to creating it.
KAV2_BOX_AUTO=1 start_program
wait_for "the settings file" test -s "$INI"
wait_box 'ORB3|question|Create default settings file ?'
terminate

grep -q '^AutoRunDSP=0' "$INI" || fail "the settings file has no AutoRunDSP=0 line"
sed -i 's/^AutoRunDSP=0/AutoRunDSP=1/' "$INI"

# Second start: acquisition starts alone and asks for the flight's name.
start_program
keys_to '^KAV2 - Flight Number$' Return
wait_for "the flight to start" grep -q 'KAV2 Running\.' "$LOG"
dump
flight=$(awk -F '\t' '$1 == "title" { sub(/^KAV2T - /, "", $2); print $2 }' "$DUMP")
[ -n "$flight" ] || fail "no flight name in the title"
expect_dump $'^title\tKAV2T - '"$flight"'$'
grep -E $'^control\t145\t1012\t' "$DUMP" | grep -q 'KAV2 Running\.' ||
  fail "the log window lacks the line 'KAV2 Running.'"
grep -qF -- "--- START OF FLIGHT: $flight ---" "$LOG" || fail "the log file lacks the flight's start"
dump_has $'^box\t' && fail "a box is open while recording"

data="$KAV2_DRIVE_C/KAV2T/Data"
sleep "$RECORD_SECONDS"
terminate

# The last file of the flight ends in its footer, marked as the last file.
last=$(find "$data" -maxdepth 1 -name "$flight-*.krd" | sort | tail -n 1)
[ -n "$last" ] || fail "no raw-data file of $flight in $data"
size=$(stat -c %s "$last")
[ "$size" -gt 284 ] || fail "$last is too short for a footer"
footer=$(od -An -tx4 -j $((size - 284)) -N 8 "$last" | tr -s ' ')
[ "$footer" = " ffffffff 00000001" ] || fail "the footer of $last is '$footer', not a last footer"

# kavpr reads the flight without error and writes its particles.
"$KAVPR" "$data/$flight" </dev/null >"$WORK/kavpr-info.txt" 2>&1 || fail "kavpr failed on the flight"
grep -q 'KAV2PR Error' "$WORK/kavpr-info.txt" && fail "kavpr: $(cat "$WORK/kavpr-info.txt")"
"$KAVPR" "$data/$flight" /pdet </dev/null >"$WORK/kavpr-pdet.txt" 2>&1 || fail "kavpr /pdet failed"
grep -q 'KAV2PR Error' "$WORK/kavpr-pdet.txt" && fail "kavpr /pdet: $(cat "$WORK/kavpr-pdet.txt")"
csv=$(find "$data" -maxdepth 1 -name "$flight.det.*.csv" | head -n 1)
[ -n "$csv" ] || fail "kavpr /pdet wrote no detector CSV: $(cat "$WORK/kavpr-pdet.txt")"
[ "$(wc -l <"$csv")" -gt 2 ] || fail "the detector CSV holds no particles"

echo "acquisition pass: ok ($flight, $(find "$data" -maxdepth 1 -name "$flight-*.krd" | wc -l) file(s), $(($(wc -l <"$csv") - 1)) CSV lines)"
