#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs them: the console processor on a
# sample flight, and on a flight recorded from the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
. scripts/env.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin
echo "Built into $bin:"
ls "$bin"

# The console processor on a small sample flight written by the project's own file writer: its
# information, then the detector CSV of the whole flight, the MATLAB CSV of a time range and the
# diagnostic CSV of its second file, and the HTML flight report (open the .htm file in a web
# browser). Exports never overwrite, so the sample is made afresh.
sample=build/default/sample
rm -rf "$sample"
flight=$(build/default/tests/kav_sample_flight "$sample")
for args in "" "/pdet" "/pcsv /s14:32:02 /e14:33:02.100 /f" "/pdia /sf2" "/prep"; do
  echo
  echo "\$ kavpr \"$flight\" $args"
  # shellcheck disable=SC2086
  "$bin/kavpr" "$flight" $args </dev/null
done
for out in "$sample"/*.csv; do
  echo
  echo "== $out (first lines)"
  head -n 4 "$out" | cut -c1-120
done

# A short flight recorded from the simulated board as the desktop program records one (the
# settings file, the engine, the recorder with one rotation of its file), then the console
# processor on it: its information, then the detector CSV of the whole flight. The recorder
# never overwrites a flight, so the folder is made afresh.
recorded=build/default/recorded
rm -rf "$recorded"
echo
echo "\$ kav_record_flight $recorded 3"
summary=$(build/default/tests/kav_record_flight "$recorded" 3)
echo "$summary"
recflight=$(tail -n 1 <<<"$summary")
for args in "" "/pdet"; do
  echo
  echo "\$ kavpr \"$recflight\" $args"
  # shellcheck disable=SC2086
  "$bin/kavpr" "$recflight" $args </dev/null
done
for out in "$recorded"/*.csv; do
  echo
  echo "== $out (first lines)"
  head -n 4 "$out" | cut -c1-120
done

# The desktop program's first start, driven by keys on a display of its own: the settings file
# is created, the acquisition form and both menus show, and SIGTERM ends it.
if command -v xvfb-run >/dev/null 2>&1; then
  echo
  echo "\$ tests/gui/scripts/startup-pass.sh $bin/KAV2WR4"
  bash tests/gui/scripts/startup-pass.sh "$bin/KAV2WR4"
fi

# A flight recording on the simulated board while the settings sheet, the gain dialog and the
# About box are driven by keys, and the live charts checked while running and after the stop.
if command -v xvfb-run >/dev/null 2>&1; then
  echo
  echo "\$ tests/gui/scripts/display-pass.sh"
  bash tests/gui/scripts/display-pass.sh "$bin/KAV2WR4" "$bin/kavpr" build/default/tests/kav_png_colour
fi
