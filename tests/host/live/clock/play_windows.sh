#!/usr/bin/env bash
# play_windows.sh PMHOST.EXE DEMO_REPLAY.EXE MODULES WORK: the Windows build's pmhost.exe plays the
# demo on the device-free clock with its panels in Win32 windows, under Wine on a virtual X
# display of its own (Xvfb), and the pointer (xdotool) presses a key, the route button, and the
# key again. The take must be what the offline engine gives for the same presses at the samples
# they reached the processors (demo_replay.exe), with nothing allocated in the callback.
#
# Like scripts/wine-run-x, it runs in that script's Wine prefix, one at a time (a lock), and waits
# the Wine session out before the display goes away.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)
export WINEPREFIX=${WINEPREFIX_X:-$here/build/wineprefix-x}
if [ "${1:-}" != "--on-display" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec flock -o "$WINEPREFIX.run.lock" xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display "$@"
fi
shift
pmhost=$1 replay=$2 modules=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
# Wine itself, not scripts/wine-run, whose output comes only at the end; the prefix made ready
# first.
"$here/scripts/wine-run" --prepare
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$pmhost" play --demo --device none --seconds 12 \
  --record "$work/live" >"$work/pmhost.log" 2>&1 &
pmhost_job=$!

# A short press at (x, y) of the first window whose name matches. xdotool now and then cannot
# open a display that a busy Xvfb is slow to answer: it tries again (a press that went twice is
# still replayed as it reached the processors).
press() {
  local attempt
  for attempt in 1 2 3; do
    timeout 20 xdotool search --sync --name "$1" mousemove --window %1 "$2" "$3" sleep 0.1 mousedown 1 \
      sleep 0.3 mouseup 1 sleep 0.3 && return 0
    sleep 0.2
  done
  return 1
}
# Whether the last panel's window is there yet, looked for every 0.2 s for up to 10 s.
appeared() {
  local attempt
  for attempt in $(seq 50); do
    [ -n "$(xdotool search --name '^next ' 2>/dev/null | head -n 1)" ] && return 0
    sleep 0.2
  done
  return 1
}
failed=0
if appeared; then
  { press '^keyC ' 35 35 && press '^next ' 80 30 && press '^keyC ' 35 35; } \
    || { echo "the pointer could not press the panels' windows"; failed=1; }
else
  echo "the panels' windows did not appear within 10 s"
  failed=1
fi
wait "$pmhost_job" || true
status=0
grep -q "played the seconds asked for" "$work/pmhost.log" || status=1
cat "$work/pmhost.log"
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
  wineserver -w || true
  exit 1
fi
grep -q "Ctrl-C, or closing the last panel window, stops." "$work/pmhost.log" || { echo "no panel windows"; exit 1; }
grep -q "  0 heap allocations in the process callback" "$work/pmhost.log" || { echo "allocations in the callback"; exit 1; }
samples=$(sed -n 's/^played \([0-9]*\) samples.*/\1/p' "$work/pmhost.log")
result=0
"$here/scripts/wine-run" "$replay" "$modules" "$work/live" "$work/offline" "$samples" || result=$?
wineserver -w || true
exit $result
