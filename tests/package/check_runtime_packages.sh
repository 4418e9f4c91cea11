#!/usr/bin/env bash
# check_runtime_packages.sh SOURCE_DIR PMHOST: the README's install line for pmhost's run-time
# packages (the first "apt-get install" line after "### What pmhost needs to run") names exactly
# the packages whose libraries the built program loads.
set -euo pipefail
src=$1 pmhost=$2
listed=$(awk '/^### What pmhost needs to run/ { on = 1 } on && /apt-get install/ { print; exit }' \
           "$src/README.md" | sed 's/.*apt-get install//' | tr ' ' '\n' | grep -v '^-' | grep . | sort)
[ -n "$listed" ] || { echo "FAIL: README.md has no install line under \"What pmhost needs to run\""; exit 1; }
actual=$("$src/scripts/runtime-packages" "$pmhost")
if [ "$listed" != "$actual" ]; then
  echo "FAIL: README.md lists pmhost's run-time packages as"
  echo "$listed" | sed 's/^/  /'
  echo "but $pmhost loads the libraries of"
  echo "$actual" | sed 's/^/  /'
  exit 1
fi
echo "ok   README.md names pmhost's run-time packages:" $actual
