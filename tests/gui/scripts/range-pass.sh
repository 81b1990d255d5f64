#!/usr/bin/env bash
# The processing view's range selection and exports on a display of its own: a flight with data
# saving off for 10 s in its middle, opened from the file dialog; a range typed into the two time
# edits and zoomed; both CSV exports and the report, each answered in its summary box; All
# returns to the whole flight with the zoomed range selected; the history charts show the
# saving gap and the particle mark.
# Usage: range-pass.sh <KAV2WR4> <kavpr> <kav_gap_flight> <kav_chart_colours>
PROGRAM=$(realpath "$1")
KAVPR=$(realpath "$2")
GAPFLIGHT=$(realpath "$3")
COLOURS=$(realpath "$4")
. "$(dirname "$0")/xvfb-lib.sh"
need Xvfb xdotool
WORK=$(mktemp -d)
trap cleanup EXIT

start_xvfb
setup_folders
export KAV2_CHART_DUMP="$WORK/charts"
mkdir -p "$KAV2_CHART_DUMP"

DATA="$KAV2_DRIVE_C/KAV2T/Data"
FLIGHT_PATH=$("$GAPFLIGHT" "$DATA") || fail "the flight could not be written"
FLIGHT=$(basename "$FLIGHT_PATH")

# kavpr over 14:32:05 to 14:32:17, on a copy of the flight: the rows and the counts to expect.
COPY="$WORK/copy"
mkdir -p "$COPY"
cp "$DATA/$FLIGHT"-*.krd "$COPY/"
rows() { sed -n '/^Time,/,$p' "$1" | tail -n +2 | tr -d '\r' | grep -v '^$'; }
for p in csv dia; do
  (cd "$WORK" && "$KAVPR" "$COPY/$FLIGHT" /p$p '/s14:32:05' '/e14:32:17' >"$WORK/kavpr-$p.out") ||
    fail "kavpr /p$p failed"
done
rows "$COPY/$FLIGHT.csv.01.csv" >"$WORK/expected-csv"
rows "$COPY/$FLIGHT.dg.01.csv" >"$WORK/expected-dg"
# Every particle that is not forced, by its time of day, for the step after All.
(cd "$WORK" && "$KAVPR" "$COPY/$FLIGHT" /pcsv >/dev/null) || fail "kavpr /pcsv failed"
rows "$COPY/$FLIGHT.csv.02.csv" | cut -d, -f1 | cut -c12-23 >"$WORK/all-times"
COUNT=$(wc -l <"$WORK/expected-csv")
FORCED=$(sed -n 's/.*(forced: \([0-9]*\).*/\1/p' "$WORK/kavpr-csv.out" | head -n 1)
[ "$COUNT" -gt 0 ] && [ -n "$FORCED" ] || fail "kavpr wrote no rows"

# A control's place from the dump: x y w h.
place() { awk -F'\t' -v id="$1" '$1 == "control" && $2 == "141" && $3 == id {print $8, $9, $10, $11}' "$DUMP"; }
click_at() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
click_control() {
  dump
  local x y w h
  read -r x y w h <<<"$(place "$1")"
  [ -n "$h" ] || fail "control $1 is not in the dump"
  click_at $((x + w / 2)) $((y + h / 2))
}
# Clicks a time edit two pixels inside its right edge, clears its 12 characters and types.
type_time() {
  dump
  local x y w h
  read -r x y w h <<<"$(place "$1")"
  click_at $((x + w - 3)) $((y + h / 2))
  xdotool key --delay 40 $(printf 'BackSpace %.0s' $(seq 12))
  xdotool type --delay 40 -- "$2"
  xdotool key --delay 60 Tab
}
summary() {
  printf 'ORB3|information|               Data output to file.\\n    Description : %s\\n       Output to: %s\\n       Data type: %s\\n     Start Time : %s\\n       End Time : %s\\n%s' "$@"
}
counts=" Particle Count: $COUNT (forced: $FORCED)\\n   Missing Data: 0 particles"

