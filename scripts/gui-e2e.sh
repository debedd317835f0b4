#!/usr/bin/env bash
# gui-e2e.sh DAMAGED.pptx DEST_DIR [standard|advanced]: repairs a deck through the real program on
# an X server of its own, with the keyboard only, as a user would: the path typed on the main
# page, the mode chosen, the slide preview left to finish, the destination typed on the save page,
# Save. Leaves a screenshot of every page it passed in DEST_DIR and exits 0 once the repaired deck
# stands there; otherwise it exits non-zero and says why.
# gui-e2e.sh --batch FOLDER DEST_DIR [standard|advanced]: the multiple-files road the same way:
# "Select multiple files", the mode, Search files on FOLDER, Save into DEST_DIR; exits 0 once
# every deck the search listed has its repaired package in DEST_DIR.
# gui-e2e.sh --stop-batch FOLDER DEST_DIR: the same road, with Stop pressed and answered Yes while
# the batch is held at its second deck; exits 0 when the decks saved by then are still there, not
# every deck was saved, and the summary names the skipped ones.
# gui-e2e.sh --close-during-run DAMAGED.pptx DEST_DIR: the single-file road under a window
# manager, closed with Alt+F4 while the recovery is held at its slide preview; exits 0 when the
# program only asks to wait, keeps running, keeps its work folder until the run has ended,
# removes it then, and shows the recovered slides.
#
# No step picks its moment by time: where a road needs the work still going, it holds the work
# and lets it go on when it has looked. The slide preview is held by a stand-in soffice first on
# the program's PATH, which waits for the road's word before it runs the real one; a batch is
# held at the open of its second deck by tools/hold_open, loaded into the program. Every other
# wait is for something to show (a page, a box, a text on screen, a file) with a generous bound.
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
  close-during-run) tools="$tools openbox xprop tesseract soffice" ;;
  batch|stop-batch) tools="$tools tesseract" ;;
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
  # It manages the windows mapped after it has named itself on the root window.
  for _ in $(seq 1200); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "the window manager did not start"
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

# Without a window manager nobody gives the keyboard back to the page once a box has gone, nor
# is it certain to have it when it has just come: the keys that follow go to it.
focus_page() { xdotool windowfocus --sync "$(page)"; sleep 0.3; }

# Waits for the page $1 to give way to another, whose id it puts in $next. A box over $1 before
# that is its refusal: the box is kept as the screenshot <n>-$2-notice and the road fails with $3.
# The program maps the next page and unmaps $1 before any box of the next page, so a box seen
# while $1 is still the page is one of $1's.
go_on() {
  local id over
  next=""
  for _ in $(seq 1200); do
    over="$(box)"
    id="$(page)"
    if [ -n "$id" ] && [ "$id" != "$1" ]; then next="$id"; return 0; fi
    if [ -n "$over" ]; then shoot "$2-notice"; fail "$3"; fi
    sleep 0.1
  done
  fail "$3"
}

# Answers the box on screen with the keys $@ (space when none) and waits until it has gone.
answer_box() {
  local id
  id="$(box)"
  [ -n "$id" ] || fail "no box to answer"
  xdotool windowfocus --sync "$id"
  keys "${@:-space}"
  for _ in $(seq 1200); do
    windows | grep -qxF "box $id" || return 0
    sleep 0.1
  done
  fail "the box did not go when answered"
}

# The text a recogniser reads in the screenshot $1: on the picture made grey, light on dark
# turned dark on light and doubled in size, which it reads best, and on one thread (its default
# of one per core crawls on a busy machine).
reads() {
  convert "$1" -colorspace Gray -negate -resize 200% "$work/ocr.png"
  OMP_THREAD_LIMIT=1 tesseract "$work/ocr.png" - 2>/dev/null | tr -s ' '
}

