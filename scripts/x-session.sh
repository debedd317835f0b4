# Sourced by the scripts that drive the real program on an X server of their own: that server's
# start, the ending of whatever they started, and the screenshot of the program's page.

# What the sourcing script starts (the program, a window manager, the X server); ended, with its work folder ($work), when it exits.
xvfb_pid=""
app_pid=""
wm_pid=""
end_x_session() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap end_x_session EXIT

# Starts Xvfb on display $1, or without it on a number no other server holds, and exports
# DISPLAY once it listens; false when it did not start. -noreset: by default the server starts
# over whenever its last client leaves, and a client connecting in that moment is refused.
# A busy machine can take long to start it: up to two minutes.
start_xvfb() {
  local number="${1:-}"
  number="${number#:}"
  if [ -n "$number" ]; then
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -noreset 2>/dev/null &
    xvfb_pid=$!
    # Ready once it listens (a stale socket file may be there before it).
    for _ in $(seq 1200); do grep -q "@/tmp/.X11-unix/X$number\b" /proc/net/unix && break; sleep 0.1; done
  else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 1200); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || return 1
    number="$(head -n1 "$work/display")"
  fi
  export DISPLAY=":$number"
}

# Writes the screen area of the page window $1 (with any box over it, and $3 pixels more below
# it) as the PNG $2.
crop_page() {
  local geometry x y
  geometry="$(xdotool getwindowgeometry "$1")"
  x="$(sed -n 's/.*Position: \([0-9]*\),.*/\1/p' <<<"$geometry")"
  y="$(sed -n 's/.*Position: [0-9]*,\([0-9]*\).*/\1/p' <<<"$geometry")"
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "750x$((488 + ${3:-0}))+$x+$y" +repage "$2"
}
