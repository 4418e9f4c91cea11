#!/usr/bin/env bash
# with_pulse_sink.sh COMMAND...: runs COMMAND with a sound server of its own to play into, so
# that Wine's audio driver finds devices: a PulseAudio server (run as whoever runs the tests,
# root included) with one null sink at 48000 Hz, reached through PULSE_SERVER and stopped by its
# process id at the end. Exits 77 (skipped) when pulseaudio is not installed.
set -euo pipefail
if ! command -v pulseaudio >/dev/null; then
  echo "pulseaudio is not installed (scripts/deps installs it): skipped"
  exit 77
fi
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
socket="$work/run/native"
HOME="$work/home" XDG_RUNTIME_DIR="$work/run" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
  --use-pid-file=no --log-target=file:"$work/pulse.log" \
  -L "module-null-sink sink_name=pmtest rate=48000 format=float32le channels=2" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" &
server=$!
for _ in $(seq 100); do
  [ -S "$socket" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$socket" ]; then
  echo "the PulseAudio server did not start:"
  cat "$work/pulse.log" || true
  exit 1
fi
export PULSE_SERVER="unix:$socket"
# The sound library's client side keeps its cookie and settings in the test's folder too.
export PULSE_COOKIE="$work/cookie" XDG_CONFIG_HOME="$work/config"
status=0
"$@" || status=$?
exit $status
