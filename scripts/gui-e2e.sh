#!/usr/bin/env bash
# gui-e2e.sh DAMAGED.pptx DEST_DIR [standard|advanced]: repairs a deck through the real program on
# an X server of its own, with the keyboard only, as a user would: the path typed on the main
# page, the mode chosen, the slide preview left to finish, the destination typed on the save page,
# Save. Leaves a screenshot of every page it passed in DEST_DIR and exits 0 once the repaired deck
# stands there; otherwise it exits non-zero and says why.
# gui-e2e.sh --batch FOLDER DEST_DIR [standard|advanced]: the multiple-files road the same way:
# "Select multiple files", the mode, Search files on FOLDER, Save into DEST_DIR; exits 0 once
# every deck the search listed has its repaired package in DEST_DIR.
# gui-e2e.sh --stop-batch FOLDER DEST_DIR: the same road, with Stop pressed and answered Yes once
# the first repaired deck stands in DEST_DIR; exits 0 when the decks saved by then are still
# there, not every deck was saved, and the summary names the skipped ones.
# gui-e2e.sh --close-during-run DAMAGED.pptx DEST_DIR: the single-file road under a window
# manager, closed with Alt+F4 while the recovery runs; exits 0 when the program only asks to
# wait, keeps running, and keeps its work folder until the run has ended.
set -euo pipefail

# The whole run, X server included, in a network namespace of its own where the kernel allows
# one: a copy of the program already running on this machine (its single-instance name is
# machine-wide) does not refuse it, and the program reaches its X server by the abstract socket
# of that namespace, which no other server on the machine can hold.
if [ -z "${DECKMENDER_GUI_E2E_NETNS:-}" ] && command -v unshare >/dev/null && unshare -n true 2>/dev/null; then
  DECKMENDER_GUI_E2E_NETNS=1 exec unshare -n "$0" "$@"
fi

fail() {
  echo "gui-e2e: $*" >&2
  # What the program said, and what was on screen, help to tell a slow start from a refusal.
  if [ -n "${work:-}" ] && [ -s "$work/program.log" ]; then
    tail -5 "$work/program.log" | sed 's/^/gui-e2e: program: /' >&2
  fi
  if [ -n "${DISPLAY:-}" ] && [ -n "${xvfb_pid:-}" ] && [ -n "${dest:-}" ]; then
    import -window root "$dest/failure.png" 2>/dev/null &&
      echo "gui-e2e: screen at the failure: $dest/failure.png" >&2
  fi
  exit 1
}
batch=0
road=single
case "${1:-}" in
  --batch) road=batch; shift ;;
  --stop-batch) road=stop-batch; shift ;;
  --close-during-run) road=close-during-run; shift ;;
esac
case "$road" in batch|stop-batch) batch=1 ;; esac
[ $# -ge 2 ] && [ $# -le 3 ] || {
  echo "usage: gui-e2e.sh DAMAGED.pptx DEST_DIR [standard|advanced]" >&2
  echo "       gui-e2e.sh --batch FOLDER DEST_DIR [standard|advanced]" >&2
  echo "       gui-e2e.sh --stop-batch FOLDER DEST_DIR [standard|advanced]" >&2
  echo "       gui-e2e.sh --close-during-run DAMAGED.pptx DEST_DIR [standard|advanced]" >&2
  exit 2
}
mode="${3:-standard}"
case "$mode" in standard|advanced) ;; *) echo "gui-e2e: the mode is standard or advanced" >&2; exit 2 ;; esac
if [ "$batch" = 1 ]; then
  [ -d "$1" ] || fail "no folder at $1"
  folder="$(realpath "$1")"
else
  [ -f "$1" ] || fail "no damaged deck at $1"
  damaged="$(realpath "$1")"
fi
mkdir -p "$2"
dest="$(realpath "$2")"
root="$(cd "$(dirname "$0")/.." && pwd)"
program="${DECKMENDER_EXE:-$root/build/app/deckmender}"
[ -x "$program" ] || fail "no program at $program (scripts/build.sh release)"
tools="Xvfb xdotool import convert"
case "$road" in
  close-during-run) tools="$tools openbox tesseract" ;;
  stop-batch) tools="$tools tesseract" ;;
