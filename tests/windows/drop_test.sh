#!/bin/sh
# Drops from a file manager onto the Windows program under wine: wine hands
# an XDND drop to the program's OLE drop target as CF_HDROP, as Explorer
# would. The installed tree runs with a stand-in converter beside it; a
# later start with a file hands it to the open window, and one made as the
# window closes is not lost; a start without a converter must refuse the
# drop and say so.
# Each step has its own time limit, well inside ctest's.
#
#   drop_test.sh BUILD_DIR STAND_IN XDND_SEND_SOURCE     (needs DISPLAY)
set -eu
build=$1 stand_in=$2 xdnd_source=$3
title="Vorlo Video Cutter (720p + 15min)"
work=$(mktemp -d)
program=""
trap 'if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; fi; rm -rf "$work"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

c++ -o "$work/xdnd-send" "$xdnd_source" -lX11
cmake --install "$build" --prefix "$work/installed" >/dev/null
cp "$stand_in" "$work/installed/bin/ffmpeg.exe"
mkdir "$work/videos"
echo video > "$work/videos/Präsentation 会议.mov"
echo video > "$work/videos/second {file}.mkv"

# Waits up to 30 s for a piece of that name among the videos.
wait_for_piece() {
    tries=0
    until [ -f "$work/videos/$1" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] || return 1
        sleep 0.1
    done
}

start_program() {
    wine "$work/installed/bin/vorlo-video-cutter.exe" 2>"$work/stderr.txt" &
    program=$!
    "$work/xdnd-send" wait "$title" || fail "the window never appeared"
}

# Its notices are modal boxes, as on Windows, which hold off a request to
# close the window: the test ends it instead.
stop_program() {
    kill "$program"
    wait "$program" 2>/dev/null || true
    program=""
}

start_program
"$work/xdnd-send" drop "$title" "$work/videos/Präsentation 会议.mov" "$work/videos/second {file}.mkv" \
    || fail "the drop was not taken (status $?)"
for piece in "Präsentation 会议_part000.mp4" "second {file}_part000.mp4"; do
    wait_for_piece "$piece" || fail "no $piece"
done

# A later start with a file hands it to the open window over the named pipe
# and ends; the window converts it, and stays the only one.
echo video > "$work/videos/handed over.mkv"
status=0
timeout 20 wine "$work/installed/bin/vorlo-video-cutter.exe" "Z:$work/videos/handed over.mkv" 2>>"$work/stderr.txt" \
    || status=$?
[ "$status" -eq 0 ] || fail "the later start did not end at once (status $status)"
"$work/xdnd-send" count "$title" 1 || fail "the later start opened a window of its own"
wait_for_piece "handed over_part000.mp4" || fail "the open window did not convert the handed-over file"
stop_program

# A start given a file just as the open window closes: a closing window
# takes no more files, so the file is converted by a window of the start's
# own (or by the closing one, if it took it before it began to close).
for delay in 0 0.3 1; do
    rm -f "$work/videos/handed over_part000.mp4"
    start_program
    "$work/xdnd-send" close "$title" || fail "the window could not be closed"
    sleep "$delay"
    wine "$work/installed/bin/vorlo-video-cutter.exe" "Z:$work/videos/handed over.mkv" 2>>"$work/stderr.txt" &
    later=$!
    wait_for_piece "handed over_part000.mp4" || fail "a file handed over $delay s after the close was lost"
    kill "$later" 2>/dev/null || true
    wait "$later" 2>/dev/null || true
    wait "$program" 2>/dev/null || true  # the closed window, ended by now
    program=""
done

# Without a converter the drop is refused, the drag source is told so, and
# the program's error box says why; no piece is written.
rm "$work/installed/bin/ffmpeg.exe" "$work/videos/"*_part000.mp4
start_program
status=0
"$work/xdnd-send" drop "$title" "$work/videos/Präsentation 会议.mov" || status=$?
[ "$status" -eq 2 ] || fail "the drop without a converter was not refused (status $status)"
"$work/xdnd-send" wait "Error" || fail "without a converter no error box was shown"
[ -z "$(ls "$work/videos/" | grep _part)" ] || fail "a piece was written without a converter"
stop_program
echo "drops under wine: passed"