# Fails unless the screenshot $2 shows the text $1 (an extended regular expression).
screen_says() {
  reads "$2" | grep -qE "$1" || fail "the screen in $2 does not say \"$1\""
}

# Takes the screenshot <n>-$2 of the page until it shows the text $1 (an extended regular
# expression): a page or box just shown may not be drawn yet. Fails when it has not in two minutes.
shoot_says() {
  step=$((step + 1))
  local shot="$dest/$step-$2.png" end=$((SECONDS + 120))
  while [ "$SECONDS" -lt "$end" ]; do
    sleep 0.5
    crop_page "$(page)" "$shot"
    reads "$shot" | grep -qE "$1" && return 0
  done
  fail "the screen in $shot does not say \"$1\""
}

# The run's boxes answered up to its closing message. Every end of a run removes its work folder
# and only then says its last word; a box before that comes with the folder still there, the run
# waiting on the answer.
answer_run_end() {
  local last
  for _ in $(seq 20); do
    wait_box "${GUI_E2E_RUN_SECONDS:-600}" || fail "the recovery run did not end"
    last=0
    [ -d "$work/tmp/tmp45DF" ] || last=1
    shoot slide-preview-message
    answer_box
    [ "$last" = 0 ] || return 0
  done
  fail "the recovery run showed box after box"
}

# The holds. A stand-in soffice first on the program's PATH makes the folder $hold/soffice-started
# and runs the real one only once $hold/go stands or four minutes have passed (well within the
# program's own limit for a conversion); it ends at once when the road's folder goes. A batch is held by tools/hold_open
# (see there) with $hold as its folder of signals.
hold="$work/hold"
mkdir -p "$hold"
program_env=()
hold_soffice() {
  local real
  real="$(command -v soffice)" || return 0
  mkdir -p "$hold/bin"
  {
    echo '#!/bin/bash'
    printf 'hold=%q\n' "$hold"
    echo 'mkdir "$hold/soffice-started" 2>/dev/null'
    echo 'while [ ! -e "$hold/go" ] && [ -d "$hold" ] && [ "$SECONDS" -lt 240 ]; do sleep 0.1; done'
    echo '[ -d "$hold" ] || exit 1'
    printf 'exec %q "$@"\n' "$real"
  } >"$hold/bin/soffice"
  chmod +x "$hold/bin/soffice"
  program_env+=("PATH=$hold/bin:$PATH")
}
hold_batch() {
  local shim
  shim="$(dirname "$program")/../tools/hold_open.so"
  [ -f "$shim" ] || fail "no $shim (scripts/build.sh release)"
  program_env+=("LD_PRELOAD=$(realpath "$shim")" "DECKMENDER_HOLD_UNDER=$folder/" "DECKMENDER_HOLD_SIGNALS=$hold")
}
# Waits until the hold $1 (soffice-started or held) has the work; fails, saying $2, when a box
# comes first (the run ended before) or it never does.
await_hold() {
  for _ in $(seq $((${GUI_E2E_RUN_SECONDS:-600} * 10))); do
    [ -d "$hold/$1" ] && return 0
    [ -z "$(box)" ] || { shoot unexpected-box; fail "$2: a box came first"; }
    sleep 0.1
  done
  fail "$2"
}
release_hold() { touch "$hold/go"; }

# Recovery-mode page: the focus starts on Help; backwards come Next, the two info buttons and
# "Advanced Mode". Leaves the next page's id in $next.
choose_mode() {
  focus_page
  if [ "$mode" = advanced ]; then
    keys shift+Tab shift+Tab shift+Tab shift+Tab space
    shoot recovery-mode-page
    keys Tab Tab Tab space
  else
    shoot recovery-mode-page
    keys shift+Tab space
  fi
  go_on "$modepage" recovery-mode "the recovery-mode page did not go on"
}

