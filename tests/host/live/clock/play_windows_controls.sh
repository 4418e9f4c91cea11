#!/usr/bin/env bash
# play_windows_controls.sh PMHOST.EXE CONTROL_PROBE.EXE DC_MODULES WORK: the Windows build's
# pmhost.exe plays the test's DC source (DcLow of DC_MODULES) on the device-free clock with
# --controls, under Wine on a virtual X display of its own (Xvfb), and the pointer (xdotool)
# presses the control window's gain slider three quarters along, types "ab" into its label field
# (Enter sends it), presses its enabled toggle, and once the toggle's value is in the take's event
# log, closes the window (Alt+F4), which ends the run.
# control_probe.exe says where those lie (the layout the window draws) and judges the take: the
# values for those places reached the processor "from":"controls", and it played them.
#
# Like play_windows.sh, it runs in scripts/wine-run-x's Wine prefix, one at a time (a lock), and
# waits the Wine session out before the display goes away.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../.." && pwd)
export WINEPREFIX=${WINEPREFIX_X:-$here/build/wineprefix-x}
if [ "${1:-}" != "--on-display" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec flock -o "$WINEPREFIX.run.lock" xvfb-run -a -s "-screen 0 1280x800x24" "$0" --on-display "$@"
fi
shift
pmhost=$1 probe=$2 modules=$3 work=$4
rm -rf "$work"
mkdir -p "$work"
cp "$modules/DcLow.pmx" "$work/Dc.pmx"
cp "$modules/DcLow.xml" "$work/Dc.xml"
cat >"$work/dc.toml" <<'PATCH'
[modules]
dc = "Dc.pmx"

[[instance]]
name = "dc"
module = "dc"
kind = "processor"

[[record]]
from = "dc.audioOut"
file = "out.wav"
PATCH

"$here/scripts/wine-run" --prepare
read -r width height gain_x gain_y label_x label_y enabled_x enabled_y \
  < <("$here/scripts/wine-run" "$probe" "$work/dc.toml" where | tr -d '\r')
# The run's length is only an upper bound: closing the window ends it.
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$pmhost" play "$work/dc.toml" --device none --controls \
  --seconds 90 --record "$work/take" >"$work/pmhost.log" 2>&1 &
pmhost_job=$!

failed=0
# The window, by its title, as soon as it is there.
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^controls - pmhost play$' 2>"$work/xdotool.err" | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -n "$window" ]; then
  # With no window manager on the display, Wine draws the frame itself, inside the X window: the
  # client area lies within the borders and under the caption.
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  border=$(((WIDTH - width) / 2))
  top=$((HEIGHT - height - border))
  press() { xdotool mousemove --window "$window" $((border + $1)) $((top + $2)) sleep 0.1 mousedown 1 sleep 0.2 mouseup 1; }
  # The keys go where Wine put the keyboard when the press reached the window.
  focused() { [ "$(xdotool getwindowfocus)" = "$window" ]; }
  # The event log is written as the run goes.
  toggled() { grep -q '"from":"controls","to":"dc.enabled"' "$work/take/events.jsonl" 2>/dev/null; }
  within() { for _ in $(seq 300); do "$1" && return 0; sleep 0.1; done; return 1; }
  { press "$gain_x" "$gain_y" && press "$label_x" "$label_y" && within focused && xdotool type ab &&
    xdotool key Return && press "$enabled_x" "$enabled_y"; } ||
    { echo "the pointer or the keys could not reach the control window"; failed=1; }
  within toggled || echo "the toggle's value did not reach the processor within 30 s"
  xdotool key alt+F4
else
  echo "the control window did not appear within 60 s (DISPLAY=$DISPLAY)"
  cat "$work/xdotool.err"
  failed=1
fi
wait "$pmhost_job" || true
cat "$work/pmhost.log"
grep -q "the last window was closed" "$work/pmhost.log" || { echo "closing the window did not end the run"; failed=1; }
grep -q "Ctrl-C, or closing the last window, stops." "$work/pmhost.log" || { echo "no control window"; failed=1; }
result=$failed
if [ "$failed" -eq 0 ]; then
  "$here/scripts/wine-run" "$probe" "$work/dc.toml" check "$work/take" || result=1
fi
wineserver -w || true
exit $result
