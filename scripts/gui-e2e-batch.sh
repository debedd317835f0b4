#!/usr/bin/env bash
# gui-e2e-batch.sh FOLDER DEST_DIR [standard|advanced]: the multiple-files road of the real
# program under its own Xvfb, driven by the keyboard only (xdotool): "Select multiple files",
# the mode, Search files on FOLDER, then Save into DEST_DIR. Exits 0 once every deck the search
# lists has its repaired package in DEST_DIR; leaves a screenshot of every page it passed there.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: gui-e2e-batch.sh FOLDER DEST_DIR [standard|advanced]" >&2
  exit 2
fi
folder=$(realpath -e "$1")
dest=$(realpath -m "$2")
mode=${3:-standard}
case "$mode" in standard|advanced) ;; *) echo "mode must be standard or advanced" >&2; exit 2 ;; esac
program=build/app/deckmender
# The window name of every page and message box, as a pattern for xdotool.
caption="^Tarnwick Deckmender\\(Demo\\) v2\\.0$"
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "gui-e2e: $tool is not installed" >&2; exit 2; }
done
[ -x "$program" ] || { echo "gui-e2e: $program is not built (scripts/build.sh release)" >&2; exit 2; }
[ -d "$folder" ] || { echo "gui-e2e: $folder is not a folder" >&2; exit 2; }
mkdir -p "$dest"

fail() {
  echo "gui-e2e --batch: $*" >&2
  shot failure || true
  exit 1
}

# A display of our own: a number that no other X server uses, as a file or an abstract socket.
display=
for n in $(seq $((100 + $$ % 400)) 599); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
  grep -q "@/tmp/.X11-unix/X$n\b" /proc/net/unix 2>/dev/null && continue
  display=":$n"
  break
done
[ -n "$display" ] || { echo "gui-e2e: no free X display" >&2; exit 1; }
work=$(mktemp -d)
chmod 700 "$work"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY="$display"
# The program runs on that server, whatever platform the caller's tests use.
unset QT_QPA_PLATFORM
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

shot() { import -display "$display" -window root "$dest/$1.png"; }

# Visible top-level windows whose name is the program's caption (pages and message boxes).
windows() { xdotool search --onlyvisible --name "$caption" 2>/dev/null || true; }
window_count() { windows | grep -c . || true; }

# Waits until the condition (a shell expression) holds, for at most $1 seconds.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until eval "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# There is no window manager: keys go to the window that has the input focus, so give it.
focus() { xdotool windowfocus --sync "$1"; sleep 0.3; }
keys() { for k in "$@"; do xdotool key "$k"; sleep 0.15; done; }

# The page on screen: the one visible window named after the caption (no box is up).
page() { windows | tail -1; }

TMPDIR="$work" "$program" >"$work/program.log" 2>&1 &
app=$!
wait_for 30 '[ "$(window_count)" -ge 1 ]' || fail "the main page did not come up"

# Main page: "Select multiple files", then Next.
focus "$(page)"
shot 1-main-page
keys Tab Tab Tab space Tab Tab space
# Recovery-mode page: the focus starts on Help; Next is the last control.
sleep 1
focus "$(page)"
if [ "$mode" = advanced ]; then
  keys shift+Tab shift+Tab shift+Tab shift+Tab space Tab Tab Tab
else
  keys shift+Tab
fi
shot 2-recovery-mode-page
keys space
sleep 1

# Multiple-files page: Search files (the fourth button), the folder typed into the browser.
focus "$(page)"
keys Tab Tab Tab space
wait_for 20 'xdotool search --onlyvisible --name "Select folder to search file" >/dev/null 2>&1' ||
  fail "the folder browser did not come up"
browser=$(xdotool search --onlyvisible --name "Select folder to search file" | head -1)
focus "$browser"
xdotool type --delay 15 "$folder"
keys Return
wait_for 20 '! xdotool search --onlyvisible --name "Select folder to search file" >/dev/null 2>&1' ||
  fail "the folder browser did not close"
# The search lists what it finds; a notice (a file listed twice) is answered with OK.
quiet=0
while [ $quiet -lt 10 ]; do
  if [ "$(window_count)" -gt 1 ]; then
    focus "$(windows | tail -1)"
    keys Return
    quiet=0
  else
    quiet=$((quiet + 1))
  fi
  sleep 0.2
done
shot 3-multiple-files-page
# The focus is back on Search files; Next is four controls on.
focus "$(page)"
keys Tab Tab Tab Tab space
sleep 1

# Save page: the destination typed into its edit box, then Save.
focus "$(page)"
keys Tab Tab
xdotool type --delay 15 "$dest"
keys Tab Tab Tab Tab Tab Tab Tab
shot 4-save-page
before=$(window_count)
keys space
sleep 1
shot 5-saving

decks=()
while IFS= read -r -d '' deck; do
  case "$deck" in "$dest"/*) continue ;; esac
  decks+=("$deck")
done < <(find -L "$folder" -type f -iname '*.pptx' -print0 2>/dev/null)
limit=$((120 + 60 * ${#decks[@]}))
wait_for "$limit" '[ "$(window_count)" -gt "$before" ]' || fail "no summary after ${limit} s"
shot 6-summary
focus "$(windows | tail -1)"
keys Return

# Every deck the search listed has its repaired package: "<name>_repaired.pptx", or a numbered
# one when two decks share a name.
missing=0
declare -A seen=()
for deck in "${decks[@]}"; do
  stem=$(basename "$deck")
  stem=${stem%.*}
  seen[$stem]=$(( ${seen[$stem]:-0} + 1 ))
  found=$(find "$dest" -maxdepth 1 -type f \( -name "${stem}_repaired.pptx" -o -name "${stem}_repaired (*).pptx" \) | grep -c . || true)
  if [ "$found" -lt "${seen[$stem]}" ]; then
    echo "gui-e2e --batch: no repaired package in $dest for $deck (the summary in 6-summary.png names the failures)" >&2
    missing=1
  fi
done
[ "${#decks[@]}" -gt 0 ] || fail "no .pptx file under $folder"
[ $missing -eq 0 ] || exit 1
echo "gui-e2e --batch: ${#decks[@]} decks repaired into $dest"
