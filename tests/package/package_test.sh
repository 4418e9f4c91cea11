#!/usr/bin/env bash
# package_test.sh SOURCE_DIR BUILD_DIR [WINDOWS_BUILD_DIR]: what a module author does, from an
# empty folder, for Linux and for Windows side by side (each half in its own log, shown at the end).
#   1. Install the SDK for Linux (the Release build in BUILD_DIR and a Debug framework) and for
#      Windows (a Debug framework cross-built in BUILD_DIR/package_test, and the Release build in
#      WINDOWS_BUILD_DIR, brought up to date, when that is a Release cross build with the host and
#      the examples, the windows preset's; otherwise cross-built there too), as the archives carry them
#      (scripts/build-sdk), each into a temporary prefix; check both trees.
#   2. The installed pmhost runs its demo from the install, and every doc its help names is there.
#   3. Copy the installed starter out of the tree and build it against each SDK with its
#      presets; its tests load the module through the installed pmhost (Windows: under Wine).
#      Built Debug, the module links the checking framework (kit text "... (Debug)"); built
#      RelWithDebInfo or without a configuration, the framework of the matching checking state.
#   4. A module with an undefined symbol must fail to link, naming the symbol; an SDK for the
#      other platform is refused with a message that names both platforms.
# JOBS sets each half's parallel jobs (default: half the cores, at least 2).
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
windows_build=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cores=$(nproc)
export JOBS=${JOBS:-$(( cores / 2 > 2 ? cores / 2 : 2 ))}
export CMAKE_BUILD_PARALLEL_LEVEL=$JOBS

# Runs a step quietly into the half's $log; on failure shows what it printed.
step() {
  local what=$1; shift
  echo "== $what"
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: $what"
    exit 1
  fi
}
fail() { echo "FAIL: $*"; exit 1; }

# The configuration picks the framework's libraries: the kit text comes from them.
kit_text() { "$@" info Starter.pmx | tr -d '\r' | sed -n 's/^  kit: version [0-9]*, "\(.*\)"$/\1/p'; }

# windows_release DIR: DIR is a Release cross build with the host and the examples (the windows
# preset's), brought up to date for the package. It belongs to its preset: the build takes the
# lock beside it that make's builds of the preset take too, so one running now is waited for.
windows_release() {
  local cache=$1/CMakeCache.txt
  [ -f "$cache" ] || return 1
  grep -qx 'CMAKE_BUILD_TYPE:[A-Z]*=Release' "$cache" || return 1
  grep -q '^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*/mingw-w64-x86_64\.cmake$' "$cache" || return 1
  grep -qx 'PM_BUILD_HOST:BOOL=ON' "$cache" || return 1
  grep -qx 'PM_BUILD_EXAMPLES:BOOL=ON' "$cache" || return 1
  flock "$1.lock" cmake --build "$1" --target pm_sdk3_package >"$log" 2>&1
}

