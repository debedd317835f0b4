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

# The multiple-files road once, by the keyboard under Xvfb, on damaged decks of our own in two
# folders; every repaired deck it saves must open in LibreOffice.
batch="$(mktemp -d)"
mkdir -p "$batch/in/more"
build/tools/make_test_deck "$batch/in/first.pptx" 4 2
build/tools/make_test_deck "$batch/in/more/second.pptx" 6 3
build/tools/make_test_deck "$batch/in/more/Third.PPTX" 3 1
if env -u QT_QPA_PLATFORM scripts/gui-e2e.sh --batch "$batch/in" "$batch/out" standard; then
  soffice --headless --norestore "-env:UserInstallation=file://$batch/profile" --convert-to pdf \
    --outdir "$batch/pdf" "$batch"/out/*.pptx >/dev/null 2>&1 || true
  for deck in "$batch"/out/*.pptx; do
    pages="$(pdfinfo "$batch/pdf/$(basename "${deck%.*}").pdf" 2>/dev/null | awk '/^Pages:/ {print $2}')"
    [ "${pages:-0}" -ge 1 ] || { echo "batch road: $deck does not open in LibreOffice" >&2; status=1; }
  done
else
  status=1
fi
rm -rf "$batch"

./scripts/build.sh asan
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 1800) || status=1

if [ -x scripts/fuzz.sh ]; then
  ./scripts/fuzz.sh 60 || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "TESTS FAILED" >&2
fi
exit "$status"
