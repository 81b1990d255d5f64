#!/usr/bin/env bash
# Processing mode on a display of its own, driven by keys: a flight recorded from the simulated
# board into the data folder of drive C:, opened with F3 and Ctrl+O in the file dialog; Home and
# Right under "Ignore Forced", End and Left show the particles that kavpr writes first and last;
# the low-disk box of the status tick is answered; F4 returns to the acquisition view. Then the
# same flight named on the command line, also from a folder whose name holds a '-'.
# Usage: processing-pass.sh <KAV2WR4> <kavpr> <kav_record_flight>
PROGRAM=$(realpath "$1")
KAVPR=$(realpath "$2")
RECORDER=$(realpath "$3")
. "$(dirname "$0")/xvfb-lib.sh"
need Xvfb xdotool
WORK=$(mktemp -d)
trap cleanup EXIT

start_xvfb
setup_folders
export KAV2_DISK_FILE="$WORK/disk"
echo "50000 100000" >"$KAV2_DISK_FILE"

# The flight: 8 s from the simulated board, in the data folder the file dialog starts in.
DATA="$KAV2_DRIVE_C/KAV2T/Data"
mkdir -p "$DATA"
FLIGHT_PATH=$("$RECORDER" "$DATA/" 8 | tail -n 1) || fail "the flight could not be recorded"
FLIGHT=$(basename "$FLIGHT_PATH")
[ -s "$DATA/$FLIGHT-001.krd" ] || fail "no first file of $FLIGHT in $DATA"

# What kavpr writes for it: the time of day of each data row (forced particles left out).
(cd "$WORK" && "$KAVPR" "$FLIGHT_PATH" /pcsv >"$WORK/kavpr.out") || fail "kavpr failed"
CSV="$DATA/$FLIGHT.csv.01.csv"
[ -s "$CSV" ] || fail "kavpr wrote no $CSV"
mapfile -t TIMES < <(sed -n '/^Time,/,$p' "$CSV" | tail -n +2 | cut -d, -f1 | cut -c12-23)
[ "${#TIMES[@]}" -ge 7 ] || fail "kavpr wrote ${#TIMES[@]} rows"
rm -f "$CSV"

# The time shown in field 1082 of the processing form.
shown_time() { awk -F'\t' '$1 == "control" && $2 == "141" && $3 == "1082" {print $12}' "$DUMP"; }
expect_time() {
  dump
  local got
  got=$(shown_time)
  [ "$got" = "$1" ] || fail "after $2: field 1082 shows '$got', kavpr wrote '$1'"
}
# The dump shows the flight open at a particle, Next enabled.
expect_flight_open() {
  local end=$((SECONDS + PASS_TIMEOUT))
  until dump && dump_has $'^control\t141\t1084\tgroup\t[01]\t-\t1\t[0-9-]+\t[0-9-]+\t[0-9]+\t[0-9]+\tFlight: '"$FLIGHT"'$'; do
    [ $SECONDS -lt $end ] || fail "the flight is not shown as open"
    sleep 0.2
  done
  expect_dump $'^control\t141\t1096\tbutton\t1\t'
  [[ "$(shown_time)" =~ ^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}$ ]] || fail "no time in 1082"
}

# ---- the file dialog
start_program
wait_box 'ORB3|warning|Reading the settings file KAV2T.INI failed.\nCould not open file.\nCheck that it is in the working directory.'
keys_to '^ORB3$' Return
wait_box 'ORB3|question|Create default settings file ?'
keys_to '^ORB3$' y
wait_for "the settings file" test -s "$KAV2_APPDIR/KAV2T.INI"

keys_to '^KAV2T$' F3
dump
expect_dump $'^menu\t&File\t32862\t1\t0\t&Open Flight Data ...\\\\tCtrl\\+O, F2$'
keys_to '^KAV2T$' ctrl+o
focus '^Open$'
xdotool type --delay 40 -- "$DATA/$FLIGHT-001.krd"
xdotool key --delay 60 Return
expect_flight_open
expect_dump $'^title\tKAV2T - '"$FLIGHT"'$'

# Home and four times Right: the first five particles that are not forced.
keys_to "^KAV2T - " Home
expect_time "${TIMES[0]}" Home
for i in 1 2 3 4; do
  keys_to "^KAV2T - " Right
  expect_time "${TIMES[$i]}" "Right $i"
done
# End and Left: the last two.
n=${#TIMES[@]}
keys_to "^KAV2T - " End
expect_time "${TIMES[$((n - 1))]}" End
keys_to "^KAV2T - " Left
expect_time "${TIMES[$((n - 2))]}" "End, Left"
dump_has $'^box\t' && fail "a box is open"

# The status tick runs in processing mode too: low disk space shows its box within 3 s.
echo "150 50000" >"$KAV2_DISK_FILE"
LOW='ORB3|warning|Disk space is getting low. Data-saving has been disabled.\n\nTo re-enable data-saving, stop acquisition if it is running and clear\nsome disk space then re-start acquisition.'
end=$((SECONDS + 3 * PASS_FACTOR + 1))
until box_at_least "$LOW" 1; do
  [ $SECONDS -lt $end ] || fail "no low-disk box within 3 s"
  sleep 0.1
done
keys_to '^ORB3$' Return
dump
dump_has $'^box\t' && fail "the low-disk box is still open"
echo "50000 100000" >"$KAV2_DISK_FILE"

# F4: back to the acquisition view and its menu.
keys_to "^KAV2T - " F4
dump
expect_dump $'^title\tKAV2T$'
expect_dump $'^menu\t&File\t32865\t1\t0\tPost P&rocessing\\\\tF3$'
terminate

# ---- the command line, from the data folder and from a folder holding '-'
DASHED="$WORK/kav2-flights"
mkdir -p "$DASHED"
cp "$DATA/$FLIGHT"-*.krd "$DASHED/"
for named in "$DATA/$FLIGHT-001.krd" "$DASHED/$FLIGHT-001.krd" "$DASHED/$FLIGHT"; do
  start_program "$named"
  expect_flight_open
  dump_has $'^box\t' && fail "a box is open after opening $named"
  keys_to "^KAV2T - " Home
  expect_time "${TIMES[0]}" "Home after opening $named"
  terminate
done
[ "$(wc -l <"$BOXLOG")" -eq 3 ] || fail "boxes beyond the settings file's and the low-disk one"
echo "processing pass: ok"
