#!/usr/bin/env bash
# Installs the Debian packages the build needs, only when one is missing.
# Usage: scripts/deps.sh [run]   ("run" adds what only the running programs need)
set -euo pipefail

required=(g++ cmake ninja-build pkg-config googletest libgtest-dev libbenchmark-dev
          qt6-base-dev fonts-liberation fonts-wine fonts-dejavu-core
          xvfb xauth xdotool)
optional=(ccache)
# The report's render test needs a browser; only where there is room for one.
free_kb=$(df -Pk . | awk 'NR==2 {print $4}')
if [ "${free_kb:-0}" -ge 1048576 ]; then
  optional+=(chromium)
else
  echo "skipped: report render test needs chromium (less than 1 GB free)"
fi
if [ "${1:-}" = run ]; then
  optional+=(xdg-utils)
fi

missing() {
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

updated=no
install() {
  if [ "$updated" = no ]; then
    as_root apt-get update -q >/dev/null || true
    updated=yes
  fi
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -q --no-install-recommends "$@"
}

need=$(missing "${required[@]}")
if [ -n "$need" ]; then
  # shellcheck disable=SC2086
  install $need >/dev/null || true
  still=$(missing "${required[@]}")
  if [ -n "$still" ]; then
    echo "error: required packages could not be installed: $still" >&2
    exit 1
  fi
fi

want=$(missing "${optional[@]}")
for p in $want; do
  install "$p" >/dev/null 2>&1 || echo "skipped: $p could not be installed (optional)"
done
if [ "$updated" = yes ]; then as_root apt-get clean || true; fi
exit 0