# The multiple-files road from the main page to the save page, the destination typed there.
batch_to_save_page() {
  # Main page: "Select multiple files" comes after the path field and Browse; then Help and Next.
  focus_page
  keys Tab Tab Tab space
  shoot main-page
  keys Tab Tab space
  go_on "$main" main-page "the recovery-mode page did not appear"
  modepage="$next"
  choose_mode
  files="$next"

  # Multiple-files page: the focus starts on Add files; Search files is the fourth button.
  focus_page
  keys Tab Tab Tab space
  local browser=""
  for _ in $(seq 600); do
    browser="$(xdotool search --onlyvisible --name "^Select folder to search file" 2>/dev/null | head -n1)" || true
    [ -n "$browser" ] && break
    sleep 0.1
  done
  [ -n "$browser" ] || fail "the folder browser did not appear"
  xdotool windowfocus --sync "$browser"
  xdotool type --delay 15 "$folder"
  keys Return
  # The count of the list ("Number of files:" and the number) is hidden while the search works
  # and while the list is empty; it shows when the search has ended with decks listed. A deck
  # found twice gives a notice on the way, each answered.
  local listed=0 end=$((SECONDS + 600))
  while [ "$SECONDS" -lt "$end" ]; do
    if [ -n "$(box)" ]; then
      shoot multiple-files-notice
      answer_box
      continue
    fi
    crop_page "$(page)" "$work/listed.png"
    if reads "$work/listed.png" | grep -qF "Number of files:"; then listed=1; break; fi
    sleep 0.1
  done
  [ "$listed" = 1 ] || fail "the search did not end with decks listed"
  focus_page
  shoot multiple-files-page
  # The focus is back on Search files; then come the list, Help, Back and Next.
  keys Tab Tab Tab Tab space
  go_on "$files" multiple-files "the save page did not appear"
  savepage="$next"

  # Save page: as on the single-file road, the destination typed and Save pressed.
  focus_page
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

# The multiple-files road, from the main page on. With two decks or more, the batch is held at
# its second while the saving page is shot.
batch_road() {
  local decks=() deck
  listed_decks
  batch_to_save_page
  [ "${#decks[@]}" -lt 2 ] || touch "$hold/armed"
  press_save
  [ "${#decks[@]}" -lt 2 ] || await_hold held "the batch did not reach its second deck"
  shoot saving
  release_hold
  wait_box $((120 + 60 * ${#decks[@]})) || fail "the batch Save did not end"
  shoot summary
  answer_box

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

# The multiple-files road with Stop pressed and answered Yes while the batch is held at the open
# of its second deck, when the first is saved: the batch goes on only once the answer is given.
stop_batch_road() {
  local decks=() deck
  listed_decks
  [ "${#decks[@]}" -ge 2 ] || fail "the Stop road needs two decks or more under $folder"
  batch_to_save_page
  touch "$hold/armed"
  press_save
  await_hold held "the batch did not reach its second deck"
  [ -n "$(find "$dest" -maxdepth 1 -name '*_repaired.pptx' -print -quit)" ] ||
    fail "no repaired deck stood in $dest when the batch went on to its second deck"
  # Stop stands where Save stood: 381, 277, 55 x 18 dialog units, 6 x 13 pixels per 4 x 8.
  click_at "$savepage" 612 464
  local before
  before="$(find "$dest" -maxdepth 1 -name '*_repaired.pptx' | sort)"
  wait_box 60 || fail "Stop asked nothing"
  shoot stop-question
  answer_box alt+y
  release_hold
  wait_box "${GUI_E2E_RUN_SECONDS:-600}" || fail "the stopped batch did not end"
  shoot_says "stopped by the user" stopped-summary
  local summary="$dest/$step-stopped-summary.png"
  answer_box

  local after saved
  after="$(find "$dest" -maxdepth 1 -name '*_repaired.pptx' | sort)"
  while IFS= read -r deck; do
    [ -z "$deck" ] || grep -qxF "$deck" <<<"$after" || fail "$deck, saved before the stop, is gone"
  done <<<"$before"
  saved="$(grep -c . <<<"$after" || true)"
  [ "$saved" -lt "${#decks[@]}" ] || fail "all ${#decks[@]} decks were saved although Stop was answered Yes"
  screen_says "Skipped files: $((${#decks[@]} - saved))" "$summary"
  echo "gui-e2e: stopped after $saved of ${#decks[@]} decks; screenshots in $dest"
}

case "$road" in
  single|close-during-run) hold_soffice ;;
  batch|stop-batch) hold_batch ;;
esac
mkdir -p "$work/tmp"
chmod 700 "$work/tmp"
env TMPDIR="$work/tmp" "${program_env[@]}" "$program" >"$work/program.log" 2>&1 &
app_pid=$!
main="$(next_page "" 60)" || fail "the main page did not appear"
[ -z "$(box)" ] || fail "the program greeted with a message (another instance?)"
case "$road" in
  batch) batch_road; exit 0 ;;
  stop-batch) stop_batch_road; exit 0 ;;
esac

# Main page: the focus starts on "Select single file"; Tab reaches the path field, then Browse,
# "Select multiple files", Help and Next.
focus_page
keys Tab
xdotool type --delay 15 "$damaged"
shoot main-page
keys Tab Tab Tab Tab space
go_on "$main" main-page "the main page refused the path $damaged"
modepage="$next"

choose_mode
preview="$next"

if [ "$road" = close-during-run ]; then
  # The window manager's close while the run works, held at its slide preview: only a request
  # to wait, no question, and the work folder stays.
  await_hold soffice-started "the run did not reach its slide preview"
  [ -d "$work/tmp/tmp45DF" ] || fail "no work folder while the run works"
  xdotool windowactivate --sync "$preview"
  keys alt+F4
  wait_box 60 || fail "Alt+F4 during the run showed nothing"
  shoot_says "Please wait while process is running" close-during-run
  [ -d "$work/tmp/tmp45DF" ] || fail "the work folder went while the run works"
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended while its run worked"
  answer_box
  # The run goes on to its end and its own messages; the program stays, its work folder goes,
  # and the page shows the recovered slides.
  release_hold
  answer_run_end
  kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
  [ -z "$(page)" ] && fail "no page on screen after the run"
  [ -d "$work/tmp/tmp45DF" ] && fail "the work folder outlived the run"
  shoot_says "Total recovered slides: [1-9]" slide-preview-page
  echo "gui-e2e: the program stayed through Alt+F4 during its run; screenshots in $dest"
  exit 0
fi

# Slide-preview page: shot while the run is held at its slide preview (when there is one to
# hold), then the run's messages answered up to its closing one.
[ ! -x "$hold/bin/soffice" ] || await_hold soffice-started "the run did not reach its slide preview"
shoot slide-preview-running
release_hold
answer_run_end
focus_page
shoot slide-preview-page
# The focus is back on the slides list; then come the images list, Help, Home and Next.
keys Tab Tab Tab Tab space
go_on "$preview" slide-preview "the save page did not appear"
savepage="$next"

# Save page: the focus starts on the same-folder box; then its info button and the
# destination; from there Browse, the images box, its info button, Help, Home, Back and Save.
before="$(ls -A "$dest")"
focus_page
keys Tab Tab
xdotool type --delay 15 "$dest"
shoot save-page
keys Tab Tab Tab Tab Tab Tab Tab space
wait_box 120 || fail "Save said nothing"
shoot save-notice
answer_box

saved=""
for file in "$dest"/*.pptx; do
  [ -f "$file" ] || continue
  grep -qxF "$(basename "$file")" <<<"$before" || saved="$file"
done
[ -n "$saved" ] || fail "no repaired deck appeared in $dest"
[ -s "$saved" ] || fail "the repaired deck $saved is empty"
echo "gui-e2e: repaired deck $saved; screenshots in $dest"
