#!/bin/sh
# Takes a picture of the real program's window under Xwayland in a headless
# weston whose output has scale 2, as on a high-density screen, into
# WORK_DIR/window.png: the window's inside, in the output's pixels.
#
#   weston_screenshot.sh PROGRAM WORK_DIR
set -eu
program=$1 work=$2
title="Vorlo Video Cutter (720p + 15min)"

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
    seconds=$1
    shift
    tries=$((seconds * 5))
    until "$@" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ "$tries" -gt 0 ] || { echo "weston: gave up waiting for: $*" >&2; return 1; }
        sleep 0.2
    done
}

# The headless backend draws nothing unless told to render with pixman;
# --debug lets weston-screenshooter read the output.
weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 --scale=2 --xwayland --debug \
    --socket=wayland-vorlo --idle-time=0 >"$work/weston.log" 2>&1 &
weston=$!
trap 'kill "$weston" 2>/dev/null; wait "$weston" 2>/dev/null' EXIT
trap 'exit 1' INT TERM
export WAYLAND_DISPLAY=wayland-vorlo
wait_for 20 grep -q "xserver listening on display" "$work/weston.log"
DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -n 1)
export DISPLAY

"$program" >"$work/program.log" 2>&1 &
trap 'kill "$!" "$weston" 2>/dev/null; wait "$weston" 2>/dev/null' EXIT
wait_for 30 xwininfo -name "$title"
sleep 2  # the window's first frames
cd "$work"
timeout 20 weston-screenshooter
# The window's place in X's pixels, which weston doubles.
geometry=$(xwininfo -name "$title" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
    /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
# shellcheck disable=SC2086 # the four numbers, split on purpose
/usr/bin/python3 - wayland-screenshot-*.png window.png $geometry <<'EOF_PY'
import sys
import gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
shot = GdkPixbuf.Pixbuf.new_from_file(sys.argv[1])
scale = 2
x, y, width, height = (scale * int(value) for value in sys.argv[3:7])
shot.new_subpixbuf(x, y, width, height).savev(sys.argv[2], "png", [], [])
EOF_PY
echo "weston: the window at scale 2 is in window.png"
