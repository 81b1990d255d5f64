#!/usr/bin/env bash
# The live displays and the operator's dialogs while a flight records: the settings sheet, the
# gain dialog and the About box driven by keys, the pictures of the charts while running and
# after the stop, what the settings file and the flight's events then hold, and the sheet after
# a restart.
# Usage: display-pass.sh <KAV2WR4> <kavpr> <kav_png_colour>
PROGRAM=$(realpath "$1")
KAVPR=$(realpath "$2")
COLOUR=$(realpath "$3")
. "$(dirname "$0")/xvfb-lib.sh"
need Xvfb xdotool
WORK=$(mktemp -d)
trap cleanup EXIT

start_xvfb
setup_folders
CHARTS="$WORK/charts"
export KAV2_CHART_DUMP="$CHARTS"

# The first start creates the settings file; the second starts acquisition by itself.
KAV2_BOX_AUTO=1 start_program
wait_for "the settings file" test -s "$KAV2_APPDIR/KAV2T.INI"
dump
terminate
sed -i 's/^AutoRunDSP=0/AutoRunDSP=1/' "$KAV2_APPDIR/KAV2T.INI"
rm -f "$BOXLOG"
start_program
keys_to '^KAV2 - Flight Number$' Return
running() { dump && dump_has $'^control\t145\t1012\t.*KAV2 Running\\.'; }
wait_for "acquisition running" running
expect_dump $'^title\tKAV2T - '

# The settings sheet: the folder cannot change while recording; interval 15, airspeed 200.
keys_to '^KAV2T' F8
focus '^General Settings$'
dump
expect_dump $'^control\t107\t1045\tedit\t0\t'
xdotool key --delay 60 ctrl+a
xdotool type --delay 40 -- 15
xdotool key --delay 60 Tab Tab ctrl+a
xdotool type --delay 40 -- 200
xdotool key --delay 60 Return
closed() { dump && ! dump_has $'^window\tsheet\t[^\t]*\t1\t1$'; }
wait_for "the sheet to close" closed

# The detector gain through the menu.
keys_to '^KAV2T' alt+k
wait_for "the menu" sh -c "kill -USR1 $PROGRAM_PID; sleep 0.3; grep -q '^window	menu' '$DUMP'"
xdotool key --delay 60 g
focus '^Set Detector Gain$'
xdotool key --delay 60 ctrl+a
xdotool type --delay 40 -- 200
xdotool key --delay 60 Return
gain_logged() { dump && dump_has $'^control\t145\t1012\t.*PMT Gain set to 200'; }
wait_for "the gain line" gain_logged
grep -q 'PMT Gain set to 200' "$KAV2_APPDIR/KAV2TWR4.log" || fail "the log file lacks the gain"

# The About box names the board and the probe.
keys_to '^KAV2T' alt+h
sleep 0.5
xdotool key --delay 60 a
focus '^About KAV2W$'
dump
expect_dump $'^control\t147\t1067\t[a-z]*\t[01]\t[-01]\t1\t[0-9]*\t[0-9]*\t[0-9]*\t[0-9]*\tM62$'
expect_dump $'^control\t147\t1131\t[a-z]*\t[01]\t[-01]\t1\t[0-9]*\t[0-9]*\t[0-9]*\t[0-9]*\tKAV2T$'
xdotool key --delay 60 Return

# While running the detector and history pictures change and the temperatures show teal bars.
wait_for "the pictures" test -s "$CHARTS/1028.png"
cp "$CHARTS/1027.png" "$WORK/1027-a.png"
cp "$CHARTS/1028.png" "$WORK/1028-a.png"
sleep 2
cmp -s "$CHARTS/1027.png" "$WORK/1027-a.png" && fail "1027.png did not change while running"
cmp -s "$CHARTS/1028.png" "$WORK/1028-a.png" && fail "1028.png did not change while running"
[ "$("$COLOUR" "$CHARTS/1021.png" 008080)" -gt 0 ] || fail "1021.png shows no #008080 bars"

# KAV2T -> Stop data acquisition: the pictures show "No Data" and nothing teal.
keys_to '^KAV2T' alt+k
sleep 0.5
xdotool key --delay 60 s
stopped() { dump && dump_has $'^title\tKAV2T$'; }
wait_for "the stop" stopped
sleep 1.5
for id in 1021 1027 1028; do
  [ "$("$COLOUR" "$CHARTS/$id.png" 008080)" -eq 0 ] || fail "$id.png still shows #008080"
  [ "$("$COLOUR" "$CHARTS/$id.png" 5C5C5C)" -gt 0 ] || fail "$id.png shows no No Data text"
done

# The settings file holds what the sheet wrote, with the comments of its lines.
grep -qE '^NewFileInterval=15 +;' "$KAV2_APPDIR/KAV2T.INI" || fail "NewFileInterval is not 15"
grep -qE '^AircraftSpeed=200 +;' "$KAV2_APPDIR/KAV2T.INI" || fail "AircraftSpeed is not 200"

# The flight's report lists the operator's airspeed and the gain change.
first=$(ls "$KAV2_DRIVE_C"/KAV2T/Data/*-001.krd | head -n 1)
flight=${first%-001.krd}
"$KAVPR" "$flight" /prep </dev/null >"$WORK/kavpr.out" 2>&1 || fail "kavpr /prep failed"
report=$(ls "$flight".rep.*.htm | head -n 1)
grep -q 'Airspeed entered by the operator' "$report" || fail "no airspeed event in the report"
grep -q 'Detector gain changed' "$report" || fail "no gain event in the report"

# After a restart the Data page shows what was written.
terminate
sed -i 's/^AutoRunDSP=1/AutoRunDSP=0/' "$KAV2_APPDIR/KAV2T.INI"
start_program
keys_to '^KAV2T$' F8
focus '^General Settings$'
dump
expect_dump $'^control\t107\t1046\tedit\t1\t-\t1\t[0-9]*\t[0-9]*\t[0-9]*\t[0-9]*\t15$'
expect_dump $'^control\t107\t1064\tedit\t1\t-\t1\t[0-9]*\t[0-9]*\t[0-9]*\t[0-9]*\t200$'
xdotool key --delay 60 Escape
terminate
echo "display pass: ok"
