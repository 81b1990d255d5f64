# Sourced by the scripts: compiler cache outside the source tree, the preset to use.
if command -v ccache >/dev/null 2>&1; then
  export KAV_CCACHE=ccache
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kav2-ccache}"
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-2G}"
else
  export KAV_CCACHE=
fi
if [ "${CI:-}" = true ]; then KAV_PRESET=ci; else KAV_PRESET=default; fi
export KAV_PRESET