esac
for tool in $tools; do
  command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh)"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/deckmender-gui-e2e.XXXXXX")"
source "$root/scripts/x-session.sh"
start_xvfb || fail "Xvfb did not start"
if [ "$road" = close-during-run ]; then
  openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
fi
# The program runs on that server, whatever platform the caller's tests ask Qt for.
unset QT_QPA_PLATFORM

step=0
# Writes the screen area of the page (with any box over it) as DEST_DIR/<n>-<name>.png.
shoot() {
  sleep 0.5
  step=$((step + 1))
  crop_page "$(page)" "$dest/$step-$1.png"
}

# The visible windows of the program: pages are 750 x 488, boxes are smaller.
windows() {
  local id
  for id in $(xdotool search --onlyvisible --class "Tarnwick Deckmender" 2>/dev/null); do
    if xdotool getwindowgeometry "$id" | grep -q "Geometry: 750x488"; then echo "page $id"; else echo "box $id"; fi
  done
}
page() { windows | sed -n 's/^page //p' | head -n1; }
box() { windows | sed -n 's/^box //p' | head -n1; }

# Waits up to $2 seconds for a page other than $1 to be on screen and prints its id.
next_page() {
  local id
  for _ in $(seq $(($2 * 10))); do
    id="$(page)"
    if [ -n "$id" ] && [ "$id" != "$1" ] && [ -z "$(box)" ]; then echo "$id"; return; fi
    sleep 0.1
  done
  return 1
}

# Waits up to $1 seconds for a box; true when one is on screen.
wait_box() {
  for _ in $(seq $(($1 * 10))); do
    [ -n "$(box)" ] && return 0
    sleep 0.1
  done
  return 1
}

keys() { xdotool key --delay 60 "$@"; sleep 0.3; }

# Without a window manager nobody gives the keyboard back to the page once a box has gone.
focus_page() { xdotool windowfocus --sync "$(page)"; sleep 0.3; }

# Recovery-mode page: the focus starts on Help; backwards come Next, the two info buttons and
# "Advanced Mode".
choose_mode() {
  if [ "$mode" = advanced ]; then
    keys shift+Tab shift+Tab shift+Tab shift+Tab space
    shoot recovery-mode-page
    keys Tab Tab Tab space
  else
    shoot recovery-mode-page
    keys shift+Tab space
  fi
  wait_box 1 && { shoot recovery-mode-notice; fail "the recovery-mode page did not go on"; }
  return 0
}

# The multiple-files road from the main page to the save page, the destination typed there.
batch_to_save_page() {
  # Main page: "Select multiple files" comes after the path field and Browse; then Help and Next.
  keys Tab Tab Tab space
  shoot main-page
  keys Tab Tab space
  modepage="$(next_page "$main" 10)" || fail "the recovery-mode page did not appear"
  choose_mode
  files="$(next_page "$modepage" 10)" || fail "the multiple-files page did not appear"

  # Multiple-files page: the focus starts on Add files; Search files is the fourth button.
  keys Tab Tab Tab space
  local browser=""
  for _ in $(seq 100); do
    browser="$(xdotool search --onlyvisible --name "^Select folder to search file" 2>/dev/null | head -n1)" || true
    [ -n "$browser" ] && break
    sleep 0.1
  done
  [ -n "$browser" ] || fail "the folder browser did not appear"
  xdotool windowfocus --sync "$browser"
  xdotool type --delay 15 "$folder"
  keys Return
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "^Select folder to search file" >/dev/null 2>&1 || break
    sleep 0.1
  done
  # A deck found twice gives a notice; each is answered.
  while wait_box 2; do
    shoot multiple-files-notice
    xdotool windowfocus --sync "$(box)"
    keys space
  done
  focus_page
  shoot multiple-files-page
  # The focus is back on Search files; then come the list, Help, Back and Next.
  keys Tab Tab Tab Tab space
  savepage="$(next_page "$files" 10)" || fail "the save page did not appear"

  # Save page: as on the single-file road, the destination typed and Save pressed.
  keys Tab Tab
  xdotool type --delay 15 "$dest"
  shoot save-page
}

