#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# With CI=true the build treats warnings as errors.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
. scripts/env.sh
cmake --preset "$KAV_PRESET" >/dev/null
cmake --build --preset "$KAV_PRESET"
ctest --preset "$KAV_PRESET" -j"$(nproc)" --timeout 300
