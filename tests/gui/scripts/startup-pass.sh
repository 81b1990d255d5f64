#!/usr/bin/env bash
# The program's first start on a display of its own, driven by keys: no settings file, so the
# exclamation box and the question; the answers create the file; the frame shows the acquisition
# form and menu; F3 switches to the processing menu; SIGTERM ends it with exit code 0.
# Usage: startup-pass.sh <KAV2WR4>
PROGRAM=$(realpath "$1")
. "$(dirname "$0")/xvfb-lib.sh"
need Xvfb xdotool
WORK=$(mktemp -d)
trap cleanup EXIT

start_xvfb
setup_folders
start_program

wait_box 'ORB3|warning|Reading the settings file KAV2T.INI failed.\nCould not open file.\nCheck that it is in the working directory.'
keys_to '^ORB3$' Return
wait_box 'ORB3|question|Create default settings file ?'
keys_to '^ORB3$' y
wait_for "the settings file" test -s "$KAV2_APPDIR/KAV2T.INI"

dump
expect_dump $'^title\tKAV2T$'
expect_dump $'^window\tframe\tKAV2T\t0\t1$'
for id in 1012 1015 1016 1017 1019 1020 1021 1022 1023 1024 1025 1026 1027 1028 1037 1041 1042 1044 1082; do
  expect_dump $'^control\t145\t'"$id"$'\t'
done
expect_dump $'^menu\t&File\t32865\t1\t0\tPost P&rocessing\\\\tF3$'
expect_dump $'^menu\t&KAV2T\t32795\t1\t0\tStart data acquisition$'
expect_dump $'^menu\t&Display/History Chart Settings\t32819\t0\t0\t0 - 10,000$'
dump_has $'^box\t' && fail "a box is still open"
grep -q 'Creating default INI settings file.' "$KAV2_APPDIR/KAV2TWR4.log" || fail "the log file lacks the creation"

keys_to '^KAV2T$' F3
dump
expect_dump $'^menu\t&File\t32845\t1\t0\t&Close\\\\tF4$'
dump_has $'^menu\t&File\t32865\t' && fail "the acquisition menu is still on the frame"

terminate
echo "startup pass: ok"

# SIGTERM while start-up's box waits for its answer: the box closes as with OK, start-up goes
# on, and the program ends with exit code 0 from its message loop.
rm -rf "$WORK/app" "$BOXLOG"
setup_folders
start_program
wait_box 'ORB3|warning|Reading the settings file KAV2T.INI failed.\nCould not open file.\nCheck that it is in the working directory.'
terminate
# Closed as with No: no settings file was made.
[ -e "$KAV2_APPDIR/KAV2T.INI" ] && fail "a settings file was created after SIGTERM"
echo "startup pass, ended while a box waits: ok"
