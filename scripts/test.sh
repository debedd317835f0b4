#!/usr/bin/env bash
# Installs what is missing, builds build/ (release with assertions) and build-asan/
# (AddressSanitizer + UBSan), runs every test in both, then the fuzzer. Non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

failed=()  # what failed, said again at the end so that the last lines of the output name it
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# A step that failed: $1 is said now and again at the end.
step_failed() {
  echo "$1" >&2
  failed+=("$1")
}

# The suite in the build folder $1 failed: it and the names of its failed tests.
tests_failed() {
  failed+=("$2 tests:")
  local log="$1/Testing/Temporary/LastTestsFailed.log"
  [ -s "$log" ] || return 0
  while IFS= read -r line; do failed+=("  $line"); done <"$log"
}

# Removes the folder $1, whatever a test left read-only in it.
remove_folder() {
  chmod -R u+w "$1" 2>/dev/null || true
  rm -rf "$1"
}

# ctest in the build folder $1 (named $2, time limit $3 s a test) with a TMPDIR of its own, which
# must be empty again when it ends: a test leaves nothing behind.
run_suite() {
  local tmp left
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-suite.XXXXXX")"
  (cd "$1" && TMPDIR="$tmp" ctest --output-on-failure -j "$jobs" --timeout "$3") || tests_failed "$1" "$2"
  left="$(cd "$tmp" && find . -mindepth 1 -maxdepth 2 | sed 's|^\./||' | sort | head -n 20 | tr '\n' ' ' || true)"
  [ -z "$left" ] || step_failed "$2 tests left behind in their TMPDIR: $left"
  remove_folder "$tmp"
}

# gui-e2e.sh with what it says of a failure also kept, to be said again at the end.
e2elog="$(mktemp "${TMPDIR:-/tmp}/deckmender-e2e-log.XXXXXX")"
trap 'rm -f "$e2elog"' EXIT
gui_e2e() { scripts/gui-e2e.sh "$@" 2> >(tee -a "$e2elog" >&2); }

./scripts/build.sh release
run_suite build release 900

# The test programs that make thumbnails, once each under valgrind: Qt's image plugins must not
# read freed memory when the process ends. A program given as program:filter runs only those
# tests: one whose first picture is made on a worker thread, which is when the plugins would be
# tied to that thread were the application object not made first. Only valgrind's own findings
# (exit 99) or its time running out fail this step; the tests' results are the suites' to judge,
# and valgrind makes everything many times slower.
memcheck() {
  local tmp log rc=0 found="$2" program="${1%%:*}" filter="*"
  [ "$program" = "$1" ] || filter="${1#*:}"
  tmp="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-memcheck.XXXXXX")"
  log="$(mktemp "${TMPDIR:-/tmp}/deckmender-memcheck-log.XXXXXX")"
  (cd build/tests && TMPDIR="$tmp" timeout 3600 valgrind -q --error-exitcode=99 --leak-check=no \
    "./$program" --gtest_brief=1 "--gtest_filter=$filter" >"$log" 2>&1) || rc=$?
  if [ "$rc" = 99 ] || [ "$rc" = 124 ]; then
    grep -A 12 "^==[0-9]*== [A-Z]" "$log" | head -n 40 >&2 || true
    echo "valgrind: $1 (exit $rc)" >>"$found"
  fi
  remove_folder "$tmp"
  rm -f "$log"
}
if command -v valgrind >/dev/null; then
  found="$(mktemp "${TMPDIR:-/tmp}/deckmender-memcheck-found.XXXXXX")"
  for program in automation_test_thumbnail automation_test_qt_list_view automation_test_export_previews \
    automation_test_slide_renderer app_recovery_test_recovery_run app_recovery_test_written_packages \
    gui_test_file_preview_page gui_test_batch_save \
    app_recovery_test_recovery_run:RecoveryRun.ASecondRunSaysAnotherIsRunningAndTouchesNothing; do
    memcheck "$program" "$found" &
  done
  wait
  while IFS= read -r line; do step_failed "$line"; done <"$found"
  rm -f "$found"
fi

