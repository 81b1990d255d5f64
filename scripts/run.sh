#!/usr/bin/env bash
# Installs what is missing, builds the programs and runs them: the console processor on a
# sample flight recorded from the simulated board.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
. scripts/env.sh
cmake --preset default >/dev/null
cmake --build --preset default
bin=build/default/bin
echo "Built into $bin:"
ls "$bin"
