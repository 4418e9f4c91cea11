#!/usr/bin/env bash
# package_test.sh SOURCE_DIR BUILD_DIR: what a module author does, from an empty folder.
#   1. Install the SDK from BUILD_DIR (Linux) and from a Windows cross build of SOURCE_DIR kept in
#      BUILD_DIR/package_test/windows-sdk, each into a temporary prefix; check both trees.
#   2. Copy the installed starter out of the tree and build it against each SDK with its
#      presets; its tests load the module through the installed pmhost (Windows: under Wine).
#   3. A module with an undefined symbol must fail to link, naming the symbol.
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log=$work/step.log

# Runs a step quietly; on failure shows what it printed.
step() {
  local what=$1; shift
  echo "== $what"
  if ! "$@" >"$log" 2>&1; then
    cat "$log"
    echo "FAIL: $what"
    exit 1
  fi
}

step "install the Linux SDK" cmake --install "$build" --prefix "$work/linux"
"$src/scripts/check-sdk-tree" linux "$work/linux"

sdk_build=$build/package_test/windows-sdk
step "configure the Windows SDK" cmake -S "$src" -B "$sdk_build" -G Ninja \
  --toolchain "$src/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DPM_BUILD_TESTS=OFF -DPM_BUILD_EXAMPLES=OFF
step "build the Windows SDK" cmake --build "$sdk_build" -j 4
step "install the Windows SDK" cmake --install "$sdk_build" --prefix "$work/windows"
"$src/scripts/check-sdk-tree" windows "$work/windows"

cp -r "$work/linux/share/pm_sdk3/templates/module" "$work/starter"
cd "$work/starter"
export PMSDK3_LINUX=$work/linux PMSDK3_WINDOWS=$work/windows
step "configure the starter for Linux" cmake --preset linux
step "build the starter for Linux" cmake --build --preset linux
ctest --preset linux
step "configure the starter for Windows" cmake --preset windows -DPM_WINE="$src/scripts/wine-run"
step "build the starter for Windows" cmake --build --preset windows
"$src/scripts/wine-run" --prepare
ctest --preset windows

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
  echo "FAIL: a module with an undefined symbol linked"; exit 1
fi
if ! grep -q "undefined reference to .helperNobodyDefines" "$log"; then
  cat "$log"; echo "FAIL: the link failed without naming the undefined symbol"; exit 1
fi
echo "ok   the link stops at helperNobodyDefines"
