# Shared by the whole-program passes: a display of its own, the program started in fresh
# folders with the hooks on, and the waits and keys a script needs to drive it.
# Usage: . xvfb-lib.sh; every wait fails the pass after its deadline.

set -u
PASS_FACTOR=${KAV_TEST_TIME_FACTOR:-1}
PASS_TIMEOUT=$((30 * PASS_FACTOR))

fail() {
  echo "FAIL: $*" >&2
  if [ -n "${BOXLOG:-}" ] && [ -f "$BOXLOG" ]; then echo "--- box log" >&2; cat "$BOXLOG" >&2; fi
  if [ -n "${DUMP:-}" ] && [ -f "$DUMP" ]; then echo "--- last dump" >&2; head -c 4000 "$DUMP" >&2; fi
  exit 1
}

need() {
  local t
  for t in "$@"; do command -v "$t" >/dev/null 2>&1 || fail "$t is not installed"; done
}

# Waits until the command succeeds, polling every 100 ms.
wait_for() {
  local what=$1
  shift
  local end=$((SECONDS + PASS_TIMEOUT))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "timed out waiting for $what"
    sleep 0.1
  done
}

# A display of our own: Xvfb picks a free number and tells it through a pipe.
start_xvfb() {
  local size=${1:-1024x768x24}
  local dfile="$WORK/display"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3>"$dfile" 2>"$WORK/xvfb.log" &
  XVFB_PID=$!
  wait_for "the display" test -s "$dfile"
  export DISPLAY=":$(head -n 1 "$dfile")"
}

# Fresh folders for the program: its own folder with the scenario, drive C:, the hook files.
setup_folders() {
  export KAV2_APPDIR="$WORK/app/"
  export KAV2_DRIVE_C="$WORK/c"
  mkdir -p "$KAV2_APPDIR" "$KAV2_DRIVE_C"
  cp "$(dirname "$PROGRAM")/KAV2TDSP.OUT" "$KAV2_APPDIR"
  BOXLOG="$WORK/boxes.log"
  DUMP="$WORK/ui.dump"
  export KAV2_BOX_LOG="$BOXLOG" KAV2_UI_DUMP="$DUMP"
  export XDG_RUNTIME_DIR="$WORK/xdg-runtime" XDG_CONFIG_HOME="$WORK/xdg-config"
  mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
  unset QT_QPA_PLATFORM
}

start_program() {
  "$PROGRAM" "$@" >"$WORK/program.out" 2>&1 &
  PROGRAM_PID=$!
}

# The number of lines in the box log that equal the text (escaped as the hooks escape it).
box_count() {
  [ -f "$BOXLOG" ] || { echo 0; return; }
  grep -cxF -- "$1" "$BOXLOG" || true
}
box_at_least() { [ "$(box_count "$1")" -ge "$2" ]; }
wait_box() {
  local line=$1 count=${2:-1}
  wait_for "box '$line'" box_at_least "$line" "$count"
}

# The program has caught SIGUSR1 (bit 10 of its SigCgt mask), so a dump can be asked for.
usr1_caught() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$PROGRAM_PID/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (((0x$mask >> 9) & 1))
}

# Asks for a dump and waits for the new one.
dump() {
  wait_for "the SIGUSR1 handler" usr1_caught
  rm -f "$DUMP"
  kill -USR1 "$PROGRAM_PID"
  wait_for "the UI dump" test -s "$DUMP"
  wait_for "the dump's end" sh -c "tail -n 1 '$DUMP' | grep -qx end"
}

# A record of the dump by its leading fields (tab-separated), as an extended regular expression.
dump_has() { grep -qE -- "$1" "$DUMP"; }
expect_dump() { dump_has "$1" || fail "no dump record matching: $1"; }

# Focuses the newest visible window whose name matches, then sends keys to it.
focus() {
  local name=$1 w end
  w=$(xdotool search --sync --onlyvisible --name "$name" | tail -n 1)
  [ -n "$w" ] || fail "no window '$name'"
  end=$((SECONDS + 2))
  while [ "$(xdotool getwindowfocus 2>/dev/null)" != "$w" ] && [ $SECONDS -lt $end ]; do
    sleep 0.1
  done
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$w" ] || xdotool windowfocus --sync "$w"
  # Keys sent the moment a window maps lose their first characters.
  sleep 0.3
}
keys_to() {
  local name=$1
  shift
  focus "$name"
  xdotool key --delay 60 "$@"
}

# Ends the program with SIGTERM and checks its exit code.
terminate() {
  kill -TERM "$PROGRAM_PID"
  local end=$((SECONDS + PASS_TIMEOUT)) code
  while kill -0 "$PROGRAM_PID" 2>/dev/null; do
    [ $SECONDS -lt $end ] || fail "the program did not end after SIGTERM"
    sleep 0.1
  done
  wait "$PROGRAM_PID"
  code=$?
  PROGRAM_PID=
  [ "$code" = 0 ] || fail "exit code $code after SIGTERM"
}

cleanup() {
  [ -n "${PROGRAM_PID:-}" ] && kill -KILL "$PROGRAM_PID" 2>/dev/null
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null
  if [ -n "${WORK:-}" ] && [ -z "${KEEP_WORK:-}" ]; then rm -rf "$WORK"; fi
}
