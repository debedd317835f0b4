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

# The real program driven by the keyboard under Xvfb on a damaged deck of our own; the deck it
# saves must open in LibreOffice with every slide.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v soffice >/dev/null; then
  e2e="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-ci-gui.XXXXXX")"
  build/tools/make_test_deck "$e2e/Damaged deck.pptx" 6 2
  if scripts/gui-e2e.sh "$e2e/Damaged deck.pptx" "$e2e/out" standard; then
    soffice --headless --norestore "-env:UserInstallation=file://$e2e/profile" --convert-to pdf \
      --outdir "$e2e/pdf" "$e2e/out/Damaged deck_repaired.pptx" >/dev/null 2>&1 || true
    pages="$(pdfinfo "$e2e/pdf/Damaged deck_repaired.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')"
    if [ "${pages:-0}" != 6 ]; then
      echo "gui-e2e: the saved deck opens in LibreOffice with ${pages:-no} pages, not 6" >&2
      status=1
    fi
  else
    status=1
  fi
  rm -rf "$e2e"
fi

./scripts/build.sh asan
(cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 1800) || status=1

if [ -x scripts/fuzz.sh ]; then
  ./scripts/fuzz.sh 60 || status=1
fi

if [ "$status" -ne 0 ]; then
  echo "TESTS FAILED" >&2
fi
exit "$status"