start_program
wait_box 'ORB3|warning|Reading the settings file KAV2T.INI failed.\nCould not open file.\nCheck that it is in the working directory.'
keys_to '^ORB3$' Return
wait_box 'ORB3|question|Create default settings file ?'
keys_to '^ORB3$' y
wait_for "the settings file" test -s "$KAV2_APPDIR/KAV2T.INI"
keys_to '^KAV2T$' F3
dump
keys_to '^KAV2T$' ctrl+o
focus '^Open$'
xdotool type --delay 40 -- "$DATA/$FLIGHT-001.krd"
xdotool key --delay 60 Return
end=$((SECONDS + PASS_TIMEOUT))
until dump && dump_has $'^control\t141\t1084\tgroup\t.*\tFlight: '"$FLIGHT"'$'; do
  [ $SECONDS -lt $end ] || fail "the flight is not shown as open"
  sleep 0.2
done

# The range: 5 s after the history's start, for 12 s; then Zoom.
focus "^KAV2T - "
type_time 1126 5
type_time 1127 12
dump
expect_dump $'^control\t141\t1126\tedit\t1\t-\t1\t.*\t14:32:05.000$'
expect_dump $'^control\t141\t1127\tedit\t1\t-\t1\t.*\t14:32:17.000$'
keys_to "^KAV2T - " Insert
dump
expect_dump $'^control\t141\t1116\tslider\t1\t-\t1\t.*\t12000 0 12000$'
# The particle shown: the zoom's first, which the exports leave shown.
SHOWN=$(awk -F'\t' '$1 == "control" && $2 == "141" && $3 == "1082" {print $12}' "$DUMP")
AFTER=$(grep -A1 -xF -- "$SHOWN" "$WORK/all-times" | sed -n 2p)
[ -n "$AFTER" ] || fail "no particle after '$SHOWN' in kavpr's rows"

# Export, Export with "CSV (Diagnostic)", Report: each with its summary box.
click_control 1120
line=$(summary "" "$DATA/$FLIGHT.csv.01.csv" CSV 14:32:05.000 14:32:17.000 "$counts")
wait_box "$line"
keys_to '^ORB3$' Return
click_control 1125
xdotool key --delay 200 Down Return
sleep 0.3
dump
expect_dump $'^control\t141\t1125\tcombo\t1\t-\t1\t.*\tCSV \\(Diagnostic\\)'
click_control 1120
line=$(summary "" "$DATA/$FLIGHT.dg.01.csv" CSV 14:32:05.000 14:32:17.000 "$counts")
wait_box "$line"
keys_to '^ORB3$' Return
click_control 1121
line=$(summary "Extended information about data  and files." "$DATA/$FLIGHT.rep.01.htm" HTML \
  14:32:00.000 14:32:40.000 "")
wait_box "$line"
keys_to '^ORB3$' Return
[ "$(grep -c '^ORB3|information|' "$BOXLOG")" = 3 ] || fail "not three information boxes"

[ -s "$DATA/$FLIGHT.rep.01.htm" ] || fail "no report"
rows "$DATA/$FLIGHT.csv.01.csv" | cmp -s - "$WORK/expected-csv" || fail "the CSV rows differ from kavpr's"
rows "$DATA/$FLIGHT.dg.01.csv" | cmp -s - "$WORK/expected-dg" || fail "the diagnostic rows differ from kavpr's"

# All: the whole flight with the zoomed range; Right shows the particle after the one shown.
keys_to "^KAV2T - " Delete
dump
expect_dump $'^control\t141\t1115\tslider\t1\t-\t1\t.*\t5000 0 40000$'
expect_dump $'^control\t141\t1116\tslider\t1\t-\t1\t.*\t17000 0 40000$'
expect_dump $'^control\t141\t1082\tedit\t1\t-\t1\t.*\t'"$SHOWN"'$'
keys_to "^KAV2T - " Right
dump
expect_dump $'^control\t141\t1082\tedit\t1\t-\t1\t.*\t'"$AFTER"'$'

# The history charts: the saving gap between its marks, and the particle mark.
for id in 1109 1112; do
  wait_for "chart $id" test -s "$KAV2_CHART_DUMP/$id.png"
  "$COLOURS" "$KAV2_CHART_DUMP/$id.png" || fail "chart $id lacks the zone or the particle mark"
done
terminate
echo "range pass: ok"
