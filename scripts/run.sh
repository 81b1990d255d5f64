#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs them: the console processor on a
# sample flight.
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
