#!/usr/bin/env bash
# play_windows_controls.sh PMHOST.EXE CONTROL_PROBE.EXE DC_MODULES WORK: the Windows build's
# pmhost.exe plays the test's DC source (DcLow of DC_MODULES) on the device-free clock with
# --controls, under Wine on a virtual X display of its own (Xvfb), and the pointer (xdotool)
# presses the control window's gain slider three quarters along, then its enabled toggle.
# control_probe.exe says where those lie (the layout the window draws) and judges the take: the
# values for those places reached the processor "from":"controls", and it played them.
#
# Like play_windows.sh, it runs in scripts/wine-run-x's Wine prefix, one at a time (a lock), and
# waits the Wine session out before the display goes away.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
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
read -r width height gain_x gain_y enabled_x enabled_y \
  < <("$here/scripts/wine-run" "$probe" "$work/dc.toml" where | tr -d '\r')
# The run's length is only an upper bound for the presses, which come as soon as the window is
# there.
WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$pmhost" play "$work/dc.toml" --device none --controls \
  --seconds 8 --record "$work/take" >"$work/pmhost.log" 2>&1 &
pmhost_job=$!

failed=0
if window=$(timeout 60 xdotool search --sync --name '^controls - pmhost play$' | head -n 1) && [ -n "$window" ]; then
  # With no window manager on the display, Wine draws the frame itself, inside the X window: the
  # client area lies within the borders and under the caption.
  eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=[0-9]+$')"
  border=$(((WIDTH - width) / 2))
  top=$((HEIGHT - height - border))
  xdotool mousemove --window "$window" $((border + gain_x)) $((top + gain_y)) sleep 0.1 mousedown 1 sleep 0.2 \
    mouseup 1 sleep 0.2 mousemove --window "$window" $((border + enabled_x)) $((top + enabled_y)) sleep 0.1 \
    mousedown 1 sleep 0.2 mouseup 1 || { echo "the pointer could not press the control window"; failed=1; }
else
  echo "the control window did not appear within 60 s"
  failed=1
fi
wait "$pmhost_job" || true
cat "$work/pmhost.log"
grep -q "played the seconds asked for" "$work/pmhost.log" || failed=1
grep -q "Ctrl-C, or closing the last window, stops." "$work/pmhost.log" || { echo "no control window"; failed=1; }
result=$failed
if [ "$failed" -eq 0 ]; then
  "$here/scripts/wine-run" "$probe" "$work/dc.toml" check "$work/take" || result=1
fi
wineserver -w || true
exit $result
