#!/usr/bin/env bash
# screenshots.sh [:N]: starts the real program on an X server of its own (Xvfb), walks through the
# wizard with the keyboard as a user would, and writes a PNG of each step into docs/. Without
# a display number it picks a free one.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/app/deckmender ] || scripts/build.sh release
for tool in Xvfb xdotool import convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/install-deps.sh)" >&2; exit 1; }
done

# One copy of the program runs per machine; another one would only show its notice here.
if grep -qF '@Global\{TARNWICK_DECKMENDER_V2.0}' /proc/net/unix 2>/dev/null; then
  echo "screenshots: Tarnwick Deckmender is already running on this machine; end it first" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-shots.XXXXXX")"
source scripts/x-session.sh
start_xvfb "${1:-}"
mkdir -p docs "$work/tmp" "$work/decks"
deck="$work/decks/Quarterly review.pptx"
printf 'PK' >"$deck"

# The id of the visible page (750 x 488), waiting for it to appear.
page_window() {
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --class "Tarnwick Deckmender" 2>/dev/null); do
      if xdotool getwindowgeometry "$id" | grep -q "Geometry: 750x488"; then echo "$id"; return; fi
    done
    sleep 0.1
  done
  echo "screenshots: no page on screen" >&2
  exit 1
}

# Writes the area of the page on screen (with whatever box is over it, and $2 pixels more
# below it) as docs/$1.png.
shoot() {
  sleep 0.6
  crop_page "$(page_window)" "docs/$1.png" "${2:-0}"
  echo "docs/$1.png"
}

keys() { xdotool key --delay 80 "$@"; sleep 0.3; }

TMPDIR="$work/tmp" build/app/deckmender &
app_pid=$!
page_window >/dev/null

# Main page: the focus starts on "Select single file"; Tab goes to the path field.
keys Tab
xdotool type --delay 20 "$work/decks/notes.txt"
# Path field -> Browse -> "Select multiple files" -> Help -> Next, then Space presses Next.
keys Tab Tab Tab Tab space
shoot message-box
keys Return
keys shift+Tab shift+Tab shift+Tab shift+Tab ctrl+a
xdotool type --delay 20 "$deck"
shoot main-page
keys Tab Tab Tab Tab space
page_window >/dev/null
shoot recovery-mode-page

# Help menu on the recovery-mode page (its first control), then About.
keys space
shoot help-menu 60
keys Down Down Return
shoot about-box
keys space

# Close (Help -> Back -> Close) asks before anything ends.
keys Tab Tab space
shoot close-question

# The slide-preview page after a real run (thumbnails showing) and the save page, from the
# scripted keyboard run of a damaged deck of our own (it takes its own X server).
[ -x build/tools/make_test_deck ] || cmake --build build --target make_test_deck >/dev/null
build/tools/make_test_deck "$work/decks/Damaged deck.pptx" 6 2
scripts/gui-e2e.sh "$work/decks/Damaged deck.pptx" "$work/gui-e2e" standard >/dev/null
for shot in slide-preview-page save-page; do
  cp "$work/gui-e2e/"[0-9]*-"$shot.png" "docs/$shot.png"
  echo "docs/$shot.png"
done

# The multiple-files page with a searched folder, and the batch's closing summary.
mkdir -p "$work/batch/in/more"
build/tools/make_test_deck "$work/batch/in/Sales kickoff.pptx" 4 2
build/tools/make_test_deck "$work/batch/in/more/Board update.pptx" 3 1
scripts/gui-e2e.sh --batch "$work/batch/in" "$work/batch/out" standard >/dev/null
cp "$work/batch/out/"[0-9]*-multiple-files-page.png docs/multiple-files-page.png
cp "$work/batch/out/"[0-9]*-summary.png docs/batch-summary.png
echo docs/multiple-files-page.png
echo docs/batch-summary.png
