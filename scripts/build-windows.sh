#!/usr/bin/env bash
# Builds the Windows programs on Linux (run as root on Debian 12): korrbsl.exe, one file that
# needs no DLLs, and a zip with it and a short text on how to use it.
# Usage: build-windows.sh [--tests]   (--tests also builds the test programs, run by test.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh windows
source scripts/builds.sh
tests=OFF
[ "${1:-}" = --tests ] && tests=ON
configure_windows "$tests"
if [ "$tests" = ON ]; then
    start_wine  # the build lists the tests of each test program by running it under wine
    trap stop_wine EXIT
fi
cmake --build build/windows -j"$jobs"
(cd build/windows && cpack -G ZIP >/dev/null)
echo "korrbsl.exe: $PWD/build/windows/src/cli/korrbsl.exe"
echo "zip:         $(ls "$PWD"/build/windows/korrbsl-*-win64.zip)"
