#!/bin/sh
# Builds the Debian package, installs it as a user would, and checks the
# installed program: its desktop entry and icon, and a real drop of a video
# onto its window. The package is removed again at the end.
#
#   installed_package_test.sh SOURCE_DIR WORK_DIR XDND_SEND
set -eu
source_dir=$1
work_dir=$2
xdnd_send=$3
title="Vorlo Video Cutter (720p + 15min)"

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif sudo -n true 2>/dev/null; then
    as_root="sudo"
else
    echo "skipped: installing a package needs root or sudo"
    exit 77
fi

fail() {
    echo "FAILED: $*" >&2
    [ -f "${videos:-}/stderr.txt" ] && tail -n 20 "$videos/stderr.txt" >&2
    exit 1
}

build_dir="$work_dir/package-build"
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVORLO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --parallel >/dev/null
(cd "$build_dir" && rm -f ./*.deb && cpack >/dev/null)
deb=$(ls "$build_dir"/vorlo-video-cutter_*.deb)

videos=$(mktemp -d)
program=""
cleanup() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    $as_root apt-get remove -y -q vorlo-video-cutter >/dev/null 2>&1 || true
    rm -rf "$videos"
}
trap cleanup EXIT

$as_root apt-get install -y -q --reinstall "$deb" >/dev/null || fail "apt-get install $deb"

entry=/usr/share/applications/vorlo-video-cutter.desktop
desktop-file-validate "$entry" || fail "the desktop entry does not validate"
icon=$(sed -n 's/^Icon=//p' "$entry")
ls /usr/share/icons/hicolor/*/apps/"$icon".svg /usr/share/icons/hicolor/48x48/apps/"$icon".png >/dev/null \
    || fail "no icon named $icon"
[ "$(command -v "$(sed -n 's/^Exec=//p' "$entry")")" = /usr/bin/vorlo-video-cutter ] \
    || fail "Exec= does not start the installed program"

ffmpeg -v error -nostdin -f lavfi -i color=c=navy:s=64x36:r=2.5:d=2 -f lavfi -i sine=d=2 \
    -c:v mpeg4 -c:a pcm_s16le -shortest "$videos/clip one.mkv"

# Started the way a desktop menu starts it: from the home folder, with a
# plain PATH.
(cd / && env PATH=/usr/bin:/bin /usr/bin/vorlo-video-cutter 2>"$videos/stderr.txt") &
program=$!
"$xdnd_send" drop "$title" "$videos/clip one.mkv" || fail "the drop was not delivered"

piece="$videos/clip one_part000.mp4"
for _ in $(seq 1 300); do
    height=$(ffprobe -v error -select_streams v -show_entries stream=height -of csv=p=0 "$piece" 2>/dev/null || true)
    [ "$height" = 720 ] && break
    sleep 0.2
done
[ "${height:-}" = 720 ] || fail "no 720-line piece from the installed program"

"$xdnd_send" close "$title"
wait "$program" || fail "the installed program ended with status $?"
program=""
echo "installed package $(basename "$deb"): 1 passed, 0 failed"
