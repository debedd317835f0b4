#!/usr/bin/env bash
# Installs what is missing, builds build/ (release with assertions) and build-asan/
# (AddressSanitizer + UBSan), runs every test in both, then the fuzzer. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

status=0
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

./scripts/build.sh release
(cd build && ctest --output-on-failure -j "$jobs" --timeout 900) || status=1

./scripts/build.sh asan
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 1800) || status=1

if [ -x scripts/fuzz.sh ]; then
  ./scripts/fuzz.sh 60 || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "TESTS FAILED" >&2
fi
exit "$status"
