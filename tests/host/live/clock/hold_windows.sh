#!/usr/bin/env bash
# hold_windows.sh PMHOST.EXE DEMO_REPLAY.EXE MODULES WORK: the Windows build's pmhost.exe plays the
# demo on the device-free clock with its panels in Win32 windows, under Wine on a virtual X
# display of its own, while the pointer (xdotool) holds the windows the way a user does: the
# system's modal loops, which hold the program's user-interface thread for as long as they last.
#   - drag: a window dragged by its title bar for 10 s of a 14 s take. The take must be complete
#     and what the offline engine gives for the same patch (demo_replay.exe), nothing lost.
#   - menu: a window's system menu opened at the start of a 6 s run and left open. The run must
#     end on time all the same (without help it would wait for the menu to close).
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
"$here/scripts/wine-run" --prepare
# As scripts/wine-run-x sets the prefix up: no crash dialog, and windows that Wine frames itself
# (no window manager runs on the virtual display), title bars and system menus included.
"$here/scripts/wine-run" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null
"$here/scripts/wine-run" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null

# play NAME SECONDS: pmhost.exe plays the demo into $work/NAME in the background ($pmhost_job).
play() {
  WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$pmhost" play --demo --device none --seconds "$2" \
    --record "$work/$1" >"$work/$1.log" 2>&1 &
  pmhost_job=$!
}
# The X window of the Quadrel panel ("next"), once it is there (looked for every 0.2 s for up to
# 30 s: Wine starts slowly on a busy machine); empty if it never comes.
quadrel_window() {
  local attempt id
  for attempt in $(seq 150); do
    id=$(xdotool search --name '^next ' 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
}
# Whether pmhost.exe ended within SECONDS seconds.
ended_within() {
  local attempt
  for attempt in $(seq $(($1 * 5))); do
    kill -0 "$pmhost_job" 2>/dev/null || return 0
    sleep 0.2
  done
  return 1
}
failed=0
fail() { echo "hold_windows: $*"; failed=1; }

# The drag: pressed on the middle of the title bar, moved 5 px every 0.1 s, there and back.
play drag 14
window=$(quadrel_window)
if [ -z "$window" ]; then
  fail "drag: the panels' windows did not appear within 30 s"
else
  xdotool mousemove --window "$window" 80 8 mousedown 1
  for step in $(seq 100); do
    if [ $(((step / 10) % 2)) -eq 0 ]; then xdotool mousemove_relative 5 3; else xdotool mousemove_relative -- -5 -3; fi
    sleep 0.1
  done
  xdotool mouseup 1
fi
ended_within 30 || { fail "drag: the run did not end 30 s after the drag"; kill "$pmhost_job" 2>/dev/null || true; }
wait "$pmhost_job" || true
cat "$work/drag.log"
grep -q "played the seconds asked for" "$work/drag.log" || fail "drag: the run did not play its seconds"
! grep -q "lost\|played as silence" "$work/drag.log" || fail "drag: something was lost"
grep -q "played 672000 samples" "$work/drag.log" || fail "drag: the take is not 14 s at 48000 Hz"

# The menu: opened by a click of the right button on the title bar, and left open.
play menu 6
window=$(quadrel_window)
start=$SECONDS
if [ -z "$window" ]; then
  fail "menu: the panels' windows did not appear within 30 s"
else
  xdotool mousemove --window "$window" 80 8 click 3
fi
if ! ended_within 20; then
  fail "menu: the run of 6 s was still going 20 s after its windows appeared, with the menu open"
  # A click elsewhere closes the menu; the run ends then.
  xdotool mousemove 1000 700 click 1
fi
wait "$pmhost_job" || true
echo "menu: the run ended $((SECONDS - start)) s after its windows appeared"
cat "$work/menu.log"
grep -q "played the seconds asked for" "$work/menu.log" || fail "menu: the run did not play its seconds"

result=$failed
if [ "$failed" -eq 0 ]; then
  samples=$(sed -n 's/^played \([0-9]*\) samples.*/\1/p' "$work/drag.log")
  "$here/scripts/wine-run" "$replay" "$modules" "$work/drag" "$work/offline" "$samples" --unpressed || result=1
fi
wineserver -w || true
exit $result