# The pages LibreOffice makes of a deck converted to PDF in the folder $2 (empty: it did not open
# within ten minutes).
libreoffice_pages() {
  timeout -k 10 600 soffice --headless --norestore "-env:UserInstallation=file://$2/profile" --convert-to pdf \
    --outdir "$2/pdf" "$1" >/dev/null 2>&1 || true
  pdfinfo "$2/pdf/$(basename "${1%.*}").pdf" 2>/dev/null | sed -n 's/^Pages: *//p'
}

# The real program driven by the keyboard under Xvfb on a damaged deck of our own; the deck it
# saves must open in LibreOffice with every slide.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v soffice >/dev/null; then
  e2e="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-ci-gui.XXXXXX")"
  build/tools/make_test_deck "$e2e/Damaged deck.pptx" 6 2
  if gui_e2e "$e2e/Damaged deck.pptx" "$e2e/out" standard; then
    pages="$(libreoffice_pages "$e2e/out/Damaged deck_repaired.pptx" "$e2e")"
    [ "${pages:-0}" = 6 ] ||
      step_failed "gui-e2e: the saved deck opens in LibreOffice with ${pages:-no} pages, not 6"
  else
    step_failed "gui-e2e standard failed"
  fi
  rm -rf "$e2e"
fi

# The multiple-files road once, the same way, on damaged decks of our own in two folders;
# every repaired deck it saves must open in LibreOffice.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v soffice >/dev/null; then
  batch="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-ci-batch.XXXXXX")"
  mkdir -p "$batch/in/more"
  build/tools/make_test_deck "$batch/in/first.pptx" 4 2
  build/tools/make_test_deck "$batch/in/more/second.pptx" 6 3
  build/tools/make_test_deck "$batch/in/more/Third.PPTX" 3 1
  if gui_e2e --batch "$batch/in" "$batch/out" standard; then
    for deck in "$batch"/out/*.pptx; do
      pages="$(libreoffice_pages "$deck" "$batch")"
      [ "${pages:-0}" -ge 1 ] || step_failed "gui-e2e --batch: $deck does not open in LibreOffice"
    done
  else
    step_failed "gui-e2e --batch failed"
  fi
  rm -rf "$batch"
fi

# The roads that only a real window system reaches, the same way: Stop during a batch Save
# answered Yes, the window manager's close while a run works, and a deck whose name holds markup.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null && command -v soffice >/dev/null; then
  roads="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-ci-roads.XXXXXX")"
  mkdir -p "$roads/batch"
  for i in $(seq 12); do build/tools/make_test_deck "$roads/batch/deck $i.pptx" 4 2; done
  gui_e2e --stop-batch "$roads/batch" "$roads/stopped" || step_failed "gui-e2e --stop-batch failed"
  build/tools/make_test_deck "$roads/closed.pptx" 6 2
  gui_e2e --close-during-run "$roads/closed.pptx" "$roads/closed" || step_failed "gui-e2e --close-during-run failed"
  markup='x<h1>BIG<img src=x'
  build/tools/make_test_deck "$roads/$markup.pptx" 3 1
  if gui_e2e "$roads/$markup.pptx" "$roads/markup" standard; then
    [ -s "$roads/markup/${markup}_repaired.pptx" ] ||
      step_failed "gui-e2e: the deck was not saved as ${markup}_repaired.pptx"
  else
    step_failed "gui-e2e on the markup-named deck failed"
  fi
  rm -rf "$roads"
fi

./scripts/build.sh asan
run_suite build-asan ASan 1800

# The fuzzer's progress goes to a log; only its last lines are shown when it fails.
if [ -x scripts/fuzz.sh ]; then
  fuzzlog="$(mktemp "${TMPDIR:-/tmp}/deckmender-fuzz-log.XXXXXX")"
  if ./scripts/fuzz.sh 60 >"$fuzzlog" 2>&1; then
    tail -n 8 "$fuzzlog"
  else
    tail -n 60 "$fuzzlog" >&2
    failed+=("fuzzing")
  fi
  rm -f "$fuzzlog"
fi

if [ "${#failed[@]}" -ne 0 ]; then
  echo "TESTS FAILED" >&2
  printf '  %s\n' "${failed[@]}" >&2
  if grep -q "^gui-e2e: " "$e2elog"; then
    echo "  gui-e2e said:" >&2
    grep "^gui-e2e: " "$e2elog" | tail -n 10 | sed 's/^/    /' >&2
  fi
fi
[ "${#failed[@]}" -eq 0 ]