# Save, from the destination field: Browse, the images box, its info button, Help, Home, Back.
press_save() { keys Tab Tab Tab Tab Tab Tab Tab space; }

# Clicks the point $2, $3 (pixels) of the window $1 with the mouse.
click_at() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.3; }

# What the search lists: every file under FOLDER whose extension is pptx in any case.
listed_decks() {
  local deck
  decks=()
  while IFS= read -r -d '' deck; do
    case "$deck" in "$dest"/*) continue ;; esac
    decks+=("$deck")
  done < <(find -L "$folder" -type f -iname '*.pptx' -print0 2>/dev/null)
  [ "${#decks[@]}" -gt 0 ] || fail "no deck under $folder"
}

# The multiple-files road, from the main page on.
batch_road() {
  batch_to_save_page
  press_save
  sleep 1
  shoot saving
  local decks=() deck
  listed_decks
  wait_box $((120 + 60 * ${#decks[@]})) || fail "the batch Save did not end"
  shoot summary
  xdotool windowfocus --sync "$(box)"
  keys space

  # Each deck has "<name>_repaired.pptx", or a numbered one when decks share a name.
  local missing=0 stem found
  declare -A wanted=()
  for deck in "${decks[@]}"; do
    stem="$(basename "$deck")"
    stem="${stem%.*}"
    wanted[$stem]=$(( ${wanted[$stem]:-0} + 1 ))
    found="$(find "$dest" -maxdepth 1 -type f \( -name "${stem}_repaired.pptx" -o -name "${stem}_repaired (*).pptx" \) | grep -c . || true)"
    if [ "$found" -lt "${wanted[$stem]}" ]; then
      echo "gui-e2e: no repaired deck in $dest for $deck (the summary screenshot names the failures)" >&2
      missing=1
    fi
  done
  [ "$missing" = 0 ] || exit 1
  echo "gui-e2e: ${#decks[@]} decks repaired into $dest; screenshots there"
}

# The multiple-files road with Stop pressed once the first repaired deck stands in DEST_DIR.
stop_batch_road() {
  local decks=() deck
  listed_decks
  batch_to_save_page
  press_save
  local first=""
  for _ in $(seq 1200); do
    first="$(find "$dest" -maxdepth 1 -name '*_repaired.pptx' -print -quit)"
    [ -n "$first" ] && break
    sleep 0.05
  done
  [ -n "$first" ] || fail "no repaired deck appeared in $dest"
  # Stop stands where Save stood: 381, 277, 55 x 18 dialog units, 6 x 13 pixels per 4 x 8.
  click_at "$savepage" 612 464
  local before
  before="$(find "$dest" -maxdepth 1 -name '*_repaired.pptx' | sort)"
  wait_box 10 || fail "Stop asked nothing"
  shoot stop-question
  xdotool windowfocus --sync "$(box)"
  keys alt+y
  wait_box 120 || fail "the stopped batch did not end"
  shoot stopped-summary
  screen_says "stopped by the user" "$dest/$step-stopped-summary.png"
  xdotool windowfocus --sync "$(box)"
  keys space

  local after saved
  after="$(find "$dest" -maxdepth 1 -name '*_repaired.pptx' | sort)"
  while IFS= read -r deck; do
    [ -z "$deck" ] || grep -qxF "$deck" <<<"$after" || fail "$deck, saved before the stop, is gone"
  done <<<"$before"
  saved="$(grep -c . <<<"$after" || true)"
  [ "$saved" -lt "${#decks[@]}" ] || fail "all ${#decks[@]} decks were saved although Stop was answered Yes"
  screen_says "Skipped files: $((${#decks[@]} - saved))" "$dest/$step-stopped-summary.png"
  echo "gui-e2e: stopped after $saved of ${#decks[@]} decks; screenshots in $dest"
}

# Fails unless the screenshot $2 shows the text $1, read by a text recogniser: on the picture
# made grey, light on dark turned dark on light and doubled in size, which it reads best, and
# on one thread (its default of one per core crawls on a busy machine).
screen_says() {
  convert "$2" -colorspace Gray -negate -resize 200% "$work/ocr.png"
  OMP_THREAD_LIMIT=1 tesseract "$work/ocr.png" - 2>/dev/null | tr -s ' ' | grep -qF "$1" ||
    fail "the screen in $2 does not say \"$1\""
}

mkdir -p "$work/tmp"
chmod 700 "$work/tmp"
TMPDIR="$work/tmp" "$program" >"$work/program.log" 2>&1 &
app_pid=$!
main="$(next_page "" 60)" || fail "the main page did not appear"
[ -z "$(box)" ] || fail "the program greeted with a message (another instance?)"
case "$road" in
  batch) batch_road; exit 0 ;;
  stop-batch) stop_batch_road; exit 0 ;;
esac

# Main page: the focus starts on "Select single file"; Tab reaches the path field, then Browse,
# "Select multiple files", Help and Next.
keys Tab
xdotool type --delay 15 "$damaged"
shoot main-page
keys Tab Tab Tab Tab space
wait_box 1 && { shoot main-page-notice; fail "the main page refused the path $damaged"; }
modepage="$(next_page "$main" 10)" || fail "the recovery-mode page did not appear"

choose_mode
preview="$(next_page "$modepage" 10)" || fail "the slide-preview page did not appear"

if [ "$road" = close-during-run ]; then
  # The window manager's close while the run works: only a request to wait, no question.
  sleep 1
  [ -d "$work/tmp/tmp45DF" ] || fail "no work folder while the run works"
  xdotool windowactivate --sync "$preview"
  keys alt+F4
  wait_box 10 || fail "Alt+F4 during the run showed nothing"
  shoot close-during-run
  screen_says "Please wait while process is running" "$dest/$step-close-during-run.png"
  [ -d "$work/tmp/tmp45DF" ] || fail "the work folder went while the run works"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its run worked"
  xdotool windowfocus --sync "$(box)"
  keys space
  # The run goes on to its end and its own messages; the program stays.
  wait_box "${GUI_E2E_RUN_SECONDS:-600}" || fail "the recovery run did not end"
  while wait_box 3; do
    shoot slide-preview-message
    xdotool windowfocus --sync "$(box)"
    keys space
  done
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  [ -z "$(page)" ] && fail "no page on screen after the run"
  [ -d "$work/tmp/tmp45DF" ] && fail "the work folder outlived the run"
  shoot slide-preview-page
  echo "gui-e2e: the program stayed through Alt+F4 during its run; screenshots in $dest"
  exit 0
fi

# Slide-preview page: the run shows its closing message (after a notice, when there is no
# slide preview); each box is answered until none follows.
sleep 1
shoot slide-preview-running
wait_box "${GUI_E2E_RUN_SECONDS:-600}" || fail "the recovery run did not end"
while wait_box 3; do
  shoot slide-preview-message
  keys space
done
focus_page
shoot slide-preview-page
# The focus is back on the slides list; then come the images list, Help, Home and Next.
keys Tab Tab Tab Tab space
savepage="$(next_page "$preview" 10)" || fail "the save page did not appear"

# Save page: the focus starts on the same-folder box; then its info button and the
# destination; from there Browse, the images box, its info button, Help, Home, Back and Save.
before="$(ls -A "$dest")"
keys Tab Tab
xdotool type --delay 15 "$dest"
shoot save-page
keys Tab Tab Tab Tab Tab Tab Tab space
wait_box 10 || fail "Save said nothing"
shoot save-notice
keys space

saved=""
for file in "$dest"/*.pptx; do
  [ -f "$file" ] || continue
  grep -qxF "$(basename "$file")" <<<"$before" || saved="$file"
done
[ -n "$saved" ] || fail "no repaired deck appeared in $dest"
[ -s "$saved" ] || fail "the repaired deck $saved is empty"
echo "gui-e2e: repaired deck $saved; screenshots in $dest"