linux_half() {
  local log=$work/linux-step.log
  step "install the Linux SDK" "$src/scripts/build-sdk" linux "$work/linux" "$build/package_test" \
    --release-build "$build"
  "$src/scripts/check-sdk-tree" linux "$work/linux"

  # pmhost finds the demo's modules in the install, beside its own folder.
  step "pmhost demo from the install" "$work/linux/bin/pmhost" demo --out "$work/demo"
  grep -q "^ran demo.toml" "$log" || { cat "$log"; fail "pmhost demo printed no summary"; }
  echo "ok   pmhost demo runs from the install"

  # Every doc that pmhost's help (and each command's) points to is in the SDK.
  local pmhost=$work/linux/bin/pmhost commands docs doc
  commands=$("$pmhost" --help | sed -n '/^Subcommands:/,$p' | awk 'NR > 1 && NF { print $1 }')
  [ -n "$commands" ] || fail "pmhost --help lists no commands"
  docs=$({ "$pmhost" --help; for c in $commands; do "$pmhost" "$c" --help; done; } \
         | grep -o 'docs/[A-Za-z0-9_.-]*\.md' | sort -u)
  for doc in $docs; do
    [ -f "$work/linux/share/doc/patchmill_sdk3/${doc#docs/}" ] \
      || fail "pmhost's help names $doc, which the SDK does not carry"
  done
  echo "ok   the SDK carries every doc pmhost's help names:" $docs
  local f
  for f in $(grep -oh 'examples/[a-z_]*/[a-z_]*\.cpp' "$src"/docs/*.md | sort -u); do
    [ -f "$work/linux/share/doc/patchmill_sdk3/$f" ] || fail "the docs name $f, which the SDK does not carry"
  done

  cp -r "$work/linux/share/pm_sdk3/templates/module" "$work/starter-linux"
  cd "$work/starter-linux"
  step "configure the starter for Linux" cmake --preset linux
  step "build the starter for Linux" cmake --build --preset linux
  ctest --preset linux
  # The starter is tested in Debug, as its README says.
  step "configure the starter for Linux, Debug preset" cmake --preset linux-debug
  step "build the starter for Linux, Debug preset" cmake --build --preset linux-debug
  ctest --preset linux-debug

  local case config want type got
  for case in "Debug:Debug" "RelWithDebInfo:Release" "none:Debug"; do
    config=${case%%:*} want=${case#*:}
    type=$config; [ "$config" = none ] && type=""
    step "configure the starter for Linux, $config" cmake -S . -B "build/linux-$config" -G Ninja \
      -DCMAKE_BUILD_TYPE="$type" -DPmSdk3_DIR="$work/linux/lib/cmake/PmSdk3"
    grep -q "holds no Debug build" "$log" && { cat "$log"; fail "the SDK's Debug libraries not found"; }
    step "build the starter for Linux, $config" cmake --build "build/linux-$config"
    got=$(cd "build/linux-$config" && kit_text "$pmhost")
    [[ $got == *"($want)" ]] || fail "a $config starter has the kit text \"$got\", expected ($want)"
    echo "ok   a $config module links the $want framework: \"$got\""
  done
  # The checking module passes its own tests (the checking framework and the module agree).
  ctest --test-dir build/linux-Debug --output-on-failure

  # A module that calls a function nobody defines would fail to load; it must not build.
  mkdir -p "$work/undefined"
  cat >"$work/undefined/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(undefined_module LANGUAGES CXX)
find_package(PmSdk3 CONFIG REQUIRED)
pm_add_module(Undefined SOURCES undefined.cpp)
CMAKE
  cat >"$work/undefined/undefined.cpp" <<'CPP'
int helperNobodyDefines();
int useHelper() { return helperNobodyDefines(); }
CPP
  echo "== a module with an undefined symbol"
  cmake -S "$work/undefined" -B "$work/undefined/build" -G Ninja \
    -DPmSdk3_DIR="$work/linux/lib/cmake/PmSdk3" >"$log" 2>&1 || { cat "$log"; exit 1; }
  if cmake --build "$work/undefined/build" >"$log" 2>&1; then
    fail "a module with an undefined symbol linked"
  fi
  grep -q "undefined reference to .helperNobodyDefines" "$log" \
    || { cat "$log"; fail "the link failed without naming the undefined symbol"; }
  echo "ok   the link stops at helperNobodyDefines"
}

windows_half() {
  local log=$work/windows-step.log reuse=()
  if [ -n "$windows_build" ] && windows_release "$windows_build"; then
    echo "== the Windows Release build: $windows_build"
    reuse=(--release-build "$windows_build")
  fi
  step "build and install the Windows SDK" "$src/scripts/build-sdk" windows "$work/windows" \
    "$build/package_test" "${reuse[@]}"
  "$src/scripts/check-sdk-tree" windows "$work/windows"

  cp -r "$work/windows/share/pm_sdk3/templates/module" "$work/starter-windows"
  cd "$work/starter-windows"
  step "configure the starter for Windows" cmake --preset windows -DPM_WINE="$src/scripts/wine-run"
  step "build the starter for Windows" cmake --build --preset windows
  "$src/scripts/wine-run" --prepare
  ctest --preset windows

  local got
  step "configure the starter for Windows, Debug" cmake --preset windows -B build/windows-Debug \
    -DCMAKE_BUILD_TYPE=Debug -DPM_WINE="$src/scripts/wine-run"
  step "build the starter for Windows, Debug" cmake --build build/windows-Debug
  got=$(cd build/windows-Debug && kit_text "$src/scripts/wine-run" "$work/windows/bin/pmhost.exe")
  [[ $got == *"(Debug)" ]] || fail "a Debug Windows starter has the kit text \"$got\""
  echo "ok   a Debug Windows module links the Debug framework: \"$got\""
}

export PMSDK3_LINUX=$work/linux PMSDK3_WINDOWS=$work/windows
# Both halves at once; each one's output is shown whole, in order, once it is done.
(linux_half) >"$work/linux.out" 2>&1 &
linux_pid=$!
(windows_half) >"$work/windows.out" 2>&1 &
windows_pid=$!
status=0
wait "$linux_pid" || status=1
echo "#### Linux"; cat "$work/linux.out"
wait "$windows_pid" || status=1
echo "#### Windows"; cat "$work/windows.out"
[ "$status" -eq 0 ] || fail "see above"

# An SDK for the other platform is refused, in one readable sentence.
log=$work/step.log
mkdir -p "$work/other"
cat >"$work/other/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(other_platform LANGUAGES CXX)
find_package(PmSdk3 CONFIG REQUIRED)
CMAKE
echo "== the Linux SDK in a Windows build"
if cmake -S "$work/other" -B "$work/other/build" -G Ninja \
     --toolchain "$work/windows/lib/cmake/PmSdk3/mingw-w64-x86_64.cmake" \
     -DPmSdk3_DIR="$work/linux/lib/cmake/PmSdk3" >"$log" 2>&1; then
  fail "a Windows build accepted the Linux SDK"
fi
tr '\n' ' ' <"$log" | tr -s ' ' | grep -q "is built for Linux, this build is for Windows: point" \
  || { cat "$log"; fail "the wrong-platform message does not read right"; }
grep -q ";Windows\|;Linux" "$log" && { cat "$log"; fail "the wrong-platform message holds a list"; }
echo "ok   the Linux SDK is refused in a Windows build, naming both"
