#!/usr/bin/env bash
# fuzz.sh SECONDS [WORKERS]: builds the scanner's libFuzzer target with clang, ASan and UBSan
# into build-fuzz/ and runs it for SECONDS on generated seeds in a temporary folder, in WORKERS
# parallel processes (default 1) that share one corpus. Non-zero on a crash, a leak, a broken
# progress rule or any file written outside the output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
workers="${2:-1}"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DDECKMENDER_FUZZ=ON -DDECKMENDER_SANITIZE=ON -DDECKMENDER_BENCH=OFF >/dev/null
cmake --build build-fuzz --target fuzz_scan_and_extract fuzz_make_seeds

work="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-fuzz.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/seeds" "$work/corpus" "$work/sandbox" "$work/artifacts" "$work/logs"
build-fuzz/fuzz/fuzz_make_seeds "$work/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export DECKMENDER_FUZZ_SANDBOX="$work/sandbox"
parallel=()
# Parallel jobs write their output to fuzz-N.log in the folder they run in; the fuzzer prints
# each one when its job ends.
[ "$workers" -gt 1 ] && parallel=(-jobs="$workers" -workers="$workers")
status=0
(cd "$work/logs" && "$OLDPWD/build-fuzz/fuzz/fuzz_scan_and_extract" "${parallel[@]}" \
  -max_total_time="$seconds" -max_len=1100000 -timeout=60 -rss_limit_mb=4096 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 \
  "$work/corpus" "$work/seeds") || status=$?

# Nothing may have appeared beside the sandbox's nested output folder.
stray="$(cd "$work" && find . -mindepth 1 -not -path './seeds*' -not -path './corpus*' \
  -not -path './artifacts' -not -path './artifacts/*' -not -path './logs' -not -path './logs/*' \
  -not -path './sandbox' -not -regex './sandbox/job\.[^/]*\(/d\)*' \
  -not -path './sandbox/*/out' -not -path './sandbox/*/out/*' -not -path './sandbox/*/input.zip')"
if [ -n "$stray" ]; then
  echo "fuzz: files outside the output folder:" >&2
  echo "$stray" | head -20 >&2
  status=1
fi
if [ "$status" -ne 0 ]; then
  ls "$work/artifacts" >&2 || true
  for f in "$work"/artifacts/*; do
    [ -e "$f" ] && cp "$f" "build-fuzz/" && echo "fuzz: kept $(basename "$f") in build-fuzz/" >&2
  done
  echo "FUZZING FAILED" >&2
fi
exit "$status"
